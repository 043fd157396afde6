// The recovery sector built from 40-LD configuration records, and the page layout of a
// printed file.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "adapter/adapter_records.h"
#include "console/config/print_layout.h"
#include "console/config/recovery_sector.h"
#include "tests/console/config/config_fixture.h"
#include "tests/console/config/recovery_sector_reader.h"

namespace configtest {
namespace {

// A record of `count` logical drives, each RAID 5 of four drives with one span.
std::unique_ptr<AdapterConfigRecord40> Record(int count, std::uint32_t span_blocks = 1'000'000) {
  // The record is zeroed first, so logical drives past count and all unset fields read as zero.
  auto record = std::make_unique<AdapterConfigRecord40>();
  std::memset(record.get(), 0, sizeof *record);
  // ld_count is a byte field, so counts stay within 255.
  record->ld_count = static_cast<std::uint8_t>(count);
  for (int i = 0; i < count; ++i) {
    record->ld[i].params = {1, 5, 0, 64, ALD_OPTIMAL, 1, 0, 4};
    record->ld[i].span[0].length_blocks = span_blocks;
  }
  return record;
}

// The sector builder reads the record as raw bytes.
const std::uint8_t* Bytes(const std::unique_ptr<AdapterConfigRecord40>& record) {
  return reinterpret_cast<const std::uint8_t*>(record.get());
}

class RecoverySectorTest : public ModelTest {};

// Entries are 18 bytes each, so three entries end at byte 54, where the 0xFF end mark sits. The
// sector also carries 0x55 0xAA in its last two bytes and a byte sum of 0 modulo 256. Capacity:
// 1,000,000 blocks make 488 whole MB. RAID 5 of four drives has three data drives, and 3 × 488 ×
// 2048 = 2,998,272 blocks.
TEST_F(RecoverySectorTest, OneAdapterOfThreeLogicalDrivesIsSealed) {
  RecoveryCounts counts;
  counts.ld_count[0] = 3;
  std::uint8_t sector[RECOVERY_SECTOR_SIZE] = {};
  build_recovery_sector(0, Bytes(Record(3)), sector, counts);
  EXPECT_EQ(sector[54], 0xFF);
  EXPECT_EQ(sector[510], 0x55);
  EXPECT_EQ(sector[511], 0xAA);
  unsigned sum = 0;
  for (const std::uint8_t b : sector) sum += b;
  EXPECT_EQ(sum % 256, 0u);
  std::vector<RecoveryEntry> entries;
  ASSERT_TRUE(parse_recovery_sector(sector, &entries));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2].raid_level, 5);
  // Copied out of the packed entry: the check takes its value by reference.
  EXPECT_EQ(std::uint32_t{entries[2].capacity_blocks}, 2'998'272u) << "3 x 488 MB";
  EXPECT_EQ(entries[2].drives_per_span, 4);
  EXPECT_EQ(entries[2].write_policy, 1);
  // Flipping one bit changes the byte sum, so the parse fails.
  sector[100] ^= 1;
  EXPECT_FALSE(parse_recovery_sector(sector, &entries)) << "a damaged sector fails its check byte";
}

// Adapter 0 gives 20 entries. Adapter 1 is flagged 8-LD, so its count of 8 adds nothing. Adapter
// 2's 10 entries stop at six, for 26 in all. With no room left, the byte after the last entry
// holds no end mark.
TEST_F(RecoverySectorTest, TwoAdaptersFillTwentySixEntriesWithoutEndMark) {
  RecoveryCounts counts;
  counts.ld_count[0] = 20;
  std::uint8_t sector[RECOVERY_SECTOR_SIZE] = {};
  build_recovery_sector(0, Bytes(Record(20)), sector, counts);
  Adapter8LdFlags[1] = 1;  // an older adapter in between contributes nothing
  counts.ld_count[1] = 8;
  counts.ld_count[2] = 10;
  build_recovery_sector(2, Bytes(Record(10, 4096)), sector, counts);
  std::vector<RecoveryEntry> entries;
  ASSERT_TRUE(parse_recovery_sector(sector, &entries));
  ASSERT_EQ(entries.size(), 26u);
  EXPECT_EQ(entries[19].adapter, 0);
  EXPECT_EQ(entries[20].adapter, 2);
  EXPECT_EQ(entries[25].adapter, 2);
  EXPECT_NE(sector[26 * 18], 0xFF);
}

// Arguments are RAID level, drives per span, span lengths and span count. 2047 blocks is under one
// whole MB, so it gives 0. A span of zero drives also gives 0.
TEST(RecoveryCapacity, WholeMegabytesOfTheDataDrives) {
  const std::uint32_t one_million[] = {1'000'000};
  EXPECT_EQ(recovery_capacity(5, 4, one_million, 1), 2'998'272u);
  const std::uint32_t small[] = {2047};
  EXPECT_EQ(recovery_capacity(0, 1, small, 1), 0u);
  EXPECT_EQ(recovery_capacity(1, 0, small, 1), 0u);
  const std::uint32_t big[] = {0xF0000000u, 0xF0000000u};
  EXPECT_EQ(recovery_capacity(0, 2, big, 2), 0xF0000000u * 4ull % (1ull << 32))
      << "computed in 64 bits, cut only by the 32-bit field";
}

// Each expected page is the list of its line texts in order.
struct LayoutCase {
  const char* name;
  std::string text;
  int lines_per_page, copies;
  bool collate;
  std::vector<std::vector<std::string>> pages;
};

// Lines end with CR LF. Text after the last line feed is not printed. Collation decides whether
// copies repeat each page or the whole document.
TEST(PrintLayout, PagesCopiesAndTheLastCharacterOfEachLine) {
  const LayoutCase cases[] = {
      {"last line ends with a line feed", "a\r\nb\r\nc\r\n", 2, 1, true, {{"a", "b"}, {"c"}}},
      {"no line feed prints nothing", "alone", 5, 1, true, {}},
      {"copies without collation repeat each page", "1\r\n2\r\n", 1, 2, false, {{"1"}, {"1"}, {"2"}, {"2"}}},
      {"collated copies repeat the document", "1\r\n2\r\n", 1, 2, true, {{"1"}, {"2"}, {"1"}, {"2"}}},
      {"an empty line keeps its row", "a\r\n\r\nb\r\n", 10, 1, true, {{"a", "", "b"}}},
  };
  for (const LayoutCase& c : cases) {
    const std::vector<PrintPage> pages = layout_print_pages(c.text, c.lines_per_page, c.copies, c.collate);
    ASSERT_EQ(pages.size(), c.pages.size()) << c.name;
    for (std::size_t p = 0; p < pages.size(); ++p) {
      std::vector<std::string> texts;
      for (const PrintLine& line : pages[p]) texts.push_back(line.text);
      EXPECT_EQ(texts, c.pages[p]) << c.name << ", page " << p;
    }
  }
  std::string big;
  for (int i = 0; i < 70'000; ++i) big += "line of a big file\r\n";
  const std::vector<PrintPage> pages = layout_print_pages(big, 60, 1, true);
  std::size_t lines = 0;
  for (const PrintPage& page : pages) lines += page.size();
  EXPECT_EQ(lines, 70'000u) << "more than 64 KB and 65535 lines print whole";
  EXPECT_EQ(pages.back().back().row, (70'000 - 1) % 60);
}

}  // namespace
}  // namespace configtest
