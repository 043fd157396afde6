// The monitor's time in seconds, as time() gives it, advancing with the platform clock: the
// root's clock scale speeds up the schedule and the progress intervals for tests.
#pragma once

#include <ctime>

namespace monitor {

std::time_t MonitorTime();

}  // namespace monitor
