// raidgui's menu commands as a person uses them on a real X server: Properties from an
// enclosure's right-click menu, and the Logical menu's initialise and check on an adapter
// without logical drives.
#include <gtest/gtest.h>

#include "tests/console/access/engine_machine.h"
#include "tests/console/shell/raidgui_x_fixture.h"
#include "tests/console/views/four_channel_topology.h"
#include "tests/support/test_addresses.h"
#include "tests/support/x_display.h"

namespace {

using namespace raidguitest;

class MenuCommandsOnXTest : public MainWindowOnXTest {};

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

}  // namespace
