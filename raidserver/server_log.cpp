#include "raidserver/server_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/system/burst_cut.h"
#include "platform/system/clock.h"
#include "platform/system/file_io.h"
#include "platform/system/machine_root.h"
#include "platform/system/message_table.h"
#include "registration/service/native_log.h"

namespace {

const char* KindLetter(std::uint32_t event_id) {
  switch (event_id) {
    case RS_EVENT_ERROR: return "e";
    case RS_EVENT_WARNING: return "w";
    case RS_EVENT_INFORMATION: return "i";
    case RS_EVENT_CONNECTED: return "c";
    case RS_EVENT_DISCONNECTED: return "d";
    default: return "0";
  }
}

// The program's event source, made at its first report: the platform's own statics must
// exist before the source's registry entry can be written.
registration::NativeLog& objEventLog() {
  static registration::NativeLog log(
      kServerEventSource, {RS_EVENT_ERROR, RS_EVENT_WARNING, RS_EVENT_INFORMATION});
  return log;
}

// Whether the last append to Log.dat failed; under LogDatLock.
bool g_append_failing = false;

// One record "*<ctime text>@<body>&\n"; the caller holds LogDatLock. The first of a run of
// failed appends (a FIFO, a directory, a loop of links in Log.dat's place, a full disk) is
// said once in the event log, so that the lost records do not go unnoticed until someone
// reads the log; a record written ends the run.
bool AppendRecord(const char* time_text, const std::string& body) {
  const std::string whole = std::string("*") + time_text + "@" + body + "&\n";
  const bool written = rs::sys::append_bounded(LogDatPath().c_str(), OlderLogDatPath().c_str(), kLogDatBoundBytes,
                                               0644, whole.data(), whole.size());
  if (!written && !g_append_failing) {
    const std::string text = "Log.dat cannot be written: " + rs::sys::open_error_text(errno) +
                             "; its records are lost until it can be";
    objEventLog().LogEvent(RS_EVENT_ERROR, text.c_str());
  }
  g_append_failing = !written;
  return written;
}

// AppendRecord at that time, as the burst cut writes a body.
rs::sys::BurstCut::WriteBody AppendRecordAt(const char* time_text) {
  return [time_text](const std::string& body) { return AppendRecord(time_text, body); };
}

rs::sys::BurstCut& LogDatBursts() {
  static rs::sys::BurstCut bursts;
  return bursts;
}

}  // namespace

void AddServerMessageTable() {
  static const rs::sys::MessageEntry messages[] = {{RS_EVENT_ERROR, kServerAlertMessage},
                                                   {RS_EVENT_WARNING, kServerAlertMessage},
                                                   {RS_EVENT_INFORMATION, kServerAlertMessage}};
  rs::sys::add_message_table(messages);
  objEventLog();
}

std::mutex& LogDatLock() {
  static std::mutex lock;
  return lock;
}

std::string LogDatPath() { return rs::sys::shared_file("Log.dat"); }

std::string OlderLogDatPath() { return rs::sys::shared_file("Log.dat.old"); }

void AppendLogDat(std::uint32_t event_id, const std::string& text) {
  const std::time_t now = rs::sys::clock().wall_time();
  // Without a machine named by SystemRoot there is no shared directory to write to.
  if (std::getenv("SystemRoot") == nullptr) return;
  char time_text[32];
  if (ctime_r(&now, time_text) == nullptr) return;
  // The record between its time and its end: what makes two records the same, the client's
  // address being part of the text.
  const std::string record = std::string(KindLetter(event_id)) + "$" + text;

  std::lock_guard<std::mutex> lock(LogDatLock());
  const std::optional<bool> written =
      LogDatBursts().write_unless_cut("", text, record, rs::sys::clock().tick_ms(), AppendRecordAt(time_text));
  if (!written.has_value()) {
    // Noted at exit, asked for once what writing a record needs has been made (objects made
    // later would be gone when it runs).
    static const bool noted_at_exit [[maybe_unused]] = std::atexit(NoteOpenLogDatBursts) == 0;
  }
}

void NoteOpenLogDatBursts() {
  const std::time_t now = rs::sys::clock().wall_time();
  char time_text[32];
  if (ctime_r(&now, time_text) == nullptr) return;
  std::lock_guard<std::mutex> lock(LogDatLock());
  LogDatBursts().write_open_notes(AppendRecordAt(time_text));
}

std::size_t DropTornLogDatRecords(std::uint8_t* bytes, std::size_t size) {
  // "*", the 24 characters of the time ("Tue Dec 15 18:45:07 2026") and its line end, "@":
  // where a record starts, also right behind a torn one.
  constexpr std::size_t kAtOffset = 26;
  const auto starts_record = [&](std::size_t i) {
    return bytes[i] == '*' && i + kAtOffset < size && bytes[i + 14] == ':' && bytes[i + 17] == ':' &&
           bytes[i + kAtOffset - 1] == '\n' && bytes[i + kAtOffset] == '@';
  };
  const auto next_start = [&](std::size_t from) {
    while (from < size && !starts_record(from)) ++from;
    return from;
  };
  std::size_t kept = next_start(0);
  for (std::size_t start = kept; start < size;) {
    const std::size_t end = next_start(start + 1);
    const bool whole = end - start > kAtOffset + 2 && bytes[end - 2] == '&' && bytes[end - 1] == '\n';
    if (whole) {
      std::memmove(bytes + kept, bytes + start, end - start);
      kept += end - start;
    }
    start = end;
  }
  return kept;
}

void PrintAndLogMessage(std::uint32_t event_id, const std::string& text, int report) {
  if (report != 1) return;
  objEventLog().LogEvent(event_id, text.c_str());
  AppendLogDat(event_id, text);
}

void ReportUnusableFile(const std::string& path, const char* done, int err) {
  PrintAndLogMessage(RS_EVENT_ERROR, path.substr(path.find_last_of('/') + 1) + " cannot be " + done + ": " +
                                         rs::sys::open_error_text(err), 1);
}

std::string ServerString(int string_number) {
  switch (string_number) {
    case RS_STR_ALREADY_RUNNING: return "RAID server is already running";
    case RS_STR_REGISTRATION_FAILED: return "Registration failed";
    case RS_STR_SERVICE_BOOTED: return "RAID_SERV Service Booted";
    case RS_STR_NO_SERVER_LIST: return "Server List can not be found";
    case RS_STR_SOCKET_FAILED: return "Socket creation failed";
    case RS_STR_REGISTRATION_LOST: return "Registration Server Connection Lost";
    case RS_STR_REREGISTERED: return "Re-register successful";
    case RS_STR_NO_CONTROLLERS: return "No RAID Controllers found. System may serve as Gateway.";
    default: return "";
  }
}

void LogStringResource(std::uint32_t event_id, int string_number, int report) {
  std::string text = ServerString(string_number);
  if (text.size() > 127) text.resize(127);  // the string table's load limit
  PrintAndLogMessage(event_id, text, report);
}
