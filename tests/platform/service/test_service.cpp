// A small service for the service layer's tests. It prints every control and console event it
// gets to standard output (the manager's log file), one line each, and is shaped by options:
//   --accept N        controls accepted while running (default STOP | PAUSE_CONTINUE | SHUTDOWN)
//   --hold-start F    report nothing (so stay START_PENDING) until the file F exists
//   --hold-stop F     the stop handler answers nothing until the file F exists
//   --no-dispatcher   never start the dispatcher (sleeps until killed)
//   --exit-early N    exit at once with code N, without the dispatcher
//   --linger MS       after reporting SERVICE_STOPPED, take MS real milliseconds to end
//   --slow-stop MS    take MS to stop once asked (its own shutdown steps); a stop asked again
//                     meanwhile takes the handler twice as long to report
//   --stopped-again   after reporting SERVICE_STOPPED, report it again with an exit code, then
//                     STOP_PENDING, and print how each report was answered
//   --console         no service: a console program with a console control handler
// Control 200 crashes the process; control 201 prints the next 1000 of its numbered lines of
// 100 bytes ("burst 000000042 xxx...").
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/service/console_ctrl.h"
#include "platform/service/dispatcher.h"
#include "platform/system/last_error.h"

namespace {

DWORD g_accept = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN;
const char* g_hold_file = nullptr;
const char* g_hold_stop_file = nullptr;
int g_linger_ms = 0;
int g_slow_stop_ms = 0;
bool g_stopped_again = false;
SERVICE_STATUS_HANDLE g_handle = nullptr;
SERVICE_STATUS g_status{};
std::atomic<bool> g_stop{false};
int g_burst_lines = 0;

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void report(DWORD state, DWORD check_point = 0, DWORD wait_hint = 0) {
    g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    g_status.dwCurrentState = state;
    g_status.dwControlsAccepted = state == SERVICE_START_PENDING ? 0 : g_accept;
    g_status.dwCheckPoint = check_point;
    g_status.dwWaitHint = wait_hint;
    if (!SetServiceStatus(g_handle, &g_status)) say("SetServiceStatus failed " + std::to_string(GetLastError()));
}

void handler(DWORD control) {
    say("control " + std::to_string(control) + " taken");
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        while (g_hold_stop_file != nullptr && access(g_hold_stop_file, F_OK) != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(2 * g_slow_stop_ms));
        report(SERVICE_STOP_PENDING, 1, 3000);
        g_stop = true;
        return;
    case SERVICE_CONTROL_PAUSE: report(SERVICE_PAUSED); return;
    case SERVICE_CONTROL_CONTINUE: report(SERVICE_RUNNING); return;
    case 200: std::abort();
    case 201:
        for (int i = 0; i < 1000; ++i) {
            char number[16];
            std::snprintf(number, sizeof number, "%09d", g_burst_lines++);
            say("burst " + std::string(number) + " " + std::string(83, 'x'));
        }
        report(g_status.dwCurrentState);
        return;
    default: report(g_status.dwCurrentState); return;
    }
}

BOOL console_handler(DWORD event) {
    say("console " + std::to_string(event));
    // As a cache flush service does at the system shutdown: stop-pending, still waiting.
    if (event == CTRL_SHUTDOWN_EVENT && g_handle != nullptr) report(SERVICE_STOP_PENDING);
    return event == CTRL_BREAK_EVENT ? FALSE : TRUE;
}

void service_main(DWORD argc, LPSTR* argv) {
    std::string line = "main";
    for (DWORD i = 0; i < argc; ++i) line += std::string(" ") + argv[i];
    say(line);
    while (g_hold_file != nullptr && access(g_hold_file, F_OK) != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    g_handle = RegisterServiceCtrlHandler(argv[0], handler);
    if (g_handle == nullptr) return;
    report(SERVICE_START_PENDING, 1, 3000);
    report(SERVICE_RUNNING);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(g_slow_stop_ms));
    report(SERVICE_STOPPED);
    say("stopped");
    if (g_stopped_again) {
        // As a service whose control handler and main each report the end.
        g_status.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
        g_status.dwServiceSpecificExitCode = 7;
        for (const DWORD state : {SERVICE_STOPPED, SERVICE_STOP_PENDING}) {
            g_status.dwCurrentState = state;
            const bool taken = SetServiceStatus(g_handle, &g_status) != FALSE;
            say("report " + std::to_string(state) + " again: " + (taken ? "taken" : "error " + std::to_string(GetLastError())));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(g_linger_ms));
}

}  // namespace

int main(int argc, char** argv) {
    bool console = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--accept" && i + 1 < argc) g_accept = static_cast<DWORD>(std::atoi(argv[++i]));
        else if (a == "--hold-start" && i + 1 < argc) g_hold_file = argv[++i];
        else if (a == "--hold-stop" && i + 1 < argc) g_hold_stop_file = argv[++i];
        else if (a == "--linger" && i + 1 < argc) g_linger_ms = std::atoi(argv[++i]);
        else if (a == "--slow-stop" && i + 1 < argc) g_slow_stop_ms = std::atoi(argv[++i]);
        else if (a == "--no-dispatcher") for (;;) pause();
        else if (a == "--exit-early" && i + 1 < argc) return std::atoi(argv[++i]);
        else if (a == "--console") console = true;
        else if (a == "--stopped-again") g_stopped_again = true;
    }
    SetConsoleCtrlHandler(console_handler, TRUE);
    if (console) {
        say("console ready");
        for (;;) pause();
    }
    char name[] = "RsTestSvc";
    SERVICE_TABLE_ENTRY table[] = {{name, service_main}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcher(table)) {
        say("dispatcher failed " + std::to_string(GetLastError()));
        return 2;
    }
    say("dispatcher returned");
    return 0;
}
