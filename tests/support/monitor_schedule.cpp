/*
 * Builds the monitor's schedule values and writes each of them under the schedule key of the root
 * entered last.
 */
#include "tests/support/monitor_schedule.h"

#include "monitor/chkcon_schedule.h"
#include "platform/system/registry.h"

namespace rs::test {

MonitorSchedule never_due_schedule(std::uint32_t progress_interval) {
  MonitorSchedule schedule;
  schedule.date = "01/01/2026";
  // Hour 25 lies outside 0 to 23, so no hour of the day equals it.
  schedule.hour = 25;
  schedule.weeks = 0;
  schedule.progress_interval = progress_interval;
  return schedule;
}

void write_monitor_schedule(const MonitorSchedule& s) {
  rs::sys::RegKey key;
  key.create(HKEY_LOCAL_MACHINE, monitor::kScheduleKey);
  key.set_string("DateOfYear", s.date);
  key.set_dword("DayOfWeek", s.day_of_week);
  key.set_dword("HourOfDay", s.hour);
  key.set_dword("WeekOfMonth", s.weeks);
  key.set_dword("ChkConEnableFlag", s.enable);
  key.set_dword("SMARTCheck", s.smart);
  key.set_dword("SMARTChkInterval", s.smart_interval);
  // Every field is written, defaults included, so no value is left over from an earlier write.
  key.set_dword("ReportChkonProgInterval", s.progress_interval);
}

}  // namespace rs::test
