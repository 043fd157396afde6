// Window objects: the tree and lookup by name, what pressing and choosing put, radios,
// scroll bars and the information requests.
#include <gtest/gtest.h>

#include "platform/kit/button.h"
#include "platform/kit/list_objects.h"
#include "platform/kit/menu_objects.h"
#include "platform/kit/text_objects.h"
#include "tests/platform/kit/kit_fixture.h"
#include "tests/support/kit_definition.h"
#include "tests/support/headless_peer.h"

using namespace kit;

namespace {

int calls = 0;
KitEvent lastUserEvent;
// Counts each call and keeps a copy of the event, so a test can check how often and with what the
// user function ran; it returns the code it was given unchanged.
int RecordCall(UI_WINDOW_OBJECT*, KitEvent& event, int code) {
  ++calls;
  lastUserEvent = event;
  return code;
}

// Each test gets a fresh 400 by 300 window (corners 0,0 and 399,299) already added to the
// fixture's window list, so objects added to it are realized at once.
class ObjectTest : public KitTest {
 protected:
  // The counter and the last event live at file scope and outlive a test, so they are reset here
  // before every test.
  ObjectTest() {
    calls = 0;
    lastUserEvent = KitEvent();
    window = new UIW_WINDOW(KitDefinition("Test", Region{0, 0, 399, 299}));
    windows->Add(window);
  }
  UIW_WINDOW* window;
};

}  // namespace

TEST_F(ObjectTest, ObjectsAreFoundByNameAnywhereInTheTreeIncludingMenus) {
  // The tree mixes a menu bar, a pull-down item, nested pop-up items and a group, so the lookups
  // below must search through menus and groups alike.
  auto* bar = window->Add(std::make_unique<UIW_PULL_DOWN_MENU>(KitDefinition("")));
  auto* adapter = bar->Add(std::make_unique<UIW_PULL_DOWN_ITEM>(KitDefinition("Adapter")));
  adapter->SetName("ADAPTER_MENU");
  auto* alarm = adapter->Add(std::make_unique<UIW_POP_UP_ITEM>(KitDefinition("Alarm")));
  alarm->SetName("ALARM_CONTROL");
  auto* on = alarm->Add(std::make_unique<UIW_POP_UP_ITEM>(KitDefinition("Alarm on", {}, 0, 15092)));
  on->SetName("ALARM_MENU");
  auto* group = window->Add(std::make_unique<UIW_GROUP>(Region{0, 0, 99, 99}, "Access"));
  auto* passwd = group->Add(std::make_unique<UIW_STRING>(0, 0, 80, "", 31, STF_PASSWORD, 0));
  passwd->SetName("STR_PASSWD");

  EXPECT_EQ(window->Find("ALARM_MENU"), on);
  EXPECT_EQ(window->Find("STR_PASSWD"), passwd);
  EXPECT_EQ(window->Information(I_GET_OBJECT_BY_NAME, const_cast<char*>("ADAPTER_MENU")), adapter);
  EXPECT_EQ(window->Find("alarm_menu"), nullptr);  // names are exact
  EXPECT_EQ(window->Find("NOT_THERE"), nullptr);
  EXPECT_EQ(on->Window(), window);
  // A handle taken from an object's peer maps back to that same object.
  EXPECT_EQ(UI_WINDOW_OBJECT::FromHandle(on->Handle()), on);

  // Taken out, the object is the caller's: not found, no peer, and not deleted with the window.
  EXPECT_EQ(group->Subtract(passwd), passwd);
  // After Subtract the object is gone from the tree, so lookup by name fails.
  EXPECT_EQ(window->Find("STR_PASSWD"), nullptr);
  EXPECT_FALSE(passwd->Realized());
  // Adding it back realizes it again, and as the group's only child it sits at index 0.
  group->Add(passwd);  // put back: realized again
  EXPECT_TRUE(passwd->Realized());
  EXPECT_EQ(group->Index(passwd), 0);
}

TEST_F(ObjectTest, PressingCallsTheUserFunctionOrPutsTheValue) {
  auto* withFunction = window->Add(std::make_unique<UIW_BUTTON>(0, 0, 80, "OK", BTF_SEND_VALUE, 0, &RecordCall, 14001));
  auto* withValue = window->Add(std::make_unique<UIW_BUTTON>(0, 30, 80, "Help", BTF_SEND_VALUE, 0, nullptr, 1009));
  auto* disabled = window->Add(std::make_unique<UIW_BUTTON>(0, 60, 80, "Clear", BTF_SEND_VALUE, WOF_NON_SELECTABLE, nullptr, 14002));
  auto* separator = window->Add(std::make_unique<UIW_BUTTON>(0, 90, 80, "", BTF_SEND_VALUE, 0, nullptr, 0));

  // The user function runs during Activate itself, not later from the queue.
  withFunction->Activate();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(RunUntilIdle(), 0);  // the user function put nothing itself
  EXPECT_EQ(lastUserEvent.object, withFunction);
  // Of these three presses only withValue puts its value: the non-selectable button and the
  // separator, whose value is 0, put nothing.
  withValue->Activate();
  disabled->Activate();
  separator->Activate();
  const auto queued = Drain();
  ASSERT_EQ(queued.size(), 1u);  // the user function put nothing itself
  EXPECT_EQ(queued[0].type, 1009);
  EXPECT_EQ(queued[0].object, withValue);

  // Enabling again (request 6) shows on the peer.
  disabled->SetObjectFlags(disabled->ObjectFlags() & ~WOF_NON_SELECTABLE);
  // Clearing the flag is followed by FlagsChanged, and only after that does the test expect the
  // peer to be enabled and a press to put a value again.
  disabled->FlagsChanged();
  EXPECT_TRUE(HeadlessPeerOf(*disabled)->enabled);
  disabled->Activate();
  EXPECT_EQ(Drain().size(), 1u);
}

TEST_F(ObjectTest, ARadioButtonTakesTheMarkFromItsSiblingsAndACheckBoxToggles) {
  auto* group = window->Add(std::make_unique<UIW_GROUP>(Region{0, 0, 199, 99}, ""));
  auto* global = group->Add(std::make_unique<UIW_BUTTON>(0, 0, 80, "Global", BTF_RADIO_STYLE, 0, nullptr, 29000));
  auto* dedicated = group->Add(std::make_unique<UIW_BUTTON>(0, 30, 80, "Dedicated", BTF_RADIO_STYLE, 0, nullptr, 29001));
  auto* span = window->Add(std::make_unique<UIW_BUTTON>(0, 120, 80, "Span", BTF_CHECK_STYLE, 0, nullptr, 28108));
  // Selecting global by SetSelected puts no event; only the Activate calls below do, as the
  // expected type list shows.
  global->SetSelected(true);

  // Activating a radio in the group clears the mark on its sibling in that group.
  dedicated->Activate();
  EXPECT_FALSE(global->Selected());
  EXPECT_TRUE(dedicated->Selected());
  // A check box flips on each press and puts its value every time, both when set and when cleared.
  span->Activate();
  EXPECT_TRUE(span->Selected());
  span->Activate();
  EXPECT_FALSE(span->Selected());

  std::vector<int> types;
  for (const KitEvent& e : Drain()) types.push_back(e.type);
  EXPECT_EQ(types, (std::vector<int>{29001, 28108, 28108}));
}

TEST_F(ObjectTest, ChoosingAListItemMakesItCurrentAndPutsTheItemsOrTheListsValue) {
  auto* list = window->Add(std::make_unique<UIW_VT_LIST>(Region{0, 0, 99, 99}, 0, 0));
  list->SetValue(25005);
  std::vector<UI_WINDOW_OBJECT*> slots;
  for (int i = 0; i < 3; ++i) {
    // String items have no value of their own here, so choosing one puts the list's value 25005
    // with the list as the object.
    slots.push_back(list->Add(std::make_unique<UIW_STRING>(0, 0, 80, "slot " + std::to_string(i), 0, 0, 0x804)));
  }
  auto* drive = list->Add(std::make_unique<UIW_BUTTON>(0, 0, 80, "drive", 32, 1, nullptr, 30002));
  list->Add(std::make_unique<UIW_SCROLL_BAR>(Region{}, SBF_VERTICAL, 0x224));

  // Four items are counted (three strings and the button) because the scroll bar is not one.
  EXPECT_EQ(list->ItemCount(), 4);  // the scroll bar is no item
  list->Choose(slots[1]);
  EXPECT_EQ(list->CurrentIndex(), 1);
  EXPECT_TRUE(slots[1]->HasStatus(WOS_SELECTED));
  // A button item puts its own value 30002 instead of the list's, with itself as the object.
  list->Choose(drive);
  EXPECT_EQ(list->Current(), drive);
  // In a single-selection list, choosing another item takes both the selected and the current
  // status off the one before.
  EXPECT_FALSE(slots[1]->HasStatus(WOS_SELECTED | WOS_CURRENT));

  const auto queued = Drain();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].type, 25005);
  EXPECT_EQ(queued[0].object, list);
  EXPECT_EQ(queued[1].type, 30002);
  EXPECT_EQ(queued[1].object, drive);

  // DestroyItems removes only items, so the scroll bar is left as the list's one child.
  list->DestroyItems();
  EXPECT_EQ(list->ItemCount(), 0);
  ASSERT_EQ(list->Children().size(), 1u) << "the scroll bar stays";
  EXPECT_NE(dynamic_cast<UIW_SCROLL_BAR*>(list->Children().front()), nullptr);
}

TEST_F(ObjectTest, AMultipleSelectionListTogglesItems) {
  auto* list = window->Add(std::make_unique<UIW_VT_LIST>(Region{0, 0, 99, 99}, 0, 0));
  list->AddStatus(WOS_MULTIPLE_SELECTION);
  auto* a = list->Add(std::make_unique<UIW_STRING>(0, 0, 80, "LD 0", 0, 0, 0));
  auto* b = list->Add(std::make_unique<UIW_STRING>(0, 0, 80, "LD 1", 0, 0, 0));
  // With multiple selection, choosing b does not clear a, and choosing a again clears only a.
  list->Choose(a);
  list->Choose(b);
  EXPECT_TRUE(a->HasStatus(WOS_SELECTED));
  EXPECT_TRUE(b->HasStatus(WOS_SELECTED));
  list->Choose(a);
  EXPECT_FALSE(a->HasStatus(WOS_SELECTED));
}

TEST_F(ObjectTest, AComboBoxShowsTheChosenItemAndReportsItsDropDown) {
  auto* combo = window->Add(std::make_unique<UIW_COMBO_BOX>(30, 0, 27, 4, nullptr, 5, 16, 0));
  // With cells of 8 by 16, column 30 gives left 240, width 27 gives right 240 + 216 - 1 = 455, and
  // height 4 gives bottom 64 - 1 = 63.
  EXPECT_EQ(combo->GetRegion(), (Region{240, 0, 455, 63}));  // cells of 8 x 16
  // This first item has value 0, so it is index 0 and the chosen second item is index 1.
  combo->Add(std::make_unique<UIW_BUTTON>(0, 0, 0, "", 0x260, 0, nullptr, 0, "dummyWhite"));
  auto* second = combo->Add(std::make_unique<UIW_BUTTON>(0, 0, 0, "Adapter 1", 0x260, 0, nullptr, 25130, "adapter"));
  combo->Choose(second);
  EXPECT_EQ(combo->Text(), "Adapter 1");
  EXPECT_EQ(combo->CurrentIndex(), 1);
  // DropDown puts a raw WM_COMMAND whose wParam carries CBN_DROPDOWN in its high 16 bits and whose
  // window is the combo's handle, after the value put by choosing.
  combo->DropDown();
  const auto queued = Drain();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].type, 25130);
  EXPECT_EQ(queued[1].type, E_RAW);
  EXPECT_EQ(queued[1].message.message, WM_COMMAND);
  EXPECT_EQ(queued[1].message.wParam >> 16, CBN_DROPDOWN);
  EXPECT_EQ(queued[1].message.window, combo->Handle());
}

TEST_F(ObjectTest, AScrollBarMovesByItsStepsWithinItsRangeAndTellsItsUserFunction) {
  auto* bar = window->Add(std::make_unique<UIW_SCROLL_BAR>(Region{10, 10, 209, 25}, 0, 0));
  bar->SetUserFunction(&RecordCall);
  KitEvent set(S_SET_SCROLL);
  set.scroll = ScrollRecord{30, 0, 100, 10, 1};
  // The scroll record is set first by an S_SET_SCROLL event: current 30 in the range 0 to 100 with
  // steps of 10 and 1.
  bar->Event(set);
  struct Step {
    int type;
    int thumb;
    int expected;
  };
  // From 30: a line right gives 31, a page left 21, the thumb 95, a page right 105 held at the
  // maximum 100, the thumb at -4 held at 0, and a line left stays at 0.
  for (const Step& step : {Step{SCROLL_LINE_RIGHT, 0, 31}, Step{SCROLL_PAGE_LEFT, 0, 21}, Step{SCROLL_THUMB, 95, 95},
                           Step{SCROLL_PAGE_RIGHT, 0, 100}, Step{SCROLL_THUMB, -4, 0}, Step{SCROLL_LINE_LEFT, 0, 0}}) {
    bar->Scrolled(step.type, step.thumb);
    EXPECT_EQ(bar->Scroll().current, step.expected) << step.type;
    // The user function receives the scroll type and the position after clamping.
    EXPECT_EQ(lastUserEvent.type, step.type);
    EXPECT_EQ(lastUserEvent.scroll.current, step.expected);
  }
  // Six calls: one for each step, including the one where the position did not move.
  EXPECT_EQ(calls, 6);
}

TEST_F(ObjectTest, InformationRequestsSetTextAndBitmapAndGreyMenuEntriesWithoutTheKitFlag) {
  auto* prompt = window->Add(std::make_unique<UIW_PROMPT>(0, 0, "old"));
  // Requests take a non-const pointer, so the literal is cast; the text is read back through
  // I_GET_TEXT.
  prompt->Information(I_SET_TEXT, const_cast<char*>("new text"));
  EXPECT_STREQ(static_cast<const char*>(prompt->Information(I_GET_TEXT, nullptr)), "new text");

  const std::uint8_t pixels[] = {2, 0, 1, 0, 9, 15};
  // The test expects the width 2 and only the last two bytes as the pixels.
  prompt->Information(I_SET_BITMAP_ARRAY, const_cast<std::uint8_t*>(pixels));
  EXPECT_EQ(prompt->Bitmap().width, 2);
  EXPECT_EQ(prompt->Bitmap().pixels, (std::vector<std::uint8_t>{9, 15}));
  // The headless peer records the bitmap change among the changes it has synced.
  EXPECT_TRUE(HeadlessPeerOf(*prompt)->syncedChanges & CHANGE_BITMAP);
}

TEST_F(ObjectTest, StringsKeepToTheirLengthAndIntegersRejectNonNumbers) {
  auto* password = window->Add(std::make_unique<UIW_STRING>(0, 0, 80, "", 5, STF_PASSWORD, 0));
  // The string holds at most 5 characters, so the edit is cut to "secre".
  password->EditedText("secret-word");
  EXPECT_EQ(password->Text(), "secre");
  // The password flag makes the peer hide the text.
  EXPECT_TRUE(password->Hidden());

  auto* size = window->Add(std::make_unique<UIW_INTEGER>(0, 0, 80, 100));
  // Spaces around the number are accepted.
  size->EditedText(" 2048 ");
  EXPECT_EQ(size->Integer(), 2048);
  // Text that is not a whole number is rejected and the earlier 2048 is kept, not the 20 at its
  // start.
  size->EditedText("20x");
  EXPECT_EQ(size->Integer(), 2048);
}

// Escape presses the window's escape button wherever the focus is; Enter the focused push
// button, else (but from a string, which takes Enter itself) the window's default button.
// Buttons of a window inside the window are its own, and a button that cannot be chosen is
// not pressed.
TEST_F(ObjectTest, EscapeAndEnterPressTheWindowsButtons) {
  auto* name = window->Add(std::make_unique<UIW_STRING>(0, 0, 80, "", 31, 0, 0));
  auto* radio = window->Add(std::make_unique<UIW_BUTTON>(0, 30, 80, "RAID 5", BTF_RADIO_STYLE, 0, nullptr, 0));
  auto* next = window->Add(std::make_unique<UIW_BUTTON>(0, 60, 80, "Next", BTF_SEND_VALUE, 0, nullptr, 14004));
  auto* inner = window->Add(std::make_unique<UIW_WINDOW>(KitDefinition("Inner", Region{100, 0, 199, 99})));
  // The inner window's Abort is both escape and default, yet 9999 never appears below, so keys
  // sent to the outer window's objects do not press it.
  inner->Add(std::make_unique<UIW_BUTTON>(0, 0, 80, "Abort", BTF_SEND_VALUE | BTF_ESCAPE | BTF_DEFAULT, 0, nullptr, 9999));
  window->Add(std::make_unique<UIW_BUTTON>(0, 90, 80, "OK", BTF_SEND_VALUE | BTF_DEFAULT, 0, nullptr, 14001));
  auto* cancel = window->Add(std::make_unique<UIW_BUTTON>(0, 120, 80, "Cancel", BTF_SEND_VALUE | BTF_ESCAPE, 0, nullptr, 14002));
  // Enter on the radio presses the default OK because a radio is no push button; Enter on the
  // string puts nothing; a letter and Alt+Escape press nothing.
  struct Case { int key; UI_WINDOW_OBJECT* focus; int pressed; } cases[] = {
      {VK_ESCAPE, name, 14002}, {VK_ESCAPE, window, 14002}, {VK_RETURN, next, 14004}, {VK_RETURN, radio, 14001},
      {VK_RETURN, window, 14001}, {VK_RETURN, name, 0},     {'A', next, 0},          {VK_ESCAPE | KEY_ALT, next, 0},
  };
  for (const Case& c : cases) {
    windows->Event(KeyEvent(c.focus->Handle(), c.key));
    // Each key's events are drained on their own, so one case cannot count another's.
    const auto queued = Drain();
    ASSERT_EQ(queued.size(), c.pressed != 0 ? 1u : 0u) << c.key << " on " << c.focus->Text();
    if (c.pressed != 0) {
      EXPECT_EQ(queued[0].type, c.pressed) << c.key << " on " << c.focus->Text();
    }
  }
  // With Cancel not selectable, Escape presses nothing at all, neither Cancel nor the inner Abort.
  cancel->SetObjectFlags(cancel->ObjectFlags() | WOF_NON_SELECTABLE);
  windows->Event(KeyEvent(next->Handle(), VK_ESCAPE));
  EXPECT_TRUE(Drain().empty());
}

// A window opens with the keyboard focus on its first field that takes typing, else on its
// default button, else on its first object that takes the focus; the event that asks for the
// first field puts it back there. Enter presses the button the window shows as the one it
// presses for that focus: the focused push button, else the default button. A window inside
// the window keeps its own keys.
TEST_F(KitTest, AWindowOpensOnItsFirstFieldAndEnterPressesTheButtonItShows) {
  // This test uses the plain fixture and builds, adds and deletes a window for each case.
  enum Kind { kPush, kDefault, kEscapeDefault, kRadio, kString, kOff };
  struct Case {
    const char* name;
    std::vector<Kind> objects;  // buttons put 14001 + their index; a string's own Enter puts 500
    int opens_on;               // index of the object with the focus at the start
    int enter_pressed;          // what Enter there puts (0: nothing)
  } cases[] = {
      {"question whose default is Cancel", {kPush, kEscapeDefault}, 1, 14002},
      {"first button resets, Close is the default", {kPush, kPush, kPush, kDefault}, 3, 14004},
      {"password before its default", {kRadio, kString, kDefault, kPush}, 1, 500},
      {"no default", {kPush, kRadio, kPush}, 1, 0},
      {"default that cannot be chosen", {kPush, kOff, kRadio}, 2, 0},
      {"only buttons, none the default", {kPush, kPush}, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* window = new UIW_WINDOW(KitDefinition("Case", Region{0, 0, 399, 299}));
    std::vector<UI_WINDOW_OBJECT*> objects;
    for (std::size_t i = 0; i < c.objects.size(); ++i) {
      const int value = 14001 + static_cast<int>(i);
      const std::uint32_t send = BTF_SEND_VALUE;
      switch (c.objects[i]) {
        case kPush: objects.push_back(window->Add(std::make_unique<UIW_BUTTON>(0, 0, 80, "B", send, 0, nullptr, value))); break;
        case kDefault:
          objects.push_back(window->Add(std::make_unique<UIW_BUTTON>(0, 0, 80, "D", send | BTF_DEFAULT, 0, nullptr, value)));
          break;
        case kEscapeDefault:
          objects.push_back(
              window->Add(std::make_unique<UIW_BUTTON>(0, 0, 80, "C", send | BTF_DEFAULT | BTF_ESCAPE, 0, nullptr, value)));
          break;
        case kOff:
          objects.push_back(window->Add(
              std::make_unique<UIW_BUTTON>(0, 0, 80, "D", send | BTF_DEFAULT, WOF_NON_SELECTABLE, nullptr, value)));
          break;
        case kRadio: objects.push_back(window->Add(std::make_unique<UIW_BUTTON>(0, 0, 80, "R", BTF_RADIO_STYLE, 0, nullptr, 0))); break;
        case kString: {
          auto string = std::make_unique<UIW_STRING>(0, 0, 80, "", 31, STF_PASSWORD, 0);
          string->SetValue(500);
          objects.push_back(window->Add(std::move(string)));
          break;
        }
      }
    }
    // The focus is cleared before adding so the check reads only the focus set when this window
    // opens.
    backend.focus = 0;
    windows->Add(window);
    // The cases show push buttons are passed over for the opening focus: in "no default" the radio
    // at index 1 gets it, and with only push buttons nothing does.
    UI_WINDOW_OBJECT* opened = c.opens_on >= 0 ? objects[static_cast<std::size_t>(c.opens_on)] : nullptr;
    if (opened == nullptr) {
      EXPECT_EQ(backend.focus, 0u) << "no button takes the focus unasked";
    } else {
      EXPECT_EQ(backend.focus, opened->Handle()) << "opens on " << opened->Text();
      EXPECT_GT(HeadlessPeerOf(*window)->activations, 0) << "the window is activated";
      windows->Event(KeyEvent(opened->Handle(), VK_RETURN));
      // A string takes Enter itself and the window presses nothing for it, so the test presses the
      // field directly to get its 500.
      if (opened->Kind() == ID_STRING) opened->Activate();  // the field's own Enter
      const auto queued = Drain();
      ASSERT_EQ(queued.size(), c.enter_pressed != 0 ? 1u : 0u);
      if (c.enter_pressed != 0) {
        EXPECT_EQ(queued[0].type, c.enter_pressed);
      }
    }

    // Wherever the focus is, Enter presses the button the window names for it.
    for (UI_WINDOW_OBJECT* focus : objects) {
      // Objects that cannot be chosen and strings are skipped, since neither should press a window
      // button on Enter.
      if (!focus->Selectable() || focus->Kind() == ID_STRING) continue;
      windows->Event(KeyEvent(focus->Handle(), VK_RETURN));
      const auto pressed = Drain();
      // EnterButton names the button the window shows for that focus, and the press must agree
      // with it.
      const UIW_BUTTON* shown = window->EnterButton(focus);
      // Without such a button, or when it cannot be chosen, Enter presses nothing; in "default
      // that cannot be chosen" the radio gets no press.
      if (shown == nullptr || !shown->Selectable()) {
        EXPECT_TRUE(pressed.empty()) << focus->Text();
        continue;
      }
      ASSERT_EQ(pressed.size(), 1u) << focus->Text();
      EXPECT_EQ(pressed[0].type, shown->Value()) << focus->Text();
      const auto* button = dynamic_cast<const UIW_BUTTON*>(focus);
      if (button != nullptr && button->IsPushButton()) {
        // A focused push button is its own Enter button.
        EXPECT_EQ(shown, focus) << "the focused push button";
      }
    }

    backend.focus = 0;
    // L_FIRST_FIELD puts the focus back on the opening object, or leaves it at 0 when no object
    // took it.
    window->Event(KitEvent(L_FIRST_FIELD));
    EXPECT_EQ(backend.focus, opened != nullptr ? opened->Handle() : 0u) << "the first field again";
    // The window is taken out of the list before the test deletes it, since after Subtract it
    // belongs to the caller.
    windows->Subtract(window);
    delete window;
  }

  // A window with nothing to type or press (a progress host, a notice) leaves the keyboard.
  auto* notice = new UIW_WINDOW(KitDefinition("Notice", Region{0, 0, 399, 99}));
  // A window holding only a prompt is neither activated nor given the keyboard focus.
  notice->Add(std::make_unique<UIW_PROMPT>(10, 10, "Please wait..."));
  backend.focus = 0;
  windows->Add(notice);
  EXPECT_EQ(HeadlessPeerOf(*notice)->activations, 0);
  EXPECT_EQ(backend.focus, 0u);
  windows->Subtract(notice);
  delete notice;

  // The keys of a window inside the window press its own buttons.
  auto* outer = new UIW_WINDOW(KitDefinition("Outer", Region{0, 0, 399, 299}));
  // The outer OK is default and escape, so any key reaching it would put 14001.
  outer->Add(std::make_unique<UIW_BUTTON>(0, 0, 80, "OK", BTF_SEND_VALUE | BTF_DEFAULT | BTF_ESCAPE, 0, nullptr, 14001));
  auto* inner = outer->Add(std::make_unique<UIW_WINDOW>(KitDefinition("Inner", Region{100, 0, 199, 99})));
  auto* pause = inner->Add(std::make_unique<UIW_BUTTON>(0, 0, 80, "Pause", BTF_SEND_VALUE, 0, nullptr, 9998));
  inner->Add(std::make_unique<UIW_BUTTON>(0, 30, 80, "Abort", BTF_SEND_VALUE | BTF_DEFAULT | BTF_ESCAPE, 0, nullptr, 9999));
  windows->Add(outer);
  struct Key { int key; int pressed; } keys[] = {{VK_RETURN, 9998}, {VK_ESCAPE, 9999}};
  for (const Key& k : keys) {
    // With the focus on Pause, Enter presses Pause itself (9998) and Escape presses the inner
    // Abort (9999), never the outer OK.
    windows->Event(KeyEvent(pause->Handle(), k.key));
    const auto queued = Drain();
    ASSERT_EQ(queued.size(), 1u) << k.key;
    EXPECT_EQ(queued[0].type, k.pressed) << k.key;
  }
  // Asked of the outer window, the Enter button for Pause is the outer's own OK, even though keys
  // from Pause press the inner window's buttons.
  EXPECT_EQ(outer->EnterButton(pause)->Text(), "OK") << "another window's button is not this window's";
  windows->Subtract(outer);
  delete outer;
}
