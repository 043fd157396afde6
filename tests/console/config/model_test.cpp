// The model's derived records (array range, hot-spare map, free segments), its queries and
// the adapter model's operations on its images.
#include <gtest/gtest.h>

#include "console/config/adapter_model.h"
#include "console/config/model_queries.h"
#include "tests/console/config/config_fixture.h"
#include "tests/console/config/model_image.h"

namespace configtest {
namespace {

// Fixture holding an image with sixteen 10,000-block disks, targets 0 to 7 on channels 0 and 1.
// Arrays() rebuilds the table from the image on every call, so a test calls it after adding its
// logical drives; image edits made later are not in the table until it is called again.
class ModelQueriesTest : public ModelTest {
 protected:
  ModelQueriesTest() : image(FreshImage()) {
    for (int c = 0; c < 2; ++c) {
      for (int t = 0; t < 8; ++t) AddDisk(*image, {c, t}, 10'000);
    }
  }
  ArrayTable& Arrays() {
    build_array_table(table, *image);
    return table;
  }
  std::unique_ptr<ConfigImage> image;
  ArrayTable table{};
};

// LD 0 spans {0:0,0:1} and {0:2,0:3}, so it covers arrays 0 and 1. LD 1, alone on 1:0, gets array
// 2. LD 2 does not exist, so first comes back as -1.
TEST_F(ModelQueriesTest, ArrayRangeOfSpannedAndOfMissingLogicalDrives) {
  AddLd(*image, 1, {{{0, 0}, {0, 1}}, {{0, 2}, {0, 3}}}, 1000);
  AddLd(*image, 0, {{{1, 0}}}, 1000);
  Arrays();
  int first = 0, last = 0;
  LdArrayRange(0, &first, &last, *image, table);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 1);
  LdArrayRange(1, &first, &last, *image, table);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 2);
  LdArrayRange(2, &first, &last, *image, table);
  EXPECT_EQ(first, -1) << "no such logical drive";
  // A logical drive whose spans match no array.
  image->ld[1].arm[0].drive[0] = drive_byte(1, 7);
  // The table was built before the edit and holds no array with 1:7, so both ends of the range
  // come back as -1.
  LdArrayRange(1, &first, &last, *image, table);
  EXPECT_EQ(first, -1);
  EXPECT_EQ(last, -1);
}

// LD 0 and LD 1 share array 0, and LD 2 is array 1. The spares are added after Arrays(), with
// one-based dedicated_ld values. 1:5 (value 1, LD 0) and 0:5 (value 2, LD 1) both point at array
// 0, and the one later in channel order is kept. The global spare (value 0) is skipped. LD 2's
// spare 1:6 is skipped too, because its drive no longer matches an array. Array 1 and every other
// array are left as NO_SPARE.
TEST_F(ModelQueriesTest, HotSpareMapKeepsTheLastSpareOfAnArrayAndSkipsDrivesWithoutOne) {
  AddLd(*image, 1, {{{0, 0}, {0, 1}}}, 1000);
  AddLd(*image, 1, {{{0, 0}, {0, 1}}}, 1000, 1000);  // the same array
  AddLd(*image, 0, {{{1, 0}}}, 1000);
  Arrays();
  AddDisk(*image, {1, 5}, 10'000, DEV_STATE_HOT_SPARE, 1);
  AddDisk(*image, {0, 5}, 10'000, DEV_STATE_HOT_SPARE, 2);
  AddDisk(*image, {0, 6}, 10'000, DEV_STATE_HOT_SPARE, 0);  // global
  image->ld[2].arm[0].drive[0] = drive_byte(1, 6);            // no array any more
  AddDisk(*image, {1, 6}, 10'000, DEV_STATE_HOT_SPARE, 3);
  HotSpareMap map;
  hot_spare_map(*image, table, &map);
  EXPECT_EQ(map.channel[0], 1) << "channel 1 target 5 comes after channel 0 target 5";
  EXPECT_EQ(map.target[0], 5);
  for (int a = 1; a < MAX_ARRAYS; ++a) {
    EXPECT_EQ(map.channel[a], NO_SPARE) << a;
    EXPECT_EQ(map.target[a], NO_SPARE) << a;
  }
}

// Each drive holds 10,000 blocks, and AddLd takes the length before the start. In array 1 the
// drives are used at 1000–3000 and 5000–6000. That leaves free segments 0–1000 (1000), 3000–5000
// (2000) and 6000–10000 (4000), 7000 blocks in all.
TEST_F(ModelQueriesTest, FreeSegmentsOfFullAndHoledArrays) {
  AddLd(*image, 1, {{{0, 0}, {0, 1}}}, 10'000);       // fills array 0
  AddLd(*image, 1, {{{1, 0}, {1, 1}}}, 2'000, 1'000);  // array 1: hole at 0, then 7000 free
  AddLd(*image, 1, {{{1, 0}, {1, 1}}}, 1'000, 5'000);  // and a hole between
  Arrays();
  FreeSpaceTable space;
  array_free_segments(*image, table, space);
  EXPECT_EQ(space.array[0].free_blocks, 0u);
  EXPECT_EQ(space.array[0].segment_count, 0);
  const ArrayFreeSpace& holed = space.array[1];
  EXPECT_EQ(holed.blocks_per_drive, 10'000u);
  EXPECT_EQ(holed.usage_count, 2);
  EXPECT_EQ(holed.free_blocks, 7'000u);
  ASSERT_EQ(holed.segment_count, 3);
  EXPECT_EQ(holed.segment[0].start, 0u);
  EXPECT_EQ(holed.segment[0].length, 1'000u);
  EXPECT_EQ(holed.segment[1].start, 3'000u);
  EXPECT_EQ(holed.segment[1].length, 2'000u);
  EXPECT_EQ(holed.segment[2].start, 6'000u);
  EXPECT_EQ(holed.segment[2].length, 4'000u);
  // An array argument of -1 ORs the flags over every array. Here only array 1 adds any, since
  // array 0 is full.
  EXPECT_EQ(FreeSpaceFlags(*image, table, -1), FREE_AT_START | FREE_IN_MIDDLE | FREE_AT_END);
  EXPECT_EQ(FreeSpaceFlags(*image, table, 1), FREE_AT_START | FREE_IN_MIDDLE)
      << "the end of array 1 is not the end of array number last - 1 = 0";
}

// Pairs of input MB and expected whole-cylinder MB. The shown values below 1000, and zero, come
// back unchanged.
TEST(ModelArithmetic, CylinderRounding) {
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
      {999, 999}, {1000, 996}, {2000, 1992}, {1500, 1498}, {500, 500}, {0, 0}, {3'000'000, 2'999'998},
      // A RAID 5 of three 8 GB drives: 16380 MB in the report, 16379 MB (whole cylinders) in
      // the tree and the properties.
      {16380, 16379}};
  for (const auto& [mb, rounded] : sizes) EXPECT_EQ(round_to_cylinders(mb), rounded) << mb << " MB";
}

// n counts bits from one, wrapping every 32. For n = 34, (34 - 1) % 32 = 1, and mask 2 has bit 1
// set, so the answer is 1. For n = 3, 0xFFFFFFFB has bit 2 clear, so the answer is 0. Any n below
// 1 returns the mask unchanged.
TEST(BitOfMaskTest, CountsFromOneModuloThirtyTwoAndGivesTheMaskBelowOne) {
  struct Case {
    std::uint32_t mask;
    int n;
    std::uint32_t answer;
  };
  const Case cases[] = {
      {0x00000001u, 1, 1},          {0x00000001u, 2, 0},          {0x80000000u, 32, 1},
      {0x7FFFFFFFu, 32, 0},         {0x00000001u, 33, 1},         {0x00000002u, 34, 1},
      {0x80000000u, 64, 1},         {0x00000004u, 3, 1},          {0xFFFFFFFBu, 3, 0},
      {0x12345678u, 0, 0x12345678u}, {0xDEADBEEFu, -1, 0xDEADBEEFu}, {0u, -40, 0u},
  };
  for (const Case& c : cases) EXPECT_EQ(BitOfMask(c.mask, c.n), c.answer) << std::hex << c.mask << " bit " << std::dec << c.n;
}

// LD 0 shares 0:0 and 0:1 with LD 1, so it is not alone. LD 2 is the only user of 1:0–1:2. LD 3
// has its drives to itself but is spanned, and that alone gives 0.
TEST_F(ModelQueriesTest, LoneLogicalDrivesAndProcessorChannels) {
  AddLd(*image, 1, {{{0, 0}, {0, 1}}}, 1000);
  AddLd(*image, 1, {{{0, 0}, {0, 1}}}, 1000, 1000);
  AddLd(*image, 5, {{{1, 0}, {1, 1}, {1, 2}}}, 1000);
  AddLd(*image, 1, {{{0, 2}, {0, 3}}, {{0, 4}, {0, 5}}}, 1000);
  EXPECT_EQ(IsLdAloneOnDrives(*image, 0), 0);
  EXPECT_EQ(IsLdAloneOnDrives(*image, 2), 1);
  EXPECT_EQ(IsLdAloneOnDrives(*image, 3), 0) << "spanned";
  device_of(*image, 1, 9).type = DEV_TYPE_PROCESSOR;
  EXPECT_EQ(ChannelHasProcessor(*image, 1), 1);
  EXPECT_EQ(ChannelHasProcessor(*image, 0), 0);
}

// Only the current image gets the sixteen 1,000,000-block disks. The previous image stays empty.
class AdapterModelTest : public ModelTest {
 protected:
  AdapterModelTest() {
    ConfigImage& image = model.current();
    for (int c = 0; c < 2; ++c) {
      for (int t = 0; t < 8; ++t) AddDisk(image, {c, t}, 1'000'000);
    }
  }
  AdapterModel model;
};

// 0:1 is used once by LD 2 and twice by LD 5 (in both of its spans). So the first user is 2, the
// use count is 3, and the list repeats 5.
TEST_F(AdapterModelTest, LookupsByDrive) {
  ConfigImage& image = model.current();
  AddLd(image, 0, {{{1, 1}}}, 1000);
  AddLd(image, 0, {{{1, 2}}}, 1000);
  AddLd(image, 1, {{{0, 0}, {0, 1}}}, 2048 * 3, 2048);
  AddLd(image, 0, {{{1, 3}}}, 1000);
  AddLd(image, 0, {{{1, 4}}}, 1000);
  AddLd(image, 1, {{{0, 2}, {0, 1}}, {{0, 1}, {0, 3}}}, 2048);
  EXPECT_EQ(model.LogicalDriveOfDevice(0, 1), 2);
  EXPECT_EQ(model.CountDriveUses(0, 1), 3);
  int count = 0, list[MAX_LOGICAL_DRIVES];
  EXPECT_EQ(model.LogicalDrivesOfDevice(0, 1, &count, list), 3);
  EXPECT_EQ(list[0], 2);
  EXPECT_EQ(list[1], 5);
  EXPECT_EQ(list[2], 5);
  std::uint32_t mb = 0;
  // LD 2 starts at 2048 blocks and runs 6144, so its segment ends at 8192 blocks, which is 4 MB at
  // 2048 blocks per MB.
  EXPECT_EQ(model.DriveSegmentEndMb(0, 1, 2, &mb), 1);
  EXPECT_EQ(mb, 4u);
  EXPECT_EQ(model.DriveSegmentEndMb(0, 1, -1, &mb), 0);
  // Valid logical-drive indexes run from 0 to count - 1. Both -1 and the count itself (6) return
  // 0.
  EXPECT_EQ(model.DriveSegmentEndMb(0, 1, 6, &mb), 0) << "the logical-drive count itself";
  EXPECT_EQ(model.DriveLargeEnough(2, 0, 7), 1);
  // At 6143 blocks, 0:7 no longer passes the size check for LD 2.
  device_of(image, 0, 7).size_blocks = 2048 * 3 - 1;
  EXPECT_EQ(model.DriveLargeEnough(2, 0, 7), 0);
  image.ld[5].state = LD_STATE_DEGRADED;
  // A degraded drive with no member in the rebuilding state gives -1. Once 0:3 rebuilds, the
  // answer is 3 (channel × 16 + target).
  EXPECT_EQ(model.RebuildingMemberOf(5), -1);
  device_of(image, 0, 3).state = DEV_STATE_REBUILDING;
  EXPECT_EQ(model.RebuildingMemberOf(5), 3);
  EXPECT_EQ(model.InFailedLogicalDrive(0, 2), 0);
  image.ld[5].state = LD_STATE_FAILED;
  // 0:2 is a member of LD 5, and it reports 1 only once LD 5 itself is failed.
  EXPECT_EQ(model.InFailedLogicalDrive(0, 2), 1);
}

// Four single-drive logical drives with span lengths 1000 to 1003. SetLdCount passes the image's
// count to the model so the drop from 4 to 3 can be checked. After LD 0 is deleted, the records
// move down one place. 0:5's one-based value 4 becomes 3, following its drive. 0:6 keeps the value
// 1.
TEST_F(AdapterModelTest, DeletingALogicalDriveRenumbersTheDedicatedSpares) {
  ConfigImage& image = model.current();
  for (int i = 0; i < 4; ++i) AddLd(image, 0, {{{1, i}}}, 1000 + i);
  AddDisk(image, {0, 5}, 1'000'000, DEV_STATE_HOT_SPARE, 4);  // logical drive 3
  AddDisk(image, {0, 6}, 1'000'000, DEV_STATE_HOT_SPARE, 1);  // the deleted drive's
  model.SetLdCount(4);
  EXPECT_EQ(model.DeleteLogicalDrive(0), 1);
  EXPECT_EQ(image.ld_count, 3);
  EXPECT_EQ(model.LogicalDriveCount(), 3);
  EXPECT_EQ(image.ld[0].span_length[0], 1001u);
  EXPECT_EQ(image.ld[2].span_length[0], 1003u);
  EXPECT_EQ(image.ld[3].raid_level, 0);
  EXPECT_EQ(image.ld[3].arms, 0) << "the last record is cleared";
  EXPECT_EQ(device_of(image, 0, 5).dedicated_ld, 3);
  EXPECT_EQ(device_of(image, 0, 6).dedicated_ld, 1);
}

// A configuration read while a window waits: its states are taken into both images whatever
// it holds; the logical drives' states only while every drive keeps its place, else the model
// says the configuration changed (and keeps its layout, so no number a caller holds moves).
TEST_F(AdapterModelTest, StatesReadDuringAWaitMoveNothing) {
  // Each row changes a copy of the shown configuration as a read would and states whether every
  // drive keeps its place.
  struct Row {
    const char* name;
    void (*change)(ConfigImage& read);
    bool same_places;
  };
  const Row rows[] = {
      {"a member fails", [](ConfigImage& read) {
         device_of(read, 0, 1).state = DEV_STATE_FAILED;
         read.ld[0].state = LD_STATE_DEGRADED;
       }, true},
      {"a spare is rebuilt into the logical drive", [](ConfigImage& read) {
         device_of(read, 0, 1).state = DEV_STATE_FAILED;
         device_of(read, 0, 5).state = DEV_STATE_REBUILDING;
         read.ld[0].arm[1].drive[0] = drive_byte(0, 5);
       }, false},
      {"another console deleted logical drive 0", [](ConfigImage& read) {
         read.ld[0] = read.ld[1];
         read.ld_count = 1;
       }, false},
      {"the spare is dedicated elsewhere", [](ConfigImage& read) { device_of(read, 0, 5).dedicated_ld = 2; }, false},
  };
  // Each row starts from a fresh model: LD 0 as RAID 1 on 0:0/0:1, LD 1 on 1:0, and global spare
  // 0:5. Previous equals current, so no edits are held.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AdapterModel shown;
    AddLd(shown.current(), 1, {{{0, 0}, {0, 1}}}, 1000);
    AddLd(shown.current(), 0, {{{1, 0}}}, 1000);
    AddDisk(shown.current(), {0, 5}, 1'000'000, DEV_STATE_HOT_SPARE, 0);
    shown.previous() = shown.current();
    EXPECT_FALSE(shown.HoldsEdits());
    auto read = std::make_unique<ConfigImage>(shown.previous());
    row.change(*read);
    // TakeStatesOf returns whether places held, and ChangedOnAdapter reports the opposite.
    EXPECT_EQ(shown.TakeStatesOf(*read), row.same_places);
    EXPECT_EQ(shown.ChangedOnAdapter(), !row.same_places);
    for (const ConfigImage* image : {&shown.previous(), &shown.current()}) {
      EXPECT_EQ(device_of(*image, 0, 1).state, device_of(*read, 0, 1).state);
      EXPECT_EQ(image->ld_count, 2) << "no logical drive renumbered";
      EXPECT_EQ(image->ld[0].arm[1].drive[0], drive_byte(0, 1));
      EXPECT_EQ(image->ld[0].state, row.same_places ? read->ld[0].state : static_cast<std::uint8_t>(LD_STATE_OPTIMAL));
    }
    EXPECT_FALSE(shown.HoldsEdits());
  }
  // An edit not yet written: a drive made a spare, or a logical drive added.
  AdapterModel edited;
  AddLd(edited.current(), 0, {{{1, 0}}}, 1000);
  edited.previous() = edited.current();
  // HoldsEdits compares current against previous. A changed drive state counts as an edit, and so
  // does an added logical drive.
  device_of(edited.current(), 0, 6).state = DEV_STATE_HOT_SPARE;
  EXPECT_TRUE(edited.HoldsEdits());
  // The spare state is put back, so the added logical drive is the only remaining edit.
  device_of(edited.current(), 0, 6).state = DEV_STATE_READY;
  AddLd(edited.current(), 0, {{{1, 1}}}, 1000);
  EXPECT_TRUE(edited.HoldsEdits());
}

// 0:0 is a READY member of the RAID 1, 0:1 is a failed member, and 1:4 is a spare. 0:2 belongs to
// no logical drive.
TEST_F(AdapterModelTest, ApplyingTheArrayTableMarksMembersAndCommits) {
  ConfigImage& image = model.current();
  AddLd(image, 1, {{{0, 0}, {0, 1}}}, 1000);
  device_of(image, 0, 0).state = DEV_STATE_READY;  // a new member
  device_of(image, 0, 1).state = DEV_STATE_FAILED;
  DeviceFlagMap[0] = 0xF;
  AddDisk(image, {1, 4}, 1'000'000, DEV_STATE_HOT_SPARE);
  build_array_table(model.working_arrays(), image);
  EXPECT_EQ(model.HasUnconfiguredDisks(), 0) << "nothing was read into the previous image yet";
  // With false, members are marked in the current image only: READY becomes ONLINE and FAILED
  // stays FAILED.
  model.ApplyArrayTable(false);
  EXPECT_EQ(device_of(image, 0, 0).state, DEV_STATE_ONLINE);
  EXPECT_EQ(device_of(image, 0, 1).state, DEV_STATE_FAILED);
  EXPECT_EQ(DeviceFlagMap[0], 0x3u) << "the failed member's predicted-failure bits are cleared";
  EXPECT_EQ(device_of(image, 0, 2).state, DEV_STATE_READY);
  EXPECT_EQ(model.previous().ld_count, 0) << "mode 3 commits nothing";
  // With true, the current image is copied into previous. 0:2 shows size 0 there because the
  // previous image never held the fixture's disks.
  model.ApplyArrayTable(true);
  EXPECT_EQ(model.previous().ld_count, 1);
  EXPECT_EQ(device_of(model.previous(), 0, 0).state, DEV_STATE_ONLINE);
  EXPECT_EQ(device_of(model.previous(), 1, 4).state, DEV_STATE_HOT_SPARE);
  EXPECT_EQ(device_of(model.previous(), 0, 2).size_blocks, 0u) << "a drive outside the configuration stays";
  EXPECT_EQ(model.UpdateCounts(), 0);
  EXPECT_EQ(model.ArrayCount(), 1);
  EXPECT_EQ(model.LdCountChanged(), 0);
}

// NextRebuildingDevice returns the first index at or after its start, as channel × 16 + target, in
// the current image only. From 0 that is 0:3 (3). From 4 it is 1:15 (16 + 15 = 31). 2:0 (32) is
// reached only when ChannelCount allows a third channel.
TEST_F(AdapterModelTest, RebuildingDrivesAreLookedForOnTheAdapterChannelsOnly) {
  for (const Drive& d : {Drive{0, 3}, Drive{1, 15}, Drive{2, 0}}) {
    AddDisk(model.current(), d, 1'000'000, DEV_STATE_REBUILDING);
  }
  AddDisk(model.previous(), {0, 1}, 1'000'000, DEV_STATE_REBUILDING);  // only the current image counts
  ChannelCount = 2;
  EXPECT_EQ(NextRebuildingDevice(model, 0), 3);
  EXPECT_EQ(NextRebuildingDevice(model, 4), 31);
  EXPECT_EQ(NextRebuildingDevice(model, 32), -1) << "channel 2 lies beyond the adapter's two channels";
  ChannelCount = 4;
  EXPECT_EQ(NextRebuildingDevice(model, 32), 32);
  EXPECT_EQ(NextRebuildingDevice(model, 33), -1);
}

// load_image puts the sixteen disks with no logical drives into previous, so unconfigured disks
// are found.
TEST_F(AdapterModelTest, UnconfiguredDisksAndTrimmedArrays) {
  load_image(model, model.current());
  EXPECT_EQ(model.HasUnconfiguredDisks(), 1);
  ConfigImage& image = model.current();
  AddLd(image, 1, {{{0, 0}, {0, 1}}}, 1000);
  AddLd(image, 1, {{{0, 2}, {0, 3}}}, 1000);
  build_array_table(model.working_arrays(), image);
  model.SetArrayCount(2);
  image.ld_count = 1;
  // With ld_count cut to 1, the array that only the second logical drive used is dropped, and the
  // model reports a changed logical-drive count.
  model.TrimUnusedArrays();
  EXPECT_EQ(model.ArrayCount(), 1);
  EXPECT_EQ(model.LdCountChanged(), 1);
}

}  // namespace
}  // namespace configtest
