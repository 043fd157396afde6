// The service side: the control dispatcher, control handlers and the status reporter.
//
// A service program runs in the foreground, as a systemd service would. The dispatcher takes
// the first entry of the table as the process's one own-process service (its name, or the
// name of the entry the manager started it for), runs the service main on a thread of its own
// and calls the control handler on the dispatcher's thread, one control at a time.
// Controls arrive through the service's control socket under the machine root (ControlService
// in platform/service/manager.h) and from signals: SIGTERM, SIGINT, SIGHUP and SIGQUIT are the
// stop control (held back while the service starts or does not accept a stop; sent at once to
// a service that the system shutdown left stop-pending), SIGPWR is the system shutdown (the
// console handlers get CTRL_SHUTDOWN_EVENT, the service SERVICE_CONTROL_SHUTDOWN when it
// accepts it); the signals a service has no use for are ignored (signal_relay.h). The process's
// descriptor limit is raised to its hard limit before the service main runs. Every status
// report is kept where the manager and other processes read it. The report of SERVICE_STOPPED
// is the service's last: it writes an Information record of source "Service Control Manager"
// (event 7036, 0x40001B7C), "The NAME service entered the stopped state.", with what asked for
// the stop (a signal by its number and name, the stop control, the system shutdown).
// The dispatcher returns once the service has reported SERVICE_STOPPED and its service main
// has returned.
#pragma once

#include "platform/service/service_types.h"

// Fails with ERROR_SERVICE_ALREADY_RUNNING (1056) while another process (or this one) runs the
// same service of the same machine root, ERROR_INVALID_NAME (123) for a name that cannot be a
// service name, ERROR_INVALID_PARAMETER (87) for an empty table or more than one entry, and
// ERROR_FAILED_SERVICE_CONTROLLER_CONNECT (1063) when the process was not started by the
// manager (a service program started by hand) or the control socket cannot be set up.
BOOL StartServiceCtrlDispatcher(const SERVICE_TABLE_ENTRY* service_table);

namespace rs::service {

// For a service program typed at a shell, whose dispatcher failed with `error` 1063: one line on
// standard output naming the manager's command that starts the service. Nothing for another error.
void say_how_to_start(const char* service_name, DWORD error);

}  // namespace rs::service

// Registers the handler of the running service (the name of an own-process service is not
// checked, as on Windows). Null with ERROR_SERVICE_NOT_IN_EXE when no dispatcher runs.
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandler(LPCSTR service_name, LPHANDLER_FUNCTION handler);

// Reports the service's status (every field is kept as given). The handle serves until the
// service main returns. Once the service has reported SERVICE_STOPPED its state is final: a
// further SERVICE_STOPPED is taken and changes nothing, any other state fails with
// ERROR_INVALID_HANDLE. FALSE with ERROR_INVALID_HANDLE for a handle that is not the running
// service's, ERROR_INVALID_DATA for a state outside 1..7, or the file error when the report
// could not be stored.
BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, LPSERVICE_STATUS status);

namespace rs::service {

// Whether the service in state `state`, accepting `accepted`, takes `control` now: 0, or the
// error ControlService gives (87, 1052, 1061, 1062). The system shutdown (5) is always passed
// on to a running service: its console handlers take it even when the service does not.
DWORD check_control(DWORD state, DWORD accepted, DWORD control);

}  // namespace rs::service
