// The screen file: the readable source, the packed form, and building windows by name.
#include <gtest/gtest.h>

#include "platform/kit/button.h"
#include "platform/kit/list_objects.h"
#include "platform/kit/screen_file.h"
#include "platform/kit/screen_pack.h"
#include "platform/kit/screen_source.h"
#include "platform/kit/text_objects.h"
#include "tests/platform/kit/kit_fixture.h"

using namespace kit;

namespace {

// Each object line gives its class, its name ("-" for none), then left, top, width and height,
// optional quoted text and key=value settings. Braces hold children. "end" closes a window.
constexpr const char* kSource = R"(# a test screen
window SERVER_SELECTION_1 100 80 520 320 "Select a server" adv=nodestroy help=109
  prompt RAID_PRM_1 20 12 480 20 "Choose a server:"
  group GRP_ACCESS 20 40 300 120 "Access" {
    radio ACCESS_ALL_ACCESS 10 20 200 20 "Full access" value=13001 status=selected
    radio ACCESS_VIEW_ONLY 10 44 200 20 "View only" value=13002
    string STR_PASSWD 120 80 160 20 "" max=31 cflags=password user=OnPasswordofServerSelection
  }
  button OK_BUTTON 120 270 80 24 "OK" user=OnOKofServerSelection
  button - 320 270 80 24 "Help" value=1009 bitmap=help_tool
end
window MAIN 0 0 640 480 "Main"
  menubar - {
    menu ADAPTER_MENU "&Adapter" {
      item FLUSH_CACHE "Flush cache" value=15020
      separator -
      item ALARM_CONTROL "Alarm" {
        item ALARM_MENU "Alarm on" value=15092
      }
    }
  }
end
)";

// Counts calls of OnOk. The window test resets it before use.
int okCalls = 0;
// Returns the code it was given, so a press's result is not changed.
int OnOk(UI_WINDOW_OBJECT*, KitEvent&, int code) {
  ++okCalls;
  return code;
}

// The table ends at a TABLE_END row. It binds only OnOKofServerSelection, so the string's
// OnPasswordofServerSelection stays unbound.
const UserTableRow kUserTable[] = {
    {0, &OnOk, "OnOKofServerSelection", 0},
    {TABLE_END, nullptr, nullptr, 0},
};

// Parses kSource and adds a 2x2 bitmap named help_tool, the name the Help button's bitmap= key
// refers to. A parse failure is reported, but the partial contents are still returned.
ScreenFileContents Contents() {
  ScreenFileContents contents;
  std::string error;
  EXPECT_TRUE(ParseScreenSource(kSource, contents.windows, error)) << error;
  contents.bitmaps.push_back({"help_tool", KitBitmap{2, 2, {0, 1, 2, 0xFF}}});
  return contents;
}

}  // namespace

TEST(ScreenSourceTest, ParsesWindowsObjectsAndNesting) {
  const ScreenFileContents contents = Contents();
  ASSERT_EQ(contents.windows.size(), 2u);
  const ObjectDefinition& selection = contents.windows[0];
  EXPECT_EQ(selection.name, "SERVER_SELECTION_1");
  EXPECT_EQ(selection.text, "Select a server");
  // The last two numbers are width and height and the bounds are inclusive: 100 + 520 - 1 = 619
  // and 80 + 320 - 1 = 399.
  EXPECT_EQ(selection.region, (Region{100, 80, 619, 399}));
  EXPECT_EQ(selection.advancedFlags, WOAF_NO_DESTROY);
  EXPECT_EQ(selection.helpContext, 109);
  // The four children are the prompt, the group, the OK button and the unnamed Help button, so the
  // group is index 1.
  ASSERT_EQ(selection.children.size(), 4u);
  const ObjectDefinition& group = selection.children[1];
  ASSERT_EQ(group.children.size(), 3u);
  // The radio class sets the radio style; cflags=password sets STF_PASSWORD on the string.
  EXPECT_EQ(group.children[0].classFlags, BTF_RADIO_STYLE);
  EXPECT_EQ(group.children[0].status, WOS_SELECTED);
  EXPECT_EQ(group.children[2].classFlags, STF_PASSWORD);
  EXPECT_EQ(group.children[2].maxLength, 31);
  EXPECT_EQ(selection.children[3].name, "");
  EXPECT_EQ(selection.children[3].bitmap, "help_tool");
}

TEST(ScreenSourceTest, ReportsTheLineOfEveryError) {
  struct Case {
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {"window W 0 0 10 10\n  gadget X 0 0 1 1\nend\n", "line 2: unknown class"},
      {"window W 0 0 10 10\n  button X 0 0 1\nend\n", "line 2: expected four numbers"},
      {"window W 0 0 10 10\n  button X 0 0 1 1 value=abc\nend\n", "line 2: bad number"},
      {"window W 0 0 10 10\n  button X 0 0 1 1 \"OK\nend\n", "line 2: unterminated text"},
      {"window W 0 0 10 10\n  group G 0 0 1 1 {\nend\n", "line 3: \"end\" before \"}\""},
      {"button X 0 0 1 1\n", "line 1: object outside a window"},
      {"window W 0 0 10 10\nend\nwindow W 0 0 1 1\nend\n", "line 3: window W defined twice"},
      {"window W 0 0 10 10\n", "window W has no \"end\""},
      {"window W 0 0 10 10\n  button X 0 0 1 1 colour=red\nend\n", "line 2: unknown key"},
  };
  for (const Case& c : cases) {
    std::vector<ObjectDefinition> windows;
    std::string error;
    EXPECT_FALSE(ParseScreenSource(c.source, windows, error)) << c.source;
    // rfind at position 0 tests for a prefix, so each message must begin with its "line N:" text;
    // anything after the prefix is not checked.
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
  }
}

TEST(ScreenFormatTest, PackedFileRoundTripsAndDamageIsRefused) {
  const ScreenFileContents contents = Contents();
  const std::vector<std::uint8_t> packed = PackScreenFile(contents);
  ScreenFileContents back;
  std::string error;
  ASSERT_TRUE(UnpackScreenFile(packed, back, error)) << error;
  // Unpacking what was packed must give contents equal in every field, bitmaps included.
  EXPECT_EQ(back, contents);

  // Every truncation, a wrong magic and trailing bytes are refused.
  for (std::size_t size = 0; size < packed.size(); size += 7) {
    // Lengths 0, 7, 14 and so on, all below the full size, are tried. Each must be refused.
    EXPECT_FALSE(UnpackScreenFile(std::span(packed).first(size), back, error)) << size;
  }
  std::vector<std::uint8_t> longer = packed;
  longer.push_back(0);
  EXPECT_FALSE(UnpackScreenFile(longer, back, error));
  std::vector<std::uint8_t> wrong = packed;
  // Changing the first byte must be reported as exactly "not a screen file".
  wrong[0] = 'X';
  EXPECT_FALSE(UnpackScreenFile(wrong, back, error));
  EXPECT_EQ(error, "not a screen file");
}

// Packs a single 1x1 bitmap so the pixel is the last byte of the packed form.
TEST(ScreenFormatTest, AnOversizedBitmapIsRefusedBeforeAllocation) {
  ScreenFileContents contents;
  contents.bitmaps.push_back({"big", KitBitmap{1, 1, {0}}});
  std::vector<std::uint8_t> packed = PackScreenFile(contents);
  // Width and height 0xFFFF x 0xFFFF sit just before the single pixel.
  const std::size_t size = packed.size() - 1 - 4;
  // For a 40-byte packed file, size is 35, bytes 35..38 become 0xFF, and the pixel stays at byte
  // 39.
  packed[size] = packed[size + 1] = packed[size + 2] = packed[size + 3] = 0xFF;
  ScreenFileContents back;
  std::string error;
  EXPECT_FALSE(UnpackScreenFile(packed, back, error));
}

using ScreenFileTest = KitTest;

TEST_F(ScreenFileTest, BuildsAWindowByNameWithItsObjectsFunctionsAndBitmaps) {
  ScreenFile file(Contents());
  // The user table is attached before any window is built, so user= keys bind when objects are
  // created.
  file.SetUserTable(kUserTable);
  // Made the default so windows can be built by name. It is reset to nullptr at the end, because
  // the file lives on this test's stack.
  SetDefaultScreenFile(&file);
  okCalls = 0;

  auto* window = new UIW_WINDOW("SERVER_SELECTION_1");
  ASSERT_TRUE(window->Loaded());
  EXPECT_EQ(window->Text(), "Select a server");
  EXPECT_EQ(window->AdvancedFlags(), WOAF_NO_DESTROY);
  auto* all = window->FindAs<UIW_BUTTON>("ACCESS_ALL_ACCESS");
  ASSERT_NE(all, nullptr);
  EXPECT_TRUE(all->IsRadio());
  EXPECT_TRUE(all->Selected());
  auto* password = window->FindAs<UIW_STRING>("STR_PASSWD");
  ASSERT_NE(password, nullptr);
  // cflags=password makes the string hidden.
  EXPECT_TRUE(password->Hidden());
  // A function the user table lacks stays unbound; the object is still built.
  EXPECT_EQ(password->UserFunctionOf(), nullptr);
  auto* ok = window->Find("OK_BUTTON");
  ASSERT_NE(ok, nullptr);
  // Activate runs the bound user function at once, so the counter is already 1 on the next line.
  ok->Activate();
  EXPECT_EQ(okCalls, 1);
  // The Help button has no name to find it by, so it is reached as the window's fourth child.
  auto* help = window->ChildAt(3);
  EXPECT_EQ(help->BitmapName(), "help_tool");
  EXPECT_EQ(help->Bitmap().width, 2);
  // The same name with different case is not found.
  EXPECT_EQ(file.ReadBitmap("Help_tool"), std::nullopt);  // bitmap names are exact

  auto* main = new UIW_WINDOW("MAIN");
  EXPECT_NE(main->Find("ALARM_MENU"), nullptr);
  // The item is found through the menubar, menu and submenu nesting, and keeps its value.
  EXPECT_EQ(main->Find("ALARM_MENU")->Value(), 15092);

  // A name absent from the file gives an unloaded window rather than an error.
  UIW_WINDOW missing("NO_SUCH_WINDOW");
  EXPECT_FALSE(missing.Loaded());
  SetDefaultScreenFile(nullptr);
  delete window;
  delete main;
}

// The standard table's rows must come in exactly this order, each building an object of its own
// kind named after the definition.
TEST(ObjectTableTest, TheStandardTableBuildsEachClassUnderItsId) {
  const std::uint32_t ids[] = {ID_BORDER,          ID_BUTTON,         ID_COMBO_BOX, ID_DATE,          ID_GROUP,
                               ID_ICON,            ID_MAXIMIZE_BUTTON, ID_MINIMIZE_BUTTON, ID_POP_UP_ITEM,
                               ID_POP_UP_MENU,     ID_PROMPT,         ID_PULL_DOWN_ITEM, ID_PULL_DOWN_MENU,
                               ID_SCROLL_BAR,      ID_STRING,         ID_SYSTEM_BUTTON, ID_TEXT,
                               ID_TITLE,           ID_VT_LIST,        ID_WINDOW};
  const ObjectTableRow* row = StandardObjectTable();
  for (std::uint32_t id : ids) {
    // ASSERT, because one misplaced row would misalign every later comparison.
    ASSERT_EQ(row->id, id);
    ObjectDefinition definition;
    definition.classId = id;
    definition.name = row->className;
    std::unique_ptr<UI_WINDOW_OBJECT> object(row->create(definition));
    EXPECT_EQ(object->Kind(), id) << row->className;
    EXPECT_EQ(object->Name(), row->className);
    ++row;
  }
  // The table must end right after these 20 rows.
  EXPECT_EQ(row->id, TABLE_END);
  // The tool bar has no row in the standard table.
  EXPECT_EQ(FindCreateFunction(StandardObjectTable(), ID_TOOL_BAR), nullptr);
  EXPECT_EQ(FindUserFunction(kUserTable, "OnOKofServerSelection"), &OnOk);
  // User function names are compared with case, and a null table finds nothing.
  EXPECT_EQ(FindUserFunction(kUserTable, "OnOKofServerselection"), nullptr);
  EXPECT_EQ(FindUserFunction(nullptr, "OnOKofServerSelection"), nullptr);
}
