// Stepping through the device positions of an adapter for the property windows: by position
// (every channel, target and LUN in order, the adapter's own id on each channel left out with
// its LUNs; empty positions included) or over a list of chosen entries in list order.
#pragma once

#include <cstdint>
#include <vector>

struct DevicePosition {
  int channel = 0;
  int target = 0;
  int lun = 0;
  bool operator==(const DevicePosition&) const = default;
};

// The shape of the walk: channels and LUNs per target, and the adapter's own id per channel.
struct PositionSpace {
  int channels = 1;
  int luns = 1;
  const std::int32_t* host_ids = nullptr;  // one per channel
};
// The current adapter's (ChannelCount, LunsPerTarget, HostTargetIds).
PositionSpace current_position_space();

DevicePosition first_position(const PositionSpace& space);
DevicePosition last_position(const PositionSpace& space);
// Move to the following or preceding position; false (the position unchanged) at the end.
bool next_position(const PositionSpace& space, DevicePosition& position);
bool previous_position(const PositionSpace& space, DevicePosition& position);

inline constexpr int WALK_PREVIOUS = 14003;
inline constexpr int WALK_NEXT = 14004;
// The neighbour of `current` in `list` towards `direction` (WALK_PREVIOUS or WALK_NEXT): the
// entry before or after the first entry equal to `current`; when none is equal, the list's last
// entry counts as the current one. -1 when there is no neighbour (or the list is empty).
template <class T>
int list_neighbour(const std::vector<T>& list, const T& current, int direction) {
  const int count = static_cast<int>(list.size());
  if (count == 0) return -1;
  int at = count - 1;
  for (int i = 0; i < count; ++i) {
    if (list[static_cast<std::size_t>(i)] == current) {
      at = i;
      break;
    }
  }
  const int neighbour = direction == WALK_NEXT ? at + 1 : at - 1;
  return neighbour >= 0 && neighbour < count ? neighbour : -1;
}
