// The monitor's time in seconds, as time() gives it: the clock's time of day at each call; the
// root's clock scale speeds it up (from the first call on) for tests and demonstrations.
#pragma once

#include <ctime>

namespace monitor {

std::time_t MonitorTime();

}  // namespace monitor
