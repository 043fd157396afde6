// Console control handlers, fed by signals.
//
// In a process that runs no service: SIGINT is CTRL_C_EVENT, SIGQUIT CTRL_BREAK_EVENT, SIGHUP
// and SIGTERM CTRL_CLOSE_EVENT, SIGPWR CTRL_SHUTDOWN_EVENT. The handlers run on a thread of
// their own, the last one added first, until one returns TRUE; when none does (and for
// CTRL_CLOSE_EVENT and CTRL_SHUTDOWN_EVENT in any case) the process ends by the signal, as
// Windows ends it (without a core file).
// While the process runs a service (platform/service/dispatcher.h) the handlers get only
// CTRL_SHUTDOWN_EVENT, at the system shutdown, and the process does not end by it.
#pragma once

#include "platform/system/win32_types.h"

constexpr DWORD CTRL_C_EVENT = 0;
constexpr DWORD CTRL_BREAK_EVENT = 1;
constexpr DWORD CTRL_CLOSE_EVENT = 2;
constexpr DWORD CTRL_LOGOFF_EVENT = 5;
constexpr DWORD CTRL_SHUTDOWN_EVENT = 6;

using PHANDLER_ROUTINE = BOOL (*)(DWORD ctrl_type);

// add TRUE adds the handler, FALSE removes it (ERROR_INVALID_PARAMETER when it was not added).
// A null handler with add TRUE makes the process ignore CTRL_C_EVENT; FALSE restores it.
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);

namespace rs::service {

// Runs the handlers for one console event as a signal would; true when one returned TRUE.
// (The entry point of the signal relay, and of tests.)
bool dispatch_console_event(DWORD ctrl_type);

}  // namespace rs::service
