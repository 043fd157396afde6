// raidgui's menu commands as a person uses them on a real X server: Properties from an
// enclosure's right-click menu, the Logical menu's initialise and check on an adapter without
// logical drives, every command that changes an adapter after its configuration could not be
// read, Write configuration without a new logical drive, and the adapter command's question.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "adapter/trc_opcodes.h"
#include "console/access/ntrc/opcode_table.h"
#include "tests/console/access/engine_machine.h"
#include "tests/console/shell/raidgui_x_fixture.h"
#include "tests/console/views/four_channel_topology.h"
#include "tests/support/test_addresses.h"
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
};

TEST_F(MenuCommandsOnXTest, EnclosurePropertiesFromTheEnclosuresMenu) {
  // The SAF-TE enclosure 2:6: the second line of channel 2's list, after the CD-ROM 2:3.
  constexpr int kEnclosureX = 90 + 2 * kChannelStep, kEnclosureY = kFirstDriveY + kLineHeight;
  constexpr int kOkX = 450 + 45, kOkY = 360 + 13;
  enginetest::EngineMachine server("GUIENCL", rs::test::test_address("raidgui.menus.enclosure"), "40ld");
  Child console;
  const std::string main = Open(server, kFourChannelTopology, console);
  ASSERT_FALSE(main.empty()) << console.errors();
  ASSERT_TRUE(TreesFilled(main));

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

// Adapter, Adapter command asks whether to go on: Escape and Cancel send nothing, OK sends it.
TEST_F(MenuCommandsOnXTest, TheAdapterCommandIsSentOnlyAfterOk) {
  enginetest::EngineMachine server("GUIB1", rs::test::test_address("raidgui.menus.b1"), "40ld");
  Child console;
  const std::string main = Open(server, "adapter class=40 channels=1\ndisk 0 0\nld raid=0 drives=0:0\n", console);
  ASSERT_FALSE(main.empty()) << console.errors();
  ASSERT_TRUE(TreesFilled(main));
  ASSERT_EQ(server.Emu({"journal", "on"}), 0);
  const auto ask = [&](const std::string& shot) {
    Park(main);
    if (!Choose(console, main, "alt+a", {"c"})) return std::string();
    const std::string box = display.wait_window("^RAID Console$", console.pid());
    if (!shot.empty() && !box.empty()) Shot(shot, box);
    return box;
  };
  // Escape, then OK: sent once, after OK.
  const std::string first = ask("raidgui_adapter_command_question");
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(GiveUntil(first, [&] { display.key(first, "Escape"); }, [&] { return !display.shown(first); }));
  const std::string second = ask("");
  ASSERT_FALSE(second.empty()) << "the console takes commands again";
  EXPECT_EQ(Journal(server).find(" op=0xb1 "), std::string::npos) << "Escape sent the command";
  ASSERT_TRUE(GiveUntil(second, [&] { display.key(second, "Return"); }, [&] { return !display.shown(second); }));
  EXPECT_TRUE(rs::test::eventually([&] { return Journal(server).find(" op=0xb1 ") != std::string::npos; },
                                   std::chrono::seconds(60), std::chrono::milliseconds(100)));
  ExitFromMenu(console, main, 0);
}

}  // namespace
