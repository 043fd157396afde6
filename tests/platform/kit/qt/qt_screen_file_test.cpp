// Every window of the console's screen file, built by name and shown through the Qt backend.

#include <QApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "platform/kit/button.h"
#include "platform/kit/screen_file.h"
#include "platform/kit/window.h"
#include "tests/platform/kit/qt/qt_fixture.h"
#include "tests/support/kit_definition.h"
#include "tests/support/screen_file_windows.h"

namespace {

using namespace kit;

// Kinds that the native frame or the container's widget shows instead of a widget of their own.
bool HasOwnWidget(const UI_WINDOW_OBJECT& object) {
  switch (object.Kind()) {
    case ID_BORDER:
    case ID_TITLE:
    case ID_MAXIMIZE_BUTTON:
    case ID_MINIMIZE_BUTTON:
    case ID_SYSTEM_BUTTON:
    case ID_PULL_DOWN_MENU:
    case ID_PULL_DOWN_ITEM:
    case ID_POP_UP_ITEM:
    case ID_POP_UP_MENU:
      return false;
    default:
      break;
  }
  const UI_WINDOW_OBJECT* parent = object.Parent();
  return parent == nullptr || (parent->Kind() != ID_COMBO_BOX && parent->Kind() != ID_VT_LIST);
}

void ExpectWidgets(const UI_WINDOW_OBJECT& object, const std::string& window) {
  qt::QtPeer* peer = qt::QtPeer::Of(&object);
  ASSERT_NE(peer, nullptr) << window << ": " << object.Name();
  if (HasOwnWidget(object)) {
    EXPECT_NE(peer->Widget(), nullptr) << window << ": " << object.Name();
  }
  for (const UI_WINDOW_OBJECT* child : object.Children()) ExpectWidgets(*child, window);
}

// The console's screen file as the build writes it.
std::string BuiltScreenFile() { return std::string(RAIDSUITE_BIN_DIR) + "/raidscrn.dat"; }
bool ScreenFileIsBuilt() { return QFileInfo::exists(QString::fromStdString(BuiltScreenFile())); }

TEST_F(QtKitTest, EveryScreenFileWindowShowsEveryObject) {
  if (!ScreenFileIsBuilt()) GTEST_SKIP() << "raidscrn.dat is not built";
  std::string error;
  auto file = ScreenFile::Open(BuiltScreenFile(), &error);
  ASSERT_NE(file, nullptr) << error;
  const std::vector<std::string> names = ScreenFileWindowNames(BuiltScreenFile());
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    UIW_WINDOW window(name, file.get());
    ASSERT_TRUE(window.Loaded()) << name;
    windows->Add(&window);
    ExpectWidgets(window, name);
    EXPECT_TRUE(WidgetOf(&window)->isVisible()) << name;
    windows->Subtract(&window);
    EXPECT_EQ(WidgetOf(&window), nullptr) << name;
  }
}

QPushButton* PushButtonOf(const UI_WINDOW_OBJECT& object) {
  qt::QtPeer* peer = qt::QtPeer::Of(&object);
  return peer != nullptr ? qobject_cast<QPushButton*>(peer->Widget()) : nullptr;
}

// The push buttons of a window (not of a window inside it).
void PushButtons(UI_WINDOW_OBJECT& parent, std::vector<UIW_BUTTON*>& found) {
  for (UI_WINDOW_OBJECT* child : parent.Children()) {
    if (child->Kind() == ID_WINDOW) continue;
    auto* button = dynamic_cast<UIW_BUTTON*>(child);
    if (button != nullptr && button->IsPushButton() && PushButtonOf(*button) != nullptr) {
      found.push_back(button);
    }
    PushButtons(*child, found);
  }
}

// Each window of the screen file shown in turn, with its push buttons, for `check`; the first
// fatal failure ends the walk.
void ShowEachWindowWithItsButtons(WindowManager& windows,
                                  const std::function<void(UIW_WINDOW&, const std::vector<UIW_BUTTON*>&)>& check) {
  std::string error;
  auto file = ScreenFile::Open(BuiltScreenFile(), &error);
  ASSERT_NE(file, nullptr) << error;
  for (const std::string& name : ScreenFileWindowNames(BuiltScreenFile())) {
    SCOPED_TRACE(name);
    UIW_WINDOW window(name, file.get());
    ASSERT_TRUE(window.Loaded());
    windows.Add(&window);
    std::vector<UIW_BUTTON*> buttons;
    PushButtons(window, buttons);
    check(window, buttons);
    if (::testing::Test::HasFatalFailure()) return;
    windows.Subtract(&window);
  }
}

// Every window of the screen file opens with the keyboard focus on its default button (or on
// the field that takes typing before it); wherever the focus goes, one button at most is drawn
// as the one Enter presses, and Enter presses that button and no other.
TEST_F(QtKitTest, EnterPressesTheButtonEveryScreenFileWindowShowsForIt) {
  if (!ScreenFileIsBuilt()) GTEST_SKIP() << "raidscrn.dat is not built";
  int windowsWithADefault = 0;
  ASSERT_NO_FATAL_FAILURE(ShowEachWindowWithItsButtons(*windows, [&](UIW_WINDOW& window, const std::vector<UIW_BUTTON*>& buttons) {
    if (buttons.empty()) return;
    const auto drawn = [&] {
      std::vector<UIW_BUTTON*> shown;
      for (UIW_BUTTON* b : buttons)
        if (PushButtonOf(*b)->isDefault()) shown.push_back(b);
      return shown;
    };
    // What Enter pressed with the focus where it is now: the buttons whose event came.
    const auto enter = [&](QWidget* focus) {
      taken.clear();
      QTest::keyClick(focus, Qt::Key_Return);
      std::vector<UIW_BUTTON*> pressed;
      Pump([&] {
        for (const KitEvent& e : taken)
          for (UIW_BUTTON* b : buttons)
            if (e.object == b && e.type == b->Value()) pressed.push_back(b);
        return !pressed.empty();
      }, 300);
      return pressed;
    };

    UI_WINDOW_OBJECT* first = window.FirstField();
    if (first != nullptr) {
      ASSERT_TRUE(Pump([&] { return WidgetOf(first)->hasFocus(); })) << "opens on " << first->Text();
    }
    UIW_BUTTON* defaultButton = nullptr;
    for (UIW_BUTTON* b : buttons)
      if ((b->ClassFlags() & BTF_DEFAULT) != 0 && defaultButton == nullptr) defaultButton = b;
    if (defaultButton != nullptr) {
      ++windowsWithADefault;
      EXPECT_EQ(drawn(), std::vector<UIW_BUTTON*>{defaultButton}) << "drawn as the default at the start";
      ASSERT_NE(first, nullptr);
      if (first->Kind() != ID_STRING) {
        EXPECT_EQ(first, defaultButton) << "the focus starts on the default button";
        EXPECT_EQ(enter(WidgetOf(first)), std::vector<UIW_BUTTON*>{defaultButton});
      }
    }
    // The focus on each button in turn, as Tab moves it.
    for (UIW_BUTTON* focus : buttons) {
      if (!focus->Selectable()) continue;
      WidgetOf(focus)->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(Pump([&] { return drawn() == std::vector<UIW_BUTTON*>{focus}; })) << "drawn for the focus on " << focus->Text();
      EXPECT_EQ(enter(WidgetOf(focus)), std::vector<UIW_BUTTON*>{focus}) << focus->Text();
    }
  }));
  EXPECT_GT(windowsWithADefault, 20);
}

// In every window of the screen file, a focus move the window asks for while one of its buttons
// is held down (its handling of earlier input came between the press and the release) leaves
// that button's click whole; with nothing held, the focus goes where the window asks.
TEST_F(QtKitTest, AButtonHeldDownInAnyScreenFileWindowKeepsItsClick) {
  if (!ScreenFileIsBuilt()) GTEST_SKIP() << "raidscrn.dat is not built";
  int held = 0;
  ASSERT_NO_FATAL_FAILURE(ShowEachWindowWithItsButtons(*windows, [&](UIW_WINDOW& window, const std::vector<UIW_BUTTON*>& buttons) {
    UI_WINDOW_OBJECT* first = window.FirstField();
    const auto askForTheFirstField = [&] {
      taken.clear();
      KitEvent ask(L_FIRST_FIELD);
      ask.target = &window;
      events->Put(ask);
      return Pump([&] { return Took(L_FIRST_FIELD); });
    };
    for (UIW_BUTTON* button : buttons) {
      if (first == nullptr || first == button || !button->Selectable()) continue;
      SCOPED_TRACE(button->Text());
      QPushButton* widget = PushButtonOf(*button);
      const QPoint middle = widget->rect().center();
      QTest::mousePress(widget, Qt::LeftButton, {}, middle);
      ASSERT_TRUE(Pump([&] { return widget->isDown(); })) << "pressed";
      ASSERT_TRUE(askForTheFirstField());
      QTest::mouseRelease(widget, Qt::LeftButton, {}, middle);
      EXPECT_TRUE(Pump([&] { return Took(button->Value(), button); })) << "the click kept";
      ++held;
      ASSERT_TRUE(askForTheFirstField());
      EXPECT_TRUE(Pump([&] { return WidgetOf(first)->hasFocus(); })) << "the focus moved once let go";
    }
  }));
  EXPECT_GT(held, 40);
}

// In every window of the screen file, a focused push button that can no longer be chosen hands
// the focus where the window puts it when it opens (its first field, maybe the default button),
// or to no object of the window: never on to the next button of the chain, which Enter would
// then press unasked.
TEST_F(QtKitTest, AFocusedButtonDisabledInAnyScreenFileWindowHandsTheFocusToItsFirstField) {
  if (!ScreenFileIsBuilt()) GTEST_SKIP() << "raidscrn.dat is not built";
  int disabled = 0;
  ASSERT_NO_FATAL_FAILURE(ShowEachWindowWithItsButtons(*windows, [&](UIW_WINDOW& window, const std::vector<UIW_BUTTON*>& buttons) {
    for (UIW_BUTTON* button : buttons) {
      if (!button->Selectable()) continue;
      SCOPED_TRACE(window.Name() + " " + button->Text());
      QWidget* widget = WidgetOf(button);
      widget->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(Pump([&] { return widget->hasFocus(); })) << "focused";
      button->SetObjectFlags(button->ObjectFlags() | WOF_NON_SELECTABLE);
      UI_WINDOW_OBJECT* first = window.FirstField();
      QWidget* focus = WidgetOf(&window)->window()->focusWidget();
      if (first != nullptr) {
        EXPECT_EQ(focus, WidgetOf(first)) << "the focus on " << first->Text();
      } else {
        EXPECT_TRUE(focus == nullptr || focus == WidgetOf(&window)->window()) << "the focus left on an object";
      }
      button->SetObjectFlags(button->ObjectFlags() & ~WOF_NON_SELECTABLE);
      ++disabled;
    }
  }));
  EXPECT_GT(disabled, 40);
}

// Every window of the screen file where the opening rule finds no object keeps the keyboard
// focus off its objects when it is activated again after another window: no push button gets
// it, so Enter presses none unasked.
TEST_F(QtKitTest, AScreenFileWindowWithNoFirstFieldGivesNoButtonTheFocusWhenActivatedAgain) {
  if (!ScreenFileIsBuilt()) GTEST_SKIP() << "raidscrn.dat is not built";
  int windowsWithoutAField = 0;
  ASSERT_NO_FATAL_FAILURE(ShowEachWindowWithItsButtons(*windows, [&](UIW_WINDOW& window, const std::vector<UIW_BUTTON*>&) {
    if (window.FirstField() != nullptr) return;
    ++windowsWithoutAField;
    QWidget* shown = WidgetOf(&window)->window();
    UIW_WINDOW other(KitDefinition("Other", Region{700, 0, 899, 99}));
    windows->Add(&other);
    ASSERT_TRUE(Pump([&] { return QApplication::activeWindow() == WidgetOf(&other); })) << "the other window active";
    shown->activateWindow();
    ASSERT_TRUE(Pump([&] { return QApplication::activeWindow() == shown; })) << "active again";
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == nullptr || focus == shown) << "the focus on a " << focus->metaObject()->className();
    windows->Subtract(&other);
  }));
  EXPECT_GT(windowsWithoutAField, 0);
}

}  // namespace
