// What two consoles on one machine show of the same adapter, on a real X server against
// raidserver: one with full access, one that took view-only access because the first holds
// full access. Both show the drive a hot spare replaced as failed, drives inserted at targets
// that were empty until then, and a member taken out of its target as failed, without a Rescan;
// both log the member's failure in their RAID.LOG.
#include <gtest/gtest.h>

#include <array>

#include "tests/console/shell/raidgui_x_fixture.h"
#include "tests/support/test_addresses.h"
#include "tests/support/tool_run.h"
#include "tests/support/waits.h"

namespace {

using namespace raidguitest;

class TwoConsolesOnXTest : public MainWindowOnXTest {
 protected:
  // A RAID 5 on channel 0 with a global spare on channel 1 and a ready drive beside it; the
  // spare's rebuild is short.
  static constexpr char kTopology[] =
      "adapter class=40 channels=2 rebuild-seconds=2\n"
      "disk 0 0\ndisk 0 1\ndisk 0 2\ndisk 1 0\ndisk 1 1\n"
      "ld raid=5 drives=0:0,0:1,0:2\nspare 1 0\n";

  struct Seen {
    std::array<int, 2> lines;    // drive lines of channels 0 and 1
    std::array<bool, 2> failed;  // the pictures of 0:1 and 0:2 struck through
    bool operator==(const Seen&) const = default;
  };
  Seen Shown(const std::string& window) {
    // The two windows lie over each other: the one looked at goes in front.
    display.raise(window);
    display.settle(window);
    return {{PictureLines(display, window, kDrivePictureX, kFirstDriveY),
             PictureLines(display, window, kDrivePictureX + kChannelStep, kFirstDriveY)},
            {FailedPicturePixels(display, window, 0, 1) > 0, FailedPicturePixels(display, window, 0, 2) > 0}};
  }
  // Both windows show `expected` within the time a few change polls take.
  void ExpectBothShow(const Seen& expected) {
    for (const auto& [window, who] : {std::pair{full_main, "full"}, std::pair{view_main, "view"}}) {
      Seen now{};
      EXPECT_TRUE(rs::test::eventually([&] { return (now = Shown(window)) == expected; },
                                       std::chrono::seconds(60), std::chrono::milliseconds(200)))
          << who << ": channel 0 " << now.lines[0] << " lines, channel 1 " << now.lines[1]
          << (now.failed[0] ? ", 0:1 failed" : ", 0:1 not failed") << (now.failed[1] ? ", 0:2 failed" : ", 0:2 not failed");
    }
  }

  enginetest::EngineMachine server{"GUISEEN", rs::test::test_address("engine.GUISEEN"), "40ld"};
  rs::test::MachineRoot second_root{"raidgui-seen"};
  std::string full_main, view_main;
};

TEST_F(TwoConsolesOnXTest, AViewOnlyConsoleShowsWhatTheFullAccessConsoleShows) {
  const std::string topology = server.root() + "/seen.txt";
  std::ofstream(topology) << kTopology;
  ASSERT_EQ(server.Emu({"create", "--topology", topology}), 0);
  // 0:1 fails; the spare 1:0 takes its place and is rebuilt before the consoles connect.
  ASSERT_EQ(server.Emu({"fail", "0", "1"}), 0);
  ASSERT_TRUE(rs::test::eventually([&] { return rs::test::emulated_drive_state(server.root(), "1:0") == "online"; },
                                   std::chrono::seconds(30), std::chrono::milliseconds(200)));
  fs::create_directories(second_root.path() + "/System32/drivers/etc");
  Serve(server, {root.path(), second_root.path()});

  Child full = Start({"-server", "GUISEEN", "-password", kPassword});
  full_main = display.wait_window(kMainTitle, full.pid());
  ASSERT_FALSE(full_main.empty()) << full.errors();
  // The second console comes from another machine: full access is taken, it views only.
  Child viewer = StartOn(second_root.path(), {"-server", "GUISEEN", "-password", kPassword});
  ASSERT_TRUE(Answer("^Full access in use$", viewer)) << viewer.errors();
  view_main = display.wait_window(kMainTitle, viewer.pid());
  ASSERT_FALSE(view_main.empty()) << viewer.errors();
  Park(full_main);
  Park(view_main);

  // Channel 0: 0:0, the failed 0:1, 0:2; channel 1: the spare now online and the ready 1:1.
  ExpectBothShow({{3, 2}, {true, false}});
  Shot("raidgui_view_only_failed_drive", view_main);  // the last one raised

  // Drives put in at targets no drive held so far: 0:3, then 1:2 and 1:3.
  ASSERT_EQ(server.Emu({"insert", "0", "3"}), 0);
  ExpectBothShow({{4, 2}, {true, false}});
  ASSERT_EQ(server.Emu({"insert", "1", "2"}), 0);
  ASSERT_EQ(server.Emu({"insert", "1", "3"}), 0);
  ExpectBothShow({{4, 4}, {true, false}});
  display.raise(full_main);
  display.settle(full_main);
  Shot("raidgui_inserted_drives", full_main);

  // A member taken out: 0:2 keeps its line in the logical drive, failed.
  ASSERT_EQ(server.Emu({"remove", "0", "2"}), 0);
  ExpectBothShow({{4, 4}, {true, true}});
  for (const std::string& machine : {root.path(), second_root.path()}) {
    EXPECT_TRUE(rs::test::eventually(
        [&] { return rs::test::read_file(machine + "/System32/RAID.LOG").find("Channel 0, target 2 is now Failed") != std::string::npos; },
        std::chrono::seconds(60), std::chrono::milliseconds(200)))
        << machine << ":\n" << rs::test::read_file(machine + "/System32/RAID.LOG");
  }
  display.raise(full_main);
  display.settle(full_main);
  Shot("raidgui_removed_member", full_main);

  for (auto* console : {&viewer, &full}) {
    const std::string window = display.wait_window(kMainTitle, console->pid());
    ExitFromMenu(*console, window, 0);
  }
}

}  // namespace
