// The converters between the console's image and the adapters' configuration records: the
// code translations, round trips for both firmware classes, the refusals of what does not
// fit, and the array table built from the logical drives.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "adapter/adapter_records.h"
#include "tests/console/config/config_fixture.h"

namespace configtest {
namespace {

using Translation = std::uint8_t (*)(std::uint8_t);

// One translation function with its input and output pairs. Inputs past the valid codes check what
// each function falls back to.
struct TableCase {
  const char* name;
  Translation translate;
  std::vector<std::pair<int, int>> pairs;  // in, out
};

// Codes outside a table map to fixed values. For example, LD state 9 gives 2, device state 200
// gives 0, and stripe byte 3, which is not a power of two, gives 0.
TEST(CodeTranslations, EveryCodeAsTheTablesGiveIt) {
  const TableCase cases[] = {
      {"read to adapter", read_policy_to_adapter, {{0, 1}, {1, 0}, {2, 2}, {3, 3}}},
      {"read from adapter", read_policy_from_adapter, {{0, 1}, {1, 0}, {2, 2}}},
      {"8-LD cache to adapter", cache_policy8_to_adapter, {{0, 1}, {1, 0}, {2, 0}}},
      {"8-LD cache from adapter", cache_policy8_from_adapter, {{0, 1}, {1, 0}, {2, 0}}},
      {"40-LD cache to adapter", cache_policy40_to_adapter, {{0, 1}, {1, 0}, {2, 2}}},
      {"40-LD cache from adapter", cache_policy40_from_adapter, {{0, 1}, {1, 0}, {2, 2}}},
      {"LD state to adapter", ld_state_to_adapter, {{0, 2}, {1, 1}, {2, 0}, {3, 0}}},
      {"LD state from adapter", ld_state_from_adapter, {{0, 2}, {1, 1}, {2, 0}, {3, 0}, {9, 2}}},
      {"device state to adapter", device_state_to_adapter,
       {{0, 0}, {1, 0}, {2, 3}, {3, 4}, {4, 6}, {5, 5}, {6, 0}, {7, 0}}},
      {"device state from adapter", device_state_from_adapter,
       {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 5}, {6, 4}, {7, 0}, {200, 0}}},
      {"stripe from adapter", StripeCodeFromAdapter,
       {{0, 9}, {1, 1}, {2, 2}, {4, 3}, {8, 4}, {16, 5}, {32, 6}, {64, 7}, {128, 8}, {3, 0}, {255, 0}}},
  };
  for (const TableCase& c : cases) {
    for (const auto& [in, out] : c.pairs) {
      EXPECT_EQ(c.translate(static_cast<std::uint8_t>(in)), out) << c.name << " of " << in;
    }
  }
  // Stripe codes 1 to 8 give 2^(code−1), so code 5 gives 16. Codes 0, 9 and 10 give 0. This pairs
  // with StripeCodeFromAdapter, which turns 0 into code 9.
  const std::pair<int, int> stripes[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 8}, {5, 16},
                                         {6, 32}, {7, 64}, {8, 128}, {9, 0}, {10, 0}};
  for (const auto& [code, value] : stripes) EXPECT_EQ(stripe_value_of_code(code), value) << "stripe code " << code;
}

// Compares whole logical drive records, but only some fields per device. read_state must equal the
// written state, so the reader fills both from the one stored state.
void ExpectSameConfiguration(const ConfigImage& read, const ConfigImage& written) {
  ASSERT_EQ(read.ld_count, written.ld_count);
  for (int i = 0; i < written.ld_count; ++i) {
    EXPECT_EQ(std::memcmp(&read.ld[i], &written.ld[i], sizeof(LdRecord)), 0) << "logical drive " << i;
  }
  // Covers ChannelCount channels of 16 targets each. ModelTest sets ChannelCount to 4, so channels
  // 2 and 3 are compared too.
  for (int c = 0; c < ChannelCount; ++c) {
    for (int t = 0; t < 16; ++t) {
      const DeviceRecord& r = device_of(read, c, t);
      const DeviceRecord& w = device_of(written, c, t);
      SCOPED_TRACE(testing::Message() << "device " << c << ":" << t);
      EXPECT_EQ(r.state, w.state);
      EXPECT_EQ(r.read_state, w.state);
      EXPECT_EQ(r.dedicated_ld, w.dedicated_ld);
      EXPECT_EQ(r.size_blocks, w.size_blocks);
    }
  }
}

// RAID 0, 1 and 5, a spanned logical drive, a dedicated and a global hot spare, a drive at
// target 15; target 7 (the adapter's own id on 8-LD adapters) stays free.
std::unique_ptr<ConfigImage> RepresentativeImage(int spans) {
  // Targets 0–6 and 15 on channels 0 and 1, each 4,000,000 blocks. Any that a logical drive uses
  // become ONLINE.
  auto image = FreshImage();
  for (int c = 0; c < 2; ++c) {
    for (int t : {0, 1, 2, 3, 4, 5, 6, 15}) AddDisk(*image, {c, t}, 4'000'000);
  }
  AddLd(*image, 0, {{{0, 0}}}, 1'000'000);
  // A RAID 1 across channels with stripe code 8 and the write policy bit set.
  AddLd(*image, 1, {{{0, 1}, {1, 15}}}, 2'000'000).stripe = 8 | WRITE_POLICY_BIT;
  // Two spans of 500,000 blocks from block 2048: span 0 starts at 2048 and span 1 at 502,048.
  LdRecord& r5 = AddLd(*image, 5, {{{0, 2}, {0, 3}, {0, 4}}, {{1, 2}, {1, 3}, {1, 4}}}, 500'000, 2048, 9);
  r5.read_policy = 2;
  r5.cache_policy = 1;
  // Only the eight-span image gets the fourth logical drive. In span format 4, more than four
  // spans is refused, as the writer tests show.
  if (spans == 8) {
    LdRecord& wide = AddLd(*image, 1, {{{0, 5}, {1, 5}}, {{0, 5}, {1, 5}}, {{0, 5}, {1, 5}}, {{0, 5}, {1, 5}},
                                      {{0, 5}, {1, 5}}, {{0, 5}, {1, 5}}, {{0, 5}, {1, 5}}, {{0, 5}, {1, 5}}},
                           100'000);
    wide.state = LD_STATE_DEGRADED;
  }
  // These spares and the failed drive are set after AddLd and belong to no logical drive, so
  // nothing turns them ONLINE.
  device_of(*image, 0, 6).state = device_of(*image, 0, 6).read_state = DEV_STATE_HOT_SPARE;
  device_of(*image, 0, 6).dedicated_ld = 2;  // logical drive 1
  device_of(*image, 1, 6).state = device_of(*image, 1, 6).read_state = DEV_STATE_HOT_SPARE;
  device_of(*image, 1, 0).state = device_of(*image, 1, 0).read_state = DEV_STATE_FAILED;
  return image;
}

class ConvertersTest : public ModelTest {};

TEST_F(ConvertersTest, EightLdRecordsRoundTripInBothSpanFormats) {
  // The format is set for adapter 0 before writing, because config_to_adapter_record(0, …) depends
  // on it.
  for (const int format : {4, 8}) {
    SCOPED_TRACE(testing::Message() << "span format " << format);
    SetSpanFormat(0, format);
    auto written = RepresentativeImage(format == 8 ? 8 : 4);
    // Filling with 0xEE shows which bytes the writer leaves untouched.
    std::vector<std::uint8_t> record(sizeof(AdapterConfigRecord2), 0xEE);
    ASSERT_EQ(config_to_adapter_record(0, *written, record.data()), ConvertResult::Ok);
    if (format == 4) {
      EXPECT_EQ(std::vector<std::uint8_t>(record.begin() + 1436, record.end()),
                std::vector<std::uint8_t>(2204 - 1436, 0))
          << "the writer clears 2204 bytes whatever the format";
    }
    // Target 15 lies in slot 7 of its channel.
    const std::size_t devices_at = format == 4 ? 836 : 1604;
    // Reads the device slot the record gives drive 1:15. It must carry that drive's size and the
    // adapter's online state.
    AdapterDevice slot7;
    std::memcpy(&slot7, &record[devices_at + (15 + 7) * sizeof slot7], sizeof slot7);
    EXPECT_EQ(slot7.size_blocks, 4'000'000u);
    EXPECT_EQ(slot7.state, TRC_DEV_ONLINE);

    auto read = FreshImage();
    // Reading into a fresh image must reproduce the written configuration exactly.
    ASSERT_EQ(adapter_record_to_config(0, *read, record.data()), ConvertResult::Ok);
    ExpectSameConfiguration(*read, *written);
  }
}

TEST_F(ConvertersTest, TargetSevenIsNeitherWrittenNorReadOnEightLdAdapters) {
  SetSpanFormat(0, 8);
  auto image = FreshImage();
  // 123456 is a size no other drive has, so any slot holding it would show that target 7 was
  // written.
  AddDisk(*image, {0, 7}, 123456, DEV_STATE_HOT_SPARE);
  std::vector<std::uint8_t> record(2204);
  ASSERT_EQ(config_to_adapter_record(0, *image, record.data()), ConvertResult::Ok);
  // Walks 8-byte device slots from 1604 to the end of the 2204-byte record, reading each slot's
  // size at offset 4.
  for (std::size_t at = 1604; at < 2204; at += 8) {
    std::uint32_t size;
    std::memcpy(&size, &record[at + 4], 4);
    EXPECT_NE(size, 123456u) << "slot at " << at;
  }
  auto read = FreshImage();
  // The planted 99 must be gone after the read: target 7 ends READY with size 0, taken from
  // neither the record nor the image.
  device_of(*read, 0, 7).size_blocks = 99;
  ASSERT_EQ(adapter_record_to_config(0, *read, record.data()), ConvertResult::Ok);
  EXPECT_EQ(device_of(*read, 0, 7).state, DEV_STATE_READY);
  EXPECT_EQ(device_of(*read, 0, 7).size_blocks, 0u) << "target 7 keeps its fresh values";
}

TEST_F(ConvertersTest, FortyLdRecordsRoundTripWithCarriedBytesAndThirtyTwoDrives) {
  auto written = RepresentativeImage(8);
  // carried bytes 0 and 2 must survive the 40-LD round trip unchanged.
  written->carried[0] = 0x12, written->carried[2] = 0x34;
  // All 32 targets of channels 2 and 3 form one span. That is the 40-LD limit, since 33 drives per
  // span is refused elsewhere.
  std::initializer_list<Drive> all = {
      {2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7}, {2, 8}, {2, 9}, {2, 10},
      {2, 11}, {2, 12}, {2, 13}, {2, 14}, {2, 15}, {3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5},
      {3, 6}, {3, 7}, {3, 8}, {3, 9}, {3, 10}, {3, 11}, {3, 12}, {3, 13}, {3, 14}, {3, 15}};
  for (const Drive& d : all) AddDisk(*written, d, 1'000'000);
  // This becomes logical drive 4, after the four that RepresentativeImage(8) builds.
  AddLd(*written, 0, {all}, 900'000);
  // The cache policy 2 is kept by the 40-LD record and lost in the 8-LD one.
  written->ld[0].cache_policy = 2;
  auto record = std::make_unique<AdapterConfigRecord40>();
  ASSERT_EQ(config_to_adapter_record40(reinterpret_cast<std::uint8_t*>(record.get()), *written), ConvertResult::Ok);
  EXPECT_EQ(record->ld[0].params.cache_policy, 2);
  EXPECT_EQ(record->ld[4].params.drives_per_span, 32);
  // The device byte is channel × 16 + target, so 3 × 16 + 15 = 63.
  EXPECT_EQ(record->ld[4].span[0].drive[31].device, 3 * 16 + 15);
  auto read = FreshImage();
  ASSERT_EQ(adapter_record40_to_config(*read, reinterpret_cast<std::uint8_t*>(record.get())), ConvertResult::Ok);
  EXPECT_EQ(read->carried[0], 0x12);
  EXPECT_EQ(read->carried[2], 0x34);
  ExpectSameConfiguration(*read, *written);

  SetSpanFormat(0, 8);
  std::vector<std::uint8_t> record8(2204);
  // Only logical drive 0 is written. The 32-drive logical drive at index 4 has more drives per
  // span than an 8-LD record takes.
  written->ld_count = 1;
  ASSERT_EQ(config_to_adapter_record(0, *written, record8.data()), ConvertResult::Ok);
  EXPECT_EQ(record8[4 + 6], 0) << "cache policy 2 becomes 0 in the 8-LD record";
}

TEST_F(ConvertersTest, DriveRecordsConvertLogicalDrivesOnly) {
  // 8-LD: 200-byte entries without devices leave every device at its fresh values.
  SetSpanFormat(0, 4);
  auto image = RepresentativeImage(4);
  std::vector<std::uint8_t> record(2204);
  ASSERT_EQ(config_to_adapter_record(0, *image, record.data()), ConvertResult::Ok);
  // Count at byte 0, then 200-byte entries, each beginning with a 104-byte logical drive record
  // copied from the adapter record. The remaining bytes stay 0xFF.
  std::vector<std::uint8_t> drive_record(4 + 1600, 0xFF);
  drive_record[0] = 3;
  for (int i = 0; i < 3; ++i) std::memcpy(&drive_record[4 + i * 200], &record[4 + i * 104], 104);
  auto read = FreshImage();
  // The last argument selects the drive record layout, which carries no devices.
  ASSERT_EQ(adapter_record_to_config(0, *read, drive_record.data(), true), ConvertResult::Ok);
  EXPECT_EQ(std::memcmp(read->ld, image->ld, 3 * sizeof(LdRecord)), 0);
  // 0:1 is online in the written image but reads back as fresh: READY, size 0.
  EXPECT_EQ(device_of(*read, 0, 1).state, DEV_STATE_READY);
  EXPECT_EQ(device_of(*read, 0, 1).size_blocks, 0u);

  // 40-LD: the drive's record has one byte per span drive.
  auto drive40 = std::make_unique<DriveConfigRecord40>();
  std::memset(drive40.get(), 0, sizeof *drive40);
  drive40->ld_count = 1;
  // The 64 in these parameters reads back as stripe code 7, matching StripeCodeFromAdapter.
  drive40->ld[0].params = {1, 1, 1, 64, ALD_OPTIMAL, 0, 1, 2};
  drive40->ld[0].span[0] = {0, 5000, {}};
  drive40->ld[0].span[0].device[0] = 0x10;  // channel 1, target 0
  drive40->ld[0].span[0].device[1] = 0x2F;  // channel 2, target 15
  ASSERT_EQ(drive_record40_to_config(*read, reinterpret_cast<std::uint8_t*>(drive40.get())), ConvertResult::Ok);
  ASSERT_EQ(read->ld_count, 1);
  // Span 0's two devices become arm 0 and arm 1, each with that span as drive 0.
  EXPECT_EQ(read->ld[0].arm[0].drive[0], drive_byte(1, 0));
  EXPECT_EQ(read->ld[0].arm[1].drive[0], drive_byte(2, 15));
  EXPECT_EQ(read->ld[0].stripe, 7);
  EXPECT_EQ(read->ld[0].cache_policy, 0) << "the adapter's cache code 1 is the console's 0";
}

TEST_F(ConvertersTest, WritersRefuseImagesTheRecordCannotHold) {
  // change breaks one limit, eight picks the 8-LD writer over the 40-LD one, and expected is the
  // refusal.
  struct Case {
    const char* name;
    std::function<void(ConfigImage&)> change;
    bool eight;
    ConvertResult expected;
  };
  const Case cases[] = {
      {"nine logical drives on 8-LD", [](ConfigImage& i) { i.ld_count = 9; }, true, ConvertResult::TooManyLogicalDrives},
      {"41 logical drives on 40-LD", [](ConfigImage& i) { i.ld_count = 41; }, false, ConvertResult::TooManyLogicalDrives},
      {"five spans in span format 4", [](ConfigImage& i) { i.ld[0].arm[0].span_count = 5; }, true, ConvertResult::TooManySpans},
      {"nine spans on 40-LD", [](ConfigImage& i) { i.ld[0].arm[0].span_count = 9; }, false, ConvertResult::TooManySpans},
      {"nine drives per span on 8-LD", [](ConfigImage& i) { i.ld[0].arms = 9; }, true, ConvertResult::TooManyArms},
      {"33 drives per span on 40-LD", [](ConfigImage& i) { i.ld[0].arms = 33; }, false, ConvertResult::TooManyArms},
      // A logical drive without drives per span still has arm 0's span count, which the
      // writers take for the number of span entries.
      {"no drives but 255 spans on 8-LD", [](ConfigImage& i) { i.ld[2].arms = 0; i.ld[2].arm[0].span_count = 255; }, true, ConvertResult::TooManySpans},
      {"no drives but 255 spans on 40-LD", [](ConfigImage& i) { i.ld[2].arms = 0; i.ld[2].arm[0].span_count = 255; }, false, ConvertResult::TooManySpans},
  };
  SetSpanFormat(0, 4);
  for (const Case& c : cases) {
    auto image = RepresentativeImage(4);
    c.change(*image);
    // The 0x5A fill lets the record[0] check prove the refusal comes before any byte is written.
    std::vector<std::uint8_t> record(sizeof(AdapterConfigRecord40), 0x5A);
    const ConvertResult result = c.eight ? config_to_adapter_record(0, *image, record.data())
                                         : config_to_adapter_record40(record.data(), *image);
    EXPECT_EQ(result, c.expected) << c.name;
    EXPECT_EQ(record[0], 0x5A) << c.name << ": nothing written";
  }
  // Span format 0 is unknown to the 8-LD writer.
  SetSpanFormat(0, 0);
  std::vector<std::uint8_t> record(2204);
  EXPECT_EQ(config_to_adapter_record(0, *RepresentativeImage(4), record.data()), ConvertResult::UnknownSpanFormat);
}

TEST_F(ConvertersTest, ReadersRefuseRecordsOutOfRangeAndKeepTheImage) {
  SetSpanFormat(0, 4);
  auto good = RepresentativeImage(4);
  std::vector<std::uint8_t> record8(2204);
  ASSERT_EQ(config_to_adapter_record(0, *good, record8.data()), ConvertResult::Ok);
  auto record40 = std::make_unique<AdapterConfigRecord40>();
  ASSERT_EQ(config_to_adapter_record40(reinterpret_cast<std::uint8_t*>(record40.get()), *good), ConvertResult::Ok);
  auto* raw40 = reinterpret_cast<std::uint8_t*>(record40.get());

  struct Case {
    const char* name;
    bool eight;
    std::size_t offset;
    std::uint8_t value;
    ConvertResult expected;
  };
  const Case cases[] = {
      {"8-LD count 9", true, 0, 9, ConvertResult::TooManyLogicalDrives},
      {"8-LD five spans in format 4", true, 4 + 104 + 0, 5, ConvertResult::TooManySpans},
      {"8-LD nine drives per span", true, 4 + 7, 9, ConvertResult::TooManyArms},
      {"8-LD channel 16", true, 4 + 8 + 8, 16, ConvertResult::DriveOutOfRange},
      {"40-LD count 41", false, 0, 41, ConvertResult::TooManyLogicalDrives},
      {"40-LD nine spans", false, 4 + 0, 9, ConvertResult::TooManySpans},
      {"40-LD 33 drives per span", false, 4 + 584 + 7, 33, ConvertResult::TooManyArms},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bad8 = record8;
    std::vector<std::uint8_t> bad40(raw40, raw40 + sizeof(AdapterConfigRecord40));
    (c.eight ? bad8 : bad40)[c.offset] = c.value;
    auto image = FreshImage();
    // The target already holds a logical drive on channel 3, so even a partial read would change
    // bytes the memcmp compares.
    AddLd(*image, 1, {{{3, 3}, {3, 4}}}, 77);
    const auto before = std::make_unique<ConfigImage>(*image);
    const ConvertResult result = c.eight ? adapter_record_to_config(0, *image, bad8.data())
                                         : adapter_record40_to_config(*image, bad40.data());
    EXPECT_EQ(result, c.expected) << c.name;
    EXPECT_EQ(std::memcmp(image.get(), before.get(), sizeof(ConfigImage)), 0) << c.name << ": image changed";
  }
}

// build adds the logical drives. arrays lists the expected members of each array, and sizes gives
// each array's blocks.
struct ArrayCase {
  const char* name;
  std::function<void(ConfigImage&)> build;
  std::vector<std::vector<Drive>> arrays;  // members of each array, in order
  std::vector<std::uint32_t> sizes;
};

// An array's size is its drive count times its smallest member. For example, three 3000-block
// drives give 3 × 3000 = 9000.
TEST_F(ConvertersTest, ArrayTableFromTheLogicalDrives) {
  const ArrayCase cases[] = {
      {"two logical drives on the same drives give one array",
       [](ConfigImage& i) {
         AddLd(i, 5, {{{0, 0}, {0, 1}, {0, 2}}}, 1000);
         AddLd(i, 5, {{{0, 0}, {0, 1}, {0, 2}}}, 1000, 1000);
       },
       {{{0, 0}, {0, 1}, {0, 2}}},
       {3 * 3000}},
      {"a span sharing a later drive with an earlier array gives none",
       [](ConfigImage& i) {
         AddLd(i, 1, {{{0, 0}, {0, 1}}}, 1000);
         AddLd(i, 1, {{{0, 3}, {0, 1}}}, 1000);
         AddLd(i, 1, {{{0, 4}, {0, 5}}}, 1000);
       },
       {{{0, 0}, {0, 1}}, {{0, 4}, {0, 5}}},
       {2 * 3000, 2 * 2000}},
      {"each span of a spanned drive is an array, sized by its smallest member",
       [](ConfigImage& i) { AddLd(i, 1, {{{1, 0}, {1, 1}}, {{1, 2}, {1, 15}}}, 500); },
       {{{1, 0}, {1, 1}}, {{1, 2}, {1, 15}}},
       {2 * 3000, 2 * 1500}},
  };
  for (const ArrayCase& c : cases) {
    auto image = FreshImage();
    // 0:0–0:3 and 1:0–1:2 have 3000 blocks, 0:4 and 0:5 have 2000, and 1:15 has 1500. The smallest
    // member decides each array's size.
    for (int t : {0, 1, 2, 3}) AddDisk(*image, {0, t}, 3000);
    for (int t : {4, 5}) AddDisk(*image, {0, t}, 2000);
    for (int t : {0, 1, 2}) AddDisk(*image, {1, t}, 3000);
    AddDisk(*image, {1, 15}, 1500);
    c.build(*image);
    ArrayTable table;
    build_array_table(table, *image);
    // The count is checked first, so the loop below never indexes past the table's arrays.
    ASSERT_EQ(table.count, c.arrays.size()) << c.name;
    for (std::size_t a = 0; a < c.arrays.size(); ++a) {
      EXPECT_EQ(table.array[a].drive_count, c.arrays[a].size()) << c.name;
      EXPECT_EQ(table.array[a].size_blocks, c.sizes[a]) << c.name;
      for (std::size_t m = 0; m < c.arrays[a].size(); ++m) {
        EXPECT_EQ(table.array[a].channel[m], static_cast<std::uint32_t>(c.arrays[a][m].first)) << c.name;
        EXPECT_EQ(table.array[a].target[m], static_cast<std::uint32_t>(c.arrays[a][m].second)) << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace configtest
