/*
 * Condenses each logical drive record of an image, up to MAX_LOGICAL_DRIVES of them, into the
 * table entries its callers read.
 */
#include "console/views/ld_summary.h"

#include <algorithm>

void BuildLdSummary(const ConfigImage& image, LdSummaryTable& table) {
  table.count = std::min<int>(image.ld_count, MAX_LOGICAL_DRIVES);
  for (int i = 0; i < table.count; ++i) {
    const LdRecord& ld = image.ld[i];
    table.entry[i] = {ld_capacity_mb(ld), ld.raid_level, ld.stripe, ld.read_policy, ld.cache_policy, ld.state};
  }
}
