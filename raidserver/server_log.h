// raidserver's reports: records of Log.dat in the shared directory and, for reports, the
// event log. Every Log.dat line of the server is written through AppendLogDat.
#pragma once

#include <cstdint>
#include <string>

// Event ids and their Log.dat kind letters.
inline constexpr std::uint32_t RS_EVENT_ERROR = 0xC000008C;        // "e"
inline constexpr std::uint32_t RS_EVENT_WARNING = 0x8000008D;      // "w"
inline constexpr std::uint32_t RS_EVENT_INFORMATION = 0x4000008E;  // "i"
inline constexpr std::uint32_t RS_EVENT_CONNECTED = 0x1000008E;    // "c", Log.dat only
inline constexpr std::uint32_t RS_EVENT_DISCONNECTED = 0x2000008E; // "d", Log.dat only

// Numbers of raidserver's own string table.
inline constexpr int RS_STR_ALREADY_RUNNING = 2;
inline constexpr int RS_STR_SERVICE_BOOTED = 6;
inline constexpr int RS_STR_NO_SERVER_LIST = 8;
inline constexpr int RS_STR_SOCKET_FAILED = 10;
inline constexpr int RS_STR_NO_CONTROLLERS = 13;

// $SystemRoot/System32/drivers/etc/Log.dat.
std::string LogDatPath();

// Appends one record "*<ctime text>@<letter>$<text>&\n"; a file that cannot be opened loses
// the record.
void AppendLogDat(std::uint32_t event_id, const std::string& text);

// With the report flag set: the event log and Log.dat; otherwise nothing.
void PrintAndLogMessage(std::uint32_t event_id, const std::string& text, int report);

// A text of raidserver's string table through PrintAndLogMessage.
void LogStringResource(std::uint32_t event_id, int string_number, int report);

// The text of a string-table entry ("" when there is none).
std::string ServerString(int string_number);
