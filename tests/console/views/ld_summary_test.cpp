// The logical-drive summary: the policies and state copied, the capacity in MB, and the
// entries past the count left as the caller's memory held them.
#include <gtest/gtest.h>

#include <cstring>

#include "console/views/ld_summary.h"

namespace {

TEST(LdSummaryTest, OneEntryPerLogicalDriveOfTheImage) {
  auto image = std::make_unique<ConfigImage>();
  std::memset(image.get(), 0, sizeof *image);
  image->ld_count = 2;
  LdRecord& raid5 = image->ld[1];
  raid5 = {5, 0x83, 2, 1, LD_STATE_DEGRADED, 3, {}, {}, {}, {}};
  raid5.arm[0].span_count = raid5.arm[1].span_count = raid5.arm[2].span_count = 1;
  raid5.span_length[0] = 2048 * 100;  // 100 MB per drive, two of three drives hold data
  LdSummaryTable table;
  std::memset(&table, 0xEE, sizeof table);
  BuildLdSummary(*image, table);
  EXPECT_EQ(table.count, 2);
  EXPECT_EQ(table.entry[0].capacity_mb, 0u) << "no drives per span: no capacity";
  const LdSummaryEntry& e = table.entry[1];
  EXPECT_EQ(e.capacity_mb, 200u);
  EXPECT_EQ(e.raid_level, 5);
  EXPECT_EQ(e.stripe, 0x83);
  EXPECT_EQ(e.read_policy, 2);
  EXPECT_EQ(e.cache_policy, 1);
  EXPECT_EQ(e.state, LD_STATE_DEGRADED);
  EXPECT_EQ(table.entry[2].raid_level, 0xEE);

  image->ld_count = 0;
  BuildLdSummary(*image, table);
  EXPECT_EQ(table.count, 0);
  EXPECT_EQ(table.entry[1].capacity_mb, 200u);
}

}  // namespace
