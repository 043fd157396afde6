#include "monitor/monitor_clock.h"

#include <cstdint>
#include <mutex>

#include "platform/system/clock.h"

namespace monitor {

namespace {
std::mutex g_mutex;
bool g_based = false;
std::time_t g_base_wall = 0;
std::uint64_t g_base_tick = 0;
}  // namespace

std::time_t MonitorTime() {
  std::lock_guard<std::mutex> lock(g_mutex);
  rs::sys::Clock& clock = rs::sys::clock();
  if (!g_based) {
    g_base_wall = clock.wall_time();
    g_base_tick = clock.tick_ms();
    g_based = true;
  }
  return g_base_wall + static_cast<std::time_t>((clock.tick_ms() - g_base_tick) / 1000);
}

}  // namespace monitor
