/*
 * Reads the check-consistency schedule from the registry into a packed ChkConSchedule record,
 * falling back to a default for each value it cannot read. It reports the schedule at start-up and
 * whenever it changes, and decides whether a scheduled run is due. g_current is re-read on every
 * RefreshSchedule and compared byte by byte with g_reported, the copy last reported;
 * LogInitialSchedule sets both. IsChkConDue combines the record with a caller-owned started flag,
 * so a run is started at most once while its hour keeps matching.
 */
#include "monitor/chkcon_schedule.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "monitor/event_report.h"
#include "monitor/monitor_clock.h"
#include "platform/system/clock.h"
#include "platform/system/file_io.h"
#include "platform/system/machine_check.h"
#include "platform/system/machine_root.h"
#include "platform/system/registry.h"

namespace monitor {

namespace {

ChkConSchedule g_current{};
ChkConSchedule g_reported{};

// localtime_r fills the caller's struct instead of a shared static one.
std::tm LocalTime(std::time_t t) {
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return tm;
}

// Reads a value with up to 3 tries; `size` and `type` as the last try returned them.
bool QueryValue(HKEY key, const char* name, void* data, DWORD& size, DWORD& type,
                DWORD pause_ms) {
  // RegQueryValueEx overwrites size with the length it found, so each try starts again from the
  // caller's buffer size.
  const DWORD wanted = size;
  for (int attempt = 0; attempt < 3; ++attempt) {
    size = wanted;
    type = 0;
    if (RegQueryValueEx(key, name, nullptr, &type, static_cast<BYTE*>(data), &size) ==
        ERROR_SUCCESS) {
      return true;
    }
    Sleep(pause_ms);
  }
  return false;
}

// One row per DWORD value: its registry name, the record field, the default, the failure event
// text and the pause between tries.
struct DwordValue {
  const char* name;
  std::uint32_t ChkConSchedule::*field;
  std::uint32_t fallback;
  const char* failure;  // nullptr: no event
  DWORD pause_ms;
};

// The record is packed: its words lie at odd offsets, so they are written byte by byte.
void store(ChkConSchedule& r, std::uint32_t ChkConSchedule::*field, std::uint32_t value) {
  std::memcpy(&(r.*field), &value, sizeof value);
}

// Defaults are day 0, hour 18, every 1 week, enabled, SMART polling off, a 20-second SMART
// interval and a 30-second progress interval. A missing ReportChkonProgInterval raises no event,
// but it still makes ReadChkConSchedule answer 0.
const DwordValue kDwordValues[] = {
    {"DayOfWeek", &ChkConSchedule::DayOfWeek, 0,
     "Unable to Access <%s\\DayOfWeek> from Registry.Use Default Setting.", 100},
    {"HourOfDay", &ChkConSchedule::HourOfDay, 18,
     "Unable to Access <%s\\HourOfDay> from Registry.Use Default Setting.", 200},
    {"WeekOfMonth", &ChkConSchedule::WeekOfMonth, 1,
     "Unable to Access <%s\\WeekOfMonth> from Registry. Use Default Setting.", 200},
    {"ChkConEnableFlag", &ChkConSchedule::ChkConEnableFlag, 1,
     "Unable to Access <%s\\ChkConEnableFlag> from Registry. Use Default Setting.\n", 200},
    {"SMARTCheck", &ChkConSchedule::SMARTCheck, 0,
     "Unable to Access <%s\\DoSMARTCheck> from Registry. Use Default Setting.\n", 200},
    {"SMARTChkInterval", &ChkConSchedule::SMARTChkInterval, 20,
     "Unable to Access <%s\\SMARTChkInterval> from Registry. Use Default Setting.\n", 200},
    {"ReportChkonProgInterval", &ChkConSchedule::ReportChkonProgInterval, 30, nullptr, 200},
};

std::string ScheduleLine(const ChkConSchedule& r) {
  return Format("\r\n\tEnableFlag: %d\r\n\tDate: %s\tDayOfWeek: %d\r\n\tHourOfDay: %d\tWeek(s): %d",
                static_cast<int>(r.ChkConEnableFlag), r.DateOfYear, static_cast<int>(r.DayOfWeek),
                static_cast<int>(r.HourOfDay), static_cast<int>(r.WeekOfMonth));
}

std::string SmartText(const ChkConSchedule& r) {
  return Format("\r\n\tSMARTPollingOn: %s\r\n\tSMARTPollingInterval: %ld Seconds",
                r.SMARTCheck != 0 ? "Yes" : "No", static_cast<long>(r.SMARTChkInterval));
}

// Days before the month plus the day; for example 03/05/2024 gives 31 + 29 + 5 = 65. The m <= 12
// bound stops the table index from leaving the array.
int DayOfYear(int year, int month, int day) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int total = day;
  for (int m = 1; m < month && m <= 12; ++m) total += m == 2 && IsLeapYear(year) ? 29 : kDays[m - 1];
  return total;
}

// Month, day and full year of "MM/DD/YYYY"; false when it does not parse.
bool ParseDate(const char* text, int& month, int& day, int& year) {
  char rest = 0;
  // A trailing character fills %c and makes sscanf answer 4, so "03/05/2024x" is rejected;
  // "3/5/24" parses with year 24.
  if (std::sscanf(text, "%2d/%2d/%4d%c", &month, &day, &year, &rest) != 3) return false;
  // The day is checked only against 31, whatever the month.
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  // Years up to 1900 are raised to 1900, so the two-digit 24 above becomes 1900.
  if (year <= 1900) year = 1900;
  return true;
}

}  // namespace

ChkConSchedule& CurrentSchedule() { return g_current; }

// For example, 5 March 2024 gives "03/05/2024".
std::string GetTodayDate(std::time_t now) {
  const std::tm tm = LocalTime(now);
  return Format("%02d/%02d/%04d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
}

int ReadChkConSchedule(ChkConSchedule& r) {
  int result = 1;
  const std::string today = GetTodayDate(MonitorTime());
  // The date and the three time fields get defaults before the key is opened; if opening fails,
  // the enable, SMART and interval words keep whatever the record already held.
  std::snprintf(r.DateOfYear, sizeof r.DateOfYear, "%s", today.c_str());
  r.DayOfWeek = 0;
  r.HourOfDay = 18;
  r.WeekOfMonth = 1;
  HKEY key = nullptr;
  LONG opened = ERROR_FILE_NOT_FOUND;
  // Three open tries, 200 ms apart.
  for (int attempt = 0; attempt < 3; ++attempt) {
    opened = RegOpenKeyEx(HKEY_LOCAL_MACHINE, kScheduleKey, 0, KEY_ALL_ACCESS, &key);
    if (opened == ERROR_SUCCESS) break;
    Sleep(200);
  }
  // A registry that cannot be read at all is said once (and again after it was read), naming
  // it and what stands there: the event below only tells that the schedule is missing.
  static bool registry_said = false;
  // The registry fault is looked up only when the open failed; ENOENT, a missing key, is left to
  // the plain event below.
  const int fault = opened == ERROR_SUCCESS ? 0 : rs::sys::registry_fault(rs::sys::machine_root());
  if (fault != 0 && fault != ENOENT && !registry_said) {
    Report(EV_SCHEDULE_UNREADABLE,
           "The registry " + rs::sys::registry_file() + " cannot be read: " + rs::sys::open_error_text(fault) +
               ". Put it back from a copy kept from before; the monitor reads it again at every visit.",
           " ");
  }
  registry_said = fault != 0 && fault != ENOENT;
  if (opened != ERROR_SUCCESS) {
    Report(EV_SCHEDULE_UNREADABLE,
           Format("Unable to Open <%s> from Registry. Use Default Schedule Settings.",
                  kScheduleKey),
           " ");
    return 0;
  }
  DWORD size = sizeof r.DateOfYear;
  DWORD type = 0;
  const bool date_read = QueryValue(key, "DateOfYear", r.DateOfYear, size, type, 200);
  // The value may fill all 11 bytes with no terminator.
  r.DateOfYear[sizeof r.DateOfYear - 1] = '\0';
  int month = 0, day = 0, year = 0;
  // A value of another type, or a text that is no date, cannot be read either.
  if (!date_read || type != REG_SZ || !ParseDate(r.DateOfYear, month, day, year)) {
    Report(EV_SCHEDULE_UNREADABLE,
           Format("Unable to Access <%s\\DateOfYear>. fsize %d, ftype %d.", kScheduleKey,
                  static_cast<int>(size), static_cast<int>(type)),
           r.DateOfYear);
    // An unreadable date becomes today's date, which IsChkConDue then treats as the start date.
    std::snprintf(r.DateOfYear, sizeof r.DateOfYear, "%s", today.c_str());
    result = 0;
  }
  // Keeps the text to at most the ten characters of "MM/DD/YYYY".
  r.DateOfYear[10] = '\0';
  for (const DwordValue& v : kDwordValues) {
    std::uint32_t value = 0;
    DWORD value_size = sizeof value;
    // Both a successful read and the REG_DWORD type are needed; any other type takes the default.
    if (QueryValue(key, v.name, &value, value_size, type, v.pause_ms) && type == REG_DWORD) {
      store(r, v.field, value);
      continue;
    }
    if (v.failure != nullptr) Report(EV_SCHEDULE_UNREADABLE, Format(v.failure, kScheduleKey), " ");
    store(r, v.field, v.fallback);
    result = 0;
  }
  RegCloseKey(key);
  return result;
}

void LogInitialSchedule() {
  // The return value is ignored: a partly read schedule is still logged with its defaults.
  ReadChkConSchedule(g_current);
  g_reported = g_current;
  Report(EV_CHKCON_SCHEDULE, "Initial CheckConsistency Schedule:",
         ScheduleLine(g_current) +
             Format("\r\n\tReportChkonProgInterval: %ldseconds\r\n\t(0 means report in-frequently)",
                    static_cast<long>(g_current.ReportChkonProgInterval)));
  Report(EV_SMART_SCHEDULE, "Initial SMART Polling Schedule: ", SmartText(g_current));
}

void RefreshSchedule() {
  ReadChkConSchedule(g_current);
  // The packed record has no padding, so memcmp sees only field bytes. A difference only in the
  // date bytes past its terminator fires neither report below, but the reported copy is still
  // refreshed.
  if (std::memcmp(&g_current, &g_reported, sizeof g_current) == 0) return;
  const ChkConSchedule& n = g_current;
  const ChkConSchedule& o = g_reported;
  // The date is compared without regard to case.
  if (::strcasecmp(n.DateOfYear, o.DateOfYear) != 0 || n.DayOfWeek != o.DayOfWeek ||
      n.HourOfDay != o.HourOfDay || n.WeekOfMonth != o.WeekOfMonth ||
      n.ChkConEnableFlag != o.ChkConEnableFlag ||
      n.ReportChkonProgInterval != o.ReportChkonProgInterval) {
    Report(EV_CHKCON_SCHEDULE, "CheckConsistency is re-scheduled as:",
           ScheduleLine(n) +
               Format("\r\n\tReportChkonProgInterval: %ld seconds\r\n\t(0 means in-frequent)",
                      static_cast<long>(n.ReportChkonProgInterval)));
  }
  if (n.SMARTCheck != o.SMARTCheck || n.SMARTChkInterval != o.SMARTChkInterval) {
    Report(EV_SMART_SCHEDULE, "New SMART Polling Schedule: ", SmartText(n));
  }
  g_reported = g_current;
}

bool IsLeapYear(int year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

// Returns 0 when today is before the start. Otherwise it takes the day-of-year difference and adds
// the length of each year from the start up to today's; for example 12/30/2023 to 01/02/2024 gives
// 2 - 364 + 365 = 3.
int DaysBetween(int ty, int tm, int td, int sy, int sm, int sd) {
  if (ty < sy || (ty == sy && (tm < sm || (tm == sm && td < sd)))) return 0;
  int days = DayOfYear(ty, tm, td) - DayOfYear(sy, sm, sd);
  for (int y = sy; y < ty; ++y) days += IsLeapYear(y) ? 366 : 365;
  return days;
}

bool IsChkConDue(std::time_t now, const ChkConSchedule& r, std::uint32_t& started_flag) {
  if (r.ChkConEnableFlag == 0) return false;
  const std::tm tm = LocalTime(now);
  const int year = tm.tm_year + 1900, month = tm.tm_mon + 1, day = tm.tm_mday;
  int start_month = 0, start_day = 0, start_year = 0;
  char date[sizeof r.DateOfYear];
  std::memcpy(date, r.DateOfYear, sizeof date);
  date[sizeof date - 1] = '\0';
  // An unreadable start date starts nothing (watchadm writes only valid dates).
  if (!ParseDate(date, start_month, start_day, start_year)) return false;
  // Before the start date nothing is due, and the started flag is left untouched.
  if (year < start_year || (year == start_year && (month < start_month ||
                                                   (month == start_month && day < start_day)))) {
    return false;
  }
  const bool hour_matches = static_cast<std::uint32_t>(tm.tm_hour) == r.HourOfDay;
  bool time_matches = hour_matches;
  // A WeekOfMonth of 0 makes the run due every day at the hour. Otherwise the weekday must also
  // match and the whole weeks since the start must be a positive multiple of WeekOfMonth. Example:
  // start 01/01/2024 with WeekOfMonth 2; on 01/15 there are 14 days, so 2 weeks, and 2 % 2 = 0
  // matches, while on 01/08 1 week is below 2.
  if (r.WeekOfMonth > 0) {
    const std::uint32_t weeks =
        static_cast<std::uint32_t>(DaysBetween(year, month, day, start_year, start_month, start_day)) / 7;
    time_matches = hour_matches && static_cast<std::uint32_t>(tm.tm_wday) == r.DayOfWeek &&
                   weeks >= r.WeekOfMonth && weeks % r.WeekOfMonth == 0;
  }
  if (!time_matches) {
    // Clearing the flag once the hour stops matching lets the next matching hour start a run
    // again.
    started_flag = 0;
    return false;
  }
  // Still matching and already started this hour means not due.
  return started_flag == 0;
}

}  // namespace monitor
