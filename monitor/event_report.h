// raidwatch's event reporting: the source "Sentrel.Log" in the Application log, its message
// table, and the debugger output of the service frame.
#pragma once

#include <cstdint>
#include <string>

#include "monitor/event_codes.h"

namespace monitor {

inline constexpr const char* kEventSourceName = "Sentrel.Log";

// Adds raidwatch's message table to the process (once, before the first report).
void RegisterMessageTable();

// Writes the source's registry entry (EventMessageFile = this executable, TypesSupported 7)
// with up to 5 tries 100 ms apart; 1 when reporting is enabled, 0 otherwise.
int RegisterEventSourceKey(const char* source_name);

// Reports one event with two insertion strings; the type follows the hundreds digit of the
// code. Non-zero on success, 0 when nothing was reported (reporting not enabled included).
int ReportMonitorEvent(std::uint32_t message_id, const char* first, const char* second);
int Report(int code, const std::string& first, const std::string& second);

// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats one value into a 1024-byte buffer and sends it to the debugger output; a format
// of 1000 characters or more sends nothing. Returns the format's length.
int dbg_print(const char* format, long value);

// Event reporting off again (tests that run several service lifetimes in one process).
void ResetEventReporting();

}  // namespace monitor
