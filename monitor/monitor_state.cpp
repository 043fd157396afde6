#include "monitor/monitor_state.h"

namespace monitor {

MonitorStateWord& MonitorState() {
  static MonitorStateWord state{MS_STARTING};
  return state;
}

std::atomic<std::uint32_t>& MonitorFinished() {
  static std::atomic<std::uint32_t> finished{0};
  return finished;
}

}  // namespace monitor
