#include "monitor/monitor_clock.h"

#include <cstdint>
#include <mutex>

#include "platform/system/clock.h"

namespace monitor {

namespace {
std::mutex g_mutex;
bool g_based = false;
std::int64_t g_base_ms = 0;
}  // namespace

// The time of day is read at every call, so that a step of the system clock (time service,
// "date -s", a suspend) moves the schedule with it. On a machine with a clock scale the time
// since the first call runs that many times faster.
std::time_t MonitorTime() {
  rs::sys::Clock& clock = rs::sys::clock();
  const double scale = rs::sys::clock_scale();
  if (scale == 1.0) return clock.wall_time();
  const std::int64_t now_ms = clock.wall_time_ms();
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_based) {
    g_base_ms = now_ms;
    g_based = true;
  }
  const double scaled_ms = static_cast<double>(g_base_ms) + static_cast<double>(now_ms - g_base_ms) * scale;
  return static_cast<std::time_t>(scaled_ms / 1000.0);
}

}  // namespace monitor
