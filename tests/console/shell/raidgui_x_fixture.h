// The fixtures of raidgui's tests on a real X server (Xvfb, input with xdotool): a display of
// the test's own, a machine root for the console, raidgui started on it, its boxes answered,
// how it ended, screenshots (build/screenshots), and a main window logged in to a raidserver.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "adapter/password_file.h"
#include "tests/console/access/engine_machine.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_root.h"
#include "tests/support/test_addresses.h"
#include "tests/support/waits.h"
#include "tests/support/x_display.h"

namespace raidguitest {

namespace fs = std::filesystem;
using rs::test::Child;

inline constexpr char kPassword[] = "Gui-Secret";
inline const std::string kBin = RAIDSUITE_BIN_DIR;

// The main window's channel trees (client coordinates, menu bar included): each 134 pixels
// right of the one before, the drive pictures in a column, one line each 16 pixels below the
// root's, the first drive's line below the channel buttons.
inline constexpr int kDrivePictureX = 42, kChannelStep = 134, kFirstDriveY = 158, kLineHeight = 16;

// Red pixels of the drive picture at (channel, line) of the channel trees of the window on the
// screen: a failed drive's picture is struck through in red.
inline int FailedPicturePixels(const rs::test::XDisplay& display, const std::string& window, int channel, int line) {
  const int x = kDrivePictureX + channel * kChannelStep, y = kFirstDriveY + line * kLineHeight - 8;
  return display.count_shown(window, "#800000", x, y, 16, 16) + display.count_shown(window, "#FF0000", x, y, 16, 16);
}

// Lines of a tree of the window on the screen that show a picture at column x, from line y on,
// until the first empty one.
inline int PictureLines(const rs::test::XDisplay& display, const std::string& window, int x, int y) {
  int lines = 0;
  while (lines < 16 && display.count_shown(window, "#FFFFFF", x, y + lines * kLineHeight - 5, 14, 10) < 140) {
    ++lines;
  }
  return lines;
}

// The server's adapters made from a topology, the text of `file` in its root; the emulator's exit
// code.
// Waits until two more of what `polls` counts (the console's change polls) went by while what
// `count` counts stayed as it was: the console's scans that send it are over. False when that
// did not come within a minute.
inline bool UnchangedOverTwoPolls(const std::function<std::size_t()>& count, const std::function<std::size_t()>& polls) {
  return rs::test::eventually(
      [&] {
        const std::size_t before = count(), polled = polls();
        if (!rs::test::eventually([&] { return polls() >= polled + 2; }, std::chrono::seconds(20),
                                  std::chrono::milliseconds(100))) {
          return false;
        }
        return count() == before;
      },
      std::chrono::seconds(60), std::chrono::milliseconds(100));
}

inline int AdaptersFromTopology(enginetest::EngineMachine& server, const std::string& file, const std::string& topology) {
  const std::string path = server.root() + "/" + file;
  std::ofstream(path) << topology;
  return server.Emu({"create", "--topology", path});
}

class RaidguiTest : public ::testing::Test {
 protected:
  RaidguiTest() { fs::create_directories(root.path() + "/System32/drivers/etc"); }
  void SetUp() override {
    // Nothing runs on a display that is not the test's own.
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    // Taken now: googletest holds its lock while it reports a failure to the witness, and
    // asking it for the test then would wait for ever.
    test_name = TestName();
    ::testing::UnitTest::GetInstance()->listeners().Append(&witness);
  }
  // A failed wait is explained by what the screen showed when it failed and what the programs
  // printed.
  void TearDown() override {
    ::testing::UnitTest::GetInstance()->listeners().Release(&witness);
    if (!HasFailure()) return;
    for (const auto& [program, output] : outputs) {
      std::cout << "---- " << program << " wrote:\n" << rs::test::read_file(output + ".out") << rs::test::read_file(output + ".err");
    }
    std::cout << std::flush;
  }
  // At the test's first failure, while its programs still run: the windows shown, and a
  // picture of the screen (build/screenshots/failed_<test>.png). It runs under googletest's
  // lock: nothing in it may ask googletest anything or report a failure.
  class FailureWitness : public ::testing::EmptyTestEventListener {
   public:
    explicit FailureWitness(RaidguiTest& test) : test_(test) {}
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
      if (!result.failed() || seen_) return;
      seen_ = true;
      std::cout << "---- windows shown at the failure:\n";
      for (const std::string& window : test_.display.windows(".*")) {
        std::cout << window << " " << test_.display.window_title(window) << "\n";
      }
      std::cout << std::flush;  // seen even when the test runs out of time afterwards
      const std::string name = "failed_" + test_.test_name;
      if (!test_.SaveShot(test_.root.path() + "/" + name + ".png", name, "")) std::cout << "no picture of the screen\n" << std::flush;
    }

   private:
    RaidguiTest& test_;
    bool seen_ = false;
  };

  // raidgui (of the build, or `program`) on the test's machine, its own copy in the machine's
  // System32 so that its RAID.LOG and RAID.CON are the machine's.
  Child Start(const std::vector<std::string>& args, const std::string& program = {}) {
    return StartOn(root.path(), args, program);
  }
  Child StartOn(const std::string& machine_root, const std::vector<std::string>& args, const std::string& program = {}) {
    const std::string output = machine_root + "/raidgui" + std::to_string(outputs.size());
    outputs.emplace_back(program.empty() ? "raidgui " + std::to_string(outputs.size()) : program, output);
    return rs::test::start_program(program.empty() ? Console(machine_root) : program, args, machine_root,
                                   output + ".out", output + ".err");
  }
  // The console's program in the machine's System32: the build's files linked there (the
  // console's own log and report left out, they are the machine's).
  static std::string Console(const std::string& machine_root) {
    const std::string system32 = machine_root + "/System32";
    if (!fs::exists(system32 + "/raidgui")) {
      fs::create_directories(system32);
      for (const fs::directory_entry& file : fs::directory_iterator(kBin)) {
        const std::string name = file.path().filename();
        if (!file.is_regular_file() || name.rfind("RAID.", 0) == 0) continue;
        Place(file.path(), system32 + "/" + name);
      }
    }
    return system32 + "/raidgui";
  }
  // A file of the build put at `to`: linked, or copied where no link can be made.
  static void Place(const fs::path& from, const std::string& to) {
    std::error_code linked;
    fs::create_hard_link(from, to, linked);
    if (linked) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  }
  // The name of the running test (of the TEST_F; a TEST_P's "Name/Case" as "Name.Case", a file
  // name), for the rows of the address table of fixtures that several tests share.
  static std::string TestName() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '.');
    return name;
  }
  // The console's activity log on the test's machine.
  std::string ConsoleLog() const { return rs::test::read_file(root.path() + "/System32/RAID.LOG"); }

  // Gives input (a click, keys) to a window just shown until it has done what it is for: a
  // window mapped a moment ago may not take input yet. The input is given again only while the
  // window still shows and `done` has not held, and the wait for its answer doubles at each try
  // (3 s to 24 s, 45 s in all), so that a slow answer on a loaded machine is awaited rather than
  // given the input twice. Whether `done` held.
  bool GiveUntil(const std::string& window, const std::function<void()>& give, const std::function<bool()>& done) {
    std::chrono::milliseconds answer = std::chrono::seconds(3);
    for (int attempt = 0; attempt < 4; ++attempt, answer *= 2) {
      if (done()) return true;
      if (!display.shown(window)) break;
      give();
      if (rs::test::eventually(done, answer, std::chrono::milliseconds(50))) return true;
    }
    return done();
  }
  // Clicks (x, y) of the window until a window of that title shows for the process; its id, or
  // "" when none opened.
  std::string ClickToOpen(const Child& child, const std::string& window, int x, int y, const std::string& title) {
    return GiveToOpen(child, window, [&] { display.click(window, x, y); }, title);
  }
  // Gives the input until a window of that title shows for the process; its id, or "".
  std::string GiveToOpen(const Child& child, const std::string& window, const std::function<void()>& give,
                         const std::string& title) {
    std::string opened;
    GiveUntil(window, give, [&] {
      const std::vector<std::string> shown = display.windows(title, child.pid());
      if (!shown.empty()) opened = shown.front();
      return !opened.empty();
    });
    return opened;
  }
  // A click on the window that changes what it shows (a page, a choice, a list, a scroll bar);
  // done once the window has painted the change, so that the next click meets what it is meant
  // for. The pointer rests on the spot first, so that a button lit under it is no change, and
  // a text cursor blinking in the window is none either.
  [[nodiscard]] bool ClickToChange(const std::string& window, int x, int y) {
    display.move(window, x, y);
    const std::set<std::string> before = display.resting_pictures(window);
    if (before.empty()) return false;
    const bool changed = GiveUntil(window, [&] { display.click(window, x, y); }, [&] {
      const std::string now = display.picture(window);
      return !now.empty() && before.count(now) == 0;
    });
    if (changed) display.settle(window);
    return changed;
  }
  // Clicks (x, y) of the window until it is gone.
  bool ClickAway(const std::string& window, int x, int y) {
    return GiveUntil(window, [&] { display.click(window, x, y); }, [&] { return !display.shown(window); });
  }
  // A menu's item chosen with keys (the menu's, then the item's) in the window: the item's
  // key is pressed once the menu shows, and the menu opened again when its key was lost.
  bool ChooseFromMenu(const Child& child, const std::string& window, const std::string& menu, const std::string& item) {
    if (!OpenPopup(child, window, [&] { display.key(window, menu); })) return false;
    display.press(item);
    return true;
  }
  // Presses Return in the windows of that title (a message box's caption) of the process until
  // only `others` of them are left (a main window of the same title ignores the key).
  bool Answer(const std::string& title, const Child& child, std::size_t others = 0) {
    const auto left = [&] { return display.windows(title, child.pid()).size(); };
    if (!rs::test::eventually([&] { return left() > others; }, std::chrono::seconds(60), std::chrono::milliseconds(100))) {
      return false;
    }
    const std::vector<std::string> shown = display.windows(title, child.pid());
    return GiveUntil(
        shown.back(), [&] { for (const std::string& window : display.windows(title, child.pid())) display.key(window, "Return"); },
        [&] { return left() <= others; });
  }
  // The text of the box (a message box of the process), as a person copies it: a click into its
  // first line, Ctrl+A, Ctrl+C; "" when nothing new was copied.
  std::string BoxText(const std::string& box) {
    constexpr int kFirstLineY = 20;
    const std::string before = display.clipboard();
    std::string text;
    display.settle(box);
    GiveUntil(box, [&] {
      display.click(box, display.size(box).first * 3 / 5, kFirstLineY);
      display.key(box, "ctrl+a");
      display.key(box, "ctrl+c");
    }, [&] {
      text = display.clipboard();
      return !text.empty() && text != before;
    });
    return text != before ? text : "";
  }
  // Presses Return in every box of that title of the process until the process ends, however
  // many boxes follow one another (leaving asks a question after a warning, a moment later).
  // How it ended, or nothing when it did not end within the limit.
  std::optional<int> AnswerUntilEnd(const std::string& title, Child& child,
                                    std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const std::string& window : display.windows(title, child.pid())) display.key(window, "Return");
      if (std::optional<int> ended = child.wait(std::chrono::milliseconds(300))) return ended;
    }
    return std::nullopt;
  }
  // The console's boxes answered until it ends, then how it ended.
  void ExpectEndAnswering(Child& child, int code, const std::string& title = "^RAID Console$") {
    ExpectCleanEnd(AnswerUntilEnd(title, child), child, code);
  }
  // File, Exit in the console's main window, its boxes answered until it ends, then how it ended.
  void ExitFromMenu(Child& child, const std::string& main, int code) {
    ASSERT_TRUE(ChooseFromMenu(child, main, "alt+f", "x")) << "the File menu";
    ExpectEndAnswering(child, code);
  }
  // Opens a popup of the process (a menu, a drop-down list) with `open` (a click, a key on
  // `window`) and waits until it shows: a window of the process that was not there before,
  // painted. Not a count of windows: a progress window may close as the popup opens.
  bool OpenPopup(const Child& child, const std::string& window, const std::function<void()>& open) {
    const std::vector<std::string> before = display.windows(".*", child.pid());
    if (!GiveUntil(window, open, [&] { return !NewWindow(child, before).empty(); })) return false;
    display.settle("");
    return true;
  }
  // A window of the process that is not among `before`; "" when there is none.
  std::string NewWindow(const Child& child, const std::vector<std::string>& before) {
    for (const std::string& shown : display.windows(".*", child.pid())) {
      if (std::find(before.begin(), before.end(), shown) == before.end()) return shown;
    }
    return "";
  }
  // The line `line` of a drop-down list picked (0 over the box, 1 below it, each `item_height`
  // high): the list opened with a click on the box at (x, y), then the line clicked until the
  // list has taken the click and closed. The line is clicked away from the spot that opened the
  // list: the toolkit takes a release there, soon after the opening press, for that press's own.
  // Whether the list took the pick.
  bool PickFromDropDown(const Child& child, const std::string& window, int x, int y, int line, int item_height) {
    constexpr int kAwayFromTheOpeningClick = 40;
    const std::vector<std::string> before = display.windows(".*", child.pid());
    if (!OpenPopup(child, window, [&] { display.click(window, x, y); })) return false;
    const std::string list = NewWindow(child, before);
    if (list.empty()) return false;
    return GiveUntil(list, [&] { display.click(window, x + kAwayFromTheOpeningClick, y + line * item_height); },
                     [&] { return !display.shown(list); });
  }
  // raidserver started with the administrator's password, its name known to the machines of
  // `roots` (their hosts files).
  void Serve(enginetest::EngineMachine& server, const std::vector<std::string>& roots) {
    ASSERT_EQ(write_admin_password_to(server.root() + "/System32/drivers/etc/raidpass.val", kPassword),
              RaidpassWrite::ok);
    server.Start();
    for (const std::string& r : roots) {
      std::ofstream(r + "/System32/drivers/etc/hosts") << server.address() << " " << server.host_name() << "\n";
    }
  }
  static void ExpectCleanEnd(Child& child, int code) { ExpectCleanEnd(child.wait(), child, code); }
  static void ExpectCleanEnd(const std::optional<int>& ended, const Child& child, int code) {
    ASSERT_TRUE(ended.has_value()) << "raidgui did not end";
    EXPECT_EQ(*ended, code);
    for (const char* bad : {"AddressSanitizer", "runtime error", "Aborted", "QFATAL"}) {
      EXPECT_EQ(child.errors().find(bad), std::string::npos) << child.errors();
    }
  }
  // A picture of the window in build/screenshots/<name>.png. The path answered is the test's
  // own copy, to be looked at: tests running at once take pictures of one name.
  std::string Shot(const std::string& name, const std::string& window) {
    const std::string own = root.path() + "/" + name + ".png";
    EXPECT_TRUE(SaveShot(own, name, window)) << own;
    return own;
  }
  // The picture taken into `own` and shown as build/screenshots/<name>.png; false when it
  // could not be taken.
  bool SaveShot(const std::string& own, const std::string& name, const std::string& window) {
    if (!display.screenshot(own, window)) return false;
    const std::string shown = kBin + "/../screenshots/" + name + ".png";
    const std::string part = shown + "." + std::to_string(::getpid());
    std::error_code failed;
    fs::create_directories(kBin + "/../screenshots", failed);
    fs::copy_file(own, part, fs::copy_options::overwrite_existing, failed);
    if (!failed) fs::rename(part, shown, failed);
    return true;
  }

  rs::test::XDisplay display;
  rs::test::MachineRoot root{"raidgui-test"};
  // The programs started and where their output goes (".out", ".err").
  std::vector<std::pair<std::string, std::string>> outputs;
  std::string test_name;  // the running test's, taken at set-up
  FailureWitness witness{*this};
};

// The main window on a two-adapter server: the title with the version mark, the balloon of a
// tool-bar button shown and hidden again, a tool-bar button and a menu item that answer with
// their boxes, and the tool bar's Exit.
class MainWindowOnXTest : public RaidguiTest {
 protected:
  static constexpr char kMainTitle[] = "^RAID Console B\\.02\\.02$";
  // Tool-bar buttons (client coordinates of the main window, menu bar included).
  static constexpr int kToolBarY = 36;
  static constexpr int kShowConfigurationX = 22;
  static constexpr int kExitX = 460;

  // raidgui logged in with full access to a server whose adapters are made of that topology,
  // served for the test's machine: its main window, the pointer parked off the tool bar, or ""
  // when none showed.
  std::string Open(enginetest::EngineMachine& server, const std::string& topology, Child& console) {
    EXPECT_EQ(AdaptersFromTopology(server, "topology.txt", topology), 0);
    const std::string main = ServeAndLogIn(server, console);
    if (!main.empty()) Park(main);
    return main;
  }
  // raidserver serving the test's machine, and raidgui started against it with the
  // administrator's password: its main window, or "" when none showed.
  std::string ServeAndLogIn(enginetest::EngineMachine& server, Child& console) {
    Serve(server, {root.path()});
    console = Start({"-server", server.host_name(), "-password", kPassword});
    return display.wait_window(kMainTitle, console.pid());
  }
  // The pointer off the tool bar, so that no button keeps the mouse.
  void Park(const std::string& window) {
    display.move(window, 600, 400);
    display.settle(window);
  }
  // The window `title` that a double click on a line of the main window's trees opens; a loaded
  // machine may take the double click for two clicks, so it is given again (five times at most)
  // until the window opens. "" when none did.
  std::string OpenFromTree(const Child& child, const std::string& main, int x, int y, const std::string& title) {
    std::string opened;
    for (int attempt = 0; attempt < 5 && opened.empty(); ++attempt) {
      display.double_click(main, x, y);
      opened = display.wait_window(title, child.pid(), std::chrono::seconds(4));
    }
    return opened;
  }
  // The window of that title opened from the pop-up menu at (x, y) of the console's main window with
  // `keys`, tried three times (a menu left open is closed first); "" when none opened.
  std::string FromPopup(const Child& console, const std::string& main, int x, int y, const std::vector<std::string>& keys,
                        const char* title) {
    std::string opened;
    for (int attempt = 0; attempt < 3 && opened.empty(); ++attempt) {
      Park(main);
      if (attempt != 0) display.press("Escape");
      if (!OpenPopup(console, main, [&] { display.right_click(main, x, y); })) continue;
      for (const std::string& key : keys) display.press(key);
      opened = display.wait_window(title, console.pid(), std::chrono::seconds(10));
    }
    return opened;
  }
  // Waits until the channel trees show the first drive of channel 0 (the lists fill after the
  // window shows).
  bool TreesFilled(const std::string& window) {
    return rs::test::eventually(
        [&] { return display.count_shown(window, "#C0C0C0", kDrivePictureX, kFirstDriveY - 8, 16, 16) > 0; },
        std::chrono::seconds(60), std::chrono::milliseconds(100));
  }
  // The adapter on `line` of the adapter combo box's drop-down (0 over the box, 1 below it)
  // chosen, and the switch confirmed in the box that asks for it, that box alone: another box of
  // the same title may follow it (a read that failed).
  bool ChooseAdapter(const Child& child, const std::string& window, int line) {
    constexpr int kAdapterComboX = 300, kAdapterComboY = 66, kComboItemHeight = 26;
    if (!PickFromDropDown(child, window, kAdapterComboX, kAdapterComboY, line, kComboItemHeight)) return false;
    const std::string question = display.wait_window("^RAID Console$", child.pid(), std::chrono::seconds(60));
    return !question.empty() &&
           GiveUntil(question, [&] { display.key(question, "Return"); }, [&] { return !display.shown(question); });
  }
  // The window `title` (a box, a dialog) that an item of the main window's menu opens, the
  // pointer parked first; chosen again, three times at most, while the busy window loses the
  // keys. "" when none opened within `wait` of a choice.
  std::string FromMainMenu(const Child& child, const std::string& main, const std::string& menu, const std::string& item,
                           const std::string& title, std::chrono::seconds wait = std::chrono::seconds(15)) {
    std::string opened;
    for (int attempt = 0; attempt < 3 && opened.empty(); ++attempt) {
      Park(main);
      if (!ChooseFromMenu(child, main, menu, item)) continue;
      opened = display.wait_window(title, child.pid(), wait);
    }
    return opened;
  }
  // Yellow pixels of the balloon's hatch in the strip below the tool bar.
  int BalloonPixels(const std::string& window) { return display.count_shown(window, "#FFFF00", 0, 50, 400, 100); }
  // The tool bar's Exit, its boxes answered until the console ends, then how it ended.
  void ExitFromToolBar(Child& child, const std::string& main, int code) {
    Park(main);
    ASSERT_FALSE(ClickToOpen(child, main, kExitX, kToolBarY, "^RAID Console$").empty()) << "the exit question";
    ExpectEndAnswering(child, code);
  }
  // Black (text) pixels of the message box now in front of `child`; the box is answered.
  int AnswerBox(const Child& child, const std::string& name) {
    const std::string box = display.wait_window("^RAID Console$", child.pid());
    if (box.empty()) return -1;
    const int text = rs::test::XDisplay::count_color(Shot(name, box), "#000000", 0, 0, 2000, 2000);
    return Answer("^RAID Console$", child) ? text : -1;
  }
};

// A console logged in with full access to a raidserver of the test's own (its host name, the
// address of the table's row `<row>.<test>`, the emulator's preset), whose adapters the test
// makes first.
class OwnServerOnXTest : public MainWindowOnXTest {
 protected:
  OwnServerOnXTest(const std::string& host_name, const std::string& row, const std::string& preset)
      : server{host_name, rs::test::test_address(row + "." + TestName()), preset} {}
  void CreateAdapters(const std::string& file, const std::string& topology) {
    ASSERT_EQ(AdaptersFromTopology(server, file, topology), 0);
  }
  // The console logged in until its main window shows.
  void LogIn() {
    main = ServeAndLogIn(server, console);
    ASSERT_FALSE(main.empty()) << console.errors();
  }
  // The window `title` that an item of the main window's menu opens (FromMainMenu).
  std::string OpenFromMenu(const std::string& menu, const std::string& item, const std::string& title,
                           std::chrono::seconds wait) {
    return FromMainMenu(console, main, menu, item, title, wait);
  }

  enginetest::EngineMachine server;
  Child console;     // ends before its server
  std::string main;  // the console's main window
};

}  // namespace raidguitest
