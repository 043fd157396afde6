// The Application event log of the machine root: $SystemRoot/System32/winevt/Application.log,
// one line per record, tab-separated:
//   YYYY-MM-DD HH:MM:SS <TAB> source <TAB> Error|Warning|Information <TAB> 0xIIIIIIII <TAB>
//   category <TAB> message
// The message is rendered from the reporting program's own message table (see
// message_table.h): %1.. are the insertion strings, %n and line breaks become " / ".
// Records are appended whole under a lock, so concurrent writers never interleave, and a
// record that does not fit (a full disk) is not written at all; a reader skips a line that is
// not a whole record (see parse_event_record).
// A burst of one record (same source, type, id and message) from one process is cut after a
// few, and one record then says how many were left out (see burst_cut.h); so are records of
// one kind, the same but for their addresses or for the parts a client chose
// (report_event_of_kind).
// The log is bounded as a Windows event log is, the oldest records giving way: the record that
// would take Application.log past kEventLogBoundBytes first moves its records to
// Application.log.old, replacing the older ones there. A reader reads Application.log.old,
// then Application.log (see eventlog_reader.h).
// As on Windows, a program writes its source's registry entry itself (EventMessageFile,
// TypesSupported under SYSTEM\CurrentControlSet\Services\EventLog\Application\<source>);
// register_event_source_entry does that in one call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/system/win32_types.h"

// server must be null (the local machine). Returns a handle for ReportEvent, or null.
HANDLE RegisterEventSource(LPCSTR server, LPCSTR source);
BOOL DeregisterEventSource(HANDLE event_log);
BOOL ReportEvent(HANDLE event_log, WORD type, WORD category, DWORD event_id, PSID user_sid,
                 WORD num_strings, DWORD raw_data_size, LPCSTR* strings, LPVOID raw_data);

namespace rs::sys {

constexpr const char* kEventLogSourcesKey = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";

// Writes EventMessageFile (REG_SZ, the message file path) and TypesSupported (REG_DWORD) under
// the source's key; ERROR_SUCCESS or the registry's error.
LONG register_event_source_entry(const std::string& source, const std::string& message_file,
                                 DWORD types_supported);

inline constexpr const char* kEventLogName = "Application.log";
// The source of the records the service control manager writes (a service that ended on its own).
inline constexpr const char* kServiceManagerSource = "Service Control Manager";
// A Windows Application log's default maximum size.
inline constexpr std::uint64_t kEventLogBoundBytes = 512 * 1024;

// ReportEvent of a record whose insertion strings hold parts a client chose (a name it sent):
// `kind_strings` are the same strings with each such part replaced by kChosenPart
// (burst_cut.h). Records that differ only in those parts are one kind for the burst cut, so
// that no client, whatever it sends, pushes the other records out of the log; the records
// written read as ReportEvent writes them.
BOOL report_event_of_kind(HANDLE event_log, WORD type, WORD category, DWORD event_id, WORD num_strings,
                          LPCSTR* strings, LPCSTR* kind_strings);

// Writes the note of each burst this program has left records out of (see burst_cut.h), as
// its bursts end with it: a program that ends by _exit calls it first; exit does it by itself.
void note_open_bursts();

// The Application log file of the current machine root, or of `root`.
std::string event_log_file();
std::string event_log_file(const std::string& root);
// The file beside a log file that holds the records moved aside at its last bound.
std::string older_event_log_file(const std::string& log_file);
// The lock file its writers take turns on.
std::string event_log_lock_file(const std::string& log_file);

// The fields of a record's line between its time and its message, tabs around them:
// "\tsource\ttype\t0xIIIIIIII\tcategory\t".
std::string event_record_fields(const std::string& source, WORD type, WORD category, DWORD event_id);

// "Error", "Warning", "Information", "Audit Success", "Audit Failure".
const char* event_type_name(WORD type);

// One record of the log: the six fields of its line.
struct EventRecord {
    std::string time, source, type, id, category, message;
};

// The whole record a line of the log holds, or none. A torn record (the start of a line
// whose write was cut short, by a writer of old) that the next record ran into is skipped and
// the whole record at the line's end given.
std::optional<EventRecord> parse_event_record(const std::string& line);

}  // namespace rs::sys
