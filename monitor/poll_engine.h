// The monitor thread: set-up of the adapters, then the visits of every adapter in turn until
// a stop request has been served.
#pragma once

#include <cstdint>

#include "monitor/monitor_state.h"

namespace monitor {

void tarv_main(MonitorStateWord* state);

// The steps of tarv_main, for measurements: the one-time set-up (false without adapters),
// making an adapter current, and a visit's schedule step after its state checks.
bool SetUpAdapters();
void MakeCurrent(int adapter);
void ScheduleStep(int adapter);

void SleepSeconds(std::uint32_t seconds);

}  // namespace monitor
