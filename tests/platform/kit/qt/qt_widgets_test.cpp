// Every kind of window object as a widget, and input on the widgets as kit events.

#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "platform/kit/button.h"
#include "platform/kit/decorations.h"
#include "platform/kit/list_objects.h"
#include "platform/kit/menu_objects.h"
#include "platform/kit/text_objects.h"
#include "platform/kit/window.h"
#include "tests/platform/kit/qt/qt_fixture.h"
#include "tests/support/kit_definition.h"

namespace {

using namespace kit;

KitBitmap Square(std::uint8_t color, int size = 16) {
  KitBitmap bitmap;
  bitmap.width = bitmap.height = static_cast<std::uint16_t>(size);
  bitmap.pixels.assign(static_cast<std::size_t>(size * size), color);
  return bitmap;
}

std::vector<KitEvent> scrolls;
int RecordScroll(UI_WINDOW_OBJECT*, KitEvent& event, int code) {
  scrolls.push_back(event);
  return code;
}

// A window with one object of every kind the console uses.
struct Sample {
  UIW_WINDOW* window = new UIW_WINDOW(KitDefinition("Every object", Region{40, 40, 679, 519}));
  UIW_PULL_DOWN_MENU* menu = window->Add(std::make_unique<UIW_PULL_DOWN_MENU>(KitDefinition("")));
  UIW_PULL_DOWN_ITEM* file = menu->Add(std::make_unique<UIW_PULL_DOWN_ITEM>(KitDefinition("&File")));
  UIW_POP_UP_ITEM* open = file->Add(std::make_unique<UIW_POP_UP_ITEM>(KitDefinition("&Open...", {}, 0, 15050)));
  UIW_POP_UP_ITEM* separator = file->Add(std::make_unique<UIW_POP_UP_ITEM>(KitDefinition("", {}, MNIF_SEPARATOR)));
  UIW_POP_UP_ITEM* tools = file->Add(std::make_unique<UIW_POP_UP_ITEM>(KitDefinition("&Tools")));
  UIW_POP_UP_ITEM* rewind = tools->Add(std::make_unique<UIW_POP_UP_ITEM>(KitDefinition("&Rewind", {}, 0, 16041)));
  UIW_POP_UP_ITEM* exit = file->Add(std::make_unique<UIW_POP_UP_ITEM>(KitDefinition("E&xit", {}, 0, 15080, WOF_NON_SELECTABLE)));
  UIW_TOOL_BAR* toolbar = window->Add(std::make_unique<UIW_TOOL_BAR>(Region{0, 0, 639, 35}));
  UIW_BUTTON* eye = toolbar->Add(std::make_unique<UIW_BUTTON>(0, 0, 40, "Show", BTF_BITMAP_ONLY | BTF_SEND_VALUE, 0x41, nullptr, 15013));
  UIW_BUTTON* gap = toolbar->Add(std::make_unique<UIW_BUTTON>(0, 0, 40, "", BTF_BITMAP_ONLY | BTF_SEND_VALUE, WOF_NON_SELECTABLE));
  UIW_PROMPT* prompt = window->Add(std::make_unique<UIW_PROMPT>(10, 50, "Password:"));
  UIW_STRING* password = window->Add(std::make_unique<UIW_STRING>(100, 48, 160, "", 31, STF_PASSWORD, 0));
  UIW_STRING* name = window->Add(std::make_unique<UIW_STRING>(300, 48, 160, "", 0, 0, 0));
  UIW_BUTTON* ok = window->Add(std::make_unique<UIW_BUTTON>(10, 80, 90, "OK", BTF_SEND_VALUE, 0, nullptr, 14001));
  UIW_BUTTON* off = window->Add(std::make_unique<UIW_BUTTON>(110, 80, 90, "Clear", BTF_SEND_VALUE, WOF_NON_SELECTABLE, nullptr, 14002));
  UIW_BUTTON* check = window->Add(std::make_unique<UIW_BUTTON>(210, 80, 120, "Span", BTF_CHECK_STYLE, 0, nullptr, 28108));
  UIW_TEXT* text = window->Add(std::make_unique<UIW_TEXT>(KitDefinition("first line\r\nsecond line", Region{10, 120, 300, 180})));
  UIW_INTEGER* size = window->Add(std::make_unique<UIW_INTEGER>(320, 120, 80, 2048));
  UIW_COMBO_BOX* combo = window->Add(std::make_unique<UIW_COMBO_BOX>(40, 8, 27, 4, nullptr, CBF_UNSORTED, 16, 0));
  UIW_VT_LIST* list = window->Add(std::make_unique<UIW_VT_LIST>(Region{10, 200, 200, 300}, 0, 0));
  UIW_SCROLL_BAR* scroll = window->Add(std::make_unique<UIW_SCROLL_BAR>(Region{10, 320, 300, 337}, 0, 0x224));
  UIW_GROUP* group = window->Add(std::make_unique<UIW_GROUP>(Region{320, 200, 600, 300}, "Access"));
  UIW_BUTTON* full = group->Add(std::make_unique<UIW_BUTTON>(10, 20, 200, "Full access", BTF_RADIO_STYLE, 0x40, nullptr, 13001));
  UIW_BUTTON* view = group->Add(std::make_unique<UIW_BUTTON>(10, 50, 200, "View only", BTF_RADIO_STYLE, 0x40, nullptr, 13002));
  UIW_ICON* icon = window->Add(std::make_unique<UIW_ICON>(KitDefinition("Array", Region{420, 120, 451, 151}, 0, 30001)));
  UIW_TITLE* title = window->Add(std::make_unique<UIW_TITLE>(KitDefinition("ignored")));

  Sample() {
    eye->SetBitmap(Square(kBlue));
    icon->SetBitmap(Square(kGreen, 32));
    for (const char* label : {"Adapter 0", "Adapter 1", "Adapter 2"}) {
      auto item = std::make_unique<UIW_BUTTON>(0, 0, 0, label, 0x260, 0, nullptr, 25130);
      item->SetBitmap(Square(kRed));
      combo->Add(std::move(item));
    }
    list->SetValue(26702);
    for (const char* label : {"to RAID 0", "to RAID 1", "to RAID 5"}) list->Add(std::make_unique<UIW_BUTTON>(0, 0, 0, label, 32, 0));
    scroll->SetUserFunction(RecordScroll);
    scroll->SetScroll(ScrollRecord{30, 0, 100, 10, 1});
  }
};

class QtWidgetsTest : public QtKitTest {
 protected:
  void SetUp() override {
    scrolls.clear();
    windows->Add(s.window);
  }
  void TearDown() override { delete s.window; }
  Sample s;
};

TEST_F(QtWidgetsTest, EveryObjectKindHasItsWidget) {
  auto* frame = qobject_cast<QMainWindow*>(WidgetOf(s.window));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->windowTitle(), "Every object");
  EXPECT_EQ(frame->centralWidget()->size(), QSize(640, 480));

  EXPECT_EQ(qobject_cast<QLabel*>(WidgetOf(s.prompt))->text(), "Password:");
  EXPECT_EQ(qobject_cast<QLineEdit*>(WidgetOf(s.password))->echoMode(), QLineEdit::Password);
  EXPECT_EQ(qobject_cast<QLineEdit*>(WidgetOf(s.password))->maxLength(), 31);
  EXPECT_EQ(qobject_cast<QLineEdit*>(WidgetOf(s.name))->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(qobject_cast<QPushButton*>(WidgetOf(s.ok))->text(), "OK");
  EXPECT_FALSE(WidgetOf(s.off)->isEnabled());
  EXPECT_NE(qobject_cast<QCheckBox*>(WidgetOf(s.check)), nullptr);
  EXPECT_EQ(qobject_cast<QPlainTextEdit*>(WidgetOf(s.text))->toPlainText(), "first line\nsecond line");
  EXPECT_EQ(qobject_cast<QLineEdit*>(WidgetOf(s.size))->text(), "2048");
  auto* combo = qobject_cast<QComboBox*>(WidgetOf(s.combo));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->itemText(2), "Adapter 2");
  EXPECT_FALSE(combo->itemIcon(0).isNull());
  EXPECT_EQ(qobject_cast<QListWidget*>(WidgetOf(s.list))->count(), 3);
  auto* bar = qobject_cast<QScrollBar*>(WidgetOf(s.scroll));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->orientation(), Qt::Horizontal);
  EXPECT_EQ(bar->value(), 30);
  EXPECT_EQ(bar->pageStep(), 10);
  EXPECT_EQ(qobject_cast<QGroupBox*>(WidgetOf(s.group))->title(), "Access");
  EXPECT_EQ(WidgetOf(s.full)->parentWidget(), WidgetOf(s.group));
  EXPECT_NE(qobject_cast<QRadioButton*>(WidgetOf(s.view)), nullptr);
  auto* eye = qobject_cast<QToolButton*>(WidgetOf(s.eye));
  ASSERT_NE(eye, nullptr);
  EXPECT_FALSE(eye->icon().isNull());
  EXPECT_EQ(eye->parentWidget(), WidgetOf(s.toolbar));
  EXPECT_LT(WidgetOf(s.eye)->x(), WidgetOf(s.gap)->x());  // laid out left to right
  EXPECT_FALSE(qobject_cast<QToolButton*>(WidgetOf(s.icon))->icon().isNull());
  EXPECT_EQ(WidgetOf(s.title), nullptr);  // the native frame shows the title

  // The menu bar: File with Open, a separator, the Tools submenu and a greyed Exit.
  const QList<QAction*> bar_actions = frame->menuBar()->actions();
  ASSERT_EQ(bar_actions.size(), 1);
  EXPECT_EQ(bar_actions[0]->text(), "&File");
  QMenu* file = bar_actions[0]->menu();
  ASSERT_NE(file, nullptr);
  const QList<QAction*> entries = file->actions();
  ASSERT_EQ(entries.size(), 4);
  EXPECT_EQ(entries[0]->text(), "&Open...");
  EXPECT_TRUE(entries[1]->isSeparator());
  ASSERT_NE(entries[2]->menu(), nullptr);
  EXPECT_EQ(entries[2]->menu()->actions().at(0)->text(), "&Rewind");
  EXPECT_FALSE(entries[3]->isEnabled());
}

TEST_F(QtWidgetsTest, StateChangesReachTheWidgets) {
  s.prompt->SetText("Secret:");
  s.off->SetObjectFlags(0);
  s.off->FlagsChanged();
  s.check->SetSelected(true);
  s.combo->SetCurrent(s.combo->Item(1));
  s.exit->SetObjectFlags(0);
  s.exit->FlagsChanged();
  s.open->SetText("&Open a file...");
  s.open->Redisplay();  // as a new picture of the item does
  s.file->Subtract(s.separator);
  delete s.separator;
  s.list->DestroyItems();
  static const PaletteMapEntry valuePalette[] = {{ID_PROMPT, Palette{0, 0, 0, PTN_SOLID_FILL, kBlue, BACKGROUND_UNCHANGED}},
                                                 {PALETTE_MAP_END, {}}};
  s.prompt->SetPaletteMap(valuePalette);
  EXPECT_EQ(WidgetOf(s.prompt)->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
  EXPECT_EQ(qobject_cast<QLabel*>(WidgetOf(s.prompt))->text(), "Secret:");
  EXPECT_TRUE(WidgetOf(s.off)->isEnabled());
  EXPECT_TRUE(qobject_cast<QCheckBox*>(WidgetOf(s.check))->isChecked());
  EXPECT_EQ(qobject_cast<QComboBox*>(WidgetOf(s.combo))->currentIndex(), 1);
  EXPECT_EQ(qobject_cast<QListWidget*>(WidgetOf(s.list))->count(), 0);
  QMenu* file = qobject_cast<QMainWindow*>(WidgetOf(s.window))->menuBar()->actions().at(0)->menu();
  ASSERT_EQ(file->actions().size(), 3);
  EXPECT_EQ(file->actions().at(0)->text(), "&Open a file...");
  EXPECT_EQ(file->actions().at(0)->menu(), nullptr) << "a redisplayed item still runs its command";
  EXPECT_TRUE(file->actions().at(2)->isEnabled());
}

TEST_F(QtWidgetsTest, ClicksAndKeysArriveAsKitEventsBeforeTheWidgetsSeeThem) {
  QTest::mouseClick(WidgetOf(s.ok), Qt::LeftButton);
  // Nothing happens until the kit dispatches the input.
  EXPECT_FALSE(Took(14001));
  ASSERT_TRUE(Pump([&] { return Took(14001, s.ok); }));
  EXPECT_TRUE(TookRaw(WM_LBUTTONDOWN, s.ok->Handle()));
  EXPECT_TRUE(TookRaw(WM_LBUTTONUP, s.ok->Handle()));

  QTest::keyClicks(WidgetOf(s.name), "Ab1");
  ASSERT_TRUE(Pump([&] { return s.name->Text() == "Ab1"; }));
  std::vector<int> keys;
  for (const KitEvent& e : taken)
    if (e.type == E_KEY && e.message.window == s.name->Handle()) keys.push_back(e.rawCode);
  EXPECT_EQ(keys, (std::vector<int>{'A', 'B', '1'}));

  QLineEdit* size = qobject_cast<QLineEdit*>(WidgetOf(s.size));
  size->selectAll();
  QTest::keyClicks(size, "512");
  ASSERT_TRUE(Pump([&] { return s.size->Integer() == 512; }));

  QTest::keyClick(WidgetOf(s.name), Qt::Key_F1);
  QTest::keyClick(WidgetOf(s.name), Qt::Key_F4, Qt::AltModifier);
  ASSERT_TRUE(Pump([&] { return TookRaw(WM_SYSKEYDOWN, s.name->Handle()); }));
  EXPECT_TRUE(std::any_of(taken.begin(), taken.end(), [](const KitEvent& e) { return e.type == E_KEY && e.rawCode == VK_F1; }));
  EXPECT_TRUE(std::any_of(taken.begin(), taken.end(), [](const KitEvent& e) { return e.type == E_KEY && e.rawCode == 2163; }));

  // The space bar presses a button: its release must reach the button after the press.
  WidgetOf(s.ok)->setFocus();
  taken.clear();
  QTest::keyClick(WidgetOf(s.ok), Qt::Key_Space);
  ASSERT_TRUE(Pump([&] { return Took(14001, s.ok); }));
  EXPECT_FALSE(qobject_cast<QPushButton*>(WidgetOf(s.ok))->isDown());

  // A click on a non-selectable button puts nothing.
  QTest::mouseClick(WidgetOf(s.off), Qt::LeftButton);
  PumpFor(150);
  EXPECT_FALSE(Took(14002));
}

// A command chosen from a window's menu bar meets its window in front, as a window system
// activates a window whose menu is used, whatever window was in front before.
TEST_F(QtWidgetsTest, AMenuCommandMeetsItsWindowInFront) {
  auto about = std::make_unique<UIW_WINDOW>(KitDefinition("About", Region{700, 40, 999, 239}));
  windows->Add(about.get());
  PumpFor(100);
  ASSERT_EQ(windows->First(), about.get());
  taken.clear();
  qobject_cast<QMainWindow*>(WidgetOf(s.window))->menuBar()->actions().at(0)->menu()->actions().at(0)->trigger();
  ASSERT_TRUE(Pump([&] { return Took(15050, s.open); }));
  EXPECT_EQ(windows->First(), s.window);
  const auto activated = std::find_if(taken.begin(), taken.end(), [&](const KitEvent& e) {
    return e.type == E_RAW && e.message.message == WM_ACTIVATE && e.message.window == s.window->Handle();
  });
  const auto command = std::find_if(taken.begin(), taken.end(), [](const KitEvent& e) { return e.type == 15050; });
  EXPECT_LT(activated, command) << "activated before its command is handled";
}

TEST_F(QtWidgetsTest, ChoicesOfCombosListsMenusScrollBarsAndRadios) {
  QWidget* combo = WidgetOf(s.combo);
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Down);
  ASSERT_TRUE(Pump([&] { return Took(25130, s.combo->Item(0)) || Took(25130, s.combo->Item(1)); }));
  EXPECT_EQ(s.combo->Current(), s.combo->Item(qobject_cast<QComboBox*>(combo)->currentIndex()));

  auto* list = qobject_cast<QListWidget*>(WidgetOf(s.list));
  const QRect row = list->visualItemRect(list->item(2));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
  ASSERT_TRUE(Pump([&] { return Took(26702, s.list); }));
  EXPECT_EQ(s.list->CurrentIndex(), 2);

  qobject_cast<QMainWindow*>(WidgetOf(s.window))->menuBar()->actions().at(0)->menu()->actions().at(0)->trigger();
  ASSERT_TRUE(Pump([&] { return Took(15050, s.open); }));

  qobject_cast<QScrollBar*>(WidgetOf(s.scroll))->triggerAction(QAbstractSlider::SliderPageStepAdd);
  ASSERT_EQ(scrolls.size(), 1u);
  EXPECT_EQ(scrolls[0].type, SCROLL_PAGE_RIGHT);
  EXPECT_EQ(scrolls[0].scroll.current, 40);
  EXPECT_EQ(qobject_cast<QScrollBar*>(WidgetOf(s.scroll))->value(), 40);

  // On the mark itself: a radio button takes clicks on its mark and label only.
  const QPoint mark(6, WidgetOf(s.view)->height() / 2);
  QTest::mouseClick(WidgetOf(s.view), Qt::LeftButton, {}, mark);
  ASSERT_TRUE(Pump([&] { return Took(13002, s.view); }));
  s.full->SetSelected(true);
  QTest::mouseClick(WidgetOf(s.view), Qt::LeftButton, {}, mark);
  ASSERT_TRUE(Pump([&] { return s.view->Selected() && !s.full->Selected(); }));
  EXPECT_TRUE(qobject_cast<QRadioButton*>(WidgetOf(s.view))->isChecked());
  EXPECT_FALSE(qobject_cast<QRadioButton*>(WidgetOf(s.full))->isChecked());
}

// A list makes its first item current when it takes the focus (Tab, or the focus falling on it
// as its window closes): no choice. A key pressed in the list chooses at once.
TEST_F(QtWidgetsTest, AListChoosesForKeysPressedInItNotForTakingTheFocus) {
  QWidget* top = WidgetOf(s.window)->window();
  top->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(top));
  auto* list = qobject_cast<QListWidget*>(WidgetOf(s.list));
  list->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(list->currentItem() != nullptr) << "the list made an item current by itself";
  PumpFor(150);
  EXPECT_FALSE(Took(26702));
  EXPECT_EQ(s.list->Current(), nullptr);

  QTest::keyClick(list, Qt::Key_Down);
  ASSERT_TRUE(Pump([&] { return Took(26702, s.list); }));
  EXPECT_EQ(s.list->CurrentIndex(), list->currentRow());
}

TEST_F(QtWidgetsTest, MouseMovesWaitInTheQueueOneAtATime) {
  QWidget* viewport = qobject_cast<QListWidget*>(WidgetOf(s.list))->viewport();
  auto is_move = [&](const KitEvent& e) {
    return e.type == E_RAW && e.message.message == WM_MOUSEMOVE && e.message.window == s.list->Handle();
  };
  auto moves = [&] { return std::count_if(taken.begin(), taken.end(), is_move); };
  // Where the (one) move taken was made, from the list's left.
  auto moved_to = [&] { return (std::find_if(taken.begin(), taken.end(), is_move)->message.lParam & 0xFFFF) - viewport->x(); };
  // Each batch: its first move waits in the queue, the others are held back; once the queued
  // move has been handled (and every copy of it is gone), the newest of them follows: where
  // the pointer came to rest.
  for (const int first : {10, 60}) {
    taken.clear();
    for (int x = first; x < first + 10; ++x) QTest::mouseMove(viewport, QPoint(x, 10));
    PumpFor(50);
    ASSERT_EQ(moves(), 1) << first;
    EXPECT_EQ(moved_to(), first);
    taken.clear();
    PumpFor(50);
    ASSERT_EQ(moves(), 1) << first;
    EXPECT_EQ(moved_to(), first + 9);
  }
}

// A window that swallows mouse input while it is busy, as the console's window manager does.
class BusyWindow : public UIW_WINDOW {
 public:
  using UIW_WINDOW::UIW_WINDOW;
  bool busy = true;
  int Event(const KitEvent& event) override {
    if (busy && event.type == E_RAW && event.message.message >= WM_MOUSEMOVE && event.message.message <= WM_RBUTTONDBLCLK)
      return S_SWALLOWED;
    return UIW_WINDOW::Event(event);
  }
};

TEST_F(QtKitTest, SwallowedInputNeverReachesTheWidget) {
  auto window = std::make_unique<BusyWindow>(KitDefinition("Busy", Region{0, 0, 299, 99}));
  UIW_BUTTON* ok = window->Add(std::make_unique<UIW_BUTTON>(10, 10, 80, "OK", BTF_SEND_VALUE, 0, nullptr, 14001));
  windows->Add(window.get());
  QTest::mouseClick(WidgetOf(ok), Qt::LeftButton);
  Pump([&] { return TookRaw(WM_LBUTTONUP, ok->Handle()); });
  PumpFor(150);
  EXPECT_FALSE(Took(14001));

  window->busy = false;
  QTest::mouseClick(WidgetOf(ok), Qt::LeftButton);
  EXPECT_TRUE(Pump([&] { return Took(14001, ok); }));
}

// A captured mouse is the program's own: a click anywhere on its windows reaches the kit as the
// capturing window's input (at that window's coordinates), while a window that is no kit window
// (a box the program opens, or any other) still takes its own clicks.
TEST_F(QtKitTest, TheCaptureTakesTheMouseOfTheProgramsOwnWindowsOnly) {
  auto main = std::make_unique<UIW_WINDOW>(KitDefinition("Main", Region{0, 0, 299, 199}));
  auto other = std::make_unique<UIW_WINDOW>(KitDefinition("Other", Region{320, 0, 619, 199}));
  UIW_BUTTON* ok = other->Add(std::make_unique<UIW_BUTTON>(10, 10, 80, "OK", BTF_SEND_VALUE, 0, nullptr, 14001));
  windows->Add(main.get());
  windows->Add(other.get());
  QWidget box;
  box.setGeometry(0, 240, 200, 100);
  auto* answer = new QPushButton("Yes", &box);
  bool answered = false;
  QObject::connect(answer, &QPushButton::clicked, [&] { answered = true; });
  box.show();
  PumpFor(100);

  CursorService& cursor = *backend.GetServices().cursor;
  cursor.Capture(main->Handle());
  ASSERT_EQ(cursor.Captured(), main->Handle());
  QWidget* client = kit::qt::QtPeer::Of(main.get())->ClientArea();
  QTest::mouseClick(WidgetOf(ok), Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(Pump([&] { return TookRaw(WM_LBUTTONUP, main->Handle()); }));
  PumpFor(100);
  EXPECT_FALSE(Took(14001)) << "the other window's button was not pressed";
  EXPECT_FALSE(TookRaw(WM_LBUTTONDOWN, ok->Handle()));
  const QPoint at = client->mapFromGlobal(WidgetOf(ok)->mapToGlobal(QPoint(5, 5)));
  const auto down = std::find_if(taken.begin(), taken.end(), [](const KitEvent& e) {
    return e.type == E_RAW && e.message.message == WM_LBUTTONDOWN;
  });
  ASSERT_NE(down, taken.end());
  EXPECT_EQ(down->message.lParam, (at.x() & 0xFFFF) | ((at.y() & 0xFFFF) << 16));

  QTest::mouseClick(answer, Qt::LeftButton);
  EXPECT_TRUE(Pump([&] { return answered; })) << "a window that is no kit window keeps its clicks";

  cursor.Release();
  QTest::mouseClick(WidgetOf(ok), Qt::LeftButton);
  EXPECT_TRUE(Pump([&] { return Took(14001, ok); }));
}

TEST_F(QtKitTest, TheCloseBoxClosesThroughTheKit) {
  auto* window = new UIW_WINDOW(KitDefinition("Closable", Region{0, 0, 299, 99}));  // the kit's close deletes it
  windows->Add(window);
  QWidget* frame = WidgetOf(window);
  const NativeWindow handle = window->Handle();

  window->SetCloseEnabled(false);
  frame->close();
  PumpFor(150);
  EXPECT_TRUE(windows->Contains(window));
  EXPECT_TRUE(frame->isVisible());

  window->SetCloseEnabled(true);
  frame->close();
  ASSERT_TRUE(Pump([&] { return !windows->Contains(window); }));
  EXPECT_TRUE(TookRaw(WM_CLOSE, handle));
  EXPECT_TRUE(Took(S_CLOSE));
}

// The window the window system activates, or the one the user clicks, is the kit's front
// window; the kit's own activation comes back from the window system once, without a loop.
TEST_F(QtKitTest, TheActivatedWindowIsTheFrontWindow) {
  auto main = std::make_unique<UIW_WINDOW>(KitDefinition("Main", Region{0, 0, 299, 199}));
  UIW_BUTTON* ok = main->Add(std::make_unique<UIW_BUTTON>(10, 10, 80, "OK", BTF_SEND_VALUE, 0, nullptr, 14001));
  auto about = std::make_unique<UIW_WINDOW>(KitDefinition("About", Region{320, 0, 619, 199}));
  windows->Add(main.get());
  windows->Add(about.get());
  PumpFor(100);
  ASSERT_EQ(windows->First(), about.get());

  WidgetOf(main.get())->activateWindow();
  ASSERT_TRUE(Pump([&] { return windows->First() == main.get(); }));
  EXPECT_TRUE(TookRaw(WM_ACTIVATE, main->Handle()));

  taken.clear();
  windows->MakeActive(about.get());
  PumpFor(200);
  EXPECT_EQ(windows->First(), about.get());
  const auto activations = std::count_if(taken.begin(), taken.end(), [](const KitEvent& e) {
    return e.type == E_RAW && e.message.message == WM_ACTIVATE;
  });
  EXPECT_LE(activations, 1) << "no activation loop";

  // A click in the window behind brings it forward before its handling runs.
  QTest::mouseClick(WidgetOf(ok), Qt::LeftButton);
  ASSERT_TRUE(Pump([&] { return Took(14001, ok); }));
  EXPECT_EQ(windows->First(), main.get());
}

// Objects that note the events the backend tells them.
class Noting : public UI_WINDOW_OBJECT {
 public:
  explicit Noting(const Region& region) : UI_WINDOW_OBJECT(ID_CUSTOM, region) {}
  int Event(const KitEvent& event) override {
    seen.push_back(event);
    return UI_WINDOW_OBJECT::Event(event);
  }
  bool Saw(int type) const {
    return std::any_of(seen.begin(), seen.end(), [type](const KitEvent& e) { return e.type == type; });
  }
  std::vector<KitEvent> seen;
};

class NotingWindow : public UIW_WINDOW {
 public:
  using UIW_WINDOW::UIW_WINDOW;
  int Event(const KitEvent& event) override {
    seen.push_back(event.type);
    return UIW_WINDOW::Event(event);
  }
  bool Saw(int type) const { return std::find(seen.begin(), seen.end(), type) != seen.end(); }
  std::vector<int> seen;
};

TEST_F(QtKitTest, WindowsAndTheirObjectsHearOfResizesMovesAndPlacing) {
  auto window = std::make_unique<NotingWindow>(KitDefinition("Resizable", Region{0, 0, 399, 299}));
  auto* bar = window->Add(std::make_unique<Noting>(Region{0, 280, 399, 299}));
  windows->Add(window.get());
  EXPECT_FALSE(bar->Saw(S_PARENT_SIZED));  // nothing while the window is being made

  WidgetOf(window.get())->resize(500, 420);
  ASSERT_TRUE(Pump([&] { return bar->Saw(S_PARENT_SIZED); }));
  EXPECT_EQ(bar->seen.back().region, (Region{0, 0, 499, 419}));
  EXPECT_TRUE(window->Saw(S_PARENT_SIZED));
  WidgetOf(window.get())->move(60, 50);
  EXPECT_TRUE(Pump([&] { return window->Saw(S_MOVED); }));

  auto host = std::make_unique<UIW_WINDOW>(KitDefinition("Progress", Region{0, 0, 599, 399}, WNF_MDI_HOST));
  windows->Add(host.get());
  auto* child = host->Add(std::make_unique<NotingWindow>(KitDefinition("Rebuild", Region{0, 0, 299, 119})));
  auto* other = host->Add(std::make_unique<NotingWindow>(KitDefinition("Check", Region{0, 0, 299, 119})));
  host->GetPeer()->ArrangeMdi(WM_MDICASCADE);
  EXPECT_TRUE(child->Saw(S_MDI_PLACED));

  // Tiled children keep their places when their titles change or their states are synced.
  host->GetPeer()->ArrangeMdi(WM_MDITILE);
  const QRect first = WidgetOf(child)->geometry();
  const QRect second = WidgetOf(other)->geometry();
  ASSERT_NE(first.topLeft(), second.topLeft());
  EXPECT_EQ(child->GetRegion(), (Region{first.left(), first.top(), first.right(), first.bottom()}));
  child->SetText("Rebuild 12%");
  other->Event(KitEvent(S_SHOW_STATES));
  EXPECT_EQ(WidgetOf(child)->geometry(), first);
  EXPECT_EQ(WidgetOf(other)->geometry(), second);
}

TEST_F(QtKitTest, TimersArriveWhileTheKitWaits) {
  auto window = std::make_unique<UIW_WINDOW>(KitDefinition("Timer", Region{0, 0, 199, 99}));
  windows->Add(window.get());
  events->SetTimer(window->Handle(), 1, 20);
  KitEvent event;
  // The window's activation by the window system may come first.
  do {
    ASSERT_EQ(events->Get(event, GetMode::Wait), 0);
    ASSERT_EQ(event.type, E_RAW);
  } while (event.message.message == WM_ACTIVATE);
  EXPECT_EQ(event.message.message, WM_TIMER);
  EXPECT_EQ(event.message.wParam, 1u);
  events->KillTimer(window->Handle(), 1);
}

// Idle, the kit's wait sleeps until its timer is due: one wake-up of the event loop a tick,
// never an early one followed by a wait for the rest.
TEST_F(QtKitTest, TheWaitWakesOnceATimerTick) {
  constexpr int kTicks = 20;
  constexpr int kOtherWakeUps = 2;  // the window's own events that may still come
  auto window = std::make_unique<UIW_WINDOW>(KitDefinition("Ticks", Region{0, 0, 199, 99}));
  windows->Add(window.get());
  KitEvent event;
  while (events->Get(event, GetMode::NoWait) == 0) {
  }
  int wakeUps = 0;
  QObject counting;
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &counting,
                   [&] { ++wakeUps; });
  events->SetTimer(window->Handle(), 1, 100);
  for (int ticks = 0; ticks < kTicks;) {
    ASSERT_EQ(events->Get(event, GetMode::Wait), 0);
    if (event.type == E_RAW && event.message.message == WM_TIMER) ++ticks;
  }
  events->KillTimer(window->Handle(), 1);
  EXPECT_LE(wakeUps, kTicks + kOtherWakeUps);
}

// A backend's wake-up timer goes with it, running or not: no tick reaches a backend that has
// gone, and no timer of an earlier backend wakes the waits of the next.
TEST_F(QtKitTest, TheWakeUpTimerGoesWithItsBackend) {
  const auto timers = [] { return QCoreApplication::instance()->findChildren<QTimer*>().size(); };
  const auto before = timers();
  {
    kit::qt::QtBackend gone;
    gone.WaitForInput(1);  // its timer repeats after the wait
  }
  EXPECT_EQ(timers(), before);
}

}  // namespace
