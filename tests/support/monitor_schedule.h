// The monitor's check-consistency schedule key, written by the tests and benchmarks that run
// raidwatch or its passes on a machine root.
#pragma once

#include <cstdint>
#include <string>

namespace rs::test {

// The schedule values as watchadm writes them.
struct MonitorSchedule {
  std::string date;  // "MM/DD/YYYY"
  std::uint32_t day_of_week = 0;
  std::uint32_t hour = 18;
  std::uint32_t weeks = 1;
  std::uint32_t enable = 1;
  std::uint32_t smart = 0;
  std::uint32_t smart_interval = 0;
  std::uint32_t progress_interval = 30;
};

// Enabled, but for hour 25: the monitor reads and compares it and never starts a check.
MonitorSchedule never_due_schedule(std::uint32_t progress_interval);

// Creates the schedule key of the machine root entered last and sets every value.
void write_monitor_schedule(const MonitorSchedule& schedule);

}  // namespace rs::test
