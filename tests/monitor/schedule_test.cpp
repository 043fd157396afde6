// The schedule arithmetic: when the scheduled check consistency is due, and the day counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <vector>

#include "monitor/chkcon_schedule.h"
#include "monitor/event_report.h"
#include "monitor/monitor_clock.h"
#include "platform/system/clock.h"
#include "platform/system/registry.h"
#include "tests/support/event_log.h"
#include "tests/support/machine_root.h"

namespace monitor {
namespace {

std::time_t Local(int year, int month, int day, int hour, int minute = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

ChkConSchedule Record(const char* date, std::uint32_t weekday, std::uint32_t hour,
                      std::uint32_t weeks, std::uint32_t enable = 1) {
  ChkConSchedule r{};
  std::snprintf(r.DateOfYear, sizeof r.DateOfYear, "%s", date);
  r.DayOfWeek = weekday;
  r.HourOfDay = hour;
  r.WeekOfMonth = weeks;
  r.ChkConEnableFlag = enable;
  return r;
}

struct Visit {
  std::time_t when;
  bool due;
};

// Visits in order on one adapter; a due visit starts the check consistency (sets the flag).
void Walk(const ChkConSchedule& r, const std::vector<Visit>& visits) {
  std::uint32_t flag = 0;
  for (std::size_t i = 0; i < visits.size(); ++i) {
    const bool due = IsChkConDue(visits[i].when, r, flag);
    EXPECT_EQ(due, visits[i].due) << "visit " << i;
    if (due) flag = 1;
  }
}

TEST(ChkConSchedule, DailyAtTheHourOncePerDay) {
  Walk(Record("12/01/2026", 0, 18, 0),
       {{Local(2026, 12, 14, 17, 59), false},
        {Local(2026, 12, 14, 18, 0), true},
        {Local(2026, 12, 14, 18, 30), false},
        {Local(2026, 12, 14, 18, 59), false},
        {Local(2026, 12, 14, 19, 0), false},
        {Local(2026, 12, 15, 18, 5), true}});
}

TEST(ChkConSchedule, EveryTwoWeeksFromTheStartDate) {
  // 12/02/2026 is a Wednesday: not that week, not the next, then every second Wednesday.
  Walk(Record("12/02/2026", 3, 18, 2),
       {{Local(2026, 12, 2, 18), false},
        {Local(2026, 12, 9, 18), false},
        {Local(2026, 12, 16, 17), false},
        {Local(2026, 12, 16, 18), true},
        {Local(2026, 12, 17, 18), false},
        {Local(2026, 12, 23, 18), false},
        {Local(2026, 12, 30, 18), true}});
}

TEST(ChkConSchedule, NothingBeforeTheStartDateWhenDisabledOrUnreadable) {
  std::uint32_t flag = 0;
  EXPECT_FALSE(IsChkConDue(Local(2026, 12, 14, 18), Record("12/15/2026", 0, 18, 0), flag));
  EXPECT_TRUE(IsChkConDue(Local(2026, 12, 15, 18), Record("12/15/2026", 0, 18, 0), flag));
  flag = 0;
  EXPECT_FALSE(IsChkConDue(Local(2026, 12, 15, 18), Record("12/15/2026", 0, 18, 0, 0), flag));
  EXPECT_FALSE(IsChkConDue(Local(2026, 12, 15, 18), Record("garbage", 0, 18, 0), flag));
  // Years up to 1900 count as 1900.
  EXPECT_TRUE(IsChkConDue(Local(2026, 12, 15, 18), Record("01/01/1800", 0, 18, 0), flag));
}

TEST(ChkConSchedule, DayCountsFollowTheLeapYearRule) {
  struct Case {
    int today[3];
    int start[3];
    int days;
  };
  const Case cases[] = {
      {{2001, 1, 1}, {2000, 3, 1}, 306},   // February 2000 has 29 days
      {{2000, 3, 1}, {2000, 2, 1}, 29},
      {{1901, 1, 1}, {1900, 3, 1}, 306},   // 1900 is no leap year
      {{2026, 12, 16}, {2026, 12, 2}, 14},
      {{2024, 1, 1}, {2020, 1, 1}, 1461},
      {{2026, 12, 1}, {2026, 12, 2}, 0},   // today before the start date
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DaysBetween(c.today[0], c.today[1], c.today[2], c.start[0], c.start[1], c.start[2]),
              c.days)
        << c.today[0] << "-" << c.today[1] << "-" << c.today[2];
  }
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(2023));
}

TEST(ChkConSchedule, TodayIsZeroPadded) {
  EXPECT_EQ(GetTodayDate(Local(2026, 3, 7, 12)), "03/07/2026");
}

TEST(MonitorTime, FollowsTheTimeOfDayAndItsSteps) {
  rs::test::MachineRoot root("rswatch");
  root.enter();
  rs::sys::ManualClock clock(Local(2024, 3, 1, 17, 30));
  rs::sys::ScopedClock use(clock);
  EXPECT_EQ(MonitorTime(), Local(2024, 3, 1, 17, 30));
  // The time service steps the clock a day ahead, then half an hour back: no monotonic time
  // passes, the schedule follows the time of day all the same.
  clock.set_wall_time(Local(2024, 3, 2, 18, 0));
  EXPECT_EQ(MonitorTime(), Local(2024, 3, 2, 18, 0));
  clock.set_wall_time(Local(2024, 3, 2, 17, 30));
  EXPECT_EQ(MonitorTime(), Local(2024, 3, 2, 17, 30));
}

// The schedule key holds values of the wrong type or a date that is none: each is a value that
// cannot be read, reported (6304) and replaced by its default.
TEST(ChkConScheduleKey, UnreadableDateAndWrongTypesTakeTheirDefaults) {
  rs::test::MachineRoot root("rswatch");
  root.enter();
  ASSERT_EQ(RegisterEventSourceKey(kEventSourceName), 1);
  struct Case {
    const char* name;
    bool as_text;  // written as REG_SZ, else as REG_BINARY of 4 bytes
    const char* text;
    const char* event;
  };
  const Case cases[] = {
      {"DateOfYear", true, "13/45/2024", "Unable to Access <SOFTWARE\\ROVODizidov\\ChkConSchedule\\DateOfYear>."},
      {"DateOfYear", true, "tomorrow", "Unable to Access <SOFTWARE\\ROVODizidov\\ChkConSchedule\\DateOfYear>."},
      {"DateOfYear", false, "", "Unable to Access <SOFTWARE\\ROVODizidov\\ChkConSchedule\\DateOfYear>."},
      {"HourOfDay", true, "3", "Unable to Access <SOFTWARE\\ROVODizidov\\ChkConSchedule\\HourOfDay>"},
      {"WeekOfMonth", false, "", "Unable to Access <SOFTWARE\\ROVODizidov\\ChkConSchedule\\WeekOfMonth>"},
  };
  for (const Case& c : cases) {
    rs::sys::RegKey key;
    ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, kScheduleKey), ERROR_SUCCESS);
    key.set_string("DateOfYear", "01/15/2024");
    for (const char* name : {"DayOfWeek", "HourOfDay", "WeekOfMonth", "ChkConEnableFlag", "SMARTCheck",
                             "SMARTChkInterval", "ReportChkonProgInterval"}) {
      key.set_dword(name, 2);
    }
    if (c.as_text) {
      key.set_string(c.name, c.text);
    } else {
      const BYTE four[4] = {2, 0, 0, 0};
      ASSERT_EQ(RegSetValueEx(key.get(), c.name, 0, REG_BINARY, four, sizeof four), ERROR_SUCCESS);
    }
    const std::size_t before = rs::test::application_log(root.path()).size();
    ChkConSchedule r{};
    EXPECT_EQ(ReadChkConSchedule(r), 0) << c.name << " " << c.text;
    const std::string name = c.name;
    EXPECT_EQ(r.DateOfYear, name == "DateOfYear" ? GetTodayDate(MonitorTime()) : std::string("01/15/2024"));
    // Copied out of the packed record: the checks take their values by reference.
    EXPECT_EQ(std::uint32_t{r.HourOfDay}, name == "HourOfDay" ? 18u : 2u);
    EXPECT_EQ(std::uint32_t{r.WeekOfMonth}, name == "WeekOfMonth" ? 1u : 2u);
    const std::vector<rs::test::LogRecord> log = rs::test::application_log(root.path());
    ASSERT_EQ(log.size(), before + 1) << c.name << " " << c.text;
    EXPECT_EQ(log.back().id, "0xC0FF18A0");
    EXPECT_NE(log.back().text.find(c.event), std::string::npos) << log.back().text;
  }
}

}  // namespace
}  // namespace monitor
