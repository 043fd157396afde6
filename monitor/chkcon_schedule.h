// The check-consistency schedule: the registry key SOFTWARE\ROVODizidov\ChkConSchedule, its
// reading with defaults, the reports of the schedule and its changes, and the due test.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace monitor {

inline constexpr const char* kScheduleKey = "SOFTWARE\\ROVODizidov\\ChkConSchedule";

#pragma pack(push, 1)
struct ChkConSchedule {
  char DateOfYear[11];  // "MM/DD/YYYY"
  std::uint32_t DayOfWeek;
  std::uint32_t HourOfDay;
  std::uint32_t WeekOfMonth;
  std::uint32_t ChkConEnableFlag;
  std::uint32_t SMARTCheck;
  std::uint32_t SMARTChkInterval;
  std::uint32_t ReportChkonProgInterval;
};
#pragma pack(pop)
static_assert(sizeof(ChkConSchedule) == 39);

// The record read at every adapter visit.
ChkConSchedule& CurrentSchedule();

// Reads the key into the record; 1 when every value was read, 0 otherwise (events 6304).
int ReadChkConSchedule(ChkConSchedule& record);
// "MM/DD/YYYY" of the local date of `now`.
std::string GetTodayDate(std::time_t now);
void LogInitialSchedule();
void RefreshSchedule();

// Whether the scheduled check consistency is due at `now`, for an adapter whose
// started-this-hour flag is `started_flag` (cleared here when the time no longer matches).
bool IsChkConDue(std::time_t now, const ChkConSchedule& record, std::uint32_t& started_flag);
int DaysBetween(int today_year, int today_month, int today_day, int start_year, int start_month,
                int start_day);
bool IsLeapYear(int year);

}  // namespace monitor
