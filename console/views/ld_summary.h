// The logical drives of an image condensed to what the progress flows, the property windows
// and the logical view read per drive.
#pragma once

#include <cstdint>

#include "console/config/config_model.h"

struct LdSummaryEntry {
  std::uint32_t capacity_mb;
  std::uint8_t raid_level;
  std::uint8_t stripe;  // stripe code in bits 0-6, write policy in bit 7
  std::uint8_t read_policy;
  std::uint8_t cache_policy;
  std::uint8_t state;
};

struct LdSummaryTable {
  std::int32_t count;
  LdSummaryEntry entry[MAX_LOGICAL_DRIVES];
};

// Entries from the count on keep what the table held.
void BuildLdSummary(const ConfigImage& image, LdSummaryTable& table);
