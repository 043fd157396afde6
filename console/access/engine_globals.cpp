/*
 * Defines the shared console globals with their start values, and a reset that writes the same
 * values back, so the two lists must be kept in step.
 */
#include "console/access/engine_globals.h"

#include "adapter/trc_opcodes.h"

#include <algorithm>
#include <iterator>

std::uint32_t ExitCodeFlags = 0;
std::int32_t PowerSuspended = 0;
std::int32_t CurrentAdapter = 0;
std::uint8_t Adapter8LdFlags[MAX_ADAPTERS] = {};
std::int32_t LunsPerTarget = 1;
std::int8_t ChannelCount = 4;
std::uint8_t AccessMode = TRC_ACCESS_FULL;
std::int32_t SessionOpen = 0;
std::uint8_t PollState = POLL_IDLE;
std::int32_t PollFailures = 0;
std::int32_t ConnectionLost = 0;
std::int32_t ProgressPollingAllowed = 1;
std::int32_t IgnoreNextDriveChange = 0;
// Every channel starts with host target id 7, the value used when the adapter does not answer.
std::int32_t HostTargetIds[MAX_CHANNELS] = {7, 7, 7, 7};
std::uint32_t DeviceFlagMap[MAX_CHANNELS] = {};

void reset_engine_globals() {
  ExitCodeFlags = 0;
  PowerSuspended = 0;
  CurrentAdapter = 0;
  // Filling whole arrays with std::fill keeps the reset correct if MAX_ADAPTERS or MAX_CHANNELS
  // changes.
  std::fill(std::begin(Adapter8LdFlags), std::end(Adapter8LdFlags), 0);
  LunsPerTarget = 1;
  ChannelCount = 4;
  AccessMode = TRC_ACCESS_FULL;
  SessionOpen = 0;
  PollState = POLL_IDLE;
  PollFailures = 0;
  ConnectionLost = 0;
  ProgressPollingAllowed = 1;
  IgnoreNextDriveChange = 0;
  std::fill(std::begin(HostTargetIds), std::end(HostTargetIds), 7);
  std::fill(std::begin(DeviceFlagMap), std::end(DeviceFlagMap), 0);
}
