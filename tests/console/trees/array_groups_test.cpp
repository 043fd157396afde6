// How the logical view groups arrays: logical drives sharing arrays, spanned logical drives,
// dedicated spares of spanned logical drives, labels, and the group limit of the older firmware.
#include <gtest/gtest.h>

#include <vector>

#include "console/trees/array_groups.h"
#include "tests/console/trees/config_trees_fixture.h"

namespace {

using configtest::AddDisk;
using configtest::AddLd;

// Copy the used part of a group's fixed arrays into vectors so that EXPECT_EQ can compare and
// print them.
std::vector<int> Arrays(const ArrayGroup& group) { return {group.array, group.array + group.array_count}; }
std::vector<int> Lds(const ArrayGroup& group) { return {group.ld, group.ld + group.ld_count}; }

class ArrayGroupsTest : public configtest::ModelTest {
 protected:
  ArrayGroupsTest() : image(configtest::FreshImage()) {}
  // The array table comes from the image and the groups from both, so Build has to run again after
  // the image or a firmware flag changes.
  void Build() {
    build_array_table(table, *image);
    BuildArrayGroups(*image, table, groups);
  }
  std::unique_ptr<ConfigImage> image;
  ArrayTable table{};
  ArrayGroupTable groups{};
};

TEST_F(ArrayGroupsTest, LogicalDrivesOnTheSameArraysShareAGroup) {
  BuildSharedAndSpannedImage(*image);
  Build();
  ASSERT_EQ(table.count, 3u);
  // Logical drive 2 spans arrays 1 and 2. Logical drives 0 and 1 both sit on array 0, so they
  // share group 0.
  const ArraySet spanned = LdArraySet(*image, table, 2);
  EXPECT_EQ(std::vector<int>(spanned.array, spanned.array + spanned.count), (std::vector<int>{1, 2}));
  ASSERT_EQ(groups.group_count, 2);
  EXPECT_EQ(Arrays(groups.group[0]), std::vector<int>{0});
  EXPECT_EQ(Lds(groups.group[0]), (std::vector<int>{0, 1}));
  EXPECT_EQ(ArrayGroupLabel(groups.group[0]), "0");
  EXPECT_EQ(Lds(groups.group[1]), std::vector<int>{2});
  EXPECT_EQ(ArrayGroupLabel(groups.group[1]), "1-2");
  // -1 means no spare is attached to the group.
  EXPECT_EQ(groups.group[1].spare, -1);
}

TEST_F(ArrayGroupsTest, LabelsListRunsOfArrays) {
  const struct {
    std::vector<int> arrays;
    const char* label;
  } cases[] = {{{0, 1, 2, 4}, "0-2, 4"}, {{3}, "3"}, {{1, 2}, "1-2"}, {{0, 2, 4}, "0, 2, 4"}, {{5, 6, 7, 9, 10}, "5-7, 9-10"}};
  for (const auto& c : cases) {
    ArrayGroup group{};
    group.array_count = static_cast<int>(c.arrays.size());
    std::copy(c.arrays.begin(), c.arrays.end(), group.array);
    EXPECT_EQ(ArrayGroupLabel(group), c.label);
  }
  // Forty arrays with gaps: cut to 39 characters.
  ArrayGroup many{};
  // This builds 20 even arrays, 0 to 38, so there are no runs. The full list has 5 one-digit and
  // 15 two-digit numbers plus 19 separators: 73 characters, cut to 39.
  for (int a = 0; a < 20; ++a) many.array[many.array_count++] = 2 * a;
  EXPECT_EQ(ArrayGroupLabel(many).size(), 39u);
}

TEST_F(ArrayGroupsTest, TheDedicatedSpareOfASpannedLogicalDriveGetsAGroupOfItsFirstArray) {
  // Logical drives 0-2 on arrays 0-2; logical drive 3 spans arrays 3 and 4 and has a spare.
  for (int t = 0; t < 5; ++t) AddDisk(*image, {0, t}, 4 * kSpanBlocks);
  // A hot spare on 3:0, apart from the five disks on channel 0.
  AddDisk(*image, {3, 0}, 4 * kSpanBlocks, DEV_STATE_HOT_SPARE, 4);
  for (int t = 0; t < 3; ++t) AddLd(*image, 0, {{{0, t}}}, kSpanBlocks);
  AddLd(*image, 0, {{{0, 3}}, {{0, 4}}}, kSpanBlocks);
  Build();
  HotSpareMap map;
  hot_spare_map(*image, table, &map);
  ASSERT_EQ(map.channel[3], 3);
  // Spares are attached before sorting. After sorting, the spare's group of array 3 alone comes
  // before the spanned group of arrays 3 and 4.
  AttachGroupSpares(map, groups);
  SortArrayGroups(groups);
  ASSERT_EQ(groups.group_count, 5);
  const std::vector<std::vector<int>> arrays = {Arrays(groups.group[0]), Arrays(groups.group[1]), Arrays(groups.group[2]),
                                                Arrays(groups.group[3]), Arrays(groups.group[4])};
  EXPECT_EQ(arrays, (std::vector<std::vector<int>>{{0}, {1}, {2}, {3}, {3, 4}}));
  // The spare is stored as channel times 16 plus target, so 3:0 is 48.
  EXPECT_EQ(groups.group[3].spare, 3 * 16 + 0);
  EXPECT_TRUE(Lds(groups.group[3]).empty());
  EXPECT_EQ(Lds(groups.group[4]), std::vector<int>{3});
  EXPECT_EQ(groups.group[4].spare, -1);
}

TEST_F(ArrayGroupsTest, OnTheOlderFirmwareANinthSetOfArraysGetsNoGroup) {
  for (int t = 0; t < 9; ++t) {
    AddDisk(*image, {0, t}, 4 * kSpanBlocks);
    AddLd(*image, 0, {{{0, t}}}, kSpanBlocks);
  }
  Build();
  ASSERT_EQ(table.count, 9u);
  ASSERT_EQ(groups.group_count, 9);
  std::vector<int> shown;
  for (int g = 0; g < groups.group_count; ++g) {
    for (int ld : Lds(groups.group[g])) shown.push_back(ld);
  }
  EXPECT_EQ(shown.size(), 9u);

  // With the flag set for the current adapter, Build runs again. There is still a ninth group, but
  // it holds only array 8.
  Adapter8LdFlags[CurrentAdapter] = 1;
  Build();
  // Eight groups of logical drives, and array 8 in a group of its own without its drive.
  ASSERT_EQ(groups.group_count, 9);
  EXPECT_EQ(Arrays(groups.group[8]), std::vector<int>{8});
  EXPECT_TRUE(Lds(groups.group[8]).empty());
  for (int g = 0; g < 8; ++g) EXPECT_EQ(Lds(groups.group[g]), std::vector<int>{g});
}

}  // namespace
