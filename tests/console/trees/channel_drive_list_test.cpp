// The drive list of a channel: its root, what may be selected and dragged (ready disks of the
// model), what opening an item and its menu post; and the wizard's list, which asks the wizard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/trees/tree_events.h"
#include "tests/console/trees/config_trees_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class ChannelDriveListTest : public ConfigTreesTest {
 protected:
  ChannelDriveListTest() {
    LoadModel();
    configtest::AddDisk(model.current(), {1, 4}, 4 * kSpanBlocks);  // ready
    device_of(model.current(), 1, 5).type = DEV_TYPE_TAPE;
  }
  // Online disks 0-3, a ready disk 4, a tape 5, the adapter's own item 7, a multi-LUN group.
  void Fill(ChannelDriveList& list) {
    for (int t = 0; t < 6; ++t) list.AddItem(t, 0, TreeRootId, ("target " + std::to_string(t)).c_str(), 117, 0x1001, 0);
    list.AddItem(7, 0, TreeRootId, "adapter", 109, 0x1000 | CHANNEL_ITEM_ADAPTER, 0);
    list.AddItem(CHANNEL_GROUP_ID + 9, 0, TreeRootId, "Target 9", 135, 0x1100, 0);
    list.AddItem(9, 2, CHANNEL_GROUP_ID + 9, "changer", 134, 0x1001, 0);
  }
  void SelectOnly(ChannelDriveList& list, std::initializer_list<int> targets) {
    for (int t = 0; t < 6; ++t) list.FindNode(t, 0)->SetSelected(std::find(targets.begin(), targets.end(), t) != targets.end());
  }
};

TEST_F(ChannelDriveListTest, OnlyReadyDisksAreDraggedAndDrivesSelected) {
  ChannelDriveList& list = AddChannel(1);
  owner->CreateLists();
  Fill(list);
  EXPECT_STREQ(list.Root()->Text(), "Channel 1");
  EXPECT_EQ(list.Root()->Bitmap(), 108);
  EXPECT_EQ(list.Channel(), 1);
  EXPECT_EQ(list.ListBox()->Count(), 10);

  SelectOnly(list, {});
  EXPECT_EQ(list.CanStartDrag(), 0);
  SelectOnly(list, {4});
  EXPECT_EQ(list.CanStartDrag(), 1);
  SelectOnly(list, {4, 0});  // an online member
  EXPECT_EQ(list.CanStartDrag(), 0);
  SelectOnly(list, {5});     // a tape
  EXPECT_EQ(list.CanStartDrag(), 0);

  EXPECT_EQ(list.IsSelectable(4, 0), 1);
  EXPECT_EQ(list.IsSelectable(7, 0), 0);
  EXPECT_EQ(list.IsSelectable(CHANNEL_GROUP_ID + 9, 0), 0);
  EXPECT_EQ(list.IsSelectable(9, 2), 1);
  // Nothing is dropped on a channel.
  EXPECT_EQ(list.AcceptsDrop(list, 4, 0), 0);
  EXPECT_EQ(list.Drop(list), 0);
}

TEST_F(ChannelDriveListTest, OpeningAnItemAndItsMenuPostTheirEvents) {
  ChannelDriveList& list = AddChannel(1);
  owner->CreateLists();
  Fill(list);
  Drain();
  list.FindNode(4, 0)->SetSelected(true);
  list.OpenItem(TreeRootId, 0, -1);
  list.OpenItem(7, 0, 0);
  list.OpenItem(4, 0, 33);
  list.OpenItem(9, 2, 0);
  EXPECT_FALSE(list.FindNode(4, 0)->Selected());
  list.ItemMenu(4, 0, 33);
  const std::vector<kit::KitEvent> events = Drain();
  Lines posted;
  for (const kit::KitEvent& e : events) posted.push_back(std::to_string(e.type) + " " + std::to_string(e.rawCode) + " " + std::to_string(e.value));
  EXPECT_EQ(posted, (Lines{"20535 1 0", "15060 0 0", "21080 1 4", "21080 1 9", "12108 1 4"}));
  EXPECT_EQ(events[2].record, (std::array<std::int32_t, 4>{1, 4, 0, 33}));
  EXPECT_EQ(events[3].record, (std::array<std::int32_t, 4>{1, 9, 2, 0}));
  EXPECT_EQ(events[4].record, (std::array<std::int32_t, 4>{1, 4, 0, 33}));
}

TEST_F(ChannelDriveListTest, TheWizardsListAsksTheWizard) {
  FakeWizard wizard;
  wizard.free = {1 * 16 + 0, 1 * 16 + 4};
  WizardChannelList& list = owner->Add<WizardChannelList>(1, 0, kit::Region{10, 10, 209, 409},
                                                          static_cast<const AdapterModel&>(model), wizard);
  owner->CreateLists();
  Fill(list);
  // An online member that the wizard counts free may go; a drive it uses may not.
  SelectOnly(list, {0, 4});
  EXPECT_EQ(list.CanStartDrag(), 1);
  SelectOnly(list, {0, 1});
  EXPECT_EQ(list.CanStartDrag(), 0);
  EXPECT_EQ(list.IsSelectable(4, 0), 1);
  EXPECT_EQ(list.IsSelectable(1, 0), 0);
  wizard.page = WIZARD_PREVIEW_PAGE;
  EXPECT_EQ(list.IsSelectable(4, 0), 0);
}

}  // namespace
