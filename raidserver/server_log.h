// raidserver's reports: records of Log.dat in the shared directory and, for reports, the
// event log. Every Log.dat line of the server is written through AppendLogDat.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

// Event ids and their Log.dat kind letters.
inline constexpr std::uint32_t RS_EVENT_ERROR = 0xC000008C;        // "e"
inline constexpr std::uint32_t RS_EVENT_WARNING = 0x8000008D;      // "w"
inline constexpr std::uint32_t RS_EVENT_INFORMATION = 0x4000008E;  // "i"
inline constexpr std::uint32_t RS_EVENT_CONNECTED = 0x1000008E;    // "c", Log.dat only
inline constexpr std::uint32_t RS_EVENT_DISCONNECTED = 0x2000008E; // "d", Log.dat only

// Numbers of raidserver's own string table.
inline constexpr int RS_STR_ALREADY_RUNNING = 2;
inline constexpr int RS_STR_REGISTRATION_FAILED = 3;
inline constexpr int RS_STR_SERVICE_BOOTED = 6;
inline constexpr int RS_STR_NO_SERVER_LIST = 8;
inline constexpr int RS_STR_SOCKET_FAILED = 10;
inline constexpr int RS_STR_REGISTRATION_LOST = 11;
inline constexpr int RS_STR_REREGISTERED = 12;
inline constexpr int RS_STR_NO_CONTROLLERS = 13;

// The event source and the one message of raidserver's three event ids.
inline constexpr char kServerEventSource[] = "RAID_SERVER";
inline constexpr char kServerAlertMessage[] = "Raid Server Alert%n\r\nMessage  : %1%n\r\n\r\n";

// Puts raidserver's message table in place; main calls it before anything is reported.
void AddServerMessageTable();

// $SystemRoot/System32/drivers/etc/Log.dat.
std::string LogDatPath();
// Log.dat.old beside it: the records moved aside when Log.dat reached its bound.
std::string OlderLogDatPath();
// Log.dat grows no larger than this: the record that would pass it first moves the file's
// records to Log.dat.old (replacing the older ones there). Far above what a console reads.
inline constexpr std::uint64_t kLogDatBoundBytes = 1 << 20;

// Appends one record "*<ctime text>@<letter>$<text>&\n" to the file opened for appending,
// whole or not at all (a full disk); a file that cannot be opened, or an unset SystemRoot,
// loses the record. A burst of one record (the same client's same kind) is cut after a few, and
// so is a burst of one kind over many clients; one record then says how many were left out (and
// from how many addresses); failed password checks are never cut (see
// platform/system/burst_cut.h).
void AppendLogDat(std::uint32_t event_id, const std::string& text);

// Writes the note of each burst of Log.dat records that had records left out, as the server
// ends: it ends by _exit and calls it first (an exit does it by itself).
void NoteOpenLogDatBursts();

// Drops from `size` bytes of Log.dat the records that are not whole: a record whose write was
// cut short (by a writer of old, on a full disk) and that the next record follows. The bytes
// before the first record's start (where a tail read cut in) stay. Answers the new size.
std::size_t DropTornLogDatRecords(std::uint8_t* bytes, std::size_t size);

// Held by every Log.dat operation of this process (append, read, empty), so a reader never
// sees half a record.
std::mutex& LogDatLock();

// With the report flag set: the event log (source "RAID_SERVER") and Log.dat; otherwise
// nothing.
void PrintAndLogMessage(std::uint32_t event_id, const std::string& text, int report);

// Says through PrintAndLogMessage what stood in the place of a file of the server's, so that
// it could not be `done` ("read", "written", "emptied"): "<file> cannot be <done>: <what>".
void ReportUnusableFile(const std::string& path, const char* done, int err);

// A text of raidserver's string table through PrintAndLogMessage.
void LogStringResource(std::uint32_t event_id, int string_number, int report);

// The text of a string-table entry ("" when there is none).
std::string ServerString(int string_number);
