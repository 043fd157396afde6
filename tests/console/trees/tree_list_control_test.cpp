// The tree list control on the kit's headless backend: what each line draws, selecting by a
// click on a node's text, the horizontal scroll bar, and the failed state.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/kit/headless_backend.h"
#include "tests/console/trees/tree_fixture.h"
#include "tests/platform/kit/kit_fixture.h"

namespace {

kit::KitBitmap Picture(int size) {
  kit::KitBitmap bitmap;
  bitmap.width = static_cast<std::uint16_t>(size);
  bitmap.height = static_cast<std::uint16_t>(size);
  bitmap.pixels.assign(static_cast<std::size_t>(size * size), 0);
  return bitmap;
}

class TreeListControlTest : public KitTest {
 protected:
  TreeListControlTest() {
    for (const char* name : {"103", "108", "114", "116", "119"}) backend.services.programBitmaps[name] = Picture(16);
    for (const char* name : {"104", "105"}) backend.services.programBitmaps[name] = Picture(12);
    owner = new TreeOwnerWindow(kit::Region{100, 50, 699, 449});
    list = &owner->AddList(kit::Region{10, 20, 309, 219});
    windows->Add(owner);
    owner->CreateLists();
  }
  // Root, an array with two drives, a hot-spare root with one spare:
  //   Adapter / Array 0 / (0:1), (0:2) / Hot spares / (1:3)
  void BuildTree() {
    list->AddItem(TreeRootId, 0, TreeRootId, "Adapter", 108, 3, -1);
    list->AddItem(2, 0, TreeRootId, "Array 0", 114, 4, 0);
    list->AddItem(123, 0, 2, "(0:1)", 116, 0x1001, 0);
    list->AddItem(124, 0, 2, "(0:2)", 116, 0x1001, 0);
    list->AddItem(0, 0, TreeRootId, "Hot spares", 0, 6, 0);
    list->AddItem(141, 0, 0, "(1:3)", 119, 0x1001, 0);
  }
  // What one line draws.
  std::vector<std::string> Draw(int line) {
    std::vector<kit::DrawCall> calls;
    kit::RecordingDc dc(list->ListBox()->Handle(), calls);
    kit::ListBoxDrawItem item;
    item.line = line;
    item.itemData = list->ListBox()->ItemData(line);
    item.rect = list->ListBox()->ItemRect(line);
    item.dc = &dc;
    EXPECT_EQ(list->DrawItem(item), 1);
    std::vector<std::string> drawn;
    for (const kit::DrawCall& call : calls) {
      if (call.call.rfind("font", 0) != 0) drawn.push_back(call.call);
    }
    return drawn;
  }
  static long Count(const std::vector<std::string>& calls, const std::string& prefix) {
    return std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  }
  // Points the mouse at x pixels from the list box's left, on line `line`, and clicks there.
  void ClickAt(int line, int x) {
    const kit::Region box = list->ListBox()->WindowRect();
    backend.services.cursorPosition = kit::Point{box.left + x, box.top + line * 16 + 4};
    list->ListBox()->SetCurrentSelection(line);
    owner->Send(kit::WM_COMMAND, (kit::LBN_SELCHANGE << 16) | static_cast<std::uint32_t>(list->ListBoxId()),
                static_cast<std::intptr_t>(list->ListBox()->Handle()));
  }

  TreeOwnerWindow* owner;
  TestTreeList* list;
};

TEST_F(TreeListControlTest, ARootAloneDrawsItsPictureAndTextOnly) {
  list->AddItem(TreeRootId, 0, TreeRootId, "Channel 0", 108, 3, -1);
  EXPECT_EQ(list->Indent(), 24);
  EXPECT_EQ(list->ListBox()->ItemHeight(), 16);
  EXPECT_EQ(list->ListBox()->Count(), 1);
  // The font is the profile's choice: not Japanese here.
  EXPECT_EQ(list->Font(), (kit::FontSpec{"MS Sans Serif", 10, 400, false}));
  EXPECT_EQ(Draw(0), (std::vector<std::string>{"fill 24 0 77 15 FFFFFF", "textout 24 2 \"Channel 0\" 000000",
                                               "resource 108 4 0 max 16x16"}));
}

TEST_F(TreeListControlTest, LinesConnectSiblingsAndBoxesMarkNodesWithChildren) {
  BuildTree();
  ASSERT_EQ(list->ListBox()->Count(), 6);
  // Array 0 (line 1): has a next sibling (Hot spares), so its connector runs through the line;
  // it has children, so it shows the expanded box centred on that connector.
  EXPECT_EQ(Draw(1), (std::vector<std::string>{"fill 48 16 89 31 FFFFFF", "textout 48 18 \"Array 0\" 000000",
                                               "resource 114 28 16 max 16x16", "line 12 16 12 32 000000 w=1",
                                               "line 12 24 24 24 000000 w=1", "resource 105 6 18"}));
  // (0:1): its parent's connector runs on; its own goes down through the line (a sibling
  // follows); a leaf has no box.
  const std::vector<std::string> first = Draw(2);
  EXPECT_EQ(Count(first, "line 12 32 12 48"), 1);
  EXPECT_EQ(Count(first, "line 36 32 36 48"), 1);
  EXPECT_EQ(Count(first, "resource 104"), 0);
  EXPECT_EQ(Count(first, "resource 105"), 0);
  // (0:2), the last child: down to the middle only, the parent's line still through.
  const std::vector<std::string> last = Draw(3);
  EXPECT_EQ(Count(last, "line 12 48 12 64"), 1);
  EXPECT_EQ(Count(last, "line 36 48 36 56"), 1);
  // (1:3) below the last branch: no ancestor line.
  const std::vector<std::string> spare = Draw(5);
  EXPECT_EQ(Count(spare, "line 12 "), 0);
  EXPECT_EQ(Count(spare, "line 36 80 36 88"), 1);
  // "Hot spares" has bitmap 0: the default picture 103.
  EXPECT_EQ(Count(Draw(4), "resource 103 28 64"), 1);
}

TEST_F(TreeListControlTest, AClickOnTheTextTogglesTheSelectionWhenTheListAllowsIt) {
  BuildTree();
  TreeNode* drive = list->FindNode(123, 0);
  // (0:1) at depth 2: the hit area runs from its box centre 36 - 5 to its text's end + 5
  // (text at 72, 5 characters of 6 pixels).
  ClickAt(2, 80);
  EXPECT_TRUE(drive->Selected());
  EXPECT_EQ(Count(Draw(2), "textout 72 34 \"(0:1)\" FFFFFF"), 1);
  EXPECT_EQ(Count(Draw(2), "fill 72 32 101 47 000000"), 1);
  ClickAt(2, 80);
  EXPECT_FALSE(drive->Selected());
  // Outside the hit area nothing changes.
  ClickAt(2, 108);
  ClickAt(2, 30);
  EXPECT_FALSE(drive->Selected());
  ClickAt(2, 31);
  EXPECT_TRUE(drive->Selected());
  // A node the list refuses is deselected instead.
  list->refusedId = 123;
  ClickAt(2, 80);
  EXPECT_FALSE(drive->Selected());
  ClickAt(2, 80);
  EXPECT_FALSE(drive->Selected());
  // The root's line never toggles.
  ClickAt(0, 30);
  EXPECT_FALSE(list->Root()->Selected());
  EXPECT_EQ(list->SelectedItems(), std::vector<SelectedTreeItem>{});
}

TEST_F(TreeListControlTest, TheHorizontalBarAppearsOnlyWhenTheWidestLineDoesNotFit) {
  BuildTree();
  // Widest: "Hot spares" at depth 1: 60 + 24 + 4 + 16 + 4 = 108 pixels; it fits 300 - 16.
  EXPECT_EQ(list->WidestLine(), 108);
  EXPECT_FALSE(list->HorizontalBarShown());
  EXPECT_FALSE(list->ScrollBar()->Shown());
  const auto* box = static_cast<kit::HeadlessListBox*>(list->ListBox());
  EXPECT_EQ(box->GetRegion(), (kit::Region{10, 20, 309, 219}));

  // In a list 120 wide it does not fit into 120 - 16: the bar takes a line's height below.
  list->Layout(10, 20, 120, 200);
  EXPECT_TRUE(list->HorizontalBarShown());
  EXPECT_TRUE(list->ScrollBar()->Shown());
  EXPECT_EQ(box->GetRegion(), (kit::Region{10, 20, 129, 203}));
  EXPECT_EQ(list->ScrollBar()->RangeEnd(), 107);
  EXPECT_EQ(list->ScrollBar()->Position(), 0);

  const kit::NativeWindow bar = list->ScrollBar()->Handle();
  EXPECT_EQ(list->HScroll(kit::SB_THUMBTRACK | (60u << 16), bar), 0);
  EXPECT_EQ(list->ScrollBar()->Position(), 0);
  EXPECT_EQ(list->HScroll(kit::SB_THUMBPOSITION | (60u << 16), bar), 1);
  EXPECT_EQ(list->ScrollBar()->Position(), 60);
  EXPECT_EQ(box->Scrolled(), -60);
  // Lines are drawn shifted by the bar's position.
  EXPECT_EQ(Count(Draw(1), "textout -12 18"), 1);
  EXPECT_EQ(list->HScroll(kit::SB_PAGERIGHT, bar), 1);
  EXPECT_EQ(list->ScrollBar()->Position(), 107);
  // Another control's bar is not this one's business.
  EXPECT_EQ(list->HScroll(kit::SB_LEFT, bar + 1000), 0);

  // Wide again: the bar goes and the list box gets the whole height back.
  list->Layout(10, 20, 300, 200);
  EXPECT_FALSE(list->HorizontalBarShown());
  EXPECT_EQ(box->GetRegion(), (kit::Region{10, 20, 309, 219}));
  EXPECT_EQ(list->HScroll(kit::SB_LEFT, bar), 1);
}

TEST_F(TreeListControlTest, ALineWithoutAnyPictureMakesTheControlFail) {
  backend.services.programBitmaps.erase("103");
  list->AddItem(TreeRootId, 0, TreeRootId, "Channel 0", 0, 3, -1);
  Draw(0);
  EXPECT_TRUE(list->Failed());
  kit::ListBoxDrawItem item;
  EXPECT_EQ(list->DrawItem(item), 0);
  EXPECT_EQ(list->MeasureItem(), 0);
}

}  // namespace
