// Dragging drives between tree lists on the kit's headless backend: the capture and cursors of
// a drag, what a target accepts and refuses, a drag released outside every list, and the
// ways a drag must not start or must end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kit/headless_backend.h"
#include "tests/console/trees/tree_fixture.h"
#include "tests/platform/kit/kit_fixture.h"

namespace {

using kit::CursorShape;

constexpr std::uintptr_t kLeftDown = 0x0001;

class DragTreeListTest : public KitTest {
 protected:
  DragTreeListTest() {
    owner = new TreeOwnerWindow(kit::Region{100, 50, 699, 449});
    source = &owner->AddList(kit::Region{10, 10, 209, 209});
    target = &owner->AddList(kit::Region{300, 10, 499, 209});
    windows->Add(owner);
    owner->CreateLists();
    source->AddItem(TreeRootId, 0, TreeRootId, "Channel 0", 108, 3, -1);
    for (int t = 0; t < 3; ++t) source->AddItem(t, 0, TreeRootId, ("(0:" + std::to_string(t) + ")").c_str(), 117, 0x1001, 0);
    target->AddItem(TreeRootId, 199, TreeRootId, "Adapter", 109, 5, -1);
    target->AddItem(2, 0, TreeRootId, "Array 0", 114, 4, 0);
    target->AddItem(0, 0, TreeRootId, "Hot spares", 113, 6, 0);
    target->accepts = 1;
  }
  void Select(int id) { source->FindNode(id, 0)->SetSelected(true); }
  // Presses the left button on line `line` of the source list (client coordinates of the owner).
  void Press(int line, int x = 40) {
    backend.services.leftButtonDown = true;
    owner->Send(kit::WM_PARENTNOTIFY, kit::WM_LBUTTONDOWN, PointParam(10 + x, 10 + line * 16 + 4));
  }
  // Moves the pointer to line `line` of a list's box whose left edge is at `left`.
  void MoveTo(int left, int line, std::uintptr_t keys = kLeftDown) { MoveToPoint(left + 40, 10 + line * 16 + 4, keys); }
  // Moves the pointer to (x, y) of the owner's client area: the move's message follows.
  void MoveToPoint(int x, int y, std::uintptr_t keys = kLeftDown) {
    PutPointer(x, y);
    owner->Send(kit::WM_MOUSEMOVE, keys, PointParam(x, y));
  }
  // The pointer at (x, y) of the owner's client area, with no message of it (yet).
  void PutPointer(int x, int y) { backend.services.cursorPosition = owner->GetPeer()->ClientToScreen(kit::Point{x, y}); }
  void MoveToTarget(int line) { MoveTo(300, line); }
  // The button let go where the pointer is: the release reports that place.
  void Release() {
    backend.services.leftButtonDown = false;
    const kit::Point origin = owner->GetPeer()->ClientToScreen(kit::Point{0, 0});
    const kit::Point at = backend.services.cursorPosition;
    owner->Send(kit::WM_LBUTTONUP, 0, PointParam(at.x - origin.x, at.y - origin.y));
  }
  std::vector<CursorShape>& cursors() { return backend.services.cursors; }

  TreeOwnerWindow* owner;
  TestTreeList* source;
  TestTreeList* target;
};

TEST_F(DragTreeListTest, ADriveDroppedOnAnAcceptingItemGoesToThatItem) {
  Select(1);
  Press(2);
  EXPECT_TRUE(source->Dragging());
  EXPECT_EQ(backend.services.capture, owner->Handle());
  MoveToTarget(2);  // "Hot spares"
  EXPECT_EQ(target->ListBox()->CurrentSelection(), 2);
  EXPECT_EQ(target->asked, std::vector<int>{0});
  EXPECT_EQ(cursors().back(), CursorShape::OneDrive);
  Release();
  EXPECT_FALSE(source->Dragging());
  EXPECT_EQ(backend.services.capture, 0u);
  EXPECT_EQ(cursors().back(), CursorShape::Arrow);
  ASSERT_EQ(target->dropsFrom, std::vector<DragTreeList*>{source});
  EXPECT_EQ(target->dropOn, std::vector<int>{0});
}

TEST_F(DragTreeListTest, TheDropGoesWhereTheButtonWentUpThoughNoMoveSaidSo) {
  // The input queue keeps one move at a time: the last moves before a release may never come.
  Select(1);
  target->acceptsId = 0;  // only "Hot spares" accepts
  Press(2);
  MoveToTarget(1);  // "Array 0"
  EXPECT_EQ(cursors().back(), CursorShape::No);
  PutPointer(300 + 40, 10 + 2 * 16 + 4);  // on "Hot spares"
  Release();
  ASSERT_EQ(target->dropsFrom, std::vector<DragTreeList*>{source});
  EXPECT_EQ(target->dropOn, std::vector<int>{0});

  // A move reports where the pointer is when it is handled, not where it was when it was made.
  Press(2);
  MoveToTarget(1);
  PutPointer(300 + 40, 10 + 2 * 16 + 4);
  owner->Send(kit::WM_MOUSEMOVE, kLeftDown, PointParam(300 + 40, 10 + 1 * 16 + 4));
  EXPECT_EQ(target->ListBox()->CurrentSelection(), 2);
  EXPECT_EQ(cursors().back(), CursorShape::OneDrive);
  Release();
  EXPECT_EQ(target->dropsFrom.size(), 2u);
}

TEST_F(DragTreeListTest, ADragOverItsOwnListKeepsTheDrivesItCarries) {
  Select(1);
  Press(2);
  MoveTo(10, 2);  // still on the pressed drive
  MoveTo(10, 3);  // the next one
  EXPECT_EQ(cursors().back(), CursorShape::No);
  EXPECT_EQ(source->SelectedItems(), (std::vector<SelectedTreeItem>{{1, 0}}));
  MoveToTarget(2);
  Release();
  EXPECT_EQ(target->dropsFrom, std::vector<DragTreeList*>{source});
  EXPECT_EQ(source->SelectedItems(), (std::vector<SelectedTreeItem>{{1, 0}}));
}

TEST_F(DragTreeListTest, CursorsFollowTheDriveCountAndTheTargetsAnswer) {
  Select(0);
  Select(2);
  target->acceptsId = 2;  // only the array accepts
  Press(1);
  MoveToTarget(1);
  EXPECT_EQ(cursors().back(), CursorShape::SeveralDrives);
  // A refusing item: "no", and the item the pointer made current is deselected.
  target->FindNode(0, 0)->SetSelected(true);
  MoveToTarget(2);
  EXPECT_EQ(cursors().back(), CursorShape::No);
  EXPECT_FALSE(target->FindNode(0, 0)->Selected());
  MoveToTarget(1);
  EXPECT_EQ(cursors().back(), CursorShape::SeveralDrives);
  MoveToTarget(2);
  Release();
  EXPECT_TRUE(target->dropsFrom.empty());
  EXPECT_EQ(backend.services.capture, 0u);
  // The source's selection is kept for the next try.
  EXPECT_EQ(source->SelectedItems(), (std::vector<SelectedTreeItem>{{0, 0}, {2, 0}}));
}

TEST_F(DragTreeListTest, ADragReleasedOutsideEveryListDropsNothingAndSwallowsTheNextOpen) {
  Select(1);
  Press(2);
  MoveToTarget(1);
  MoveToPoint(250, 300);  // between and below the lists
  EXPECT_EQ(cursors().back(), CursorShape::No);
  EXPECT_TRUE(source->DragLeft());
  Release();
  EXPECT_TRUE(target->dropsFrom.empty());
  EXPECT_EQ(backend.services.capture, 0u);

  // The double click that ends such a drag on a drive opens nothing; the next one does.
  source->ListBox()->SetCurrentSelection(2);
  const std::uintptr_t doubleClick = (kit::LBN_DBLCLK << 16) | static_cast<std::uint32_t>(source->ListBoxId());
  owner->Send(kit::WM_COMMAND, doubleClick, 0);
  EXPECT_TRUE(source->opened.empty());
  EXPECT_FALSE(source->DragLeft());
  owner->Send(kit::WM_COMMAND, doubleClick, 0);
  EXPECT_EQ(source->opened, std::vector<int>{1});
  // Double clicks on a node with children open nothing and keep the control working.
  source->ListBox()->SetCurrentSelection(0);
  owner->Send(kit::WM_COMMAND, doubleClick, 0);
  EXPECT_EQ(source->opened, std::vector<int>{1});
  EXPECT_FALSE(source->Failed());
}

TEST_F(DragTreeListTest, DragsThatMustNotStart) {
  struct Case {
    const char* what;
    bool select;
    int canDrag;
    int x;  // press position from the list box's left
  };
  const Case cases[] = {
      {"nothing selected", false, 1, 40},
      {"the list refuses", true, 0, 40},
      {"on the vertical scroll bar", true, 1, 190},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    source->FindNode(1, 0)->SetSelected(c.select);
    source->canDrag = c.canDrag;
    Press(2, c.x);
    MoveToTarget(2);
    EXPECT_FALSE(source->Dragging());
    EXPECT_EQ(backend.services.capture, 0u);
    Release();
    EXPECT_TRUE(target->dropsFrom.empty());
  }
}

TEST_F(DragTreeListTest, APressOnASelectedDriveDragsItAsItWasAndOnlyAClickDeselectsIt) {
  // The list box reports a left press as a selection change of the line, then the press.
  const auto press_as_the_list_box_does = [&](int line) {
    PutPointer(10 + 40, 10 + line * 16 + 4);
    backend.services.leftButtonDown = true;
    source->ListBox()->SetCurrentSelection(line);
    owner->Send(kit::WM_COMMAND, (kit::LBN_SELCHANGE << 16) | static_cast<std::uint32_t>(source->ListBoxId()), 0);
    owner->Send(kit::WM_PARENTNOTIFY, kit::WM_LBUTTONDOWN, PointParam(10 + 40, 10 + line * 16 + 4));
  };
  enum class Then { DropOnTarget, ReleaseInPlace, BackToTheLine };
  struct Case {
    const char* what;
    bool selected;  // drive 1 before the press
    int canDrag;
    Then then;
    bool dropped;
    bool selectedAfter;
  };
  const Case cases[] = {
      {"an unselected drive is selected and dragged", false, 1, Then::DropOnTarget, true, true},
      {"a selected drive is dragged as it was", true, 1, Then::DropOnTarget, true, true},
      {"a selected drive clicked is deselected", true, 1, Then::ReleaseInPlace, false, false},
      {"a selected drive dragged back onto its line is deselected", true, 1, Then::BackToTheLine, false, false},
      {"a selected drive the list will not drag is deselected at the press", true, 0, Then::ReleaseInPlace, false,
       false},
  };
  // The real owners never name a channel list as the one under the pointer: where the press
  // was let go is the pressed list's own to tell.
  owner->unnamed = source;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    target->dropsFrom.clear();
    target->carried.clear();
    source->FindNode(1, 0)->SetSelected(c.selected);
    source->canDrag = c.canDrag;
    press_as_the_list_box_does(2);
    EXPECT_EQ(source->Dragging(), c.canDrag == 1);
    if (c.canDrag == 0) {
      EXPECT_FALSE(source->FindNode(1, 0)->Selected()) << "at once";
    }
    if (c.then == Then::DropOnTarget) MoveToTarget(2);
    if (c.then == Then::BackToTheLine) {
      MoveToTarget(2);
      MoveTo(10, 2);
    }
    Release();
    EXPECT_EQ(!target->dropsFrom.empty(), c.dropped);
    if (c.dropped) {
      EXPECT_EQ(target->carried, (std::vector<std::vector<SelectedTreeItem>>{{{1, 0}}}));
    }
    EXPECT_EQ(source->FindNode(1, 0)->Selected(), c.selectedAfter);
  }
  // A selection change without the button held (the keys) deselects a selected line at once.
  backend.services.leftButtonDown = false;
  source->FindNode(1, 0)->SetSelected(true);
  owner->Send(kit::WM_COMMAND, (kit::LBN_SELCHANGE << 16) | static_cast<std::uint32_t>(source->ListBoxId()), 0);
  EXPECT_FALSE(source->FindNode(1, 0)->Selected());
}

TEST_F(DragTreeListTest, ADragEndsWhenTheButtonOrTheCaptureIsGoneWithoutARelease) {
  Select(1);
  Press(2);
  MoveToTarget(2);
  // A move that finds the button up (released outside the program) ends the drag as a release.
  MoveTo(300, 1, 0);
  EXPECT_FALSE(source->Dragging());
  EXPECT_EQ(backend.services.capture, 0u);
  EXPECT_EQ(target->dropsFrom.size(), 1u);

  // Another window took the capture: the drag ends at the next move.
  Press(2);
  ASSERT_TRUE(source->Dragging());
  backend.services.capture = 12345;
  MoveToTarget(1);
  EXPECT_FALSE(source->Dragging());
  EXPECT_EQ(cursors().back(), CursorShape::Arrow);
}

TEST_F(DragTreeListTest, ARightClickOpensTheMenuOfTheItemUnderThePointerAndKeepsTheSelection) {
  Select(2);
  owner->Send(kit::WM_PARENTNOTIFY, kit::WM_RBUTTONDOWN, PointParam(50, 10 + 3 * 16 + 4));
  EXPECT_EQ(source->menus, std::vector<int>{2});
  EXPECT_EQ(source->ListBox()->CurrentSelection(), 3);
  EXPECT_TRUE(source->FindNode(2, 0)->Selected());
  EXPECT_FALSE(source->Dragging());
  // A press outside every list box is no list's business.
  owner->Send(kit::WM_PARENTNOTIFY, kit::WM_RBUTTONDOWN, PointParam(250, 100));
  EXPECT_EQ(source->menus, std::vector<int>{2});
  EXPECT_TRUE(target->menus.empty());
}

}  // namespace
