// The monitor's one-time identification of its adapters: count, board type, channels, own
// target id, the devices on the channels, and the clock of the 40-logical-drive adapters.
#pragma once

#include <cstdint>
#include <ctime>

namespace monitor {

int GetAdapterCount();
bool FindAdapters();
void ScanBus();
std::uint8_t IdentifyBoardType(int adapter);
int SetAdapterClock(std::time_t now);
std::uint8_t ProbeExtFeature(int adapter);

// The board type of an identity (signature, PCI subsystem id and vendor id): 0 when no row
// of the board identification table matches.
std::uint8_t BoardTypeOf(std::uint32_t signature, std::uint16_t subsystem_id,
                         std::uint16_t subsystem_vendor);

}  // namespace monitor
