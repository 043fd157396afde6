/*
 * Controls the monitor service through one service control manager handle, g_scm, which OpenScm
 * must open before any other call here. Every service call records its outcome in
 * g_recorded_error, which main returns as watchadm's exit code. A failed call usually ends the
 * process through ExitOnServiceError, which prints the recorded error, closes the manager and
 * exits with 1. Each action opens the service for itself through open_monitor.
 */
#include "watchadm/monitor_service.h"

#include <cstdio>
#include <cstdlib>

#include "platform/service/manager.h"
#include "platform/system/clock.h"
#include "platform/system/last_error.h"
#include "watchadm/schedule_registry.h"

namespace {

// Null until OpenScm succeeds, and null again after CloseScm.
SC_HANDLE g_scm = nullptr;
// Starts at 0; SetRecordedLastError lets main set it directly, for example to its bad-request
// code.
std::uint32_t g_recorded_error = 0;

// Records the outcome of a call: 0 when it succeeded, so that a run whose calls all succeed
// ends with 0 whatever error an earlier internal step left behind.
void record(bool ok) { g_recorded_error = ok ? 0 : GetLastError(); }

// Opens "Sentrel"; ends the run through ExitOnServiceError when it cannot be opened.
rs::service::ScHandle open_monitor(DWORD access) {
    rs::service::ScHandle service(OpenService(g_scm, monitor::kServiceName, access));
    // Recorded before exiting, so that ExitOnServiceError prints this call's error.
    record(static_cast<bool>(service));
    if (!service) ExitOnServiceError("OpenService");
    return service;
}

// Sends a control; ends the run through ExitOnServiceError when the call fails.
SERVICE_STATUS control_or_exit(const rs::service::ScHandle& service, DWORD control,
                               const char* operation) {
    SERVICE_STATUS status{};
    const bool ok = ControlService(service.get(), control, &status) != FALSE;
    record(ok);
    if (!ok) ExitOnServiceError(operation);
    return status;
}

// Sends a control and says whether the service reached the state the control asks for.
void control_and_report(const rs::service::ScHandle& service, DWORD control, const char* operation,
                        DWORD expected_state, const char* reached, const char* not_reached) {
    const SERVICE_STATUS status = control_or_exit(service, control, operation);
    // The state is read once, right after the control, so a service still pending counts as not
    // reached and has its status printed.
    if (status.dwCurrentState == expected_state) {
        std::printf("%s\n", reached);
    } else {
        std::printf("%s\n", not_reached);
        PrintServiceStatus(status);
    }
}

}  // namespace

bool OpenScm() {
    g_scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    return g_scm != nullptr;
}

void CloseScm() {
    if (g_scm != nullptr) CloseServiceHandle(g_scm);
    // Reset so that a second call does nothing.
    g_scm = nullptr;
}

std::uint32_t RecordedLastError() { return g_recorded_error; }
void SetRecordedLastError(std::uint32_t error) { g_recorded_error = error; }

void ExitOnServiceError(const char* operation) {
    std::printf("%s : LastErr: %d\n", operation, static_cast<int>(g_recorded_error));
    std::fflush(stdout);
    CloseScm();
    // Exits with 1 whatever error was recorded, so main's own return is never reached on this
    // path.
    std::exit(1);
}

void PrintServiceStatus(const SERVICE_STATUS& status) {
    std::printf("  Current State: %d\n", static_cast<int>(status.dwCurrentState));
    std::printf("  ExitCode     : %d\n", static_cast<int>(status.dwWin32ExitCode));
    std::printf("  Service Specific ExitCode: %d\n", static_cast<int>(status.dwServiceSpecificExitCode));
    std::printf("  CheckPoint: %d\n", static_cast<int>(status.dwCheckPoint));
    std::printf("  Wait Hint : %d\n", static_cast<int>(status.dwWaitHint));
}

void InstallMonitorService() {
    rs::service::ScHandle service(CreateService(
        g_scm, monitor::kServiceName, monitor::kServiceName, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
        SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, kMonitorProgramPath, nullptr, nullptr, nullptr,
        nullptr, nullptr));
    record(static_cast<bool>(service));
    if (!service) ExitOnServiceError("CreateService");
    std::printf("CreateService SUCCESS\n");
}

void RemoveMonitorService() {
    rs::service::ScHandle service = open_monitor(DELETE);
    const bool ok = DeleteService(service.get()) != FALSE;
    record(ok);
    if (!ok) ExitOnServiceError("DeleteService");
    // The schedule key is deleted only after the service entry has been deleted.
    DeleteScheduleKey();
    std::printf("DeleteService OK\n");
}

void StartMonitorService() {
    rs::service::ScHandle service = open_monitor(SERVICE_ALL_ACCESS);
    bool ok = StartService(service.get(), 0, nullptr) != FALSE;
    record(ok);
    if (!ok) ExitOnServiceError("StartService");
    // Flushed so that "Pending" shows before the wait.
    std::printf("StartService Pending\n");
    std::fflush(stdout);

    SERVICE_STATUS status{};
    ok = QueryServiceStatus(service.get(), &status) != FALSE;
    record(ok);
    if (!ok) ExitOnServiceError("QueryService");
    // Waits as long as the service reports progress, each time for the wait it announces.
    while (status.dwCurrentState != SERVICE_RUNNING) {
        const DWORD check_point = status.dwCheckPoint;
        Sleep(status.dwWaitHint);
        if (!QueryServiceStatus(service.get(), &status)) {
            // Unlike the other failures here, a failed query records the error without exiting and
            // falls through to the not-started report.
            record(false);
            break;
        }
        if (status.dwCheckPoint <= check_point) break;
    }
    if (status.dwCurrentState == SERVICE_RUNNING) {
        std::printf("Service is Running\n");
    } else {
        std::printf("Service not started\n");
        PrintServiceStatus(status);
    }
}

void StopTarvService() {
    std::printf("StopTarvService..Open..\n");
    rs::service::ScHandle service = open_monitor(SERVICE_ALL_ACCESS);
    std::printf("Stopping....\n");
    // Flushed so that "Stopping...." shows before the control call blocks.
    std::fflush(stdout);
    control_and_report(service, SERVICE_CONTROL_STOP, "ControlService: Stop", SERVICE_STOPPED,
                       "Service stopped", "Service not stopped");
}

void PauseMonitorService() {
    control_and_report(open_monitor(SERVICE_ALL_ACCESS), SERVICE_CONTROL_PAUSE, "ControlService: Pause",
                       SERVICE_PAUSED, "Service Paused", "Service not Paused");
}

void ResumeMonitorService() {
    control_and_report(open_monitor(SERVICE_ALL_ACCESS), SERVICE_CONTROL_CONTINUE,
                       "ControlService: Resume", SERVICE_RUNNING, "Service Resumed",
                       "Service not Resumed");
}

void RequestAbortChkCon() {
    rs::service::ScHandle service = open_monitor(SERVICE_ALL_ACCESS);
    SERVICE_STATUS status{};
    const bool ok = QueryServiceStatus(service.get(), &status) != FALSE;
    record(ok);
    if (!ok) ExitOnServiceError("QueryService");
    // A service that is not running gets only the message; the recorded error stays 0 from the
    // query, so the run exits with 0.
    if (status.dwCurrentState != SERVICE_RUNNING) {
        std::printf("\nService is not Running. Cannot Abort ChkConsist.\n");
        return;
    }
    // The status is not used; only a failure of the control matters, and it ends the run.
    control_or_exit(service, monitor::SERVICE_CONTROL_ABORT_CHKCON, "ControlService: Abort Check Consistency");
}
