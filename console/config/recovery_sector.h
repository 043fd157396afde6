// The disaster-recovery sector: 512 bytes that describe the logical drives of every adapter
// of the 40-LD firmware (at most 26), sealed with a check byte and 0x55 0xAA, which the
// console writes to the recovery devices after configuration writes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/access/engine_globals.h"
#include "console/access/request_queue.h"

inline constexpr std::size_t RECOVERY_SECTOR_SIZE = 512;
inline constexpr int RECOVERY_MAX_ENTRIES = 26;

#pragma pack(push, 1)
struct RecoveryEntry {
  std::uint8_t adapter;
  std::uint8_t raid_level;
  std::uint32_t capacity_blocks;  // a whole number of MB
  std::uint8_t span_depth;
  std::uint8_t drives_per_span;
  std::uint8_t cache_policy;      // adapter codes
  std::uint8_t write_policy;
  std::uint8_t zero[8];
};
#pragma pack(pop)
static_assert(sizeof(RecoveryEntry) == 18);
static_assert(offsetof(RecoveryEntry, capacity_blocks) == 2);
static_assert(offsetof(RecoveryEntry, span_depth) == 6);

// The logical-drive count of each adapter as read by the last sector build.
struct RecoveryCounts {
  std::int32_t ld_count[MAX_ADAPTERS] = {};
};

// Reads the 40-LD adapter's configuration (request 86, run while posted) into the
// 25412-byte record; counts.ld_count[adapter] = its logical drives (0 after a failure).
int read_recovery_config(RequestQueue& queue, int adapter, std::uint8_t* record, RecoveryCounts& counts);
// Enters the adapter's logical drives after those of the 40-LD adapters before it, and seals
// the sector.
void build_recovery_sector(int adapter, const std::uint8_t* record, std::uint8_t* sector,
                           const RecoveryCounts& counts);
// The capacity an entry gives a logical drive of `drives` per span and the given span lengths.
std::uint32_t recovery_capacity(std::uint8_t raid_level, int drives, const std::uint32_t* span_lengths, int spans);
