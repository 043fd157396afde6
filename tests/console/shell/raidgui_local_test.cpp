// raidgui in local mode on Xvfb: no registration server, the console's own (emulated) adapters
// reached through its local adapter layer.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "adapter/password_file.h"
#include "tests/console/shell/raidgui_x_fixture.h"
#include "tests/support/waits.h"

namespace {

using namespace raidguitest;

class LocalConsoleOnXTest : public MainWindowOnXTest {
 protected:
  static constexpr int kDriveTextX = 90;
  // Beyond the main window's right edge: no list there.
  static constexpr int kOutsideX = 1150, kOutsideY = 300;

  static int DriveY(int line) { return kFirstDriveY + line * kLineHeight; }

  // The machine's adapters made of that topology, its administrator's password set, and the
  // console started until its server selection shows (`selection`).
  void StartAtTheSelection(const std::string& topology, std::string* selection) {
    const std::string path = root.path() + "/topology.txt";
    std::ofstream(path) << topology;
    ASSERT_EQ(root.emu({"create", "--topology", path}), 0);
    ASSERT_EQ(write_admin_password_to(root.path() + "/System32/drivers/etc/raidpass.val", kPassword),
              RaidpassWrite::ok);
    console = Start({});
    *selection = display.wait_window("Select a Server", console.pid());
    ASSERT_FALSE(selection->empty()) << console.errors();
  }
  // The machine's adapters made of that topology, and the console logged in to them from the
  // server selection with the administrator's password, until its main window shows the
  // channels' drives.
  void LogInLocally(const std::string& topology) {
    std::string selection;
    ASSERT_NO_FATAL_FAILURE(StartAtTheSelection(topology, &selection));
    display.click(selection, 336 + 95, 139);  // the password field
    display.type(selection, kPassword);
    ASSERT_TRUE(ClickAway(selection, 309, 303));  // OK
    main = display.wait_window(kMainTitle, console.pid());
    ASSERT_FALSE(main.empty()) << console.errors();
    Park(main);
    ASSERT_TRUE(TreesFilled(main));
  }
  // Whether the drive on `line` of the channel's tree shows chosen: its text white on black.
  bool ShownChosen(int channel, int line) {
    const int x = kDriveTextX + channel * kChannelStep, y = DriveY(line) - 5;
    return display.count_shown(main, "#000000", x, y, 40, 10) > display.count_shown(main, "#FFFFFF", x, y, 40, 10);
  }
  // The black of the chosen drive's line on `line` of the channel's tree: its highlight is as
  // wide as its text, which a running command replaces ("(1:0)-" while a format runs).
  int ChosenLineBlack(int channel, int line) {
    return display.count_shown(main, "#000000", kDriveTextX + channel * kChannelStep - 10, DriveY(line) - 7, 110, 14);
  }

  Child console;
  std::string main;
};

// The layer's failures show as boxes of their own, an empty text under the failure as the
// caption: the change poll's enquiry that fails once ("Enquiry Error"), raised on the console's
// thread, and a format whose command fails in the worker thread that sends it ("Sync Thread
// Error"), shown by the console's thread.
TEST_F(LocalConsoleOnXTest, TheLocalLayersFailuresShowAsBoxes) {
  ASSERT_NO_FATAL_FAILURE(LogInLocally("adapter class=40 channels=2\n"
                                       "disk 0 0\ndisk 0 1\ndisk 1 0\ndisk 1 1\nld raid=1 drives=0:0,1:0\n"));

  ASSERT_EQ(root.emu({"inject", "status", "0x10", "--opcode", "0xa1", "--sub", "15", "--count", "1"}), 0);
  const std::string enquiry = display.wait_window("^Enquiry Error$", console.pid());
  ASSERT_FALSE(enquiry.empty()) << console.errors();
  display.settle(enquiry);
  Shot("layer_box_enquiry_error", enquiry);
  ASSERT_TRUE(Answer("^Enquiry Error$", console));

  // The free drive 1:1 chosen, Physical, Format, and yes to the question. Before the format the
  // console asks the drive what it is and how large (two pass-through commands, let through);
  // the format's own command, the next one, fails.
  std::string question;
  int ready = -1;  // the chosen line as it shows the drive's state
  for (int attempt = 0; attempt < 3 && question.empty(); ++attempt) {
    Park(main);
    display.click(main, kDriveTextX + kChannelStep, DriveY(1));
    Park(main);
    // Chosen before the menu: Format with no drive chosen asks nothing of a drive.
    if (!rs::test::eventually([&] { return ShownChosen(1, 1); }, std::chrono::seconds(10),
                              std::chrono::milliseconds(100))) {
      continue;
    }
    ready = ChosenLineBlack(1, 1);
    if (!ChooseFromMenu(console, main, "alt+p", "f")) continue;
    question = display.wait_window("^RAID Console$", console.pid(), std::chrono::seconds(10));
  }
  ASSERT_FALSE(question.empty()) << "the format's question";
  ASSERT_EQ(root.emu({"inject", "delay", "1", "--opcode", "0x03", "--count", "2"}), 0);
  ASSERT_EQ(root.emu({"inject", "status", "0x10", "--opcode", "0x03", "--count", "1"}), 0);
  ASSERT_TRUE(GiveUntil(question, [&] { display.key(question, "Return"); }, [&] { return !display.shown(question); }));
  const std::string sync = display.wait_window("^Sync Thread Error$", console.pid());
  ASSERT_FALSE(sync.empty()) << ConsoleLog();
  display.settle(sync);
  Shot("layer_box_sync_thread_error", sync);
  ASSERT_TRUE(Answer("^Sync Thread Error$", console));
  // The failed format ends for the console at its next change poll, which may come after the
  // box: until then Exit only says that an operation runs.
  ASSERT_TRUE(rs::test::eventually([&] { return ChosenLineBlack(1, 1) == ready; }, std::chrono::seconds(60),
                                   std::chrono::milliseconds(200)))
      << "the drive's line never showed its state again";

  ExitFromMenu(console, main, 0);
}

// A drag begun on a drive of channel 1 that passes over channel 0's chosen drive and ends where
// no list is leaves that drive chosen: a channel list is never a drag's target.
TEST_F(LocalConsoleOnXTest, ADragAcrossAnotherChannelKeepsItsChoice) {
  ASSERT_NO_FATAL_FAILURE(LogInLocally("adapter class=40 channels=2\n"
                                       "disk 0 0\ndisk 0 1\ndisk 1 0\ndisk 1 1\nld raid=1 drives=0:0,1:0\n"));
  // Clicked until it shows chosen: any other repaint of the window (its status bar, its trees'
  // first paints) is no sign that the click has reached the list.
  display.move(main, kDriveTextX, DriveY(0));
  ASSERT_TRUE(GiveUntil(main, [&] { display.click(main, kDriveTextX, DriveY(0)); }, [&] { return ShownChosen(0, 0); }))
      << "0:0 never showed chosen";
  display.settle(main);
  const std::string arrow = display.cursor();
  ASSERT_FALSE(arrow.empty());

  // The ready drive 1:1 pressed, dragged over 0:0 and out of the window, let go there. A press
  // that began no drag (the cursor stayed the arrow) is made again.
  bool dragged = false;
  for (int attempt = 0; attempt < 3 && !dragged; ++attempt) {
    display.mouse_down(main, kDriveTextX + kChannelStep, DriveY(1));
    display.drag_to(main, kDriveTextX + kChannelStep, DriveY(1), kDriveTextX, DriveY(0), 10);
    dragged = rs::test::eventually([&] { return display.cursor() != arrow; }, std::chrono::seconds(5),
                                   std::chrono::milliseconds(100));
    display.drag_to(main, kDriveTextX, DriveY(0), kOutsideX, kOutsideY, 10);
    display.mouse_up();
  }
  ASSERT_TRUE(dragged) << "no drag began";
  Park(main);
  display.settle(main);
  Shot("drag_across_a_channel", main);
  EXPECT_TRUE(ShownChosen(0, 0)) << "0:0 chosen as it was";
  EXPECT_TRUE(display.windows("^RAID Console$", console.pid()).empty()) << "nothing asked";

  ExitFromMenu(console, main, 0);
}

// The server selection takes the keyboard when it opens, its password field the focus, where
// no window manager gives them: the password typed at once (the pointer away from the window)
// and Enter log in.
TEST_F(LocalConsoleOnXTest, APasswordTypedIntoTheSelectionJustOpenedLogsIn) {
  std::string selection;
  ASSERT_NO_FATAL_FAILURE(
      StartAtTheSelection("adapter class=40 channels=1\ndisk 0 0\ndisk 0 1\nld raid=1 drives=0:0,0:1\n", &selection));
  EXPECT_TRUE(rs::test::eventually([&] { return display.focused() == selection; }, std::chrono::seconds(60)))
      << "the selection holds the keyboard";
  display.type_with_the_pointer_away(selection, kPassword);
  display.press("Return");
  main = display.wait_window(kMainTitle, console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(main.empty()) << "the password did not reach the selection";
  Park(main);
  ExitFromMenu(console, main, 0);
}

}  // namespace
