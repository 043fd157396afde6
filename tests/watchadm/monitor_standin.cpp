// A stand-in for the monitor service in watchadm's tests: the service "Sentrel" with the
// monitor's states (running, paused, stopped) that writes every control code it receives to
// its standard output ("control <code>"), which the manager keeps in the service's log.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/service/dispatcher.h"

namespace {

SERVICE_STATUS_HANDLE g_handle = nullptr;
SERVICE_STATUS g_status{};
std::atomic<bool> g_stop{false};

void report(DWORD state, DWORD check_point = 0, DWORD wait_hint = 0) {
    g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    g_status.dwCurrentState = state;
    g_status.dwControlsAccepted =
        SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN;
    g_status.dwCheckPoint = check_point;
    g_status.dwWaitHint = wait_hint;
    SetServiceStatus(g_handle, &g_status);
}

void handler(DWORD control) {
    std::printf("control %u\n", static_cast<unsigned>(control));
    std::fflush(stdout);
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        g_stop = true;
        report(SERVICE_STOPPED);
        break;
    case SERVICE_CONTROL_PAUSE: report(SERVICE_PAUSED); break;
    case SERVICE_CONTROL_CONTINUE:
    case 129: report(SERVICE_RUNNING); break;
    default: report(g_status.dwCurrentState); break;
    }
}

void service_main(DWORD, LPSTR*) {
    g_handle = RegisterServiceCtrlHandler("Sentrel", handler);
    if (g_handle == nullptr) return;
    // A start that takes a moment, within the wait it announces.
    report(SERVICE_START_PENDING, 1, 300);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    report(SERVICE_RUNNING);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

int main() {
    char name[] = "Sentrel";
    SERVICE_TABLE_ENTRY table[] = {{name, service_main}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcher(table) ? 0 : 1;
}
