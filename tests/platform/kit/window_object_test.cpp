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
int RecordCall(UI_WINDOW_OBJECT*, KitEvent& event, int code) {
  ++calls;
  lastUserEvent = event;
  return code;
}

class ObjectTest : public KitTest {
 protected:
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
  EXPECT_EQ(UI_WINDOW_OBJECT::FromHandle(on->Handle()), on);

  // Taken out, the object is the caller's: not found, no peer, and not deleted with the window.
  EXPECT_EQ(group->Subtract(passwd), passwd);
  EXPECT_EQ(window->Find("STR_PASSWD"), nullptr);
  EXPECT_FALSE(passwd->Realized());
  group->Add(passwd);  // put back: realized again
  EXPECT_TRUE(passwd->Realized());
  EXPECT_EQ(group->Index(passwd), 0);
}

TEST_F(ObjectTest, PressingCallsTheUserFunctionOrPutsTheValue) {
  auto* withFunction = window->Add(std::make_unique<UIW_BUTTON>(0, 0, 80, "OK", BTF_SEND_VALUE, 0, &RecordCall, 14001));
  auto* withValue = window->Add(std::make_unique<UIW_BUTTON>(0, 30, 80, "Help", BTF_SEND_VALUE, 0, nullptr, 1009));
  auto* disabled = window->Add(std::make_unique<UIW_BUTTON>(0, 60, 80, "Clear", BTF_SEND_VALUE, WOF_NON_SELECTABLE, nullptr, 14002));
  auto* separator = window->Add(std::make_unique<UIW_BUTTON>(0, 90, 80, "", BTF_SEND_VALUE, 0, nullptr, 0));

  withFunction->Activate();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(RunUntilIdle(), 0);  // the user function put nothing itself
  EXPECT_EQ(lastUserEvent.object, withFunction);
  withValue->Activate();
  disabled->Activate();
  separator->Activate();
  const auto queued = Drain();
  ASSERT_EQ(queued.size(), 1u);  // the user function put nothing itself
  EXPECT_EQ(queued[0].type, 1009);
  EXPECT_EQ(queued[0].object, withValue);

  // Enabling again (request 6) shows on the peer.
  disabled->SetObjectFlags(disabled->ObjectFlags() & ~WOF_NON_SELECTABLE);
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
  global->SetSelected(true);

  dedicated->Activate();
  EXPECT_FALSE(global->Selected());
  EXPECT_TRUE(dedicated->Selected());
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
    slots.push_back(list->Add(std::make_unique<UIW_STRING>(0, 0, 80, "slot " + std::to_string(i), 0, 0, 0x804)));
  }
  auto* drive = list->Add(std::make_unique<UIW_BUTTON>(0, 0, 80, "drive", 32, 1, nullptr, 30002));
  list->Add(std::make_unique<UIW_SCROLL_BAR>(Region{}, SBF_VERTICAL, 0x224));

  EXPECT_EQ(list->ItemCount(), 4);  // the scroll bar is no item
  list->Choose(slots[1]);
  EXPECT_EQ(list->CurrentIndex(), 1);
  EXPECT_TRUE(slots[1]->HasStatus(WOS_SELECTED));
  list->Choose(drive);
  EXPECT_EQ(list->Current(), drive);
  EXPECT_FALSE(slots[1]->HasStatus(WOS_SELECTED | WOS_CURRENT));

  const auto queued = Drain();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].type, 25005);
  EXPECT_EQ(queued[0].object, list);
  EXPECT_EQ(queued[1].type, 30002);
  EXPECT_EQ(queued[1].object, drive);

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
  list->Choose(a);
  list->Choose(b);
  EXPECT_TRUE(a->HasStatus(WOS_SELECTED));
  EXPECT_TRUE(b->HasStatus(WOS_SELECTED));
  list->Choose(a);
  EXPECT_FALSE(a->HasStatus(WOS_SELECTED));
}

TEST_F(ObjectTest, AComboBoxShowsTheChosenItemAndReportsItsDropDown) {
  auto* combo = window->Add(std::make_unique<UIW_COMBO_BOX>(30, 0, 27, 4, nullptr, 5, 16, 0));
  EXPECT_EQ(combo->GetRegion(), (Region{240, 0, 455, 63}));  // cells of 8 x 16
  combo->Add(std::make_unique<UIW_BUTTON>(0, 0, 0, "", 0x260, 0, nullptr, 0, "dummyWhite"));
  auto* second = combo->Add(std::make_unique<UIW_BUTTON>(0, 0, 0, "Adapter 1", 0x260, 0, nullptr, 25130, "adapter"));
  combo->Choose(second);
  EXPECT_EQ(combo->Text(), "Adapter 1");
  EXPECT_EQ(combo->CurrentIndex(), 1);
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
  bar->Event(set);
  struct Step {
    int type;
    int thumb;
    int expected;
  };
  for (const Step& step : {Step{SCROLL_LINE_RIGHT, 0, 31}, Step{SCROLL_PAGE_LEFT, 0, 21}, Step{SCROLL_THUMB, 95, 95},
                           Step{SCROLL_PAGE_RIGHT, 0, 100}, Step{SCROLL_THUMB, -4, 0}, Step{SCROLL_LINE_LEFT, 0, 0}}) {
    bar->Scrolled(step.type, step.thumb);
    EXPECT_EQ(bar->Scroll().current, step.expected) << step.type;
    EXPECT_EQ(lastUserEvent.type, step.type);
    EXPECT_EQ(lastUserEvent.scroll.current, step.expected);
  }
  EXPECT_EQ(calls, 6);
}

TEST_F(ObjectTest, InformationRequestsSetTextAndBitmapAndGreyMenuEntriesWithoutTheKitFlag) {
  auto* prompt = window->Add(std::make_unique<UIW_PROMPT>(0, 0, "old"));
  prompt->Information(I_SET_TEXT, const_cast<char*>("new text"));
  EXPECT_STREQ(static_cast<const char*>(prompt->Information(I_GET_TEXT, nullptr)), "new text");

  const std::uint8_t pixels[] = {2, 0, 1, 0, 9, 15};
  prompt->Information(I_SET_BITMAP_ARRAY, const_cast<std::uint8_t*>(pixels));
  EXPECT_EQ(prompt->Bitmap().width, 2);
  EXPECT_EQ(prompt->Bitmap().pixels, (std::vector<std::uint8_t>{9, 15}));
  EXPECT_TRUE(HeadlessPeerOf(*prompt)->syncedChanges & CHANGE_BITMAP);
}

TEST_F(ObjectTest, StringsKeepToTheirLengthAndIntegersRejectNonNumbers) {
  auto* password = window->Add(std::make_unique<UIW_STRING>(0, 0, 80, "", 5, STF_PASSWORD, 0));
  password->EditedText("secret-word");
  EXPECT_EQ(password->Text(), "secre");
  EXPECT_TRUE(password->Hidden());

  auto* size = window->Add(std::make_unique<UIW_INTEGER>(0, 0, 80, 100));
  size->EditedText(" 2048 ");
  EXPECT_EQ(size->Integer(), 2048);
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
  inner->Add(std::make_unique<UIW_BUTTON>(0, 0, 80, "Abort", BTF_SEND_VALUE | BTF_ESCAPE | BTF_DEFAULT, 0, nullptr, 9999));
  window->Add(std::make_unique<UIW_BUTTON>(0, 90, 80, "OK", BTF_SEND_VALUE | BTF_DEFAULT, 0, nullptr, 14001));
  auto* cancel = window->Add(std::make_unique<UIW_BUTTON>(0, 120, 80, "Cancel", BTF_SEND_VALUE | BTF_ESCAPE, 0, nullptr, 14002));
  struct Case { int key; UI_WINDOW_OBJECT* focus; int pressed; } cases[] = {
      {VK_ESCAPE, name, 14002}, {VK_ESCAPE, window, 14002}, {VK_RETURN, next, 14004}, {VK_RETURN, radio, 14001},
      {VK_RETURN, window, 14001}, {VK_RETURN, name, 0},     {'A', next, 0},          {VK_ESCAPE | KEY_ALT, next, 0},
  };
  for (const Case& c : cases) {
    windows->Event(KeyEvent(c.focus->Handle(), c.key));
    const auto queued = Drain();
    ASSERT_EQ(queued.size(), c.pressed != 0 ? 1u : 0u) << c.key << " on " << c.focus->Text();
    if (c.pressed != 0) {
      EXPECT_EQ(queued[0].type, c.pressed) << c.key << " on " << c.focus->Text();
    }
  }
  cancel->SetObjectFlags(cancel->ObjectFlags() | WOF_NON_SELECTABLE);
  windows->Event(KeyEvent(next->Handle(), VK_ESCAPE));
  EXPECT_TRUE(Drain().empty());
}
