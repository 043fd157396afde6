// The monitor service "Sentrel" as watchadm drives it through the service control manager.
// Every operation prints its outcome; a failing call prints "<call> : LastErr: <n>" and ends
// the process with exit code 1.
#pragma once

#include <cstdint>

#include "monitor/service.h"
#include "platform/service/service_types.h"

// The monitor's program as its service entry names it (the manager expands the variable).
inline constexpr const char* kMonitorProgramPath = "%SystemRoot%\\system32\\raidwatch.exe";

// The manager with full access, kept for the run; false when it cannot be opened.
bool OpenScm();
void CloseScm();

// The error recorded by the last service call: 0 after a call that succeeded, the system's
// error after one that failed. It becomes the exit code of an orderly end.
std::uint32_t RecordedLastError();
void SetRecordedLastError(std::uint32_t error);

[[noreturn]] void ExitOnServiceError(const char* operation);

void InstallMonitorService();
void RemoveMonitorService();
void StartMonitorService();
void StopTarvService();
void PauseMonitorService();
void ResumeMonitorService();
void RequestAbortChkCon();

void PrintServiceStatus(const SERVICE_STATUS& status);
