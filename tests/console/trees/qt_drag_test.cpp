// The tree lists on the kit's Qt backend (offscreen): a drive dragged with the mouse from one
// list to another, through Qt's own mouse handling with the owner's capture, and the
// horizontal scroll bar's clicks reaching the list as scroll messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QScrollBar>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "platform/kit/qt/qt_services.h"
#include "tests/console/trees/tree_fixture.h"
#include "tests/platform/kit/qt/qt_fixture.h"

namespace {

class QtDragTest : public QtKitTest {
 protected:
  QtDragTest() {
    // The program's pictures, built beside the programs.
    backend.ServicesImpl().SetResourceDirectory(RAIDSUITE_BIN_DIR);
    owner = new TreeOwnerWindow(kit::Region{0, 0, 559, 319});
    source = &owner->AddList(kit::Region{10, 10, 209, 209});
    target = &owner->AddList(kit::Region{300, 10, 499, 209});
    windows->Add(owner);
    owner->CreateLists();
    source->AddItem(TreeRootId, 0, TreeRootId, "Channel 1", 108, 3, -1);
    for (int t = 0; t < 3; ++t) source->AddItem(t, 0, TreeRootId, ("Target " + std::to_string(t)).c_str(), 117, 0x1001, 0);
    target->AddItem(TreeRootId, 199, TreeRootId, "Adapter", 109, 5, -1);
    target->AddItem(2, 0, TreeRootId, "Array 0", 114, 4, 0);
    target->AddItem(0, 0, TreeRootId, "Hot spares", 113, 6, 0);
    target->acceptsId = 0;
    target->accepts = 1;
    window = WidgetOf(owner)->windowHandle();
  }
  ~QtDragTest() override {
    windows->Subtract(owner);
    delete owner;
  }
  // The point of a list box's line `line`, x pixels from its left, in the top-level window.
  QPoint At(TestTreeList* list, int line, int x) const {
    const kit::Region box = list->ListBox()->WindowRect();
    return window->mapFromGlobal(QPoint(box.left + x, box.top + line * 16 + 8));
  }
  // Moves the pointer with the button held. The events taken are let go, since the kit's queue
  // holds one mouse move at a time until every copy of it is gone.
  bool MoveTo(QPoint at, const std::function<bool()>& until) {
    taken.clear();
    QCursor::setPos(window->mapToGlobal(at));  // the offscreen pointer does not follow the events
    QTest::mouseMove(window, at);
    return Pump(until);
  }
  static Qt::CursorShape Cursor() {
    return QApplication::overrideCursor() != nullptr ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
  }

  TreeOwnerWindow* owner;
  TestTreeList* source;
  TestTreeList* target;
  QWindow* window = nullptr;
};

TEST_F(QtDragTest, ADriveDraggedWithTheMouseIsDroppedOnTheItemUnderThePointer) {
  ASSERT_NE(window, nullptr);
  // The pointer on "Target 1": the press selects it and starts the drag.
  const QPoint press = At(source, 2, 60);
  QCursor::setPos(window->mapToGlobal(press));
  QTest::mousePress(window, Qt::LeftButton, {}, press);
  ASSERT_TRUE(Pump([&] { return source->Dragging(); }));
  EXPECT_TRUE(source->FindNode(1, 0)->Selected());
  EXPECT_FALSE(source->Failed());
  EXPECT_NE(backend.ServicesImpl().Captured(), kit::NativeWindow{});

  // Over "Array 0", which refuses, then over "Hot spares", which accepts one drive.
  ASSERT_TRUE(MoveTo(At(target, 1, 50), [&] { return target->ListBox()->CurrentSelection() == 1; }));
  EXPECT_EQ(Cursor(), Qt::ForbiddenCursor);
  ASSERT_TRUE(MoveTo(At(target, 2, 50), [&] { return target->ListBox()->CurrentSelection() == 2; }));
  EXPECT_EQ(Cursor(), Qt::DragMoveCursor);

  QTest::mouseRelease(window, Qt::LeftButton, {}, At(target, 2, 50));
  ASSERT_TRUE(Pump([&] { return !source->Dragging(); }));
  EXPECT_EQ(target->dropsFrom, std::vector<DragTreeList*>{source});
  EXPECT_EQ(target->dropOn, std::vector<int>{0});
  EXPECT_EQ(backend.ServicesImpl().Captured(), kit::NativeWindow{});
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A busy program: the window system has delivered a whole drag (press, moves, release) before
// the kit handles the press, and the pointer has gone on elsewhere since. The drop still goes
// where the button went up.
TEST_F(QtDragTest, ADragMadeWhileTheProgramWasBusyIsDroppedWhereTheButtonWentUp) {
  ASSERT_NE(window, nullptr);
  const QPoint press = At(source, 2, 60), over = At(target, 2, 50);
  QCursor::setPos(window->mapToGlobal(press));
  QTest::mousePress(window, Qt::LeftButton, {}, press);
  QCursor::setPos(window->mapToGlobal(over));
  QTest::mouseMove(window, over);
  QTest::mouseRelease(window, Qt::LeftButton, {}, over);
  // The next press is on its way: the pointer rests on another line of the source list.
  QCursor::setPos(window->mapToGlobal(At(source, 3, 60)));
  ASSERT_TRUE(Pump([&] { return !target->dropsFrom.empty(); })) << "the drag was lost";
  EXPECT_EQ(target->dropsFrom, std::vector<DragTreeList*>{source});
  EXPECT_EQ(target->dropOn, std::vector<int>{0});
  EXPECT_FALSE(source->Dragging());
  EXPECT_EQ(backend.ServicesImpl().Captured(), kit::NativeWindow{});
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(QtDragTest, ADragReleasedOutsideTheListsDropsNothing) {
  const QPoint press = At(source, 1, 60);
  QCursor::setPos(window->mapToGlobal(press));
  QTest::mousePress(window, Qt::LeftButton, {}, press);
  ASSERT_TRUE(Pump([&] { return source->Dragging(); }));
  ASSERT_TRUE(MoveTo(QPoint(250, 280), [&] { return source->DragLeft(); }));
  EXPECT_EQ(Cursor(), Qt::ForbiddenCursor);
  QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(250, 280));
  ASSERT_TRUE(Pump([&] { return !source->Dragging(); }));
  EXPECT_TRUE(target->dropsFrom.empty());
  EXPECT_EQ(backend.ServicesImpl().Captured(), kit::NativeWindow{});
}

TEST_F(QtDragTest, TheHorizontalBarScrollsTheListOnlyWhenTheOwnerMovesIt) {
  source->AddItem(9, 0, 0, "Target 0, LUN 0: a disk with a long description", 117, 0x1001, 0);
  source->Layout(10, 10, 200, 200);
  ASSERT_TRUE(source->HorizontalBarShown());
  auto* bar = static_cast<QScrollBar*>(backend.WidgetOf(source->ScrollBar()->Handle()));
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  // A click right of the thumb pages right: 50 pixels.
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 30, bar->height() / 2));
  ASSERT_TRUE(Pump([&] { return source->ScrollBar()->Position() == 50; }));
  EXPECT_TRUE(TookRaw(kit::WM_HSCROLL, owner->Handle()));
}

}  // namespace
