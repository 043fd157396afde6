// The configuration tree: both views of a configuration, item ids and kinds, what accepts a
// drop by edit flags and drive count, what a drop posts, and the editor's operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/trees/tree_events.h"
#include "tests/console/trees/config_trees_fixture.h"

namespace {

using Lines = std::vector<std::string>;

TEST_F(ConfigTreesTest, BothViewsOfAConfigurationAndSwitchingBetweenThem) {
  LoadModel();
  ConfigTreeView& tree = AddTree(0);
  owner->CreateLists();
  HotSpareMap map;
  hot_spare_map(model.current(), model.working_arrays(), &map);
  tree.BuildLogicalView(model.current(), model.working_arrays(), &map);
  tree.BuildPhysicalView(model.current(), model.working_arrays(), &map);

  const Lines logical{"199 109 Adapter",
                      "  2 114 Group 0",
                      "    82 110 Logical drive 0, RAID 1, 500 MB",
                      "    83 110 Logical drive 1, RAID 1, 500 MB",
                      "  4 114 Group 1",
                      "    155 119 Channel 2 Target 1",
                      "  6 115 Group 1-2",
                      "    84 110 Logical drive 2, RAID 1, 996 MB",
                      "  0 113 Hot spares",
                      "    154 119 Channel 2 Target 0"};
  EXPECT_EQ(Outline(tree, VIEW_LOGICAL), logical);
  EXPECT_EQ(Outline(tree, VIEW_PHYSICAL), (Lines{"199 109 Adapter",
                                                 "  2 114 Array 0",
                                                 "    122 117 Channel 0 Target 0",
                                                 "    123 117 Channel 0 Target 1",
                                                 "  4 114 Array 1",
                                                 "    138 117 Channel 1 Target 0",
                                                 "    139 117 Channel 1 Target 1",
                                                 "    155 119 Channel 2 Target 1",
                                                 "  6 114 Array 2",
                                                 "    140 117 Channel 1 Target 2",
                                                 "    141 117 Channel 1 Target 3",
                                                 "  0 113 Hot spares",
                                                 "    154 119 Channel 2 Target 0"}));
  // The logical view is in the list box, line by line in tree order.
  ASSERT_EQ(tree.ShownView(), VIEW_LOGICAL);
  EXPECT_EQ(tree.ListBox()->Count(), 10);
  EXPECT_EQ(tree.NodeAtLine(5)->Id(), 155);

  tree.ShowView(VIEW_PHYSICAL);
  EXPECT_EQ(tree.ListBox()->Count(), 13);
  EXPECT_EQ(tree.Root(), tree.ViewRoot(VIEW_PHYSICAL));
  EXPECT_EQ(tree.NodeAtLine(7)->Id(), 155);
  EXPECT_EQ(tree.NodeAtLine(12)->Id(), 154);
  // A text set while the physical view is shown reaches both views.
  tree.SetItemText(1, ITEM_ARRAY, "Array 1 (changed)");
  tree.ShowView(VIEW_LOGICAL);
  std::string text;
  ASSERT_EQ(tree.GetItemText(1, ITEM_ARRAY, text), 1);
  EXPECT_EQ(text, "Array 1 (changed)");
  EXPECT_EQ(tree.FindNode(4, 0)->Text(), text);
  EXPECT_EQ(tree.ListBox()->Count(), 10);

  // Without a map (the main window's tree) the view builds one and shows the same tree, the
  // dedicated spare under its group; a global spare that a given map names for an array is
  // not listed under the hot spares.
  tree.BuildLogicalView(model.current(), model.working_arrays(), nullptr);
  EXPECT_EQ(Outline(tree, VIEW_LOGICAL), logical);
  EXPECT_EQ(tree.ListBox()->Count(), 10);
  map.channel[2] = 2;
  map.target[2] = 0;
  tree.BuildLogicalView(model.current(), model.working_arrays(), &map);
  const TreeNode* spares = tree.FindNode(0, 0);
  ASSERT_NE(spares, nullptr);
  EXPECT_EQ(spares->FirstChild(), nullptr);
}

TEST_F(ConfigTreesTest, IdsAndKindsRoundTrip) {
  ConfigTreeView& tree = AddTree(EDIT_WIZARD | EDIT_LOGICAL_DRIVES);
  owner->CreateLists();
  tree.AddArrayNode(true);
  tree.AddArrayNode(false);
  tree.AddArrayNode(false);
  tree.AddDriveNode(1, 2 * 16 + 15, false);
  tree.AddDriveNode(-1, 3 * 16 + 14, true);
  tree.AddLdNode(0, 1);
  struct Case {
    ConfigItemKind kind;
    int index;
  };
  for (const Case& c : {Case{ITEM_ARRAY, 0}, Case{ITEM_ARRAY, 1}, Case{ITEM_LOGICAL_DRIVE, 0}, Case{ITEM_HOT_SPARE_ROOT, 0},
                        Case{ITEM_DRIVE, 3 * 16 + 14}}) {
    int index = -5;
    EXPECT_EQ(tree.ItemKind(ConfigTreeView::ItemId(c.kind, c.index), &index, 0), c.kind) << c.kind << " " << c.index;
    EXPECT_EQ(index, c.index);
  }
  int index = -5;
  EXPECT_EQ(tree.ItemKind(TreeRootId, &index, TreeRootId), ITEM_VIEW_ROOT);
  // A span node is an array item of its first array.
  EXPECT_EQ(tree.ItemKind(ConfigTreeView::SpanId(ConfigTreeView::ItemId(ITEM_ARRAY, 0)), &index, 0), ITEM_ARRAY);
  EXPECT_EQ(index, 0);
  // The member drive is in the physical view only; ids of no node answer -1.
  EXPECT_EQ(tree.ItemKind(ConfigTreeView::ItemId(ITEM_DRIVE, 2 * 16 + 15), &index, 0), -1);
  EXPECT_EQ(tree.ItemKind(ConfigTreeView::ItemId(ITEM_LOGICAL_DRIVE, 7), &index, 0), -1);
  tree.ShowView(VIEW_PHYSICAL);
  EXPECT_EQ(tree.ItemKind(ConfigTreeView::ItemId(ITEM_DRIVE, 2 * 16 + 15), &index, 0), ITEM_DRIVE);
  EXPECT_EQ(index, 2 * 16 + 15);
}

TEST_F(ConfigTreesTest, WhatAcceptsADropByEditFlagsViewAndDriveCount) {
  LoadModel();
  for (int t = 0; t < 8; ++t) configtest::AddDisk(model.current(), {3, t}, 4 * kSpanBlocks);
  ChannelDriveList& channel = AddChannel(3);
  ConfigTreeView& tree = AddTree(0);
  owner->CreateLists();
  for (int t = 0; t < 8; ++t) channel.AddItem(t, 0, TreeRootId, "disk", 117, 0x1001, 0);
  tree.BuildLogicalView(model.current(), model.working_arrays(), nullptr);
  tree.BuildPhysicalView(model.current(), model.working_arrays(), nullptr);

  struct Case {
    int flags, view;
    std::int32_t id, data;
    int drives;
    int accepts;
  };
  const Case cases[] = {
      // Outside the wizard: one drive to a logical drive or a physical array, any to the spares.
      {0, VIEW_LOGICAL, 82, 0, 1, 1},   {0, VIEW_LOGICAL, 82, 0, 2, 0},   {0, VIEW_LOGICAL, 2, 0, 1, 0},
      {0, VIEW_LOGICAL, 0, 0, 1, 1},    {0, VIEW_LOGICAL, 0, 0, 3, 1},    {0, VIEW_LOGICAL, 199, 199, 1, 0},
      {0, VIEW_LOGICAL, 154, 0, 1, 0},  {0, VIEW_PHYSICAL, 2, 0, 1, 1},   {0, VIEW_PHYSICAL, 2, 0, 2, 0},
      {0, VIEW_PHYSICAL, 122, 0, 1, 0},
      // The wizard: spares always; one drive to a group; a physical array up to its limit.
      {EDIT_WIZARD, VIEW_LOGICAL, 0, 0, 4, 1},  {EDIT_WIZARD, VIEW_LOGICAL, 2, 0, 1, 1},
      {EDIT_WIZARD, VIEW_LOGICAL, 2, 0, 2, 0},  {EDIT_WIZARD, VIEW_LOGICAL, 82, 0, 1, 0},
      {EDIT_WIZARD, VIEW_PHYSICAL, 2, 0, 6, 1}, {EDIT_WIZARD | EDIT_LOGICAL_DRIVES, VIEW_PHYSICAL, 2, 0, 2, 1},
      {EDIT_WIZARD | EDIT_LOGICAL_DRIVES, VIEW_LOGICAL, 82, 0, 1, 0},
      // Logical drive edits alone: nothing.
      {EDIT_LOGICAL_DRIVES, VIEW_LOGICAL, 0, 0, 1, 0}, {EDIT_LOGICAL_DRIVES, VIEW_LOGICAL, 82, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " view " << c.view << " id " << c.id << " drives " << c.drives);
    for (int t = 0; t < 8; ++t) channel.FindNode(t, 0)->SetSelected(t < c.drives);
    tree.SetEditFlags(c.flags);
    tree.ShowView(c.view);
    EXPECT_EQ(tree.AcceptsDrop(channel, c.id, c.data), c.accepts);
  }
  // An array of the older firmware takes 8 drives: with 2 members, 6 more fit and 7 do not.
  Adapter8LdFlags[CurrentAdapter] = 1;
  tree.SetEditFlags(EDIT_WIZARD);
  tree.ShowView(VIEW_PHYSICAL);
  for (int t = 0; t < 8; ++t) channel.FindNode(t, 0)->SetSelected(t < 6);
  EXPECT_EQ(tree.AcceptsDrop(channel, 2, 0), 1);
  channel.FindNode(6, 0)->SetSelected(true);
  EXPECT_EQ(tree.AcceptsDrop(channel, 2, 0), 0);
}

TEST_F(ConfigTreesTest, WhatADropPosts) {
  LoadModel();
  ChannelDriveList& channel = AddChannel(3);
  ConfigTreeView& tree = AddTree(0);
  owner->CreateLists();
  for (int t = 4; t < 6; ++t) channel.AddItem(t, 0, TreeRootId, "disk", 117, 0x1001, 0);
  tree.BuildLogicalView(model.current(), model.working_arrays(), nullptr);
  tree.BuildPhysicalView(model.current(), model.working_arrays(), nullptr);
  channel.FindNode(4, 0)->SetSelected(true);
  channel.FindNode(5, 0)->SetSelected(true);
  Drain();

  // Two drives on a logical drive: message 119, nothing posted.
  MakeCurrent(tree, 84);
  EXPECT_EQ(tree.Drop(channel), 0);
  EXPECT_EQ(owner->messages, std::vector<int>{119});
  EXPECT_TRUE(Posted().empty());
  // Any number on the hot spares: the channel's drives become spares.
  MakeCurrent(tree, 0);
  EXPECT_EQ(tree.Drop(channel), 1);
  EXPECT_EQ(Posted(), Lines{"28102 3 0"});
  // One drive on a logical drive, on a physical array.
  channel.FindNode(4, 0)->SetSelected(false);
  MakeCurrent(tree, 84);
  EXPECT_EQ(tree.Drop(channel), 1);
  tree.ShowView(VIEW_PHYSICAL);
  MakeCurrent(tree, 6);
  EXPECT_EQ(tree.Drop(channel), 1);
  MakeCurrent(tree, 122);
  EXPECT_EQ(tree.Drop(channel), 0);
  EXPECT_EQ(Posted(), (Lines{"18503 53 2", "28101 53 2"}));

  // The wizard hands its drops to the wizard at once.
  FakeWizard wizard;
  tree.SetWizard(&wizard);
  tree.SetEditFlags(EDIT_WIZARD);
  EXPECT_EQ(tree.Drop(channel), 0);  // a drive is no place to drop on
  MakeCurrent(tree, 6);
  EXPECT_EQ(tree.Drop(channel), 1);
  MakeCurrent(tree, 0);
  EXPECT_EQ(tree.Drop(channel), 1);
  tree.ShowView(VIEW_LOGICAL);
  MakeCurrent(tree, 4);
  EXPECT_EQ(tree.Drop(channel), 1);
  EXPECT_EQ(wizard.posted, (std::vector<std::pair<int, int>>{{28103, 2}, {28102, 0}, {28101, 1}}));
  EXPECT_TRUE(Posted().empty());
  EXPECT_EQ(owner->messages.size(), 1u);
}

TEST_F(ConfigTreesTest, TheEditorKeepsArraysAboveTheSparesAndMembersAboveDedicatedSpares) {
  ConfigTreeView& tree = AddTree(EDIT_WIZARD | EDIT_LOGICAL_DRIVES);
  owner->CreateLists();
  ASSERT_EQ(tree.AddArrayNode(true), 1);
  ASSERT_EQ(tree.AddArrayNode(false), 1);
  ASSERT_EQ(tree.AddArrayNode(false), 1);
  ASSERT_EQ(tree.AddDriveNode(0, 0, false), 1);
  ASSERT_EQ(tree.AddDriveNode(0, 1, true), 1);
  ASSERT_EQ(tree.AddDriveNode(0, 2, false), 1);
  EXPECT_EQ(tree.AddDriveNode(1, 2, false), 0);  // already shown
  ASSERT_EQ(tree.AddDriveNode(-1, 16 + 5, true), 1);
  ASSERT_EQ(tree.AddLdNode(0, -1), 1);
  ASSERT_EQ(tree.AddLdNode(0, 1), 1);
  EXPECT_EQ(Outline(tree, VIEW_LOGICAL), (Lines{"199 109 Adapter",
                                                "  2 114 Array 0",
                                                "    82 110 Logical drive 0",
                                                "    123 119 Channel 0 Target 1",
                                                "  3 115 Span of arrays 0 to 1",
                                                "    83 110 Logical drive 1",
                                                "  4 114 Array 1",
                                                "  0 113 Hot spares",
                                                "    143 119 Channel 1 Target 5"}));
  EXPECT_EQ(Outline(tree, VIEW_PHYSICAL), (Lines{"199 109 Adapter",
                                                 "  2 114 Array 0",
                                                 "    122 116 Channel 0 Target 0",
                                                 "    124 116 Channel 0 Target 2",
                                                 "    123 119 Channel 0 Target 1",
                                                 "  4 114 Array 1",
                                                 "  0 113 Hot spares",
                                                 "    143 119 Channel 1 Target 5"}));
  // The list box shows the logical view in the same order.
  ASSERT_EQ(tree.ListBox()->Count(), 9);
  EXPECT_EQ(tree.NodeAtLine(4)->Id(), 3);
  EXPECT_EQ(tree.NodeAtLine(6)->Id(), 4);

  // Array 1 cannot go while the span before it holds a logical drive.
  EXPECT_EQ(tree.RemoveLastArray(), 0);
  ASSERT_EQ(tree.RemoveLdNode(1), 1);
  EXPECT_EQ(tree.FindNode(3, 0), nullptr);
  ASSERT_EQ(tree.RemoveLastArray(), 1);
  EXPECT_EQ(tree.FindNode(4, 0), nullptr);
  tree.ShowView(VIEW_PHYSICAL);
  EXPECT_EQ(tree.FindNode(4, 0), nullptr);
  tree.ShowView(VIEW_LOGICAL);
  // Array 0 keeps its logical drive, spare and members.
  EXPECT_EQ(tree.RemoveLastArray(), 0);
  ASSERT_EQ(tree.RemoveDriveNode(1), 1);
  ASSERT_EQ(tree.RemoveLdNode(0), 1);
  EXPECT_EQ(tree.RemoveLastArray(), 0);  // its members in the physical view
  ASSERT_EQ(tree.RemoveDriveNode(0), 1);
  ASSERT_EQ(tree.RemoveDriveNode(2), 1);
  EXPECT_EQ(tree.RemoveLastArray(), 1);
  EXPECT_EQ(Outline(tree, VIEW_PHYSICAL), (Lines{"199 109 Adapter", "  0 113 Hot spares", "    143 119 Channel 1 Target 5"}));

  // Without the edit flags the editor refuses.
  tree.SetEditFlags(0);
  EXPECT_EQ(tree.AddArrayNode(false), 0);
  EXPECT_EQ(tree.AddLdNode(0, -1), 0);
  EXPECT_EQ(tree.RemoveLastArray(), 0);
}

}  // namespace
