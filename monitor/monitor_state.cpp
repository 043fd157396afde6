#include "monitor/monitor_state.h"

#include <condition_variable>
#include <mutex>

#include "platform/system/clock.h"

namespace monitor {

MonitorStateWord& MonitorState() {
  static MonitorStateWord state{MS_STARTING};
  return state;
}

std::atomic<std::uint32_t>& MonitorFinished() {
  static std::atomic<std::uint32_t> finished{0};
  return finished;
}

namespace {

std::mutex g_wake_mutex;
std::condition_variable g_wake;

}  // namespace

void WakeMonitor() {
  // Under the mutex: a waiter between its test of the word and its wait still gets it.
  std::lock_guard<std::mutex> lock(g_wake_mutex);
  g_wake.notify_all();
}

void WaitBetweenPasses(const MonitorStateWord& state, std::uint32_t seen, std::uint32_t seconds) {
  std::unique_lock<std::mutex> lock(g_wake_mutex);
  rs::sys::wait_on(g_wake, lock, std::uint64_t{seconds} * 1000, [&] { return state.load() != seen; });
}

}  // namespace monitor
