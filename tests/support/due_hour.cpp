/*
 * Gives the local date, month first, and hour a test schedules for on a machine whose clock runs
 * `scale` times faster.
 */
#include "tests/support/due_hour.h"

#include <cstdio>
#include <ctime>

namespace rs::test {

DueHour due_hour(double scale, std::chrono::seconds window) {
  std::time_t when = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&when, &local);
  const int left_in_hour = 3600 - (local.tm_min * 60 + local.tm_sec);
  // At 12:58:30, 90 seconds are left; with scale 60 that is 1.5 real seconds, less than a
  // 30-second window, so the time moves on to 13:00:00 and hour 13 is given.
  if (left_in_hour / scale < static_cast<double>(window.count())) {
    when += left_in_hour;
    ::localtime_r(&when, &local);
  }
  char date[40];
  std::snprintf(date, sizeof date, "%02d/%02d/%04d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900);
  return {date, local.tm_hour};
}

}  // namespace rs::test
