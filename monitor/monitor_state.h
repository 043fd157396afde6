// The state word shared by the control handler, the service main and the monitor thread.
// Every change is atomic; the monitor's own transitions (abort done: 4 -> 1, stop done:
// 5 -> 3) are compare-and-swap, so a stop that arrives meanwhile is never overwritten.
#pragma once

#include <atomic>
#include <cstdint>

namespace monitor {

enum MonitorStateValue : std::uint32_t {
  MS_STARTING = 0,
  MS_RUN = 1,
  MS_PAUSED = 2,
  MS_STOPPED = 3,
  MS_ABORT_REQUEST = 4,
  MS_STOP_REQUEST = 5,
};

using MonitorStateWord = std::atomic<std::uint32_t>;

MonitorStateWord& MonitorState();
// 0 while the monitor thread runs, 1 once tarv_main has returned.
std::atomic<std::uint32_t>& MonitorFinished();

// Wakes the monitor thread's wait between passes; called after a control changed the word.
void WakeMonitor();
// The monitor thread's wait between passes: `seconds` of machine time, ended early when the
// word no longer holds `seen` (the value the pass acted on), so that a stop, a pause or an
// abort request acts at once.
void WaitBetweenPasses(const MonitorStateWord& state, std::uint32_t seen, std::uint32_t seconds);

}  // namespace monitor
