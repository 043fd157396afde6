// The host's view of the adapters' logical drives: which disk "\\.\PhysicalDrive%d" carries
// which logical drive of which adapter (TRC_MAP_PHYSICAL_DRIVES), and whether a disk is a
// dynamic disk (TRC_IS_DYNAMIC_DISK). Shared by the console's local layer (12 adapters) and
// raidserver (8 adapters).
#pragma once

#include <cstdint>
#include <span>

#include "platform/system/win32_types.h"

inline constexpr int DISK_MAP_LDS = 40;
inline constexpr int DISK_MAP_STRIDE = 1 + DISK_MAP_LDS;  // count, then 40 disk numbers
inline constexpr std::uint8_t PARTITION_TYPE_DYNAMIC = 0x42;

// The map's length in 32-bit words: the adapter count, then per adapter its count and disks.
constexpr std::uint32_t DiskMapWords(int adapters) {
  return 1 + static_cast<std::uint32_t>(DISK_MAP_STRIDE * adapters);
}

struct DiskMapRules {
  int adapters;                         // 12 (console) or 8 (raidserver)
  std::uint32_t enquiry3_probe_length;  // the layer's enquiry3 probe
};

// A logical-drive count that a map can be completed to: 0 to 40. The layers refuse any other
// count with 255 before anything is written.
bool DiskMapCountValid(std::int32_t ld_count);

// Fills `map` (DiskMapWords(rules.adapters) words, little-endian). `complete_adapter` below
// the adapter count with fewer than `ld_count` mapped logical drives gets the disk numbers
// that the host will give next. Answers 0 when an adapter has a disk, else 255; a count that
// is not DiskMapCountValid answers 255 with the map untouched.
int MapPhysicalDrives(std::uint32_t* map, const DiskMapRules& rules,
                      std::span<const HANDLE> adapters, std::int32_t complete_adapter,
                      std::int32_t ld_count);

// data[0] := 1 for a dynamic disk (first partition of type 0x42), else 0. Answers 0 for a
// dynamic disk and 255 otherwise, on systems older than 5.0 always 255.
int IsDynamicDisk(std::uint8_t* data, std::int32_t disk);
