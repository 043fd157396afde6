// The tests' reader of a recovery sector as the console writes it: the entries up to the end
// mark, once the seal (0x55 0xAA) and the check byte (the bytes sum to 0) hold.
#pragma once

#include <cstring>
#include <vector>

#include "console/config/recovery_sector.h"

// False, with no entries, when the seal or the check byte is wrong.
inline bool parse_recovery_sector(const std::uint8_t* sector, std::vector<RecoveryEntry>* entries) {
  constexpr std::uint8_t kEndMark = 0xFF;
  entries->clear();
  unsigned sum = 0;
  for (std::size_t i = 0; i < RECOVERY_SECTOR_SIZE; ++i) sum += sector[i];
  if (sector[510] != 0x55 || sector[511] != 0xAA || static_cast<std::uint8_t>(sum) != 0) return false;
  for (int e = 0; e < RECOVERY_MAX_ENTRIES; ++e) {
    if (sector[e * sizeof(RecoveryEntry)] == kEndMark) break;
    RecoveryEntry entry;
    std::memcpy(&entry, sector + e * sizeof entry, sizeof entry);
    entries->push_back(entry);
  }
  return true;
}
