// raidgui's menu commands as a person uses them on a real X server: Properties from an
// enclosure's right-click menu, the Logical menu's initialise and check on an adapter without
// logical drives, every command that changes an adapter after its configuration could not be
// read (also from a window or question opened before the read failed), Write configuration without
// a new logical drive, the adapter command's warning, and the windows of an adapter at a switch
// to another.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>

#include "adapter/trc_opcodes.h"
#include "console/access/ntrc/opcode_table.h"
#include "tests/console/access/engine_machine.h"
#include "tests/console/shell/raidgui_x_fixture.h"
#include "tests/console/views/four_channel_topology.h"
#include "tests/support/test_addresses.h"
#include "tests/support/tool_run.h"
#include "tests/support/x_display.h"

namespace {

using namespace raidguitest;

class MenuCommandsOnXTest : public MainWindowOnXTest {
 protected:
  // The emulator's journal of the server's adapters from `from` bytes on.
  static std::string Journal(const enginetest::EngineMachine& server, std::size_t from = 0) {
    const std::string journal = rs::test::read_file(server.root() + "/emulator/journal.log");
    return from < journal.size() ? journal.substr(from) : std::string();
  }
  // The journal's lines of commands that change adapter `port`.
  static std::vector<std::string> ChangingCommands(const std::string& journal, int port) {
    std::vector<std::string> changing;
    std::istringstream lines(journal);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t at = line.find(" port=");
      unsigned on = 0, opcode = 0, sub = 0;
      if (at == std::string::npos || std::sscanf(line.c_str() + at, " port=%u op=0x%x p=%x", &on, &opcode, &sub) != 3) {
        continue;
      }
      // A reconstruction record in mode 3 only asks for the running migration: the console's
      // change poll may send it at any time.
      const bool asks_reconstruction = opcode == TRC_RECONSTRUCT && line.find(" data=03") != std::string::npos;
      if (static_cast<int>(on) == port && ChangesAdapter(opcode, static_cast<std::int32_t>(sub)) != 0 &&
          !asks_reconstruction) {
        changing.push_back(line);
      }
    }
    return changing;
  }
  // The console logged in to a server of the four-channel adapter, its trees filled: its main
  // window, or "" (the failure said).
  std::string OpenFourChannels(enginetest::EngineMachine& server, Child& console) {
    const std::string main = Open(server, kFourChannelTopology, console);
    EXPECT_FALSE(main.empty()) << console.errors();
    if (main.empty()) return main;
    return TreesFilled(main) ? main : std::string();
  }
  // A menu command chosen with its keys: the menu's, then one per level, each submenu's item
  // pressed once the submenu shows.
  bool Choose(const Child& child, const std::string& window, const std::string& menu, const std::vector<std::string>& items) {
    if (!OpenPopup(child, window, [&] { display.key(window, menu); })) return false;
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
      const std::vector<std::string> before = display.windows(".*", child.pid());
      display.press(items[i]);
      if (!rs::test::eventually([&] { return !NewWindow(child, before).empty(); }, std::chrono::seconds(60),
                                std::chrono::milliseconds(50))) {
        return false;
      }
      display.settle("");
    }
    display.press(items.back());
    return true;
  }
  // Whether the line at (x, y) of the main window's trees shows selected: drawn white on black.
  bool LineSelected(const std::string& main, int x, int y) {
    return display.count_shown(main, "#000000", x, y - 7, 40, 14) > 120;
  }
  // A line of the main window's trees clicked until the console shows it selected.
  bool Select(const std::string& main, int x, int y) {
    return GiveUntil(main, [&] { display.click(main, x, y); }, [&] { return LineSelected(main, x, y); });
  }
  // The RAID Level window of the drive at (drive_x, drive_y) added to the logical drive at
  // (ld_x, ld_y) of the main window (Logical > Add, its question answered), tried three times;
  // "" when none opened, and `not_opened` then says why: the step that failed and the pictures
  // of the boxes that came (build/screenshots). Each step waits for what the console shows: the
  // two lines selected, the question, then the RAID Level window or the box that came instead.
  std::string LevelWindow(const Child& console, const std::string& main, int drive_x, int drive_y, int ld_x, int ld_y) {
    not_opened.clear();
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::string tried = "try " + std::to_string(attempt + 1) + ": ";
      Park(main);
      if (!Select(main, drive_x, drive_y) || !Select(main, ld_x, ld_y) || !LineSelected(main, drive_x, drive_y)) {
        not_opened += tried + "the drive and the logical drive not both shown selected; ";
        continue;
      }
      if (!ChooseFromMenu(console, main, "alt+l", "s")) {
        not_opened += tried + "the Logical menu did not open; ";
        continue;
      }
      const std::string question = display.wait_window("^RAID Console$", console.pid(), std::chrono::seconds(60));
      if (question.empty()) {
        not_opened += tried + "no question; ";
        continue;
      }
      const std::string asked = Shot("level_window_question_" + std::to_string(attempt + 1), question);
      if (!Answer("^RAID Console$", console)) {
        not_opened += tried + "the question (" + asked + ") took no answer; ";
        continue;
      }
      const std::string next = display.wait_window("^RAID Level$|^RAID Console$", console.pid(), std::chrono::seconds(60));
      if (!next.empty() && display.window_title(next) == "RAID Level") return next;
      if (next.empty()) {
        not_opened += tried + "after the box " + asked + " nothing came; ";
        continue;
      }
      const std::string instead = Shot("level_window_instead_" + std::to_string(attempt + 1), next);
      not_opened += tried + "after " + asked + " the box " + instead + " came instead; ";
      Answer("^RAID Console$", console);
    }
    return "";
  }

  std::string not_opened;  // why the last LevelWindow opened none
};

TEST_F(MenuCommandsOnXTest, EnclosurePropertiesFromTheEnclosuresMenu) {
  // The SAF-TE enclosure 2:6: the second line of channel 2's list, after the CD-ROM 2:3.
  constexpr int kEnclosureX = 90 + 2 * kChannelStep, kEnclosureY = kFirstDriveY + kLineHeight;
  constexpr int kOkX = 450 + 45, kOkY = 360 + 13;
  enginetest::EngineMachine server("GUIENCL", rs::test::test_address("raidgui.menus.enclosure"), "40ld");
  Child console;
  const std::string main = OpenFourChannels(server, console);
  ASSERT_FALSE(main.empty());

  ASSERT_TRUE(OpenPopup(console, main, [&] { display.right_click(main, kEnclosureX, kEnclosureY); }))
      << "the enclosure's menu";
  Shot("raidgui_enclosure_menu", "");
  display.press("Up");  // the last entry: Properties
  display.press("Return");
  const std::string properties = display.wait_window("^Enclosure Properties$", console.pid());
  ASSERT_FALSE(properties.empty()) << console.errors();
  Shot("raidgui_enclosure_properties", properties);
  EXPECT_TRUE(ClickAway(properties, kOkX, kOkY));
  ExitFromToolBar(console, main, 0);
}

// Without a logical drive on the adapter, Logical, Initialise and Logical, Check consistency
// say so as the performance monitor does, rather than asking for a selection.
TEST_F(MenuCommandsOnXTest, InitialiseAndCheckSayTheAdapterHasNoLogicalDrive) {
  static constexpr char kUnconfigured[] = "adapter class=40 channels=1\ndisk 0 0 size=2G\ndisk 0 1 size=2G\n";
  constexpr int kOfferNoX = 350 + 45, kOfferY = 110 + 13;
  enginetest::EngineMachine server("GUINOLD", rs::test::test_address("raidgui.menus.no_logical_drive"), "40ld");
  Child console;
  const std::string main = Open(server, kUnconfigured, console);
  ASSERT_FALSE(main.empty()) << console.errors();
  // The offer of the configuration wizard after the connection, declined.
  const std::string offer = display.wait_window("^Configuration Wizard$", console.pid());
  ASSERT_FALSE(offer.empty()) << console.errors();
  ASSERT_TRUE(ClickAway(offer, kOfferNoX, kOfferY));
  Park(main);

  ASSERT_TRUE(ChooseFromMenu(console, main, "alt+v", "f"));
  const int no_logical_drive = AnswerBox(console, "raidgui_performance_without_logical_drive");
  ASSERT_GT(no_logical_drive, 0);
  for (const char* item : {"i", "c"}) {
    SCOPED_TRACE(item);
    ASSERT_TRUE(ChooseFromMenu(console, main, "alt+l", item));
    EXPECT_EQ(AnswerBox(console, std::string("raidgui_logical_without_logical_drive_") + item), no_logical_drive);
    EXPECT_TRUE(display.windows("^RAID Console$", console.pid()).empty()) << "one box and nothing else";
  }
  ExitFromMenu(console, main, 0);
}

// After a failed read of an adapter's configuration (at the switch to it, which shows it
// empty) every command that changes the adapter's drives, channels, logical drives or
// read-modify-write mode says that the configuration could not be read, as the wizard does, and
// sends nothing: read-modify-write would otherwise pass its logical-drive check on the emptied
// images.
TEST_F(MenuCommandsOnXTest, EveryChangingCommandIsRefusedAfterAFailedRead) {
  static constexpr char kTwoConfigured[] =
      "adapter class=40 channels=2\ndisk 0 0\ndisk 0 1\nld raid=1 drives=0:0,0:1\n"
      "adapter class=40 channels=2\ndisk 0 0\ndisk 0 1\ndisk 1 0\nld raid=1 drives=0:0,0:1\n";
  struct Command {
    const char* name;
    const char* menu;
    std::vector<std::string> items;
  };
  const Command commands[] = {
      {"read_modify_write_on", "alt+a", {"n"}},
      {"read_modify_write_off", "alt+a", {"o"}},
      {"clear_configuration", "alt+c", {"l"}},
      {"write_configuration", "alt+c", {"i"}},
      {"load_configuration", "alt+f", {"l"}},
      {"rebuild", "alt+p", {"r"}},
      {"format", "alt+p", {"f"}},
      {"make_hot_spare", "alt+p", {"t", "h"}},
      {"initialise", "alt+l", {"i"}},
      {"check_consistency", "alt+l", {"c"}},
      {"write_back", "alt+l", {"p", "b"}},
      {"advanced", "alt+l", {"a"}},
      {"add_selected_drives", "alt+l", {"s"}},
  };
  enginetest::EngineMachine server("GUIUNREADCMD", rs::test::test_address("raidgui.menus.unread"), "40ld");
  Child console;
  const std::string main = Open(server, kTwoConfigured, console);
  ASSERT_FALSE(main.empty()) << console.errors();
  ASSERT_TRUE(TreesFilled(main));
  ASSERT_EQ(server.Emu({"journal", "on"}), 0);

  // Adapter 1 chosen while its configuration read fails: the failure said.
  ASSERT_EQ(server.Emu({"inject", "status", "0x30", "--opcode", "0xA1", "--sub", "0x04", "--adapter", "1"}), 0);
  ASSERT_TRUE(ChooseAdapter(console, main, 1));
  ASSERT_GT(AnswerBox(console, "raidgui_switch_read_failed"), 0);
  const std::size_t after_switch = Journal(server).size();

  // The wizard's refusal is the words every command must say.
  Park(main);
  ASSERT_TRUE(Choose(console, main, "alt+c", {"w"}));
  const int unread = AnswerBox(console, "raidgui_configuration_unread");
  ASSERT_GT(unread, 0);
  for (const Command& command : commands) {
    SCOPED_TRACE(command.name);
    Park(main);
    ASSERT_TRUE(Choose(console, main, command.menu, command.items));
    EXPECT_EQ(AnswerBox(console, std::string("raidgui_unread_") + command.name), unread);
    EXPECT_TRUE(display.windows("^RAID Console$", console.pid()).empty()) << "one box and nothing else";
  }
  EXPECT_EQ(ChangingCommands(Journal(server, after_switch), 1), std::vector<std::string>{});

  ASSERT_EQ(server.Emu({"inject", "clear"}), 0);
  ExitFromMenu(console, main, 0);
}

// Configuration, Write configuration with no logical drive new writes the configuration and
// asks nothing about initialising: the next box is the one the next command shows.
TEST_F(MenuCommandsOnXTest, WritingWithoutANewLogicalDriveOffersNoInitialisation) {
  static constexpr char kConfigured[] = "adapter class=40 channels=1\ndisk 0 0\ndisk 0 1\nld raid=1 drives=0:0,0:1\n";
  enginetest::EngineMachine server("GUIWRITESAME", rs::test::test_address("raidgui.menus.write_same"), "40ld");
  Child console;
  const std::string main = Open(server, kConfigured, console);
  ASSERT_FALSE(main.empty()) << console.errors();
  ASSERT_TRUE(TreesFilled(main));
  ASSERT_EQ(server.Emu({"journal", "on"}), 0);

  // Read-modify-write on an adapter with logical drives: refused, the box to come back to.
  ASSERT_TRUE(Choose(console, main, "alt+a", {"n"}));
  const int refused = AnswerBox(console, "raidgui_read_modify_write_refused");
  ASSERT_GT(refused, 0);

  Park(main);
  ASSERT_TRUE(Choose(console, main, "alt+c", {"i"}));
  ASSERT_TRUE(rs::test::eventually([&] { return Journal(server).find(" op=0xa1 p=0d,") != std::string::npos; },
                                   std::chrono::seconds(60), std::chrono::milliseconds(100)))
      << "the configuration written";
  Park(main);
  ASSERT_TRUE(Choose(console, main, "alt+a", {"n"}));
  EXPECT_EQ(AnswerBox(console, "raidgui_after_write_same"), refused) << "no question about initialising";
  for (const std::string& line : ChangingCommands(Journal(server), 0)) {
    EXPECT_EQ(line.find(" op=0x0b "), std::string::npos) << "initialised: " << line;
  }
  ExitFromMenu(console, main, 2);
}

// Logical Drive Properties of the last logical drive stay open while that drive is deleted
// (Delete from its right-click menu, the question answered OK): once the configuration is read
// again the window shows the drive no longer, its fields empty.
TEST_F(MenuCommandsOnXTest, LogicalDrivePropertiesShowADeletedDriveNoLonger) {
  constexpr int kLastLdX = 160, kLastLdY = 543;
  constexpr int kDeleteOkX = 250 + 45, kDeleteOkY = 110 + 13;
  enginetest::EngineMachine server("GUILDGONE", rs::test::test_address("raidgui.menus.ld_gone"), "40ld");
  Child console;
  const std::string main = OpenFourChannels(server, console);
  ASSERT_FALSE(main.empty());
  const std::string before = rs::test::emulated_logical_drives(server.root());

  const std::string properties = OpenFromTree(console, main, kLastLdX, kLastLdY, "^Logical Drive Properties$");
  ASSERT_FALSE(properties.empty()) << console.errors();
  // The values' text (navy) in the two columns of fields.
  const auto values_shown = [&] { return display.count_shown(properties, "#000080", 130, 15, 400, 160); };
  ASSERT_TRUE(rs::test::eventually([&] { return values_shown() > 0; }, std::chrono::seconds(60),
                                   std::chrono::milliseconds(100)));

  display.raise(main);
  const std::string question = FromPopup(console, main, kLastLdX, kLastLdY, {"Down", "Return"}, "^Delete Logical Drive$");
  ASSERT_FALSE(question.empty()) << console.errors();
  ASSERT_TRUE(ClickAway(question, kDeleteOkX, kDeleteOkY));
  ASSERT_TRUE(rs::test::eventually([&] { return rs::test::emulated_logical_drives(server.root()) != before; },
                                   std::chrono::seconds(60), std::chrono::milliseconds(100)))
      << "the logical drive deleted";
  // In front again, so that its pixels are its own.
  display.raise(properties);
  display.settle(properties);
  EXPECT_TRUE(rs::test::eventually([&] { return values_shown() == 0; }, std::chrono::seconds(60),
                                   std::chrono::milliseconds(100)))
      << "the deleted drive is still shown";
  Shot("raidgui_logical_property_deleted", properties);
  ASSERT_TRUE(GiveUntil(properties, [&] { display.key(properties, "Escape"); }, [&] { return !display.shown(properties); }));
  ExitFromMenu(console, main, 2);  // a configuration was written
}

// Adapter, Adapter command warns before it sends: the warning has OK alone, nothing is sent
// while it shows, and closing it (Escape as OK) sends the command once.
TEST_F(MenuCommandsOnXTest, TheAdapterCommandIsSentAfterItsWarning) {
  enginetest::EngineMachine server("GUIB1", rs::test::test_address("raidgui.menus.b1"), "40ld");
  Child console;
  const std::string main = Open(server, "adapter class=40 channels=1\ndisk 0 0\nld raid=0 drives=0:0\n", console);
  ASSERT_FALSE(main.empty()) << console.errors();
  ASSERT_TRUE(TreesFilled(main));
  ASSERT_EQ(server.Emu({"journal", "on"}), 0);
  const auto sent = [&] {
    const std::string journal = Journal(server);
    std::size_t count = 0;
    for (std::size_t at = journal.find(" op=0xb1 "); at != std::string::npos; at = journal.find(" op=0xb1 ", at + 1)) ++count;
    return count;
  };
  Park(main);
  ASSERT_TRUE(Choose(console, main, "alt+a", {"c"}));
  const std::string warning = display.wait_window("^RAID Console$", console.pid());
  ASSERT_FALSE(warning.empty());
  display.settle(warning);
  Shot("raidgui_adapter_command_warning", warning);
  EXPECT_EQ(sent(), 0u) << "sent before the warning was read";
  ASSERT_TRUE(GiveUntil(warning, [&] { display.key(warning, "Escape"); }, [&] { return !display.shown(warning); }));
  EXPECT_TRUE(rs::test::eventually([&] { return sent() == 1; }, std::chrono::seconds(60), std::chrono::milliseconds(100)));
  ExitFromMenu(console, main, 0);
  EXPECT_EQ(sent(), 1u);
}

// Two adapters of one layout (the four-channel adapter twice), drive 0:0 of each with media
// errors. Each row opens a window on the adapter shown, then the other adapter is chosen and the
// switch confirmed: the window (and any it opened) closes, so that none goes on showing the
// adapter left or sends to the adapter chosen. The rows take the adapters in turn: each opens
// its window on the adapter the row before chose. Nothing that changes either adapter is sent,
// and both drives keep their errors. The performance monitor refuses the switch instead.
TEST_F(MenuCommandsOnXTest, EveryWindowOfTheAdapterLeftClosesAtTheSwitch) {
  constexpr int kDriveLineX = 90, kFirstLdX = 120, kFirstLdY = 511, kLastLdY = kFirstLdY + 32;
  constexpr int kEnclosureX = 90 + 2 * kChannelStep, kEnclosureY = kFirstDriveY + kLineHeight;
  constexpr int kChannel2FanX = 656, kLampY = 167;
  constexpr int kViewLogX = 410, kWizardX = 102;
  enginetest::EngineMachine server("GUIADAPTERBOUND", rs::test::test_address("raidgui.menus.adapter_bound"), "40ld");
  Child console;
  const std::string main = Open(server, std::string(kFourChannelTopology) + kFourChannelTopology, console);
  ASSERT_FALSE(main.empty()) << console.errors();
  ASSERT_TRUE(TreesFilled(main));
  ASSERT_EQ(server.Emu({"inject", "media", "0", "0", "5", "--adapter", "0"}), 0);
  ASSERT_EQ(server.Emu({"inject", "media", "0", "0", "3", "--adapter", "1"}), 0);
  const auto errors_kept = [&] {
    const std::string shown = rs::test::configured_adapters(server.root());
    return shown.find("errors 5 media") != std::string::npos && shown.find("errors 3 media") != std::string::npos;
  };
  ASSERT_TRUE(errors_kept()) << rs::test::configured_adapters(server.root());
  ASSERT_EQ(server.Emu({"journal", "on"}), 0);

  const auto from_menu = [&](const char* menu, const char* item, const char* title) {
    return FromMainMenu(console, main, menu, item, title);
  };
  const auto from_tool_bar = [&](int x, const char* title) {
    Park(main);
    return ClickToOpen(console, main, x, kToolBarY, title);
  };
  struct Row {
    const char* name;
    std::function<std::string()> open;  // the window, or "" when it did not open
    std::vector<std::string> titles;    // of the windows that must close
  };
  const Row rows[] = {
      {"physical_drive_properties", [&] { return OpenFromTree(console, main, kDriveLineX, kFirstDriveY, "^Physical Drive Properties$"); },
       {"^Physical Drive Properties$"}},
      {"enclosure_management", [&] { return from_menu("alt+a", "e", "^Enclosure Management$"); }, {"^Enclosure Management$"}},
      {"enclosure_status",
       [&] {
         const std::string channels = from_menu("alt+a", "e", "^Enclosure Management$");
         if (channels.empty()) return std::string();
         display.settle(channels);
         return ClickToOpen(console, channels, kChannel2FanX, kLampY, "^Enclosure Status$");
       },
       {"^Enclosure Status$", "^Enclosure Management$"}},
      {"logical_drive_properties", [&] { return OpenFromTree(console, main, kFirstLdX, kFirstLdY, "^Logical Drive Properties$"); },
       {"^Logical Drive Properties$"}},
      {"adapter_properties", [&] { return from_menu("alt+a", "p", "^Adapter Properties$"); }, {"^Adapter Properties$"}},
      {"rebuild_rate", [&] { return from_menu("alt+a", "r", "^Rebuild Rate$"); }, {"^Rebuild Rate$"}},
      {"configuration_report", [&] { return from_tool_bar(kShowConfigurationX, "^Configuration$"); }, {"^Configuration$"}},
      {"activity_log", [&] { return from_tool_bar(kViewLogX, "^Activity Log$"); }, {"^Activity Log$"}},
      {"enclosure_properties", [&] { return FromPopup(console, main, kEnclosureX, kEnclosureY, {"Up", "Return"}, "^Enclosure Properties$"); },
       {"^Enclosure Properties$"}},
      {"migration",
       [&] { return FromPopup(console, main, kFirstLdX, kLastLdY, {"Down", "Down", "Down", "Down", "Down", "Right", "Return"},
                               "^Logical Drive Migration$"); },
       {"^Logical Drive Migration$"}},
      {"delete_question", [&] { return FromPopup(console, main, kFirstLdX, kLastLdY, {"Down", "Return"}, "^Delete Logical Drive$"); },
       {"^Delete Logical Drive$"}},
      {"hot_spare_question",
       [&] { return FromPopup(console, main, kDriveLineX, kFirstDriveY + 3 * kLineHeight, {"Down", "Right", "Return"}, "^Hot Spare$"); },
       {"^Hot Spare$"}},
      {"defective_blocks", [&] { return from_menu("alt+a", "b", "^Defective Blocks$"); }, {"^Defective Blocks$"}},
      // Drive 1:0 added to logical drive 1: the question answered, the level asked.
      {"level_window",
       [&] {
         return LevelWindow(console, main, kDriveLineX + kChannelStep, kFirstDriveY, kFirstLdX, kLastLdY);
       },
       {"^RAID Level$"}},
      {"wizard", [&] { return from_tool_bar(kWizardX, "^Configuration Wizard$"); }, {"^Configuration Wizard$"}},
  };
  int shown = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    not_opened.clear();
    const std::string window = row.open();
    ASSERT_FALSE(window.empty()) << not_opened << console.errors();
    display.settle(window);
    if (std::string(row.name) == "physical_drive_properties") Shot("raidgui_properties_before_switch", "");
    const std::size_t opened = Journal(server).size();
    // The main window over the others, so that its adapter box takes the click.
    display.raise(main);
    ASSERT_TRUE(ChooseAdapter(console, main, shown == 0 ? 1 : -1)) << "the other adapter chosen";
    shown = 1 - shown;
    for (const std::string& title : row.titles) {
      EXPECT_TRUE(display.wait_window_gone(title, console.pid(), std::chrono::seconds(60))) << title << " stays";
    }
    ASSERT_TRUE(TreesFilled(main));
    if (std::string(row.name) == "physical_drive_properties") {
      Park(main);
      Shot("raidgui_properties_closed_at_switch", "");
    }
    EXPECT_TRUE(display.windows("^RAID Console$", console.pid()).empty()) << "no box left";
    // From the window's opening on, only the switch's own commands that count as changes (it
    // reads the alarm and prepares each drive it scans) went to either adapter.
    for (int port : {0, 1}) {
      std::vector<std::string> changing = ChangingCommands(Journal(server, opened), port);
      std::erase_if(changing, [](const std::string& line) {
        return line.find(" op=0x51 ") != std::string::npos || line.find(" op=0x75 ") != std::string::npos;
      });
      EXPECT_EQ(changing, std::vector<std::string>{}) << "adapter " << port;
    }
  }
  EXPECT_TRUE(errors_kept()) << rs::test::configured_adapters(server.root());

  // The performance monitor charts the adapter it was opened for: the switch is refused while
  // it is open (as while an operation runs), and it stays.
  const std::string monitor = from_menu("alt+v", "f", "^Performance Monitor$");
  ASSERT_FALSE(monitor.empty()) << console.errors();
  display.raise(main);
  ASSERT_TRUE(ChooseAdapter(console, main, shown == 0 ? 1 : -1));
  ASSERT_TRUE(Answer("^RAID Console$", console)) << "the refusal";
  EXPECT_TRUE(display.shown(monitor));
  ASSERT_TRUE(GiveUntil(monitor, [&] { display.key(monitor, "Escape"); }, [&] { return !display.shown(monitor); }));
  ExitFromMenu(console, main, 0);
}

// Windows and questions opened before a configuration read failed send nothing afterwards: the
// refusal (message 872) is said where the request would be sent, and is the one box said. Each
// row opens its window while the adapter reads, a Rescan's read then fails, and the window's OK
// or Start is refused; a Rescan that reads again ends the row. Then, with the read failed, the
// drive's Tools, Make hot spare refuses before it asks for the spare's target.
TEST_F(MenuCommandsOnXTest, AWindowOpenBeforeAFailedReadSendsNothing) {
  constexpr int kDriveLineX = 90, kLastLdX = 160, kLastLdY = 543;
  constexpr int kRescanX = 369;
  enginetest::EngineMachine server("GUIREFUSESENT", rs::test::test_address("raidgui.menus.refuse_sent"), "40ld");
  Child console;
  const std::string main = OpenFourChannels(server, console);
  ASSERT_FALSE(main.empty());
  const std::string before = rs::test::emulated_logical_drives(server.root());
  ASSERT_EQ(server.Emu({"journal", "on"}), 0);

  // A Rescan whose configuration read fails, said; and one that reads again.
  const auto fail_read = [&] {
    ASSERT_EQ(server.Emu({"inject", "status", "0x20", "--opcode", "0xa1", "--sub", "4"}), 0);
    display.raise(main);
    Park(main);
    ASSERT_FALSE(ClickToOpen(console, main, kRescanX, kToolBarY, "^RAID Console$").empty()) << "the failed Rescan is said";
    ASSERT_TRUE(Answer("^RAID Console$", console));
  };
  const auto read_again = [&] {
    ASSERT_EQ(server.Emu({"inject", "clear"}), 0);
    display.raise(main);
    Park(main);
    display.click(main, kRescanX, kToolBarY);
    ASSERT_TRUE(TreesFilled(main));
  };
  // What a new command says after a failed read.
  ASSERT_NO_FATAL_FAILURE(fail_read());
  Park(main);
  ASSERT_TRUE(Choose(console, main, "alt+c", {"w"}));
  const int unread = AnswerBox(console, "raidgui_configuration_unread_again");
  ASSERT_GT(unread, 0);
  ASSERT_NO_FATAL_FAILURE(read_again());
  const std::size_t from = Journal(server).size();

  struct Row {
    const char* name;
    std::function<std::string()> open;  // the window ready for its OK, or "" when it did not open
    int ok_x, ok_y;                     // its OK (or Start)
  };
  const Row rows[] = {
      // Logical drive 1's migration, RAID 0 chosen.
      {"migration",
       [&] {
         const std::string window = FromPopup(console, main, kLastLdX, kLastLdY, {"Down", "Down", "Down", "Down", "Down", "Right", "Return"},
                                               "^Logical Drive Migration$");
         return window.empty() || !ClickToChange(window, 80, 160) ? std::string() : window;
       },
       216 + 45, 320 + 13},
      // Drive 1:0 added to logical drive 1 (its question answered), RAID 5 chosen.
      {"level_window",
       [&] {
         const std::string opened = LevelWindow(console, main, kDriveLineX + kChannelStep, kFirstDriveY, kLastLdX, kLastLdY);
         return opened.empty() || !ClickToChange(opened, 32 + 20, 126 + 11) ? std::string() : opened;
       },
       90 + 45, 200 + 13},
      {"hot_spare_question",
       [&] { return FromPopup(console, main, kDriveLineX, kFirstDriveY + 3 * kLineHeight, {"Down", "Right", "Return"}, "^Hot Spare$"); },
       515, 153},
      {"delete_question", [&] { return FromPopup(console, main, kLastLdX, kLastLdY, {"Down", "Return"}, "^Delete Logical Drive$"); },
       250 + 45, 110 + 13},
      // Logical drive 1's policies, the read policy changed to Adaptive.
      {"policies",
       [&] {
         const std::string window =
             FromPopup(console, main, kLastLdX, kLastLdY, {"Down", "Down", "Down", "Down", "Return"}, "^Logical Drive Policies$");
         return window.empty() || !ClickToChange(window, 204 + 40, 36 + 50) ? std::string() : window;
       },
       372 + 45, 226 + 13},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    not_opened.clear();
    const std::string window = row.open();
    ASSERT_FALSE(window.empty()) << not_opened << console.errors();
    ASSERT_NO_FATAL_FAILURE(fail_read());
    display.raise(window);
    ASSERT_FALSE(ClickToOpen(console, window, row.ok_x, row.ok_y, "^RAID Console$").empty()) << "OK is refused";
    EXPECT_EQ(AnswerBox(console, std::string("raidgui_refused_unread_") + row.name), unread);
    EXPECT_TRUE(display.wait_window_gone(window, console.pid(), std::chrono::seconds(60)));
    // The refusal is the only box: the next one is the next command's (a second box about a
    // failed command would come first).
    Park(main);
    ASSERT_TRUE(Choose(console, main, "alt+c", {"w"}));
    EXPECT_EQ(AnswerBox(console, std::string("raidgui_after_refusal_") + row.name), unread);
    EXPECT_TRUE(display.windows("^Reconstruction$", console.pid()).empty()) << "no migration followed";
    ASSERT_NO_FATAL_FAILURE(read_again());
  }

  // The drive's own menu after a failed read: Tools, Make hot spare refuses before it asks.
  ASSERT_NO_FATAL_FAILURE(fail_read());
  Park(main);
  ASSERT_TRUE(OpenPopup(console, main, [&] { display.right_click(main, kDriveLineX, kFirstDriveY + 3 * kLineHeight); }));
  for (const char* key : {"Down", "Right", "Return"}) display.press(key);
  const std::string box = display.wait_window("^RAID Console$|^Hot Spare$", console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(box.empty());
  EXPECT_EQ(display.window_title(box), "RAID Console") << "the target is asked first";
  if (display.window_title(box) == "Hot Spare") {
    ASSERT_TRUE(GiveUntil(box, [&] { display.key(box, "Return"); }, [&] { return !display.shown(box); }));
  }
  EXPECT_EQ(AnswerBox(console, "raidgui_hot_spare_refused_unread"), unread);
  EXPECT_TRUE(display.windows("^Hot Spare$", console.pid()).empty());

  // Only the Rescans' own commands that count as changes (each drive's preparation in the scan).
  std::vector<std::string> changing = ChangingCommands(Journal(server, from), 0);
  std::erase_if(changing, [](const std::string& line) { return line.find(" op=0x75 ") != std::string::npos; });
  EXPECT_EQ(changing, std::vector<std::string>{});
  ASSERT_EQ(server.Emu({"inject", "clear"}), 0);
  EXPECT_EQ(rs::test::emulated_logical_drives(server.root()), before);
  ExitFromMenu(console, main, 0);
}

// Learning an adapter's alarm state changes nothing on it. Each adapter's alarm read fails once
// (the console then shows the alarm off): at the connection (adapter 0) and at the switch to
// adapter 1. Both adapters keep their alarm on; only the alarm menu's own choice writes it.
TEST_F(MenuCommandsOnXTest, LearningTheAlarmStateWritesNothing) {
  static constexpr char kAdapter[] = "adapter class=40 channels=1\ndisk 0 0\nld raid=0 drives=0:0\n";
  enginetest::EngineMachine server("GUIALARM", rs::test::test_address("raidgui.menus.alarm"), "40ld");
  ASSERT_EQ(AdaptersFromTopology(server, "topology.txt", std::string(kAdapter) + kAdapter), 0);
  const auto fail_alarm_read = [&](const char* adapter) {
    ASSERT_EQ(server.Emu({"inject", "status", "0x30", "--opcode", "0x51", "--adapter", adapter, "--count", "1"}), 0);
  };
  // Adapter Properties reads the adapter after whatever the console sent before it: opened and
  // closed, it marks the end of those commands.
  const auto after_the_commands_sent = [&](const Child& console, const std::string& main) {
    const std::string properties = FromMainMenu(console, main, "alt+a", "p", "^Adapter Properties$");
    ASSERT_FALSE(properties.empty()) << console.errors();
    ASSERT_TRUE(GiveUntil(properties, [&] { display.key(properties, "Escape"); },
                          [&] { return !display.shown(properties); }));
  };
  const auto alarms_on = [&] {
    const std::string adapters = rs::test::configured_adapters(server.root());
    std::size_t on = 0;
    for (std::size_t at = adapters.find(", alarm 0\n"); at != std::string::npos; at = adapters.find(", alarm 0\n", at + 1)) ++on;
    return on;
  };
  ASSERT_EQ(alarms_on(), 2u) << rs::test::configured_adapters(server.root());

  ASSERT_NO_FATAL_FAILURE(fail_alarm_read("0"));
  Child console;
  const std::string main = ServeAndLogIn(server, console);
  ASSERT_FALSE(main.empty()) << console.errors();
  ASSERT_TRUE(TreesFilled(main));
  ASSERT_NO_FATAL_FAILURE(after_the_commands_sent(console, main));
  EXPECT_EQ(alarms_on(), 2u) << "at the connection: " << rs::test::configured_adapters(server.root());

  ASSERT_NO_FATAL_FAILURE(fail_alarm_read("1"));
  ASSERT_TRUE(ChooseAdapter(console, main, 1));
  ASSERT_TRUE(TreesFilled(main));
  ASSERT_NO_FATAL_FAILURE(after_the_commands_sent(console, main));
  EXPECT_EQ(alarms_on(), 2u) << "at the switch: " << rs::test::configured_adapters(server.root());
  ExitFromMenu(console, main, 0);
}

// A rebuild asked for on adapter 0 with adapter 1 chosen in the adapter box at once (the choice
// given while the adapter still prepares the drive, and the switch confirmed): the rebuild goes
// on with adapter 0 or not at all, never on adapter 1. The switch waits for a command that
// awaits its adapter (message 45), or a request the command makes for adapter 0 once adapter 1 is
// in use is refused with its box; adapter 1's failed drive is not rebuilt.
TEST_F(MenuCommandsOnXTest, ACommandGoesOnOnlyWithTheAdapterItWasGivenFor) {
  constexpr char kAdapter[] = "adapter class=40 channels=2 auto-rebuild=0 rebuild-seconds=3600\n"
                              "disk 0 0\ndisk 0 1\ndisk 0 2\ndisk 1 0\ndisk 1 1\n"
                              "ld raid=5 drives=0:0,0:1,0:2\nld raid=1 drives=1:0,1:1\n";
  constexpr int kChannel1X = 90 + kChannelStep;
  enginetest::EngineMachine server("GUIREBUILDTARGET", rs::test::test_address("raidgui.menus.rebuild_target"), "40ld");
  Child console;
  const std::string main = Open(server, std::string(kAdapter) + kAdapter, console);
  ASSERT_FALSE(main.empty()) << console.errors();
  ASSERT_TRUE(TreesFilled(main));
  ASSERT_EQ(server.Emu({"journal", "on"}), 0);
  const auto sent = [&](const std::string& command) {
    const std::string journal = Journal(server);
    std::size_t count = 0;
    for (std::size_t at = journal.find(command); at != std::string::npos; at = journal.find(command, at + 1)) ++count;
    return count;
  };
  for (const char* adapter : {"0", "1"}) ASSERT_EQ(server.Emu({"fail", "1", "0", "--adapter", adapter}), 0);
  ASSERT_TRUE(rs::test::eventually([&] { return ConsoleLog().find("Channel 1, target 0 is now Failed") != std::string::npos; },
                                   std::chrono::seconds(60), std::chrono::milliseconds(200)))
      << ConsoleLog();
  // The scans after the failure are over once two change polls went by without a preparation of
  // 1:0: the next one (the rebuild's) is then answered late, while the adapter box is used.
  const auto prepared = [&] { return sent("port=0 op=0x75 p=00,10,"); };
  const auto change_polls = [&] { return sent("port=0 op=0xa1 p=0f,"); };
  ASSERT_TRUE(UnchangedOverTwoPolls(prepared, change_polls));
  ASSERT_EQ(server.Emu({"inject", "delay", "1500", "--opcode", "0x75", "--count", "1", "--adapter", "0"}), 0);

  // 1:0's menu, Rebuild; adapter 1 chosen while "Please Wait" shows, and the switch confirmed.
  ASSERT_FALSE(FromPopup(console, main, kChannel1X, kFirstDriveY, {"Down", "Return"}, "^Please Wait$").empty())
      << console.errors();
  ASSERT_TRUE(ChooseAdapter(console, main, 1));

  // The console on adapter 1: its tracker asks it. The boxes that came meanwhile answered, the
  // first one's picture taken.
  bool shot = false;
  ASSERT_TRUE(rs::test::eventually(
      [&] {
        for (const std::string& box : display.windows("^RAID Console$", console.pid())) {
          if (!shot) shot = !Shot("raidgui_request_for_the_adapter_left_refused", box).empty();
          display.key(box, "Return");
        }
        return sent("port=1 op=0xa4 p=02,") > 0;
      },
      std::chrono::seconds(60), std::chrono::milliseconds(200)));
  EXPECT_EQ(sent("port=1 op=0x08 "), 0u) << "a rebuild was started on adapter 1";
  // A rebuild that went on with adapter 0 is ended there, so that the console may end.
  server.Emu({"inject", "end", "rebuild", "1", "0", "--adapter", "0"});
  ExitFromMenu(console, main, 0);
}

}  // namespace
