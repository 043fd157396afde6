// raidgui's windows that wait for an answer, beside other windows, as a person meets them on a
// real X server against the emulator: a question is answered only in its own window (closing
// another window beside it answers nothing and changes no adapter), a window's buttons act on
// that window alone, and an adapter notice that comes while a window waits is shown.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/console/shell/raidgui_x_fixture.h"
#include "tests/console/views/four_channel_topology.h"
#include "tests/support/tool_run.h"
#include "tests/support/waits.h"

namespace {

using namespace raidguitest;

class WaitsOnXTest : public OwnServerOnXTest {
 protected:
  WaitsOnXTest() : OwnServerOnXTest("GUIWAITS", "raidgui.waits", "40ld") {}
  // The device windows' adapter, its rebuilds slow, with 1:0 a hot spare for the RAID 1.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OwnServerOnXTest::SetUp());
    std::string topology = kFourChannelTopology;
    const std::string first_line = "adapter class=40 channels=4";
    ASSERT_EQ(topology.rfind(first_line, 0), 0u);
    topology.insert(first_line.size(), " rebuild-seconds=3600");
    ASSERT_NO_FATAL_FAILURE(CreateAdapters("topology.txt", topology + "spare 1 0\n"));
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_TRUE(TreesFilled(main));
  }
  static constexpr int kViewLogX = 410;
  // Logical drives 0 and 1 in the configuration tree, and the text of channel 0's first drive.
  static constexpr int kLdX = 120, kFirstLdY = 511, kSecondLdY = 543;
  static constexpr int kDriveLineX = 90;
  // Delete Logical Drive's OK.
  static constexpr int kDeleteOkX = 250 + 45, kDeleteOkY = 110 + 13;
  // The width of the box "Apply "Make hot spare" to the selected items?"; the box that says
  // "No suitable drive is selected." is narrower.
  static constexpr int kApplyBoxWidth = 280;
  // Array Properties' Next and Physical Drive Properties' "< Previous".
  static constexpr int kArrayNextX = 124 + 50, kStepY = 320 + 13;
  static constexpr int kDrivePreviousX = 16 + 50, kDrivePreviousY = 372 + 13;
  // The level window: its title, the first level of its list and its Start button.
  static constexpr char kLevelTitle[] = "^Logical Drive Migration$";
  static constexpr int kRaidListX = 80, kFirstLevelY = 160;
  static constexpr int kStartX = 216 + 45, kStartY = 320 + 13;

  // A window of the table: how it opens (its window, or "" when none did), its title and the
  // keys that close it.
  struct Opener {
    const char* name;
    std::function<std::string()> open;
    const char* title;
    const char* closing_keys;
  };

  void Rest() {
    display.move(main, 600, 400 + 4 * (rests_++ % 2));
    display.settle(main);
  }
  std::string FromMenu(const char* menu, const char* item, const char* title) {
    std::string opened;
    for (int attempt = 0; attempt < 3 && opened.empty(); ++attempt) {
      Rest();
      if (ChooseFromMenu(console, main, menu, item)) opened = NewOf(title);
    }
    return opened;
  }
  // The window of that title an item of a submenu of the main window's menu opens (the keys of
  // the menu, then of the submenu and its item); "" when none opened.
  std::string FromMenuKeys(const char* menu, const std::vector<std::string>& items, const char* title) {
    std::string opened;
    for (int attempt = 0; attempt < 3 && opened.empty(); ++attempt) {
      Rest();
      if (!ChooseFromMenu(console, main, menu, items.front())) continue;
      for (std::size_t i = 1; i < items.size(); ++i) display.press(items[i]);
      opened = NewOf(title);
    }
    return opened;
  }
  std::string FromTree(int x, int y, const char* title) {
    const std::vector<std::string> before = display.windows(title, console.pid());
    std::string opened;
    for (int attempt = 0; attempt < 5 && opened.empty(); ++attempt) {
      display.double_click(main, x, y);
      opened = NewOf(title, before, std::chrono::seconds(4));
    }
    return opened;
  }
  std::string FromToolBar(int x, const char* title) {
    const std::vector<std::string> before = display.windows(title, console.pid());
    Rest();
    return OpenNew(console, main, [&] { display.click(main, x, kToolBarY); }, title, before);
  }
  // Logical drive 1's Delete from its right-click menu.
  std::string DeleteQuestion() {
    std::string opened;
    for (int attempt = 0; attempt < 3 && opened.empty(); ++attempt) {
      if (attempt != 0) display.press("Escape");  // a menu left open
      Rest();
      if (!OpenPopup(console, main, [&] { display.right_click(main, kLdX, kSecondLdY); })) continue;
      display.press("Down");
      display.press("Return");
      opened = display.wait_window("^Delete Logical Drive$", console.pid(), std::chrono::seconds(10));
    }
    return opened;
  }
  // A window of that title which was not among `before`, within `wait`.
  std::string NewOf(const char* title, const std::vector<std::string>& before = {},
                    std::chrono::seconds wait = std::chrono::seconds(15)) {
    std::string opened;
    rs::test::eventually([&] {
      for (const std::string& shown : display.windows(title, console.pid())) {
        if (std::find(before.begin(), before.end(), shown) == before.end()) opened = shown;
      }
      return !opened.empty();
    }, wait, std::chrono::milliseconds(100));
    return opened;
  }
  // Gives the input until a window of that title not among `before` shows; its id, or "".
  std::string OpenNew(const Child& child, const std::string& window, const std::function<void()>& give,
                      const char* title, const std::vector<std::string>& before) {
    std::string opened;
    GiveUntil(window, give, [&] {
      for (const std::string& shown : display.windows(title, child.pid())) {
        if (std::find(before.begin(), before.end(), shown) == before.end()) opened = shown;
      }
      return !opened.empty();
    });
    return opened;
  }
  bool KeyAway(const std::string& window, const char* keys) {
    return GiveUntil(window, [&] { display.key(window, keys); }, [&] { return !display.shown(window); });
  }
  // A logical drive's level window (Logical Drive Migration): its right-click menu, past
  // `downs` entries to Policies, the submenu's first entry (Advanced...).
  std::string LevelWindow(int y, int downs) {
    const std::vector<std::string> before = display.windows(kLevelTitle, console.pid());
    std::string opened;
    for (int attempt = 0; attempt < 3 && opened.empty(); ++attempt) {
      if (attempt != 0) display.press("Escape");  // a menu left open
      Rest();
      if (!OpenPopup(console, main, [&] { display.right_click(main, kLdX, y); })) continue;
      for (int down = 0; down < downs; ++down) display.press("Down");
      display.press("Right");
      display.press("Return");
      opened = NewOf(kLevelTitle, before, std::chrono::seconds(10));
    }
    return opened;
  }
  std::string Configured() { return rs::test::configured_adapters(server.root()); }
  bool Logged(const std::string& line) {
    return rs::test::eventually([&] { return ConsoleLog().find(line) != std::string::npos; },
                                std::chrono::seconds(60), std::chrono::milliseconds(200));
  }

  int rests_ = 0;
};

// Each question of the console waits while another window is open beside it; that window is
// closed from the keyboard (its Close, Cancel or OK, as a person presses it): it goes, the
// question stays and answers nothing, and no adapter changes. Then the question's own Cancel.
// Then windows in pairs, each closed in turn, and two level windows.
TEST_F(WaitsOnXTest, EachWindowTakesOnlyItsOwnAnswer) {
  const std::string configured = Configured();
  ASSERT_NE(configured.find("LD 1"), std::string::npos) << configured;
  const Opener questions[] = {
      {"clear_configuration", [&] { return FromMenu("alt+c", "l", "^Clear Configuration$"); }, "^Clear Configuration$",
       "Escape"},
      {"delete_logical_drive", [&] { return DeleteQuestion(); }, "^Delete Logical Drive$", "Escape"},
  };
  const Opener others[] = {
      // Windows without a wait of their own.
      {"physical_drive_properties", [&] { return FromTree(kDriveLineX, kFirstDriveY, "^Physical Drive Properties$"); },
       "^Physical Drive Properties$", "Escape"},
      {"logical_drive_properties", [&] { return FromTree(kLdX, kFirstLdY, "^Logical Drive Properties$"); },
       "^Logical Drive Properties$", "Escape"},
      {"rebuild_rate", [&] { return FromMenu("alt+a", "r", "^Rebuild Rate$"); }, "^Rebuild Rate$", "Return"},
      // Windows that wait for their own Close below the question.
      {"adapter_properties", [&] { return FromMenu("alt+a", "p", "^Adapter Properties$"); }, "^Adapter Properties$",
       "Escape"},
      {"configuration_report", [&] { return FromToolBar(kShowConfigurationX, "^Configuration$"); }, "^Configuration$",
       "Escape"},
      {"activity_log", [&] { return FromToolBar(kViewLogX, "^Activity Log$"); }, "^Activity Log$", "Escape"},
  };
  for (const Opener& question : questions) {
    for (const Opener& other : others) {
      SCOPED_TRACE(std::string(question.name) + " beside " + other.name);
      const std::string beside = other.open();
      ASSERT_FALSE(beside.empty()) << console.errors();
      display.settle(beside);
      const std::string asked = question.open();
      ASSERT_FALSE(asked.empty()) << console.errors();
      display.settle(asked);
      EXPECT_TRUE(KeyAway(beside, other.closing_keys)) << "the window beside the question closes";
      EXPECT_TRUE(display.shown(asked)) << "the question stays, unanswered";
      EXPECT_TRUE(display.windows("^Replace Configuration$", console.pid()).empty()) << "no second question";
      EXPECT_EQ(Configured(), configured);
      // Anything left answered with Cancel; the configuration stays whatever happened.
      for (const char* title : {"^Replace Configuration$", question.title, other.title}) {
        for (const std::string& left : display.windows(title, console.pid())) KeyAway(left, "Escape");
      }
      ASSERT_TRUE(display.windows(question.title, console.pid()).empty());
      EXPECT_EQ(Configured(), configured);
    }
  }

  // Two windows that each wait for their Close, or one beside a window without a wait: Close
  // in one closes that one, not the other, whichever opened first.
  const Opener configuration{"configuration_report", [&] { return FromToolBar(kShowConfigurationX, "^Configuration$"); },
                             "^Configuration$", "Escape"};
  const Opener log{"activity_log", [&] { return FromToolBar(kViewLogX, "^Activity Log$"); }, "^Activity Log$", "Escape"};
  const Opener drive{"physical_drive_properties",
                     [&] { return FromTree(kDriveLineX, kFirstDriveY, "^Physical Drive Properties$"); },
                     "^Physical Drive Properties$", "Escape"};
  struct Pair {
    const Opener& first;
    const Opener& second;
    bool close_first;  // Close in the first (else in the second)
  };
  const Pair pairs[] = {
      {configuration, configuration, true}, {log, log, true},           {drive, configuration, true},
      {configuration, drive, true},         {drive, configuration, false}, {log, configuration, true},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(std::string(pair.first.name) + " then " + pair.second.name + (pair.close_first ? ", the first closed" : ", the second closed"));
    const std::string first = pair.first.open();
    ASSERT_FALSE(first.empty()) << console.errors();
    display.settle(first);
    const std::string second = pair.second.open();
    ASSERT_FALSE(second.empty()) << console.errors();
    display.settle(second);
    const std::string closed = pair.close_first ? first : second, kept = pair.close_first ? second : first;
    EXPECT_TRUE(KeyAway(closed, pair.close_first ? pair.first.closing_keys : pair.second.closing_keys));
    EXPECT_TRUE(display.shown(kept)) << "the other window stays";
    for (const char* title : {pair.first.title, pair.second.title}) {
      for (const std::string& left : display.windows(title, console.pid())) KeyAway(left, "Escape");
    }
  }

  // "< Previous" in Physical Drive Properties (drive 0:1) beside Array Properties, which waits
  // and shows array 1: the drive window steps to 0:0, the array window keeps array 1.
  const std::string drive_window = FromTree(kDriveLineX, kFirstDriveY + kLineHeight, "^Physical Drive Properties$");
  ASSERT_FALSE(drive_window.empty()) << console.errors();
  const std::string arrays = FromMenu("alt+l", "y", "^Array Properties$");
  ASSERT_FALSE(arrays.empty()) << console.errors();
  display.raise(arrays);
  display.settle(arrays);
  ASSERT_TRUE(ClickToChange(arrays, kArrayNextX, kStepY)) << "array 1 shown";
  const auto picture_in_front = [&](const std::string& window) {
    display.raise(window);
    display.move(main, 5, 5);  // the pointer on no button of either
    display.settle(window);
    return display.picture(window);
  };
  const std::string array_1 = picture_in_front(arrays);
  picture_in_front(drive_window);
  EXPECT_TRUE(ClickToChange(drive_window, kDrivePreviousX, kDrivePreviousY)) << "the drive window steps";
  EXPECT_EQ(picture_in_front(arrays), array_1) << "the array window did not step";
  for (const std::string& left : {arrays, drive_window}) KeyAway(left, "Escape");

  // Two level windows, RAID 0 chosen in each: logical drive 1's, then logical drive 0's on top.
  // Start in logical drive 1's migrates neither at once: the answer waits for the window on top,
  // whose Cancel lets it through; then logical drive 1 alone migrates.
  const std::string second = LevelWindow(kSecondLdY, 5);
  ASSERT_FALSE(second.empty()) << console.errors();
  ASSERT_TRUE(ClickToChange(second, kRaidListX, kFirstLevelY));
  const std::string first = LevelWindow(kFirstLdY, 4);
  ASSERT_FALSE(first.empty()) << console.errors();
  ASSERT_TRUE(ClickToChange(first, kRaidListX, kFirstLevelY));
  display.raise(second);
  display.settle(second);
  display.click(second, kStartX, kStartY);
  ASSERT_TRUE(KeyAway(first, "Escape"));
  EXPECT_TRUE(Logged("Migration of logical drive 1 started")) << ConsoleLog();
  EXPECT_EQ(ConsoleLog().find("Migration of logical drive 0 started"), std::string::npos) << ConsoleLog();
  EXPECT_FALSE(display.shown(second)) << "its Start closed it";
  EXPECT_NE(Configured().find("LD 0  RAID 5"), std::string::npos) << Configured();
  // The console ends once the adapter has finished the migration.
  ASSERT_EQ(server.Emu({"inject", "end", "migration", "1"}), 0);
  ASSERT_TRUE(display.wait_window_gone("^Reconstruction$", console.pid(), std::chrono::seconds(60)));
  Park(main);
  ExitFromMenu(console, main, 0);
}

// A rebuild fails while the Configuration window waits for its Close: the rebuild's window goes
// and its failure is said at once, not lost in the wait.
TEST_F(WaitsOnXTest, ARebuildThatFailsWhileAWindowWaitsIsSaid) {
  ASSERT_EQ(server.Emu({"fail", "1", "1"}), 0);  // the spare 1:0 is rebuilt; the console finds it
  const std::string rebuild = display.wait_window("^Rebuild$", console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(rebuild.empty()) << ConsoleLog();
  const std::string report = FromToolBar(kShowConfigurationX, "^Configuration$");
  ASSERT_FALSE(report.empty()) << console.errors();
  // Two failed progress reads in a row end the rebuild as failed.
  ASSERT_EQ(server.Emu({"inject", "status", "0x11", "--opcode", "0x18", "--count", "2"}), 0);
  ASSERT_TRUE(Logged("Rebuild of channel 1, target 0 failed")) << ConsoleLog();
  const std::string notice = display.wait_window("^Channel 1, Target 0$", console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(notice.empty()) << "the failure is said";
  EXPECT_TRUE(display.shown(report)) << "said while the window still waits";
  Shot("raidgui_x_notice_during_a_wait", "");
  ASSERT_TRUE(Answer("^Channel 1, Target 0$", console));
  EXPECT_TRUE(display.wait_window_gone("^Rebuild$", console.pid(), std::chrono::seconds(60)));
  ASSERT_TRUE(KeyAway(report, "Escape"));
  // The adapter itself went on rebuilding (only the reads failed): the console may end once it
  // has finished. It refuses to end while it still shows the drive rebuilding, and learns of the
  // end from the server's notice a moment later.
  ASSERT_EQ(server.Emu({"inject", "end", "rebuild", "1", "0"}), 0);
  ASSERT_TRUE(Logged("Channel 1, target 0 is now Online")) << ConsoleLog();
  Park(main);
  ExitFromMenu(console, main, 0);
}

// A window whose own question waits takes no input until it is answered: Enclosure Management,
// whose fan lamp opened Enclosure Status, keeps its Escape given meanwhile; it closes with the
// Escape given once Enclosure Status is answered.
TEST_F(WaitsOnXTest, AWindowWhoseQuestionWaitsTakesNoInput) {
  constexpr int kChannel2FanX = 656, kLampY = 167;
  const std::string channels = FromMenu("alt+a", "e", "^Enclosure Management$");
  ASSERT_FALSE(channels.empty()) << console.errors();
  display.settle(channels);
  const std::string status = ClickToOpen(console, channels, kChannel2FanX, kLampY, "^Enclosure Status$");
  ASSERT_FALSE(status.empty()) << console.errors();
  display.settle(status);
  display.key(channels, "Escape");
  // Answered after the Escape, in the order given.
  ASSERT_TRUE(KeyAway(status, "Return"));
  EXPECT_TRUE(display.shown(channels)) << "the Escape given while its question waited closed it";
  ASSERT_TRUE(KeyAway(channels, "Escape"));
  Park(main);
  ExitFromMenu(console, main, 0);
}

// Rebuild Rate's OK is the main window's answer, which writes the rate, also when the
// rebuild's progress window was clicked while the rate window was open (it came between them
// in the console's windows).
TEST_F(WaitsOnXTest, TheRateChosenIsWrittenWhateverWindowWasClickedMeanwhile) {
  constexpr int kRateTrackX = 24 + 270, kRateTrackY = 48 + 9, kRateOkX = 134 + 45, kRateOkY = 120 + 13;
  ASSERT_NE(Configured().find("rebuild rate 30%"), std::string::npos) << Configured();
  ASSERT_EQ(server.Emu({"fail", "1", "1"}), 0);  // the spare 1:0 is rebuilt; the console finds it
  const std::string rebuild = display.wait_window("^Rebuild$", console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(rebuild.empty()) << ConsoleLog();
  const std::string rate = FromMenu("alt+a", "r", "^Rebuild Rate$");
  ASSERT_FALSE(rate.empty()) << console.errors();
  display.settle(rate);
  display.click(rebuild, 10, 10);
  ASSERT_TRUE(ClickToChange(rate, kRateTrackX, kRateTrackY)) << "the rate's scroll bar did not move";
  ASSERT_TRUE(ClickAway(rate, kRateOkX, kRateOkY));
  EXPECT_TRUE(rs::test::eventually([&] { return Configured().find("rebuild rate 40%") != std::string::npos; },
                                   std::chrono::seconds(60), std::chrono::milliseconds(200)))
      << Configured();
  ASSERT_EQ(server.Emu({"inject", "end", "rebuild", "1", "0"}), 0);
  ASSERT_TRUE(Logged("Channel 1, target 0 is now Online")) << ConsoleLog();
  Park(main);
  ExitFromMenu(console, main, 0);
}

// Drives that change while "Delete Logical Drive" waits are shown in the trees at once. A spare
// taken into logical drive 1 (its member 1:1 failed) changes the configuration under the
// question: OK is refused with a box and nothing is written. A member failing without a spare
// changes states only: Cancel changes nothing. The same while a box of the main window asks
// (Make hot spare's). A ready disk failing: OK deletes logical drive 1, the one the question
// named.
TEST_F(WaitsOnXTest, DrivesThatChangeWhileAQuestionWaitsAreShown) {
  const auto failed_shown = [&](int channel, int line) {
    return rs::test::eventually([&] { return FailedPicturePixels(display, main, channel, line) > 0; },
                                std::chrono::seconds(60), std::chrono::milliseconds(200));
  };
  const auto asked_with_drive_failed = [&](const char* channel, const char* target, int line) {
    const std::string asked = DeleteQuestion();
    EXPECT_FALSE(asked.empty()) << console.errors();
    if (asked.empty()) return asked;
    display.settle(asked);
    EXPECT_EQ(FailedPicturePixels(display, main, std::stoi(channel), line), 0);
    EXPECT_EQ(server.Emu({"fail", channel, target}), 0);
    EXPECT_TRUE(failed_shown(std::stoi(channel), line)) << "drawn failed while the question waits";
    EXPECT_TRUE(display.shown(asked)) << "the question still waits";
    return asked;
  };

  // 1:1 fails; the spare 1:0 takes its place in logical drive 1 and is rebuilt.
  std::string asked = asked_with_drive_failed("1", "1", 1);
  ASSERT_FALSE(asked.empty());
  Shot("raidgui_x_drive_failed_under_a_question", "");
  const std::string after_fail = Configured();
  ASSERT_NE(after_fail.find("LD 1"), std::string::npos) << after_fail;
  ASSERT_TRUE(ClickAway(asked, kDeleteOkX, kDeleteOkY));
  ASSERT_TRUE(Answer("^RAID Console$", console)) << "the configuration changed: said" << console.errors();
  EXPECT_EQ(Configured(), after_fail) << "nothing written";
  const std::string rebuild = display.wait_window("^Rebuild$", console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(rebuild.empty()) << ConsoleLog();
  ASSERT_EQ(server.Emu({"inject", "end", "rebuild", "1", "0"}), 0);
  ASSERT_TRUE(Logged("Channel 1, target 0 is now Online")) << ConsoleLog();
  ASSERT_TRUE(display.wait_window_gone("^Rebuild$", console.pid(), std::chrono::seconds(60)));

  // 0:1 of logical drive 0 fails with no spare left: its state alone changes. Cancel.
  asked = asked_with_drive_failed("0", "1", 1);
  ASSERT_FALSE(asked.empty());
  const std::string degraded = Configured();
  ASSERT_TRUE(KeyAway(asked, "Escape"));
  EXPECT_EQ(Configured(), degraded) << "Cancel changes nothing";

  // Physical, Tools, Make hot spare for the ready 0:3 (a global spare): its question, a box of
  // the main window, waits while 1:2 of logical drive 1 fails. Cancel changes nothing.
  // A refresh that fills the trees anew drops the choice of 0:3: the narrower box then says
  // that no suitable drive is chosen, and 0:3 is chosen again.
  asked.clear();
  for (int attempt = 0; attempt < 3 && asked.empty(); ++attempt) {
    Rest();
    display.click(main, kDriveLineX, kFirstDriveY + 3 * kLineHeight);
    display.settle(main);
    const std::string box = FromMenuKeys("alt+p", {"t", "h"}, "^RAID Console$");
    ASSERT_FALSE(box.empty()) << console.errors();
    display.settle(box);
    if (display.size(box).first >= kApplyBoxWidth) {
      asked = box;
    } else {
      ASSERT_TRUE(KeyAway(box, "Return"));
    }
  }
  ASSERT_FALSE(asked.empty()) << "Apply 'Make hot spare' to the selected items?";
  EXPECT_EQ(FailedPicturePixels(display, main, 1, 2), 0);
  ASSERT_EQ(server.Emu({"fail", "1", "2"}), 0);
  EXPECT_TRUE(failed_shown(1, 2)) << "drawn failed while the box waits";
  EXPECT_TRUE(display.shown(asked)) << "the box still waits";
  Shot("raidgui_x_drive_failed_under_a_box", "");
  const std::string spare_degraded = Configured();
  ASSERT_TRUE(KeyAway(asked, "Escape"));
  EXPECT_EQ(Configured(), spare_degraded) << "Cancel changes nothing";

  // The ready 0:3 fails; OK deletes logical drive 1 and keeps logical drive 0.
  asked = asked_with_drive_failed("0", "3", 3);
  ASSERT_FALSE(asked.empty());
  ASSERT_TRUE(ClickAway(asked, kDeleteOkX, kDeleteOkY));
  EXPECT_TRUE(rs::test::eventually([&] { return Configured().find("LD 1") == std::string::npos; },
                                   std::chrono::seconds(60), std::chrono::milliseconds(200)))
      << Configured();
  EXPECT_NE(Configured().find("LD 0  RAID 5"), std::string::npos) << Configured();
  Park(main);
  ExitFromMenu(console, main, 2);  // a configuration was written
}

}  // namespace
