// (internal) The records the service control manager writes to the machine's Application
// log, under its own source, as the Windows service control manager does.
#pragma once

#include <string>

#include "platform/system/eventlog.h"
#include "platform/system/win32_types.h"

namespace rs::service::detail {

constexpr const char* kManagerEventSource = rs::sys::kServiceManagerSource;
// Event 7034: a service process ended without having reported SERVICE_STOPPED.
constexpr DWORD kServiceTerminatedUnexpectedly = 0xC0001B7A;
// Event 7036: a service entered a state; written for every stop.
constexpr DWORD kServiceEnteredState = 0x40001B7C;
// A running service's status record named a process that does not run it; it was written again.
constexpr DWORD kServiceRecordRewritten = 0x80001B8A;

// Writes one record of the manager's source with `text` as its message (nothing when the log
// cannot be opened).
void report_manager_event(WORD type, DWORD event_id, const std::string& text);

}  // namespace rs::service::detail
