// The project's screen file: every window loads through the kit, and every object the
// console's code looks up by name is there, of the right class, putting the right event.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "platform/kit/backend.h"
#include "platform/kit/button.h"
#include "platform/kit/headless_backend.h"
#include "platform/kit/list_objects.h"
#include "platform/kit/screen_file.h"
#include "platform/kit/text_objects.h"
#include "platform/kit/window.h"
#include "tests/support/screen_file_windows.h"

using namespace kit;

namespace {

// Marks an Expected value as unchecked. It is -1 so that 0 stays a real expectation, as for
// CHANNEL_3, whose event must be exactly 0.
constexpr int kAny = -1;

// One object the console looks up: the window that holds it, its name there, the class its Kind()
// must report, and the event its Value() must equal.
struct Expected {
  const char* window;
  const char* object;
  std::uint32_t kind;
  int value;  // kAny: not checked
};

// Windows the console builds by name, and whether their callers delete them (NO_DESTROY).
const std::pair<const char*, bool> kWindows[] = {
    {"SERVER_SELECTION_1", true}, {"SERVER_SELECTION_2", true},   {"PASSWD_WINDOW", true},
    {"MAIN_RAID_WINDOW_KX", false}, {"WIZARD_OPTION", true},      {"RESET_CONFIRM_WINDOW", true},
    {"RESET_CONFIRM2_WINDOW", true}, {"LOGICAL_DELETE_CONFIRM", true}, {"ONLINE_CONFIRM_WINDOW", true},
    {"OFFLINE_CONFIRM_WINDOW_NEW", true}, {"POLICY_SCREEN", true}, {"START_WINDOW", true},
    {"SAVE_AND_EXIT", true},       {"DIAGNOSTICS", true},         {"LOG_FILE", true},
    {"DEFECTIVE_BLOCK_INFO", true}, {"CONFIG_HSP_TARGET", true},  {"CONFIG_WIZARD_BIG", false},
    {"CONFIG_LD_ADV_PARAMS", false}, {"CHANNEL_INFO", true},      {"CONNER_PROPERTY", true},
    {"DISPLAY_CONFIG", true},      {"ARRAY_PROPERTIES", true},    {"ADAPTER_PROPERTIES_NEW", true},
    {"ADVANCE_LOGICAL", true},     {"RAIDTYPE_INPUT", true},      {"REBUILD_PROGRESS", false},
    {"DIAG_PROGRESS", false},      {"RECONST_DETAILS_WIN", false}, {"ENCLOSURE_MANAGE", false},
    {"SAFTE_PROPERTY", true},      {"REBUILDRATE", false},        {"MDI_WINDOW", false},
    {"MDI_DIAG_WINDOW", false},    {"PERFORM_WINDOW", false},     {"PERFORM_GRAPH", false},
    {"ABOUT_WINDOW", false},       {"PHY_PROP", false},           {"LOGICAL_PROPERTY", false},
    {"PERF_LOG_DRV_SEL", true},
};

// Checked one row at a time by EveryNamedObjectIsThereWithItsClassAndEvent. Each row loads its
// window afresh, so rows may share a window and come in any order. An object named in two windows,
// such as ACCESS_ALL_ACCESS in both server selection windows, needs a row per window.
const Expected kObjects[] = {
    {"SERVER_SELECTION_1", "RAID_PRM_1", ID_PROMPT, kAny},
    {"SERVER_SELECTION_1", "GRP_ACCESS", ID_GROUP, kAny},
    {"SERVER_SELECTION_1", "ACCESS_ALL_ACCESS", ID_BUTTON, 13001},
    {"SERVER_SELECTION_1", "ACCESS_VIEW_ONLY", ID_BUTTON, 13002},
    {"SERVER_SELECTION_1", "PRM_PASSWD", ID_PROMPT, kAny},
    {"SERVER_SELECTION_1", "STR_PASSWD", ID_STRING, kAny},
    {"SERVER_SELECTION_1", "TXT_FULL_ACCESS", ID_TEXT, kAny},
    {"SERVER_SELECTION_2", "ACCESS_ALL_ACCESS", ID_BUTTON, 13001},
    {"SERVER_SELECTION_2", "ACCESS_VIEW_ONLY", ID_BUTTON, 13002},
    {"SERVER_SELECTION_2", "STR_PASSWD", ID_STRING, kAny},
    {"PASSWD_WINDOW", "PRM_SERVER", ID_PROMPT, kAny},
    {"PASSWD_WINDOW", "STR_PASSWD", ID_STRING, kAny},
    {"MAIN_RAID_WINDOW_KX", "PHYSICAL_MENU", ID_PULL_DOWN_ITEM, kAny},
    {"MAIN_RAID_WINDOW_KX", "ADAPTER_MENU", ID_PULL_DOWN_ITEM, kAny},
    {"MAIN_RAID_WINDOW_KX", "DIAGNOSTICS", ID_POP_UP_ITEM, 21060},
    {"MAIN_RAID_WINDOW_KX", "ADAPTER_DIGNOS", ID_POP_UP_ITEM, kAny},
    {"MAIN_RAID_WINDOW_KX", "VIEW_LOG", ID_BUTTON, 15030},
    {"MAIN_RAID_WINDOW_KX", "CHANNEL_0", ID_BUTTON, 16201},
    {"MAIN_RAID_WINDOW_KX", "CHANNEL_1", ID_BUTTON, 16202},
    {"MAIN_RAID_WINDOW_KX", "CHANNEL_2", ID_BUTTON, 16203},
    {"MAIN_RAID_WINDOW_KX", "CHANNEL_3", ID_BUTTON, 0},
    {"MAIN_RAID_WINDOW_KX", "SAVE_ITEM", ID_POP_UP_ITEM, 15016},
    {"MAIN_RAID_WINDOW_KX", "LOAD_ITEM", ID_POP_UP_ITEM, 15019},
    {"MAIN_RAID_WINDOW_KX", "WIZARD_ITEM", ID_POP_UP_ITEM, 15010},
    {"MAIN_RAID_WINDOW_KX", "CHANGE_CONFIG", ID_POP_UP_ITEM, 15012},
    {"MAIN_RAID_WINDOW_KX", "CLEAR_ITEM", ID_POP_UP_ITEM, 15015},
    {"MAIN_RAID_WINDOW_KX", "DISASTER_RECOVERY", ID_POP_UP_ITEM, 15021},
    {"MAIN_RAID_WINDOW_KX", "FLUSH_CACHE", ID_POP_UP_ITEM, 15020},
    {"MAIN_RAID_WINDOW_KX", "REBUILD_RATE", ID_POP_UP_ITEM, 20050},
    {"MAIN_RAID_WINDOW_KX", "UPDATE_FIRMWARE", ID_POP_UP_ITEM, 15017},
    {"MAIN_RAID_WINDOW_KX", "ALARM_CONTROL", ID_POP_UP_ITEM, kAny},
    {"MAIN_RAID_WINDOW_KX", "ALARM_MENU", ID_POP_UP_ITEM, 15092},
    {"MAIN_RAID_WINDOW_KX", "SILENT_MENU", ID_POP_UP_ITEM, 15093},
    {"MAIN_RAID_WINDOW_KX", "RMW_ENABLE", ID_POP_UP_ITEM, 27607},
    {"MAIN_RAID_WINDOW_KX", "RMW_DISABLE", ID_POP_UP_ITEM, 27608},
    {"MAIN_RAID_WINDOW_KX", "REBULD_OPT", ID_POP_UP_ITEM, 16010},
    {"MAIN_RAID_WINDOW_KX", "FORMAT_OPT", ID_POP_UP_ITEM, 16030},
    {"MAIN_RAID_WINDOW_KX", "TOOLS_OPT", ID_POP_UP_ITEM, kAny},
    {"MAIN_RAID_WINDOW_KX", "INIT", ID_POP_UP_ITEM, 18030},
    {"MAIN_RAID_WINDOW_KX", "CONSISTENCY", ID_POP_UP_ITEM, 18040},
    {"MAIN_RAID_WINDOW_KX", "PERFORMANCE_MONI", ID_POP_UP_ITEM, 15100},
    {"MAIN_RAID_WINDOW_KX", "BALLOON_HELP", ID_POP_UP_ITEM, 15105},
    {"MAIN_RAID_WINDOW_KX", "SPEAKER_SOUND", ID_POP_UP_ITEM, 15090},
    {"MAIN_RAID_WINDOW_KX", "REBUILD_WIN", ID_POP_UP_ITEM, 19501},
    {"MAIN_RAID_WINDOW_KX", "INITIALIZE_WIN", ID_POP_UP_ITEM, 19502},
    {"MAIN_RAID_WINDOW_KX", "CHECK_WIN", ID_POP_UP_ITEM, 19503},
    {"MAIN_RAID_WINDOW_KX", "PERFORM_WIN", ID_POP_UP_ITEM, 19506},
    {"MAIN_RAID_WINDOW_KX", "DIAG_EXTERNAL", ID_POP_UP_ITEM, 19507},
    {"MAIN_RAID_WINDOW_KX", "RECONST_WIN", ID_POP_UP_ITEM, 19508},
    {"MAIN_RAID_WINDOW_KX", "BI_PROGRESS", ID_POP_UP_ITEM, 19510},
    {"POLICY_SCREEN", "WRITE_POLICY_LIST", ID_VT_LIST, kAny},
    {"POLICY_SCREEN", "READ_POLICY_LIST", ID_VT_LIST, kAny},
    {"POLICY_SCREEN", "CACHE_POLICY_LIST", ID_VT_LIST, kAny},
    {"START_WINDOW", "MESSAGE", ID_PROMPT, kAny},
    {"DIAGNOSTICS", "DEVICE_ADDRESS", ID_PROMPT, kAny},
    {"DIAGNOSTICS", "DRIVE_ID", ID_PROMPT, kAny},
    {"DIAGNOSTICS", "SIZE", ID_PROMPT, kAny},
    {"DIAGNOSTICS", "TEST_CATEGORY", ID_GROUP, kAny},
    {"DIAGNOSTICS", "TEST_TYPE", ID_GROUP, kAny},
    {"LOG_FILE", "LOGTEXT", ID_TEXT, kAny},
    {"LOG_FILE", "SERVER", ID_PROMPT, kAny},
    {"LOG_FILE", "ADAPTER", ID_PROMPT, kAny},
    {"LOG_FILE", "CLEAR_BUTTON", ID_BUTTON, 14002},
    {"DEFECTIVE_BLOCK_INFO", "SERVER", ID_PROMPT, kAny},
    {"DEFECTIVE_BLOCK_INFO", "ADAPTER", ID_PROMPT, kAny},
    {"DEFECTIVE_BLOCK_INFO", "DISP_CENTER", ID_TEXT, kAny},
    {"CONFIG_WIZARD_BIG", "BTN_BACK", ID_BUTTON, 28100},
    {"CONFIG_WIZARD_BIG", "BTN_NEXT", ID_BUTTON, 14001},
    {"CONFIG_WIZARD_BIG", "PRM_ACTION", ID_PROMPT, kAny},
    {"CONFIG_LD_ADV_PARAMS", "CHK_VSIZE", ID_BUTTON, 28120},
    {"CONFIG_LD_ADV_PARAMS", "CMB_LDADV_STRIPE", ID_COMBO_BOX, kAny},
    {"CONFIG_LD_ADV_PARAMS", "CMB_LDADV_READ", ID_COMBO_BOX, kAny},
    {"CONFIG_LD_ADV_PARAMS", "CMB_LDADV_WRITE", ID_COMBO_BOX, kAny},
    {"CONFIG_LD_ADV_PARAMS", "CMB_LDADV_CACHE", ID_COMBO_BOX, kAny},
    {"CONFIG_LD_ADV_PARAMS", "FIELD_31", ID_BUTTON, kAny},
    {"CHANNEL_INFO", "STATE_PROMPT", ID_PROMPT, kAny},
    {"CHANNEL_INFO", "TERMI_PROMPT", ID_PROMPT, kAny},
    {"CONNER_PROPERTY", "POWERONMINUTE", ID_PROMPT, kAny},
    {"CONNER_PROPERTY", "POWERONCYCLE", ID_PROMPT, kAny},
    {"CONNER_PROPERTY", "CHANNELSTATE", ID_PROMPT, kAny},
    {"CONNER_PROPERTY", "INSERT_NO", ID_PROMPT, kAny},
    {"CONNER_PROPERTY", "INSERT_DRIVE", ID_PROMPT, kAny},
    {"CONNER_PROPERTY", "PRODUCTID", ID_PROMPT, kAny},
    {"CONNER_PROPERTY", "VENDORID", ID_PROMPT, kAny},
    {"CONNER_PROPERTY", "FIRMWAREREVISION", ID_PROMPT, kAny},
    {"CONNER_PROPERTY", "INSERT_DRIVE_LIST", ID_VT_LIST, 25005},
    {"DISPLAY_CONFIG", "SERVER_ID", ID_PROMPT, kAny},
    {"DISPLAY_CONFIG", "ADAPTER_ID", ID_PROMPT, kAny},
    {"DISPLAY_CONFIG", "PROP_LIST", ID_VT_LIST, kAny},
    {"ARRAY_PROPERTIES", "ARRAY_NO", ID_PROMPT, kAny},
    {"ARRAY_PROPERTIES", "ARRAY_SIZE", ID_PROMPT, kAny},
    {"ARRAY_PROPERTIES", "STRIPE_NO", ID_PROMPT, kAny},
    {"ARRAY_PROPERTIES", "ARRAY_LIST", ID_VT_LIST, kAny},
    {"ARRAY_PROPERTIES", "ARRAYNUM", ID_ICON, kAny},
    {"ARRAY_PROPERTIES", "PREVIOUS", ID_BUTTON, 14003},
    {"ARRAY_PROPERTIES", "NEXT", ID_BUTTON, 14004},
    {"ADAPTER_PROPERTIES_NEW", "RAIDINFO", ID_TEXT, kAny},
    {"ADAPTER_PROPERTIES_NEW", "VERSION", ID_PROMPT, kAny},
    {"ADAPTER_PROPERTIES_NEW", "BIOS_VERSION", ID_PROMPT, kAny},
    {"ADAPTER_PROPERTIES_NEW", "REBUILD_RATE", ID_PROMPT, kAny},
    {"ADAPTER_PROPERTIES_NEW", "CACHE_SIZE", ID_PROMPT, kAny},
    {"ADAPTER_PROPERTIES_NEW", "RMW", ID_PROMPT, kAny},
    {"ADAPTER_PROPERTIES_NEW", "SCSI_CAP", ID_PROMPT, kAny},
    {"ADVANCE_LOGICAL", "LDNO", ID_PROMPT, kAny},
    {"ADVANCE_LOGICAL", "RTYPE", ID_PROMPT, kAny},
    {"ADVANCE_LOGICAL", "RSTATE", ID_PROMPT, kAny},
    {"ADVANCE_LOGICAL", "RAID_LIST_COMBO", ID_GROUP, kAny},
    {"ADVANCE_LOGICAL", "RAID_LIST", ID_VT_LIST, 26702},
    {"ADVANCE_LOGICAL", "CHANGE_RAID", ID_BUTTON, kAny},
    {"RAIDTYPE_INPUT", "LDNUMBER", ID_PROMPT, kAny},
    {"RAIDTYPE_INPUT", "RAID_ZERO", ID_BUTTON, kAny},
    {"RAIDTYPE_INPUT", "RAID_ONE", ID_BUTTON, kAny},
    {"RAIDTYPE_INPUT", "RAID_THREE", ID_BUTTON, kAny},
    {"RAIDTYPE_INPUT", "RAID_FIVE", ID_BUTTON, kAny},
    {"REBUILD_PROGRESS", "ABORT_BUTTON", ID_BUTTON, 14002},
    {"DIAG_PROGRESS", "ABORT_BUTTON", ID_BUTTON, 14002},
    {"RECONST_DETAILS_WIN", "LDNO", ID_PROMPT, kAny},
    {"RECONST_DETAILS_WIN", "MODE", ID_PROMPT, kAny},
    {"RECONST_DETAILS_WIN", "PHY_NO", ID_PROMPT, kAny},
    {"RECONST_DETAILS_WIN", "PRESENT_LIST", ID_VT_LIST, kAny},
    {"RECONST_DETAILS_WIN", "DESIRED_LIST", ID_VT_LIST, kAny},
    {"SAFTE_PROPERTY", "PROMPT_TYPE", ID_PROMPT, kAny},
    {"SAFTE_PROPERTY", "PROPERTY_LIST", ID_VT_LIST, kAny},
    {"REBUILDRATE", "HSCROLL_OBJECT", ID_SCROLL_BAR, kAny},
    {"REBUILDRATE", "RATE_STATE", ID_PROMPT, kAny},
    {"ABOUT_WINDOW", "ABOUT_INFO", ID_PROMPT, kAny},
    {"PHY_PROP", "RESET_ERR_COUNTERS", ID_BUTTON, 21050},
    {"PHY_PROP", "PHY_PROP_PREV", ID_BUTTON, 14003},
    {"PHY_PROP", "PHY_PROP_NEXT", ID_BUTTON, 14004},
    {"LOGICAL_PROPERTY", "LOG_PROP_PREV", ID_BUTTON, 14003},
    {"LOGICAL_PROPERTY", "LOG_PROP_NEXT", ID_BUTTON, 14004},
    {"PERF_LOG_DRV_SEL", "PERF_LDSEL_AVAILABLE_LIST", ID_VT_LIST, kAny},
    {"PERF_LOG_DRV_SEL", "PERF_LDSEL_SELECTED_LIST", ID_VT_LIST, kAny},
    {"PERF_LOG_DRV_SEL", "PERF_LDSEL_ADD_BUTTON", ID_BUTTON, 31000},
    {"PERF_LOG_DRV_SEL", "PERF_LDSEL_REMOVE_BUTTON", ID_BUTTON, 31001},
    {"PERF_LOG_DRV_SEL", "PERF_LDSEL_OK_BUTTON", ID_BUTTON, 31002},
    {"PERF_LOG_DRV_SEL", "PERF_LDSEL_CANCEL_BUTTON", ID_BUTTON, 31003},
};

// The property windows fill these prompts by name (a missing one would be skipped silently).
const std::pair<const char*, std::vector<const char*>> kFields[] = {
    {"PHY_PROP", {"VENDOR", "PRODUCT", "REVISION", "SCSI_LVL", "CHANNEL", "ID", "LUN", "RAID_PRM_TERMINATION_LBL",
                  "TERMINATION", "RAID_PRM_SPEED_LBL", "SPEED", "SIZE", "STATE", "MEDIA_ERR", "OTHER_ERR",
                  "PRED_FAILURE"}},
    {"LOGICAL_PROPERTY", {"LD", "RAIDLEVEL", "READPOLICY", "WRITEPOLICY", "CACHEPOLICY", "V__SIZE", "SIZE", "STATE",
                          "STRIPESIZE", "SPANDEPTH"}},
};

// Every event code each window must be able to put (its buttons, items and radios).
const std::pair<const char*, std::vector<int>> kCodes[] = {
    {"SERVER_SELECTION_1", {14001, 14002, 1009}}, {"SERVER_SELECTION_2", {14001, 14002}},
    {"PASSWD_WINDOW", {14001, 14002}},            {"WIZARD_OPTION", {14001, 14002}},
    {"RESET_CONFIRM_WINDOW", {14001, 14002}},     {"RESET_CONFIRM2_WINDOW", {14001, 14002}},
    {"LOGICAL_DELETE_CONFIRM", {14001, 14002}},   {"ONLINE_CONFIRM_WINDOW", {14001, 14002}},
    {"OFFLINE_CONFIRM_WINDOW_NEW", {14001, 14002}}, {"POLICY_SCREEN", {14001, 14002}},
    {"SAVE_AND_EXIT", {14005, 14006, 14002}},     {"DIAGNOSTICS", {14001, 14002, 1009, 27010, 27020}},
    {"LOG_FILE", {14001, 14002, 14009, 1009}},    {"DEFECTIVE_BLOCK_INFO", {14001}},
    {"CONFIG_HSP_TARGET", {14001, 14002}},        {"CONFIG_WIZARD_BIG", {28100, 14001, 14002, 1009}},
    {"CONFIG_LD_ADV_PARAMS", {28120, 14001, 14002}}, {"CHANNEL_INFO", {14001, 1009}},
    {"CONNER_PROPERTY", {14001}},                 {"DISPLAY_CONFIG", {14001, 1009}},
    {"ARRAY_PROPERTIES", {14001, 14003, 14004, 1009}}, {"ADAPTER_PROPERTIES_NEW", {14001, 1009}},
    {"ADVANCE_LOGICAL", {14005, 14002, 1009}},    {"RAIDTYPE_INPUT", {14005, 14002, 1009}},
    {"RECONST_DETAILS_WIN", {14001, 1009}},       {"ENCLOSURE_MANAGE", {14002, 1009}},
    {"SAFTE_PROPERTY", {14001}},                  {"REBUILDRATE", {14001, 14002, 1009}},
    {"MDI_WINDOW", {26610, 26620, 26630}},        {"MDI_DIAG_WINDOW", {26610, 26620, 26630}},
    {"PERFORM_WINDOW", {26610, 26620, 26630, 26650, 26660, 26680, 26688}},
    {"ABOUT_WINDOW", {14001}},                    {"PHY_PROP", {14001, 14003, 14004, 21050, 1009}},
    {"LOGICAL_PROPERTY", {14001, 14003, 14004, 1009}},
    {"PERF_LOG_DRV_SEL", {31000, 31001, 31002, 31003, 31004, 31005}},
    {"MAIN_RAID_WINDOW_KX",
     {15010, 15011, 15012, 15013, 15014, 15015, 15016, 15017, 15018, 15019, 15020, 15021, 15050, 15060, 15076,
      15077, 15080, 15090, 15092, 15093, 15100, 15105, 15110, 15511, 15513, 15514, 16010, 16030, 16041, 16042,
      16043, 16044, 16045, 16046, 16047, 16048, 16050, 16060, 16070, 18030, 18040, 18050, 18210, 18211, 18220,
      18221, 18222, 18230, 18231, 18250, 18270, 18280, 18281, 12103, 19501, 19502, 19503, 19506, 19507, 19508,
      19510, 20010, 20020, 20050, 27607, 27608, 21060}},
};

// Counts calls made through the user table; reset to 0 at the start of the test that checks user
// functions.
int kUserCalls = 0;
// Stands in for every user function in the table: it counts the call and hands back the code it
// was given unchanged.
int CountCall(UI_WINDOW_OBJECT*, KitEvent&, int code) {
  ++kUserCalls;
  return code;
}

// Given to the screen file once for the whole suite. Every row points at CountCall, so tests can
// only see whether a name resolved to some function, not which one. The TABLE_END row with null
// function and name closes the table.
const UserTableRow kUserTable[] = {
    {0, &CountCall, "HScrollBack", 0},
    {0, &CountCall, "AboutFunction", 0},
    {0, &CountCall, "OnOKofServerSelection", 0},
    {0, &CountCall, "OnCancelofServerSelection", 0},
    {0, &CountCall, "OnPasswordofServerSelection", 0},
    {TABLE_END, nullptr, nullptr, 0},
};

// Gathers the nonzero Value() of the object and of all its descendants, depth first. A zero value
// is taken as no event, so 0 can never be listed in kCodes. Example: a window with buttons 14001
// and 14002 and a nested radio 1009 gives {14001, 14002, 1009}.
void CollectCodes(const UI_WINDOW_OBJECT& object, std::set<int>& codes) {
  if (object.Value() != 0) codes.insert(object.Value());
  for (const UI_WINDOW_OBJECT* child : object.Children()) CollectCodes(*child, codes);
}

// Opens the screen file once for all its tests and shares it through a static pointer, so every
// window in every test is built from that one file.
class ResourceScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    // Open returns an owning pointer; release() hands ownership to the static, which
    // TearDownTestSuite deletes.
    file = ScreenFile::Open(std::string(RAIDSUITE_BIN_DIR) + "/raidscrn.dat", &error).release();
    // A failed assertion here only ends the setup, leaving file null; SetUp then fails each test
    // instead of letting it dereference null.
    ASSERT_NE(file, nullptr) << error;
    // Set before any window is built, so the user function names the windows refer to can be
    // resolved against the table.
    file->SetUserTable(kUserTable);
  }
  // Runs after the last test; resetting to null means no later code reaches a deleted file.
  static void TearDownTestSuite() {
    delete file;
    file = nullptr;
  }
  // Runs before each test, so every window a test builds is created after the headless backend is
  // installed.
  void SetUp() override {
    ASSERT_NE(file, nullptr);
    InstallHeadlessBackend();
  }
  static ScreenFile* file;
};

ScreenFile* ResourceScreenTest::file = nullptr;

}  // namespace

// Each listed window must load, carry WOAF_NO_DESTROY exactly when kWindows says so, and be wider
// than 100; every failure message names the window.
TEST_F(ResourceScreenTest, EveryWindowLoadsWithItsCloseRule) {
  for (const auto& [name, noDestroy] : kWindows) {
    UIW_WINDOW window(name, file);
    EXPECT_TRUE(window.Loaded()) << name;
    // Reduced to a bool, so only that one flag of AdvancedFlags() is compared, whatever other
    // flags are set.
    EXPECT_EQ((window.AdvancedFlags() & WOAF_NO_DESTROY) != 0, noDestroy) << name;
    EXPECT_GT(window.GetRegion().Width(), 100) << name;
  }
  // Nothing in the file that the console never asks for.
  EXPECT_EQ(ScreenFileWindowNames(std::string(RAIDSUITE_BIN_DIR) + "/raidscrn.dat").size(), std::size(kWindows));
}

// Two checks: the kObjects rows by name, class and event, then every kFields prompt the property
// windows fill.
TEST_F(ResourceScreenTest, EveryNamedObjectIsThereWithItsClassAndEvent) {
  for (const Expected& e : kObjects) {
    UIW_WINDOW window(e.window, file);
    const UI_WINDOW_OBJECT* object = window.Find(e.object);
    // ASSERT ends the test at the first missing object, since the next lines dereference it.
    ASSERT_NE(object, nullptr) << e.window << ' ' << e.object;
    EXPECT_EQ(object->Kind(), e.kind) << e.window << ' ' << e.object;
    // Only rows with a concrete value compare events; kAny rows check presence and class alone.
    if (e.value != kAny) {
      EXPECT_EQ(object->Value(), e.value) << e.window << ' ' << e.object;
    }
  }
  for (const auto& [windowName, fields] : kFields) {
    UIW_WINDOW window(windowName, file);
    // Each field must be found as a UIW_PROMPT in its window; a failure names the window and the
    // field.
    for (const char* field : fields) EXPECT_NE(window.FindAs<UIW_PROMPT>(field), nullptr) << windowName << ' ' << field;
  }
}

// For each kCodes window, every listed code must be the value of some object in its tree; codes
// the window has beyond the list are allowed.
TEST_F(ResourceScreenTest, EveryWindowCanPutTheCodesItsCodeWaitsFor) {
  for (const auto& [windowName, expected] : kCodes) {
    UIW_WINDOW window(windowName, file);
    std::set<int> codes;
    CollectCodes(window, codes);
    // count() on a set is 0 or 1, so this is a presence test; the message names the window and the
    // missing code.
    for (int code : expected) EXPECT_TRUE(codes.count(code)) << windowName << " cannot put " << code;
  }
}

// Lists and combo boxes must hold exactly the given number of items, while the two diagnostics
// groups need only at least that many.
TEST_F(ResourceScreenTest, ListsAndCombosHoldTheItemsTheirCodeCounts) {
  UIW_WINDOW policy("POLICY_SCREEN", file);
  EXPECT_EQ(policy.FindAs<UIW_VT_LIST>("WRITE_POLICY_LIST")->ItemCount(), 2);
  EXPECT_EQ(policy.FindAs<UIW_VT_LIST>("READ_POLICY_LIST")->ItemCount(), 3);
  EXPECT_EQ(policy.FindAs<UIW_VT_LIST>("CACHE_POLICY_LIST")->ItemCount(), 2);

  UIW_WINDOW advanced("CONFIG_LD_ADV_PARAMS", file);
  auto* stripe = advanced.FindAs<UIW_COMBO_BOX>("CMB_LDADV_STRIPE");
  ASSERT_EQ(stripe->ItemCount(), 6);  // stripe codes 4 to 9
  EXPECT_EQ(stripe->Item(5)->Name(), "FIELD_31");  // the last, so removing it shifts no other
  EXPECT_EQ(advanced.FindAs<UIW_COMBO_BOX>("CMB_LDADV_READ")->ItemCount(), 3);
  EXPECT_EQ(advanced.FindAs<UIW_COMBO_BOX>("CMB_LDADV_WRITE")->ItemCount(), 2);
  EXPECT_EQ(advanced.FindAs<UIW_COMBO_BOX>("CMB_LDADV_CACHE")->ItemCount(), 2);

  UIW_WINDOW diagnostics("DIAGNOSTICS", file);
  // TEST_CATEGORY needs at least 3 items and TEST_TYPE at least 2; more are allowed.
  EXPECT_GE(diagnostics.FindAs<UIW_GROUP>("TEST_CATEGORY")->ItemCount(), 3);
  EXPECT_GE(diagnostics.FindAs<UIW_GROUP>("TEST_TYPE")->ItemCount(), 2);

  UIW_WINDOW main("MAIN_RAID_WINDOW_KX", file);
  // Selectable() gives the item's state as loaded: the wizard item must start enabled and the two
  // items below greyed.
  EXPECT_TRUE(main.Find("WIZARD_ITEM")->Selectable());
  EXPECT_FALSE(main.Find("UPDATE_FIRMWARE")->Selectable());  // always greyed
  EXPECT_FALSE(main.Find("REBUILD_WIN")->Selectable());      // until its window exists
}

// The server selection window's buttons and password string must each have a user function. The
// password string must be hidden, and the full-access text must hold a full stop. The about window
// must have exactly one bound child.
TEST_F(ResourceScreenTest, UserFunctionsAreBoundByNameAndTextsHaveWhatCodeCutsAt) {
  kUserCalls = 0;
  UIW_WINDOW selection("SERVER_SELECTION_1", file);
  for (const char* name : {"BTN_OK", "BTN_CANCEL", "STR_PASSWD"}) {
    // ASSERT stops at the first unbound name, which the message gives.
    ASSERT_NE(selection.Find(name)->UserFunctionOf(), nullptr) << name;
  }
  EXPECT_TRUE(selection.FindAs<UIW_STRING>("STR_PASSWD")->Hidden());
  // Local mode cuts this text after its last full stop.
  EXPECT_NE(selection.Find("TXT_FULL_ACCESS")->Text().rfind('.'), std::string::npos);

  UIW_WINDOW rate("REBUILDRATE", file);
  // The rebuild rate scroll bar must also get a user function from the table.
  EXPECT_NE(rate.Find("HSCROLL_OBJECT")->UserFunctionOf(), nullptr);
  UIW_WINDOW about("ABOUT_WINDOW", file);
  // The about text must contain "0.00"; find returns npos when it doesn't.
  EXPECT_NE(about.Find("ABOUT_INFO")->Text().find("0.00"), std::string::npos);
  int bound = 0;
  // Counts direct children of the about window only; bound objects deeper in its tree are not
  // counted, and the total must be exactly 1.
  for (const UI_WINDOW_OBJECT* child : about.Children()) bound += child->UserFunctionOf() != nullptr;
  EXPECT_EQ(bound, 1);
}

// Each bitmap name must read from the screen file and hold a picture. The list mixes literal names
// with generated families, and case matters.
TEST_F(ResourceScreenTest, EveryBitmapTheConsoleNamesIsInTheBitmapDirectory) {
  std::vector<std::string> names = {"eye", "print", "fresh1", "reset", "adapter", "physical_prop_tool",
                                    "logical_prop_tool", "rebuildrt", "Rescan", "vwlog", "exit_tool", "help_tool",
                                    "lens", "lens_x", "rebuildrt0", "rebuildrt100", "dummyWhite", "NT", "WINDOWS",
                                    "OS2", "NOVELL", "BANYAN", "DEF_SERVER_LOGO", "EMPTY", "RDY", "TAPE", "CDROM",
                                    "ADAPTER", "PROCESSOR", "CHANGER", "hdhandle_1", "hdhandle_2", "hdhandle_3",
                                    "tphandle", "cdhandle", "fan", "powersupply", "cold", "ldbig"};
  // Adds the channel pictures: for channels 0 to 3 the plain, _d and _f forms, twelve names from
  // chnl0 to chnl3_f.
  for (int i = 0; i < 4; ++i) {
    for (const char* form : {"chnl%d", "chnl%d_d", "chnl%d_f"}) {
      // The longest name made, chnl3_f, has 7 characters, well within 16 with its terminator.
      char name[16];
      std::snprintf(name, sizeof name, form, i);
      names.push_back(name);
    }
  }
  // Adds hdbig0 to hdbig2, then ARRAY1 to ARRAY32 on the next line.
  for (int i = 0; i < 3; ++i) names.push_back("hdbig" + std::to_string(i));
  for (int i = 1; i <= 32; ++i) names.push_back("ARRAY" + std::to_string(i));
  for (const std::string& name : names) {
    auto bitmap = file->ReadBitmap(name);
    // ASSERT because the next line dereferences the optional.
    ASSERT_TRUE(bitmap.has_value()) << name;
    EXPECT_FALSE(bitmap->Empty()) << name;
  }
  // "adapter" and "ADAPTER" are two pictures.
  EXPECT_NE(file->ReadBitmap("adapter"), file->ReadBitmap("ADAPTER"));
}

// A plain TEST rather than the fixture: it looks at files beside the programs directly and needs
// neither the screen file nor a backend.
TEST(ResourceFilesTest, TreePicturesAndTheSoundLieBesideThePrograms) {
  for (const char* name : {"103", "104", "105", "108", "109", "110", "111", "112", "113", "114", "115", "116",
                           "117", "118", "119", "120", "121", "122", "123", "124", "129", "134", "135", "149",
                           "configwiz"}) {
    // Each name must exist as a .png file in the programs' directory.
    EXPECT_TRUE(std::filesystem::exists(std::string(RAIDSUITE_BIN_DIR) + "/" + name + ".png")) << name;
  }
  std::ifstream sound(std::string(RAIDSUITE_BIN_DIR) + "/sound.wav", std::ios::binary);
  // Zeroed so that a missing or short file leaves known zero bytes rather than unread ones, and
  // both checks then fail.
  char header[12] = {};
  sound.read(header, sizeof header);
  // A RIFF/WAVE header has "RIFF" at byte 0 and "WAVE" at byte 8; bytes 4 to 7 hold a size and are
  // not checked.
  EXPECT_EQ(std::string(header, 4), "RIFF");
  EXPECT_EQ(std::string(header + 8, 4), "WAVE");
}

namespace {

// The letter after the single '&' of a text (lower case), or 0 when it has none.
char Mnemonic(const std::string& text) {
  // Stops one short of the end, so a trailing '&' has no letter after it and yields 0. A doubled
  // "&&" is skipped as a literal ampersand: in "Save && &Exit" the pair at 5 and 6 is passed over
  // and the '&' at 8 gives 'e'.
  for (std::size_t at = 0; at + 1 < text.size(); ++at) {
    if (text[at] != '&') continue;
    if (text[at + 1] == '&') {
      ++at;
      continue;
    }
    // Lower-cased through unsigned char, as tolower needs a non-negative value, so 'E' and 'e'
    // count as the same letter.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(text[at + 1])));
  }
  return 0;
}

// Only pull-down and pop-up items are entries whose letters compete; other children of a menu are
// skipped.
bool IsMenuEntry(const UI_WINDOW_OBJECT& object) {
  return object.Kind() == ID_PULL_DOWN_ITEM || object.Kind() == ID_POP_UP_ITEM;
}

// Every menu under `object` (a menu bar, a menu, a submenu): the texts of its entries that
// share a letter, as "menu: letter".
void SharedMnemonics(const UI_WINDOW_OBJECT& object, const std::string& where, std::vector<std::string>& shared,
                     int& menus) {
  // Groups this level's entry texts by their letter; std::map keeps the report lines in letter
  // order.
  std::map<char, std::vector<std::string>> entries;
  for (const UI_WINDOW_OBJECT* child : object.Children()) {
    if (!IsMenuEntry(*child)) continue;
    if (const char letter = Mnemonic(child->Text()); letter != 0) entries[letter].push_back(child->Text());
    // Every entry is also walked as a menu of its own children, with the path extended by its
    // text, so deeper levels are checked one by one.
    SharedMnemonics(*child, where + " > " + child->Text(), shared, menus);
  }
  // A level with no lettered entries is not counted as a menu.
  if (entries.empty()) return;
  ++menus;
  for (const auto& [letter, texts] : entries) {
    // A letter held by one entry is fine; two or more produce a line such as "W > M: s [&Save]
    // [&Setup]".
    if (texts.size() < 2) continue;
    std::string line = where + ": " + letter;
    for (const std::string& text : texts) line += " [" + text + "]";
    shared.push_back(line);
  }
}

// Walks down from a window until it meets a pull-down or pop-up menu, then hands that menu to
// SharedMnemonics, which does the deeper walk itself. Every menu found is reported under the
// window's name.
void MenusOf(const UI_WINDOW_OBJECT& object, const std::string& where, std::vector<std::string>& shared, int& menus) {
  if (object.Kind() == ID_PULL_DOWN_MENU || object.Kind() == ID_POP_UP_MENU) {
    SharedMnemonics(object, where, shared, menus);
    return;
  }
  for (const UI_WINDOW_OBJECT* child : object.Children()) MenusOf(*child, where, shared, menus);
}

}  // namespace

// A menu's letter chooses one entry: no two entries of a menu (the bar, each menu and each
// submenu of every window) share one.
TEST_F(ResourceScreenTest, EveryMenuGivesEachLetterToOneEntry) {
  std::vector<std::string> shared;
  int menus = 0;
  for (const auto& [name, noDestroy] : kWindows) {
    UIW_WINDOW window(name, file);
    MenusOf(window, name, shared, menus);
  }
  // Comparing against an empty vector makes a failure print every shared letter at once.
  EXPECT_EQ(shared, std::vector<std::string>{});
  // This floor keeps the test from passing when no menu was read at all.
  EXPECT_GE(menus, 12) << "the menu bars, their menus and submenus were all read";
}
