// The service frame of raidwatch ("Sentrel"): the program entry that hands the process to
// the service dispatcher, the service main that runs the monitor thread, and the control
// handler that turns controls into requests in the shared state word.
#pragma once

#include "platform/service/service_types.h"

namespace monitor {

inline constexpr const char* kServiceName = "Sentrel";
inline constexpr DWORD SERVICE_CONTROL_ABORT_CHKCON = 129;

// The body of raidwatch's main: starts the dispatcher; returns the process exit code.
int RunMonitorService();

void StartService(DWORD argc, LPSTR* argv);
DWORD ServiceInit(DWORD argc, LPSTR* argv, DWORD* specific_code);
void ServiceCtrlHandler(DWORD control);

}  // namespace monitor
