/*
 * Registers an event-log source and reports events with two insertion strings, plus two small text
 * helpers. RegisterEventSourceKey records the source name, writes its registry entry with retries,
 * adds the message table and only then turns reporting on. ReportMonitorEvent drops every event
 * while reporting is off, and opens and closes a source handle for each event it writes.
 * ResetEventReporting turns reporting off again without touching the registry or the message
 * table.
 */
#include "monitor/event_report.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/system/clock.h"
#include "platform/system/eventlog.h"
#include "platform/system/machine_root.h"
#include "platform/system/message_table.h"
#include "platform/system/os_version.h"

namespace monitor {

namespace {

// The name is shared by registration and every report. The flag is atomic because reports and the
// reset read or write it outside registration.
struct EventSourceName {
  char name[128] = {};
  std::atomic<int> enabled{0};
};
EventSourceName g_source;

// In these templates %1 and %2 receive the two insertion strings, and %n is a line break in
// message-table syntax.
constexpr const char* kPlain = "%1 %2\r\n";
constexpr const char* kTwoLines = "%1%n\r\n%2\r\n";
constexpr const char* kScheduleText =
    "%1%n\r\n  %2%n%n\r\nWeeks=N means after every N weeks%n\r\nWeeks=0 means all days( Day of "
    "week ignored)%n\r\nEnableFlag=0 means do not do check consistency%n\r\nDayOfWeek=0 means "
    "Sunday, 1=Monday,.. ,6=Saturday%n\r\n";

struct Template {
  int code;
  const char* text;
};

// Each code is paired with its template. RegisterMessageTable passes it through EventId, so the
// severity bits in the table match the ids that Report builds.
constexpr Template kTemplates[] = {
    {EV_SERVICE_INFO, kPlain}, {EV_OUT_OF_MEMORY, kPlain}, {EV_SETUP_ERROR, kPlain},
    {EV_NO_ADAPTER, kPlain}, {EV_NO_THREAD, kPlain}, {EV_LD_COUNT_CHANGED, kPlain},
    {EV_LD_INIT_OVER, kPlain}, {EV_LD_OPTIMAL, kPlain}, {EV_LD_INIT_RUNNING, kPlain},
    {EV_LD_CHKCON_RUNNING, kPlain}, {EV_LD_DEGRADED, kPlain}, {EV_CHKCON_STARTED, kPlain},
    {EV_LD_OFFLINE, kPlain}, {EV_DRIVE_FORMAT_OVER, kTwoLines}, {EV_DRIVE_ONLINE, kTwoLines},
    {EV_DRIVE_REBUILD, kTwoLines}, {EV_DRIVE_HOT_SPARE, kTwoLines},
    {EV_DRIVE_FORMAT_RUNNING, kPlain}, {EV_DRIVE_ABSENT, kTwoLines},
    {EV_DRIVE_FAILED, kTwoLines}, {EV_DRIVE_ERRORS_CHANGED, kPlain},
    {EV_DRIVE_SENSE_ENTRY, kPlain}, {EV_ERROR_COUNT_UNREADABLE, kPlain},
    {EV_SENSE_DUMP_UNREADABLE, kPlain}, {EV_FAILURE_HISTORY_UNREADABLE, kPlain},
    {EV_ERROR_COUNT_RESET_FAILED, kPlain}, {EV_BATTERY_TEMPERATURE_GOOD, kPlain},
    {EV_BATTERY_VOLTAGE_GOOD, kPlain}, {EV_BATTERY_FAST_CHARGING, kPlain},
    {EV_BATTERY_CHARGE_CYCLES, kPlain}, {EV_BATTERY_MISSING, kPlain},
    {EV_BATTERY_TEMPERATURE_BAD, kPlain}, {EV_BATTERY_VOLTAGE_LOW, kPlain},
    {EV_BATTERY_CHARGE_FAILED, kPlain}, {EV_CHKCON_OVER_CLEAN, kPlain},
    {EV_CHKCON_SCHEDULE, kScheduleText}, {EV_CHKCON_PROGRESS, kPlain},
    {EV_CHKCON_ABORTED, kPlain}, {EV_CHKCON_COMPLETED, kPlain}, {EV_BGI_OVER_CLEAN, kPlain},
    {EV_BGI_PROGRESS, kPlain}, {EV_BGI_COMPLETED, kPlain}, {EV_CHKCON_OVER_CORRECTED, kPlain},
    {EV_BGI_OVER_CORRECTED, kPlain}, {EV_BGI_RUNNING, kPlain},
    {EV_CHKCON_START_FAILED, "%1%n%n\r\n%2\r\n"}, {EV_CHKCON_FAILED, kPlain},
    {EV_CHKCON_ABORT_FAILED, kPlain}, {EV_SCHEDULE_UNREADABLE, kPlain}, {EV_BGI_FAILED, kPlain},
    {EV_SMART_SCHEDULE, kPlain}, {EV_DRIVE_PREDICTED_FAILURE, kPlain},
};

}  // namespace

void RegisterMessageTable() {
  // A function-local static initialiser runs exactly once, even when several threads call at the
  // same time, so the table is added to the process only once.
  static const bool once = [] {
    std::vector<rs::sys::MessageEntry> entries;
    for (const Template& t : kTemplates) entries.push_back({EventId(t.code), t.text});
    rs::sys::add_message_table(entries.data(), entries.size());
    return true;
  }();
  (void)once;
}

int RegisterEventSourceKey(const char* source_name) {
  // Reporting is cleared first, so any report made while re-registering is dropped. snprintf cuts
  // the name to 127 characters.
  g_source.enabled = 0;
  std::snprintf(g_source.name, sizeof g_source.name, "%s", source_name);
  std::string file = rs::sys::program_path();
  if (file.size() > 127) file.resize(127);
  constexpr DWORD kTypesSupported = 7;
  LONG result = ERROR_FILE_NOT_FOUND;
  // There are at most five tries with 100 ms between them, so a failing registry costs about half
  // a second. After a failure, reporting stays off.
  for (int attempt = 0; attempt < 5; ++attempt) {
    result = rs::sys::register_event_source_entry(g_source.name, file, kTypesSupported);
    if (result == ERROR_SUCCESS) break;
    Sleep(100);
  }
  if (result != ERROR_SUCCESS) return 0;
  // The message table is added before reporting is enabled, so the first accepted report already
  // finds its text.
  RegisterMessageTable();
  g_source.enabled = 1;
  return 1;
}

int ReportMonitorEvent(std::uint32_t message_id, const char* first, const char* second) {
  if (g_source.enabled == 0) return 0;
  // The code is the low 16 bits of the id, and its hundreds digit picks the type. For example,
  // 0xC0FF189D gives 6301, which gives 3, an error. A digit outside 1 to 3 leaves the type at 0.
  const int code = static_cast<int>(message_id & 0xFFFF);
  WORD type = 0;
  switch ((code % 1000) / 100) {
    case 1: type = EVENTLOG_INFORMATION_TYPE; break;
    case 2: type = EVENTLOG_WARNING_TYPE; break;
    case 3: type = EVENTLOG_ERROR_TYPE; break;
    default: break;
  }
  HANDLE source = RegisterEventSource(nullptr, g_source.name);
  if (source == nullptr) return 0;
  LPCSTR strings[2] = {first, second};
  const BOOL result = ReportEvent(source, type, 0, message_id, nullptr, 2, 0, strings, nullptr);
  DeregisterEventSource(source);
  return result;
}

int Report(int code, const std::string& first, const std::string& second) {
  return ReportMonitorEvent(EventId(code), first.c_str(), second.c_str());
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // The length is measured on a copy of the va_list, because vsnprintf consumes the list it is
  // given. The second pass writes into a string of exactly that size, and the extra byte is for
  // the terminator. A negative (error) length gives an empty string.
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  return text;
}

int dbg_print(const char* format, long value) {
  const int length = static_cast<int>(std::strlen(format));
  // The 1000-character cap is applied to the format before formatting. A longer result is still
  // cut by snprintf to 1023 characters.
  if (length >= 1000) return length;
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, format, value);
  OutputDebugString(buffer);
  return length;
}

void ResetEventReporting() { g_source.enabled = 0; }

}  // namespace monitor
