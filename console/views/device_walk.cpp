/*
 * Walks an adapter's device positions in channel, target, LUN order, leaving out on each channel
 * the target equal to the adapter's own id. current_position_space reads the adapter's globals
 * into a PositionSpace. first_position and last_position give the two ends, and next_position and
 * previous_position step between them: LUN first, then target, then channel.
 */
#include "console/views/device_walk.h"

#include <algorithm>

#include "console/access/engine_globals.h"
#include "console/config/config_model.h"

namespace {

bool own_id(const PositionSpace& space, int channel, int target) {
  return space.host_ids != nullptr && space.host_ids[channel] == target;
}

// The first target of the channel at or after `from` (step +1) or at or before it (step -1)
// that is not the adapter's own id; -1 when there is none.
int usable_target(const PositionSpace& space, int channel, int from, int step) {
  // Example with host id 7 on channel 0: starting at 6 with step +1 gives 6, starting at 7 gives
  // 8, and starting at 7 with step -1 gives 6.
  for (int t = from; t >= 0 && t < TARGETS_PER_CHANNEL; t += step) {
    if (!own_id(space, channel, t)) return t;
  }
  return -1;
}

}  // namespace

PositionSpace current_position_space() {
  return {std::clamp<int>(ChannelCount, 1, MAX_CHANNELS), std::max<int>(LunsPerTarget, 1), HostTargetIds};
}

DevicePosition first_position(const PositionSpace& space) { return {0, usable_target(space, 0, 0, 1), 0}; }

DevicePosition last_position(const PositionSpace& space) {
  const int channel = space.channels - 1;
  return {channel, usable_target(space, channel, TARGETS_PER_CHANNEL - 1, -1), space.luns - 1};
}

bool next_position(const PositionSpace& space, DevicePosition& position) {
  if (position.lun < space.luns - 1) {
    ++position.lun;
    return true;
  }
  // Past the last LUN, the walk moves to the next usable target after the current one on the same
  // channel, then from target 0 on each later channel; with 2 LUNs and host id 7, (0,6,1) becomes
  // (0,8,0).
  for (int c = position.channel, from = position.target + 1; c < space.channels; ++c, from = 0) {
    const int t = usable_target(space, c, from, 1);
    if (t >= 0) {
      position = {c, t, 0};
      return true;
    }
  }
  return false;
}

bool previous_position(const PositionSpace& space, DevicePosition& position) {
  if (position.lun > 0) {
    --position.lun;
    return true;
  }
  for (int c = position.channel, from = position.target - 1; c >= 0; --c, from = TARGETS_PER_CHANNEL - 1) {
    const int t = usable_target(space, c, from, -1);
    if (t >= 0) {
      position = {c, t, space.luns - 1};
      return true;
    }
  }
  return false;
}
