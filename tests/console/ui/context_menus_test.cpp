// The right-click menus as tables: for each access mode and item state, the commands of a
// menu with their greying; the translation of a picked command into its event; and the
// selection filters and fan-out over several selected drives and logical drives.
#include <gtest/gtest.h>

#include <string>

#include "adapter/trc_opcodes.h"
#include "console/access/engine_globals.h"
#include "console/config/model_queries.h"
#include "console/ui/context_menus.h"
#include "console/ui/drive_selection.h"
#include "console/ui/message_helpers.h"
#include "platform/kit/format.h"
#include "tests/console/config/config_fixture.h"
#include "tests/console/ui/shell_fixture.h"
#include "tests/console/config/model_image.h"

namespace {

using configtest::AddDisk;
using configtest::AddLd;

// A menu in short: "H" the header, "|" a separator, a command, "~" before a greyed entry,
// "{...}" a submenu.
std::string Shape(const PopupMenu& menu) {
  // Builds the text recursively, one space between tokens. The disabled flag is tested before the
  // grayed flag, so a disabled entry prints as "H" even if it is also grayed. A grayed submenu
  // prints as "~{...}", with its own entries inside the braces.
  std::string out;
  for (const kit::PopupEntry& e : menu) {
    if (!out.empty()) out += ' ';
    if (e.flags & kit::MF_SEPARATOR) {
      out += '|';
      continue;
    }
    if (e.flags & kit::MF_DISABLED) {
      out += 'H';
      continue;
    }
    if (e.flags & kit::MF_GRAYED) out += '~';
    out += (e.flags & kit::MF_POPUP) ? "{" + Shape(e.submenu) + "}" : std::to_string(e.command);
  }
  return out;
}

// Channel 0: a RAID 5 of targets 0-2, a ready disk at 3, a tape at 4, a CD-ROM at 5, a
// changer at 6 and an enclosure processor at 7. Channel 1: a RAID 1 of targets 0 and 1, a
// global hot spare at 2 and a ready disk at 3.
class MenuTest : public ShellTest {
 protected:
  // Adds four disks on each channel at targets 0 to 3. Targets 4 to 7 of channel 0 only get their
  // type changed. Logical drive 0 is the RAID 5 on 0:0 to 0:2, and logical drive 1 is the RAID 1
  // on 1:0 and 1:1.
  MenuTest() {
    reset_engine_globals();
    ChannelCount = 2;
    auto image = configtest::FreshImage();
    for (int t = 0; t < 4; ++t) AddDisk(*image, {0, t}, 4'000'000);
    for (int t = 0; t < 4; ++t) AddDisk(*image, {1, t}, 4'000'000);
    device_of(*image, 0, 4).type = DEV_TYPE_TAPE;
    device_of(*image, 0, 5).type = DEV_TYPE_CDROM;
    device_of(*image, 0, 6).type = DEV_TYPE_CHANGER;
    device_of(*image, 0, 7).type = DEV_TYPE_PROCESSOR;
    device_of(*image, 1, 2).state = DEV_STATE_HOT_SPARE;
    AddLd(*image, 5, {{{0, 0}, {0, 1}, {0, 2}}}, 1'000'000);
    AddLd(*image, 1, {{{1, 0}, {1, 1}}}, 1'000'000);
    load_image(model, *image);
    facts.model = &model;
    facts.access_mode = TRC_ACCESS_FULL;
  }
  // Clears the engine globals again, so ChannelCount and the adapter choice set by one test do not
  // reach the next.
  ~MenuTest() override { reset_engine_globals(); }

  // Drive 1:1 failed, its RAID 1 degraded.
  void FailMirrorMember() {
    // Logical drive 1 is the RAID 1 whose members are 1:0 and 1:1.
    device_of(model.current(), 1, 1).state = DEV_STATE_FAILED;
    model.current().ld[1].state = LD_STATE_DEGRADED;
  }

  AdapterModel model;
  // Points at the fixture's model with full access. Tests that change `model` also change what
  // these facts show.
  MenuFacts facts;
};

TEST_F(MenuTest, ChannelMenuAlwaysGreysTheSettings) {
  const PopupMenu menu = BuildChannelMenu(1);
  // The three setting entries are grayed even at full access. The header sits at index 0 and the
  // separator at index 1.
  EXPECT_EQ(Shape(menu), "H | 20510 20515 ~20520 ~20525 ~20530 | 20535");
  EXPECT_EQ(menu[0].text, kit::Sprintf(windows->String(505), {1}));
  // Index 2 is the first command, the one just after the header and the separator.
  EXPECT_EQ(menu[2].text, windows->String(499));
}

TEST_F(MenuTest, LogicalDriveMenuFollowsAccessAndRunningOperations) {
  // `kind` and `n` are passed as they are to BuildLogicalDriveMenu, and `n` is also formatted into
  // the header. `ld_flag` is what the facts callback answers for any logical drive.
  struct Case {
    const char* name;
    int access;
    int kind;
    int n;
    std::function<void(AdapterModel&)> setup;
    int ld_flag;
    bool operation_running;
    bool ready_selected;
    const char* shape;
  };
  auto none = [](AdapterModel&) {};
  // The shapes show the rules. A running initialisation, check or reconstruction grays delete, the
  // other operations, 12010 and the whole submenu. An operation elsewhere on the adapter grays
  // only the submenu. The reduced third access keeps only a few entries and no separators.
  const Case cases[] = {
      {"view only", TRC_ACCESS_VIEW_ONLY, 2, 0, none, 2, false, false, "H | 12005"},
      {"full, not the last drive: delete greyed", TRC_ACCESS_FULL, 2, 0, none, 2, false, true,
       "H | ~18020 12003 12004 | 12010 | {12011 12012} | 12005"},
      {"full, kind 3 never greys delete by position", TRC_ACCESS_FULL, 3, 0, none, 2, false, true,
       "H | 18020 12003 12004 | 12010 | {12011 12012} | 12005"},
      {"full, the last drive", TRC_ACCESS_FULL, 2, 1, none, 2, false, true,
       "H | 18020 12003 12004 | 12010 | {12011 12012} | 12005"},
      {"no ready disk selected: add greyed", TRC_ACCESS_FULL, 2, 1, none, 2, false, false,
       "H | 18020 12003 12004 | 12010 | {12011 ~12012} | 12005"},
      {"initialising", TRC_ACCESS_FULL, 2, 1, [](AdapterModel& m) { m.marks(1).initialize_running = 1; }, 2, false,
       true, "H | ~18020 12020 ~12004 | ~12010 | ~{12011 12012} | 12005"},
      {"initialisation abort asked", TRC_ACCESS_FULL, 2, 1,
       [](AdapterModel& m) { m.marks(1).initialize_running = 1, m.marks(1).abort_requested = 1; }, 2, false, true,
       "H | ~18020 ~12020 ~12004 | ~12010 | ~{12011 12012} | 12005"},
      {"check running", TRC_ACCESS_FULL, 2, 1, [](AdapterModel& m) { m.marks(1).check_running = 1; }, 2, false, true,
       "H | ~18020 ~12003 12021 | ~12010 | ~{12011 12012} | 12005"},
      {"background initialisation: the check entry aborts it", TRC_ACCESS_FULL, 2, 1,
       [](AdapterModel& m) { m.marks(1).check_running = 1; }, 1, false, true,
       "H | ~18020 ~12003 12020 | ~12010 | ~{12011 12012} | 12005"},
      {"reconstruction", TRC_ACCESS_FULL, 2, 1, [](AdapterModel& m) { m.marks(1).migration_running = 1; }, 2, false,
       true, "H | ~18020 ~12003 ~12004 | ~12010 | ~{12011 12012} | 12005"},
      {"an operation runs on the adapter", TRC_ACCESS_FULL, 2, 1, none, 2, true, true,
       "H | 18020 12003 12004 | 12010 | ~{12011 12012} | 12005"},
      {"degraded drive cannot grow", TRC_ACCESS_FULL, 2, 1,
       [](AdapterModel& m) { m.current().ld[1].state = LD_STATE_DEGRADED; }, 2, false, true,
       "H | 18020 12003 12004 | 12010 | {12011 ~12012} | 12005"},
      {"third access", TRC_ACCESS_FULL_ALT, 2, 1, none, 2, false, false, "H | 12004 12010 12005"},
      {"third access, check running", TRC_ACCESS_FULL_ALT, 2, 1, [](AdapterModel& m) { m.marks(1).check_running = 1; },
       1, false, false, "H | 12021 12005"},
      {"third access, a member rebuilds", TRC_ACCESS_FULL_ALT, 2, 1,
       [](AdapterModel& m) {
         m.current().ld[1].state = LD_STATE_DEGRADED;
         device_of(m.current(), 1, 1).state = DEV_STATE_REBUILDING;
       },
       2, false, false, "H | 12005"},
  };
  // Each case copies the fixture's image into a fresh model, so one case's setup never leaks into
  // the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdapterModel fresh;
    load_image(fresh, model.current());
    c.setup(fresh);
    MenuFacts f;
    f.model = &fresh;
    f.access_mode = c.access;
    // The lambda holds `c` by reference. That is valid because the menu is built and checked
    // within the same iteration.
    f.ld_flag = [&c](int) { return c.ld_flag; };
    f.operation_running = c.operation_running;
    f.ready_disk_selected = c.ready_selected;
    const PopupMenu menu = BuildLogicalDriveMenu(c.kind, c.n, f);
    EXPECT_EQ(Shape(menu), c.shape);
    // The header is string 506 formatted with the logical drive number, in every access mode.
    EXPECT_EQ(menu[0].text, kit::Sprintf(windows->String(506), {c.n}));
  }
}

// This uses the fixture's facts and model directly. The check on logical drive 1, together with
// the flag value 1, turns the check entry into the background initialisation entry.
TEST_F(MenuTest, BackgroundInitialisationEntryTextsDifferByAccess) {
  model.marks(1).check_running = 1;
  facts.ld_flag = [](int) { return 1; };
  // At full access the entry is at index 4: header, separator, 18020, 12003, then this entry.
  EXPECT_EQ(BuildLogicalDriveMenu(2, 1, facts)[4].text, windows->String(824));
  facts.access_mode = TRC_ACCESS_FULL_ALT;
  const PopupMenu reduced = BuildLogicalDriveMenu(2, 1, facts);
  EXPECT_EQ(reduced[2].command, 12021u);
  // In the reduced menu the same text is cut to its first 31 characters, and the entry carries
  // command 12021.
  EXPECT_EQ(reduced[2].text, windows->String(824).substr(0, 31));
}

// Each case names the drive by channel and target. The header is string 536 formatted with both.
TEST_F(MenuTest, DriveMenuFollowsTheDriveAndItsLogicalDrive) {
  struct Case {
    const char* name;
    int access;
    int channel, target;
    std::function<void(AdapterModel&)> setup;
    const char* shape;
  };
  auto none = [](AdapterModel&) {};
  // Submenu order: 21041 21042 21043 21044 21045 21052 21053 | 21046 21047 21048.
  const Case cases[] = {
      {"online member", TRC_ACCESS_FULL, 0, 1, none,
       "H | ~21010 ~21020 | {~21041 ~21042 21043 ~21044 ~21045 21052 21053 | ~21046 ~21047 ~21048} ~21070 | 16065 | "
       "21080"},
      {"ready disk on a channel without processor", TRC_ACCESS_FULL, 1, 3, none,
       "H | ~21010 ~21020 | {~21041 21042 ~21043 ~21044 ~21045 ~21052 ~21053 | ~21046 ~21047 ~21048} ~21070 | ~16065 | "
       "21080"},
      {"hot spare", TRC_ACCESS_FULL, 1, 2, none,
       "H | ~21010 ~21020 | {~21041 ~21042 21043 21044 21045 ~21052 ~21053 | ~21046 ~21047 ~21048} ~21070 | ~16065 | "
       "21080"},
      {"failed member of a degraded mirror", TRC_ACCESS_FULL, 1, 1,
       [](AdapterModel& m) {
         device_of(m.current(), 1, 1).state = DEV_STATE_FAILED;
         m.current().ld[1].state = LD_STATE_DEGRADED;
       },
       "H | 21010 ~21020 | {21041 ~21042 ~21043 21044 21045 ~21052 ~21053 | ~21046 ~21047 ~21048} ~21070 | ~16065 | "
       "21080"},
      {"failed member of a failed logical drive: no rebuild", TRC_ACCESS_FULL, 1, 1,
       [](AdapterModel& m) {
         device_of(m.current(), 1, 1).state = DEV_STATE_FAILED;
         m.current().ld[1].state = LD_STATE_FAILED;
       },
       "H | ~21010 ~21020 | {21041 ~21042 ~21043 21044 21045 ~21052 ~21053 | ~21046 ~21047 ~21048} ~21070 | ~16065 | "
       "21080"},
      {"rebuilding", TRC_ACCESS_FULL, 1, 1,
       [](AdapterModel& m) {
         device_of(m.current(), 1, 1).state = DEV_STATE_REBUILDING;
         m.current().ld[1].state = LD_STATE_DEGRADED;
       },
       "H | 21014 21020 | ~{~21041 ~21042 ~21043 ~21044 ~21045 ~21052 ~21053 | ~21046 ~21047 ~21048} ~21070 | ~16065 | "
       "21080"},
      {"member of a logical drive being checked", TRC_ACCESS_FULL, 0, 1,
       [](AdapterModel& m) { m.marks(0).check_running = 1; },
       "H | ~21010 ~21020 | ~{~21041 ~21042 21043 ~21044 ~21045 21052 21053 | ~21046 ~21047 ~21048} ~21070 | ~16065 | "
       "21080"},
      {"formatting", TRC_ACCESS_FULL, 1, 3, [](AdapterModel& m) { m.flags(1, 3).format_running = 1; },
       "H | ~21010 ~21020 | ~{~21041 21042 ~21043 ~21044 ~21045 ~21052 ~21053 | ~21046 ~21047 ~21048} ~21070 | ~16065 | "
       "~21080"},
      {"tape", TRC_ACCESS_FULL, 0, 4, none,
       "H | ~21010 ~21020 | {~21041 ~21042 ~21043 ~21044 ~21045 21052 21053 | 21046 21047 21048} ~21070 | ~16065 | 21080"},
      {"tape with a command running", TRC_ACCESS_FULL, 0, 4, [](AdapterModel& m) { m.flags(0, 4).tape_command_running = 1; },
       "H | ~21010 ~21020 | {~21041 ~21042 ~21043 ~21044 ~21045 21052 21053 | ~21046 ~21047 ~21048} ~21070 | ~16065 | "
       "21080"},
      {"CD-ROM: no tools", TRC_ACCESS_FULL, 0, 5, none,
       "H | ~21010 ~21020 | ~{~21041 ~21042 ~21043 ~21044 ~21045 21052 21053 | 21046 21047 21048} ~21070 | ~16065 | "
       "21080"},
      {"changer: tools entry and properties only", TRC_ACCESS_FULL, 0, 6, none,
       "H | ~21010 ~21020 | {~21041 ~21042 ~21043 ~21044 ~21045 ~21052 ~21053 | ~21046 ~21047 ~21048} ~21070 | ~16065 | "
       "21080"},
      {"view only", TRC_ACCESS_VIEW_ONLY, 0, 1, none, "H | 21080"},
      {"view only, rebuilding", TRC_ACCESS_VIEW_ONLY, 0, 1, [](AdapterModel& m) { m.flags(0, 1).rebuild_running = 1; },
       "H | 21014 21080"},
      {"third access, ready disk", TRC_ACCESS_FULL_ALT, 1, 3, none, "H | 21042 21080"},
      {"third access, failed member of a degraded mirror", TRC_ACCESS_FULL_ALT, 1, 1,
       [](AdapterModel& m) {
         device_of(m.current(), 1, 1).state = DEV_STATE_FAILED;
         m.current().ld[1].state = LD_STATE_DEGRADED;
       },
       "H | 21010 21080"},
      {"third access, rebuilding", TRC_ACCESS_FULL_ALT, 1, 1,
       [](AdapterModel& m) { device_of(m.current(), 1, 1).state = DEV_STATE_REBUILDING; }, "H | 21014 21020 21080"},
      {"third access, tape", TRC_ACCESS_FULL_ALT, 0, 4, none, "H | 21080"},
  };
  // As in the logical drive test, every case starts from a fresh copy of the fixture's image.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdapterModel fresh;
    load_image(fresh, model.current());
    c.setup(fresh);
    MenuFacts f;
    f.model = &fresh;
    f.access_mode = c.access;
    const PopupMenu menu = BuildDriveMenu(c.channel, c.target, 0, f);
    EXPECT_EQ(Shape(menu), c.shape);
    EXPECT_EQ(menu[0].text, kit::Sprintf(windows->String(536), {c.channel, c.target}));
  }
}

TEST_F(MenuTest, EnclosureAndSubItemMenus) {
  // The enclosure processor at 0:7 gets a submenu, three commands with the second grayed, a
  // separator and a last command.
  EXPECT_EQ(Shape(BuildEnclosureMenu(0, 7)), "H | {27604 27605} 27601 ~27602 | 27603");
  // The adapter number is set before the sub-item menus are built. The destructor's reset clears
  // it again.
  CurrentAdapter = 1;
  struct Case {
    int a, b, s;
    std::string header;
    std::uint32_t command;
  };
  const Case cases[] = {
      {199, 3, 5, windows->String(248) + " : 1", 15060},
      {2, 5, 5, kit::Sprintf(windows->String(536), {2, 5}), 15060},
      {1, 199, 0, windows->String(344) + " 1", 20535},
      {0, 220, 1, windows->String(469), 21084},
      {0, 221, 1, windows->String(475), 21084},
      {0, 222, 1, windows->String(476), 21084},
      {0, 223, 1, "", 21084},
      {0, 7, 1, "", 0},
  };
  for (const Case& c : cases) {
    // A sub-item menu always has three entries. The header is cut to 39 characters, and the third
    // entry's command depends on the item. The last case gives an empty header and command 0.
    const PopupMenu menu = BuildSubItemMenu(c.a, c.b, c.s);
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0].text, c.header.substr(0, 39)) << c.a << "," << c.b << "," << c.s;
    EXPECT_EQ(menu[2].command, c.command);
  }
}

TEST(TranslateMenuCommandTest, NamesTheItemTheMenuWasOpenedFor) {
  struct Case {
    std::uint32_t command;
    PopupTarget popup;
    int hot_spare_answer;
    bool put;
    int a, b;
  };
  const Case cases[] = {
      {12003, {3, 0, -1}, 0, true, 3, 0},       // logical drive
      {20510, {2, 0, -1}, 0, true, 2, 0},       // channel
      {21010, {37, 0, -1}, 0, true, 2, 5},      // device 37: channel 2, target 5
      {27606, {37, 2, -1}, 0, true, 2, 5},
      {21084, {1, 0, 220}, 0, true, 1, 220},    // with a sub-item: its values as they are
      {21042, {37, 1, -1}, -1, true, 37, -1},   // the whole device number, a global spare
      {21042, {37, 1, -1}, 2, true, 37, 2},     // dedicated to array 2
      {21042, {37, 1, -1}, 40, false, 0, 0},    // cancelled
      {16010, {37, 0, -1}, 0, false, 0, 0},     // not a menu command
  };
  for (const Case& c : cases) {
    PopupTarget popup = c.popup;
    int asked = 0;
    // The callback is the hot spare question, and 40 is the value passed with it. An answer of 40
    // counts as cancelled and puts no event.
    const std::optional<kit::KitEvent> event = TranslateMenuCommand(
        c.command, popup,
        [&] {
          ++asked;
          return c.hot_spare_answer;
        },
        40);
    SCOPED_TRACE(std::to_string(c.command) + " " + std::to_string(c.hot_spare_answer));
    // Only 21042 asks the question, and it asks exactly once, whether or not an event follows.
    EXPECT_EQ(asked, c.command == 21042 ? 1 : 0);
    ASSERT_EQ(event.has_value(), c.put);
    // When no event is put, the popup keeps its target and LUN, so the item is still named.
    if (!c.put) {
      EXPECT_EQ(popup.target, c.popup.target) << "nothing put: the item stays named";
      EXPECT_EQ(popup.lun, c.popup.lun);
      continue;
    }
    EXPECT_EQ(event->type, static_cast<int>(c.command));
    EXPECT_EQ(event->rawCode, c.a);
    EXPECT_EQ(event->value, c.b);
    // The record carries the two values, then the popup's LUN and sub-item. After an event, the
    // popup is reset to target -1 and LUN 0.
    EXPECT_EQ(event->record, (std::array<std::int32_t, 4>{c.a, c.b, c.popup.lun, c.popup.sub_item}));
    EXPECT_EQ(popup.target, -1);
    EXPECT_EQ(popup.lun, 0);
  }
}

// The main window as the selection sees it: the selected items, the answers and the events.
class RecordingSelectionHost : public SelectionHost {
 public:
  // Keeps a reference to the model, so the model must outlive the host.
  explicit RecordingSelectionHost(AdapterModel& model) : model_(model) {}
  const AdapterModel& Model() override { return model_; }
  // The outer vector is indexed by channel. Each inner vector lists the selected {target, LUN}
  // pairs of that channel.
  std::vector<std::vector<SelectedTreeItem>> SelectedDrives() override { return drives; }
  std::vector<int> SelectedLogicalDrives() override { return lds; }
  void ShowMessage(int, int message) override { messages.push_back(message); }
  // Records every question and answers OK or Cancel from `confirm`.
  int Confirm(const std::string& text) override {
    questions.push_back(text);
    return confirm ? ANSWER_OK : ANSWER_CANCEL;
  }
  int AskHotSpareTarget() override {
    ++targets_asked;
    return hot_spare_target;
  }
  // Keeps type, rawCode, value and the last two record fields, the same five ints the expected
  // tables list.
  void Send(const kit::KitEvent& event) override {
    sent.push_back({event.type, event.rawCode, event.value, event.record[2], event.record[3]});
  }

  // Starts with two channels and nothing selected, which is the empty selection FanOutRefusals
  // relies on.
  std::vector<std::vector<SelectedTreeItem>> drives{{}, {}};
  std::vector<int> lds;
  bool confirm = true;
  int hot_spare_target = -1;
  std::vector<int> messages;
  std::vector<std::string> questions;
  int targets_asked = 0;
  std::vector<std::array<int, 5>> sent;

 private:
  AdapterModel& model_;
};

TEST_F(MenuTest, FanOutSendsOneEventPerDriveTheCommandAppliesTo) {
  // With 1:1 failed, the rebuild and make-online commands apply to that one drive alone.
  FailMirrorMember();
  RecordingSelectionHost host(model);
  DriveSelection selection(host);
  // Selected: the three RAID 5 members, the ready disk, the tape and (channel 1) the failed
  // member, the spare and the other ready disk.
  host.drives = {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, {{1, 0}, {2, 0}, {3, 0}}};
  struct Case {
    int command;
    std::vector<std::array<int, 5>> sent;
  };
  const Case cases[] = {
      {16010, {{21010, 1, 1, 0, -1}}},                                        // rebuild the failed member
      {16041, {{21041, 1, 1, 0, -1}}},                                        // make it online
      {16043, {{21043, 0, 0, 0, -1}, {21043, 0, 1, 0, -1}, {21043, 0, 2, 0, -1}, {21043, 1, 2, 0, -1}}},
      {16044, {{21044, 1, 1, 0, -1}, {21044, 1, 2, 0, -1}}},
      {16030, {{21030, 0, 3, 0, -1}, {21030, 1, 1, 0, -1}, {21030, 1, 3, 0, -1}}},  // ready or failed
      {16042, {{21042, 3, -1, 0, -1}, {21042, 19, -1, 0, -1}}},               // several spares: global
      {16046, {{21046, 0, 4, 0, -1}}},                                        // tapes only
      {16047, {{21048, 0, 4, 0, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    host.sent.clear();
    host.questions.clear();
    EXPECT_TRUE(selection.DispatchCommand(c.command));
    EXPECT_EQ(host.sent, c.sent);
    // The selection is confirmed once per command, however many events follow.
    EXPECT_EQ(host.questions.size(), 1u) << "one question for the whole selection";
  }
  EXPECT_EQ(host.targets_asked, 0) << "several new spares never ask for a target";
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(MenuTest, FanOutRefusals) {
  RecordingSelectionHost host(model);
  DriveSelection selection(host);

  // Nothing selected, or only the adapter itself: message 608, nothing asked or sent.
  selection.DispatchCommand(16042);
  // Device 1:7 is turned into the adapter itself, so selecting it alone counts as nothing
  // selected.
  device_of(model.current(), 1, 7).type = DEV_TYPE_ADAPTER;
  host.drives = {{}, {{7, 0}}};
  selection.DispatchCommand(16042);
  EXPECT_EQ(host.messages, (std::vector<int>{608, 608}));

  // A pending device among the selection: message 90, then 608.
  host.messages.clear();
  host.drives = {{{3, 0}}, {}};
  // pending_devices() returns a list that outlives this call. It is cleared right after the
  // dispatch so the later dispatches do not see the entry.
  pending_devices().push_back(PendingDevice{0, nullptr, 0, 3});
  selection.DispatchCommand(16042);
  pending_devices().clear();
  EXPECT_EQ(host.messages, (std::vector<int>{90, 608}));

  // One drive: the target is asked; a cancel sends nothing, an answer sends it.
  host.messages.clear();
  host.hot_spare_target = 40;
  // The selection is still the single drive at 0:3. An answer of 40 cancels, as in the translation
  // test.
  selection.DispatchCommand(16042);
  EXPECT_TRUE(host.sent.empty());
  host.hot_spare_target = 1;
  selection.DispatchCommand(16042);
  // Answer 1 goes into the event's value, with the whole device number in rawCode.
  EXPECT_EQ(host.sent, (std::vector<std::array<int, 5>>{{21042, 3, 1, 0, -1}}));

  // Cancel in the question sends nothing.
  host.sent.clear();
  host.confirm = false;
  selection.DispatchCommand(16042);
  EXPECT_TRUE(host.sent.empty());
  // The question is string 608 formatted with string 232.
  EXPECT_EQ(host.questions.back(), kit::Sprintf(windows->String(608), {windows->String(232)}));
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(MenuTest, LogicalDriveFanOut) {
  RecordingSelectionHost host(model);
  DriveSelection selection(host);
  selection.DispatchCommand(18030);
  EXPECT_EQ(host.messages, std::vector<int>{609}) << "no logical drive selected";

  host.lds = {0, 1};
  // Logical drive 0 is checking and logical drive 1 is initialising, so both selected drives are
  // busy and message 45 is shown.
  model.marks(0).check_running = 1;
  model.marks(1).initialize_running = 1;
  selection.DispatchCommand(18040);
  EXPECT_EQ(host.messages, (std::vector<int>{609, 45})) << "every selected logical drive busy";

  model.marks(1).initialize_running = 0;
  selection.DispatchCommand(18030);
  // Only logical drive 1 is free, so each command sends one event for it. 18221 becomes event
  // 12010 with 18221 as its value.
  selection.DispatchCommand(18221);
  EXPECT_EQ(host.sent, (std::vector<std::array<int, 5>>{{12003, 1, 1, 0, -1}, {12010, 1, 18221, 0, -1}}));
}

TEST_F(MenuTest, SelectedDevicesOfAStateAndType) {
  RecordingSelectionHost host(model);
  DriveSelection selection(host);
  host.drives = {{{1, 0}, {3, 0}}, {{3, 0}}};
  // Counts the entries over all channels: two on channel 0 and one on channel 1.
  EXPECT_EQ(selection.CountSelectedDrives(), 3);
  EXPECT_EQ(selection.AnySelectedDevice(DEV_STATE_READY, DEV_TYPE_DISK), 1);
  EXPECT_EQ(selection.AnySelectedDevice(DEV_STATE_HOT_SPARE, DEV_TYPE_DISK), 0);
  // Of 0:1, 0:3 and 1:3, only the two ready disks match. The table's second row is 1:3.
  const SelectedDeviceTable ready = selected_devices_of(model.current(), host.drives, DEV_STATE_READY, DEV_TYPE_DISK);
  EXPECT_EQ(ready.count, 2);
  EXPECT_EQ(ready.channel[1], 1);
  EXPECT_EQ(ready.target[1], 3);

  // More than 64 matches: the first 64 are recorded.
  host.drives.assign(1, {});
  // The same drive is listed 70 times and every entry counts as a match, so the table stops at its
  // 64 rows.
  for (int i = 0; i < 70; ++i) host.drives[0].push_back({3, 0});
  EXPECT_EQ(selected_devices_of(model.current(), host.drives, DEV_STATE_READY, DEV_TYPE_DISK).count, 64);
}

}  // namespace
