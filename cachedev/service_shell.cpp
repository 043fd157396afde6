/*
 * Runs the process as a service through the one global ServiceShell, whose static entry points
 * forward to it. ServiceMain registers the control handler and reports the start; RunService then
 * waits on a named manual-reset event until a stop control clears running_ and sets that event. A
 * shutdown, from the service control or the console handler, marks the service stop pending and
 * flushes the adapters. status_mutex_ serialises the status reports of these threads, and
 * event_mutex_ keeps the stop control from setting the event while the loop closes it.
 */
#include "cachedev/service_shell.h"

#include <cstring>
#include <string>

#include "platform/driver/device.h"
#include "platform/service/console_ctrl.h"
#include "platform/service/dispatcher.h"
#include "platform/system/eventlog.h"
#include "platform/system/last_error.h"
#include "platform/system/named_objects.h"

namespace {

// Milliseconds the manager is told to wait for the next status report during the start.
constexpr DWORD kStartWaitHintMs = 3000;
// The service loop wakes this often even when nothing happens.
constexpr DWORD kWaitMs = 300000;
// A fixed name, so that a second instance opens the same event and learns that it already exists.
constexpr char kFlushEventName[] = "Flush";

// Called after every wait of the service loop; there is nothing to do between shutdowns.
void OnWaitTimeout() {}

}  // namespace

ServiceShell g_service_shell;

ServiceShell::ServiceShell() {
    // strncpy leaves no terminator when the name fills the buffer, so the last byte is set by
    // hand.
    std::strncpy(name_, kCachedevServiceName, sizeof name_ - 1);
    name_[sizeof name_ - 1] = '\0';
    status_.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status_.dwCurrentState = SERVICE_STOPPED;
    status_.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
}

// The arguments are not used.
void ServiceShell::ShellServiceMain(DWORD, LPSTR*) { g_service_shell.ServiceMain(); }
void ServiceShell::ShellCtrlHandler(DWORD control) { g_service_shell.CtrlHandler(control); }
BOOL ServiceShell::ShellConsoleHandler(DWORD console_event) {
    return g_service_shell.ConsoleHandler(console_event);
}

void ServiceShell::ReportEventText(const char* text, bool error) {
    // A source is registered and deregistered for each text, so no handle is kept; when
    // registration fails the text is dropped.
    HANDLE source = RegisterEventSource(nullptr, name_);
    if (source == nullptr) return;
    LPCSTR strings[1] = {text};
    ReportEvent(source, error ? EVENTLOG_ERROR_TYPE : EVENTLOG_INFORMATION_TYPE, 0,
                error ? kCachedevErrorEventId : kCachedevInfoEventId, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(source);
}

void ServiceShell::ReportStatus(DWORD state, DWORD win32_exit_code, DWORD wait_hint) {
    std::lock_guard<std::mutex> lock(status_mutex_);
    status_.dwCurrentState = state;
    // While starting, no control is accepted; in every other state only stop is.
    status_.dwControlsAccepted = state == SERVICE_START_PENDING ? 0 : SERVICE_ACCEPT_STOP;
    status_.dwWin32ExitCode = win32_exit_code;
    status_.dwWaitHint = wait_hint;
    // Pending states take the next check point (1, then 2, and so on), while running and stopped
    // report 0.
    status_.dwCheckPoint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : check_point_++;
    SetServiceStatus(status_handle_, &status_);
}

// Only the state changes; the accepted controls, check point and wait hint of the last report are
// sent again.
void ServiceShell::SetCurrentState(DWORD state) {
    std::lock_guard<std::mutex> lock(status_mutex_);
    status_.dwCurrentState = state;
    SetServiceStatus(status_handle_, &status_);
}

void ServiceShell::ServiceMain() {
    status_.dwCurrentState = SERVICE_START_PENDING;
    status_handle_ = RegisterServiceCtrlHandler(name_, ShellCtrlHandler);
    if (status_handle_ == nullptr) {
        ReportEventText("Handler not installed", true);
        return;
    }
    // This first report still carries the constructor's fields; the exit code, check point and
    // wait hint are cleared only afterwards.
    SetServiceStatus(status_handle_, &status_);
    status_.dwWin32ExitCode = 0;
    status_.dwServiceSpecificExitCode = 0;
    status_.dwCheckPoint = 0;
    status_.dwWaitHint = 0;
    ReportStatus(SERVICE_START_PENDING, 0, kStartWaitHintMs);
    RunService();
    // stop_exit_code_ is 0 after a normal stop, or the event's error when RunService could not
    // start.
    ReportStatus(SERVICE_STOPPED, stop_exit_code_, 0);
    ReportEventText("Service stopped", false);
}

void ServiceShell::RunService() {
    // Manual reset and not signalled, so a set by the stop control stays until the loop resets it.
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, kFlushEventName);
    if (event == nullptr) {
        stop_exit_code_ = GetLastError();
        return;
    }
    // CreateEvent succeeds when it opens an existing event as well; only the last error tells the
    // two apart.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // Another instance holds the event: it does the flushing.
        CloseHandle(event);
        stop_exit_code_ = ERROR_ALREADY_EXISTS;
        return;
    }
    {
        // Published under the lock, so that the stop control sees either no event or a live one.
        std::lock_guard<std::mutex> lock(event_mutex_);
        flush_event_ = event;
    }
    ReportStatus(SERVICE_RUNNING, 0, 0);
    SetConsoleCtrlHandler(ShellConsoleHandler, TRUE);
    adapters_.OpenAdapters();
    // Adapters kept from being reached would get no flush at the shutdown: said, with the file.
    if (adapters_.adapter_count() == 0) {
        const std::string fault = rs::driver::AdapterStateFault();
        if (!fault.empty()) ReportEventText(fault.c_str(), true);
    }
    while (running_) {
        // Returns when the event is set, or after 300000 ms.
        WaitForSingleObject(event, kWaitMs);
        OnWaitTimeout();
        // Without the reset the manual-reset event would stay set and every later wait would
        // return at once.
        if (running_) ResetEvent(event);
    }
    std::lock_guard<std::mutex> lock(event_mutex_);
    // Cleared before the handle is closed, so a late stop control cannot set a closed handle.
    flush_event_ = nullptr;
    CloseHandle(event);
}

void ServiceShell::ShutdownFlush() {
    // running_ is left as it is: the loop goes on after the flush.
    SetCurrentState(SERVICE_STOP_PENDING);
    adapters_.FlushAllAdapters();
    ReportEventText("SERVICE_CONTROL_SHUTDOWN request received", false);
}

void ServiceShell::CtrlHandler(DWORD control) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
        ReportEventText("SERVICE_CONTROL_STOP request received", false);
        // Cleared before the event is set, so the woken loop sees 0 and leaves.
        running_ = 0;
        {
            std::lock_guard<std::mutex> lock(event_mutex_);
            if (flush_event_ != nullptr) SetEvent(flush_event_);
        }
        break;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
    case SERVICE_CONTROL_INTERROGATE:
        break;
    case SERVICE_CONTROL_SHUTDOWN:
        ShutdownFlush();
        break;
    default:
        ReportEventText("Bad service request", true);
        break;
    }
}

BOOL ServiceShell::ConsoleHandler(DWORD console_event) {
    // Any other console event goes on to the next handler.
    if (console_event != CTRL_SHUTDOWN_EVENT) return FALSE;
    ShutdownFlush();
    return TRUE;
}
