// The hour a test schedules a monitor's check consistency for.
#pragma once

#include <chrono>
#include <string>

namespace rs::test {

struct DueHour {
  std::string date;  // "MM/DD/YYYY", local, as watchadm writes it
  int hour = 0;
};

// A monitor on a machine with a clock scale runs its time of day `scale` times faster from its
// start, so late in a real hour the machine's hour is over within moments. This is the current
// hour when the machine stays in it for at least `window` of real time, else the next hour,
// which the machine reaches within `window`.
DueHour due_hour(double scale, std::chrono::seconds window);

}  // namespace rs::test
