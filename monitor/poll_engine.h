// The monitor thread: set-up of the adapters, then the visits of every adapter in turn until
// a stop request has been served.
#pragma once

#include <cstdint>

#include "monitor/monitor_state.h"

namespace monitor {

void tarv_main(MonitorStateWord* state);

void SleepSeconds(std::uint32_t seconds);
void SleepMs(std::uint32_t ms);

}  // namespace monitor
