// raidgui on a real X server (Xvfb, xdotool) around its session with a raidserver: while it is
// busy (waiting for its server) other programs keep the mouse and a box it shows takes clicks,
// SIGTERM before the main loop ends it as the end of its session does, F1 in the password
// window is help, and a server lost during the password check ends it as a lost connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/console/access/engine_machine.h"
#include "tests/console/shell/raidgui_x_fixture.h"
#include "tests/support/process_usage.h"
#include "tests/support/test_addresses.h"
#include "tests/support/waits.h"

namespace {

using namespace raidguitest;

class SessionOnXTest : public MainWindowOnXTest {
 protected:
  // The selection window's Cancel (client coordinates).
  static constexpr int kSelectionCancelX = 360 + 45, kSelectionCancelY = 290 + 13;
  // The password window's Cancel.
  static constexpr int kPasswordCancelX = 284 + 45, kPasswordCancelY = 104 + 13;

  // A console on a machine of its own with emulated adapters and no server named: its server
  // selection window.
  std::string SelectionOfAnotherConsole(Child& other) {
    if (other_root.emu({"create", "--preset", "8ld"}) != 0) return "";
    fs::create_directories(other_root.path() + "/System32/drivers/etc");
    other = StartOn(other_root.path(), {});
    return display.wait_window("Select a Server", other.pid());
  }
  bool Logged(const std::string& text) {
    return rs::test::eventually([&] { return rs::test::read_file(log_dat()).find(text) != std::string::npos; },
                                std::chrono::seconds(30), std::chrono::milliseconds(100));
  }
  std::string log_dat() const { return server.root() + "/System32/drivers/etc/Log.dat"; }
  // The password typed in the console's start-up password window and Return pressed until the
  // window goes: its main window `main`.
  void LogInAtStartUp(Child& console, const std::string& password_window, std::string& main) {
    display.click(password_window, 110 + 100, 50 + 11);  // the password field
    display.type(password_window, kPassword);
    ASSERT_TRUE(GiveUntil(password_window, [&] { display.key(password_window, "Return"); },
                          [&] { return !display.shown(password_window); }));
    main = display.wait_window(kMainTitle, console.pid());
    ASSERT_FALSE(main.empty()) << console.errors();
  }

  enginetest::EngineMachine server{"GUISESS", rs::test::test_address("raidgui.session." + TestName()), "both"};
  rs::test::MachineRoot other_root{"raidgui-other"};
};

// The login refused and the password window cancelled: the console shows its box while it is
// still busy. Another program's window beside it takes a click meanwhile, and the box's OK is
// pressed with the mouse.
TEST_F(SessionOnXTest, WhileBusyOtherProgramsKeepTheMouseAndTheBoxTakesAClick) {
  Child other;
  const std::string selection = SelectionOfAnotherConsole(other);
  ASSERT_FALSE(selection.empty()) << other.errors();
  Serve(server, {root.path()});
  Child console = Start({"-server", "GUISESS", "-password", "wrong"});
  const std::string password_window = display.wait_window("^Server Password$", console.pid());
  ASSERT_FALSE(password_window.empty()) << console.errors();
  ASSERT_TRUE(ClickAway(password_window, kPasswordCancelX, kPasswordCancelY));
  const std::string box = display.wait_window("^RAID Console$", console.pid());
  ASSERT_FALSE(box.empty()) << "the box of the refused login";
  display.settle(box);
  Shot("busy_login_failed_box", box);

  // Without a window manager the console's main window may lie over it: brought up first.
  EXPECT_TRUE(GiveUntil(selection, [&] {
    display.raise(selection);
    display.click(selection, kSelectionCancelX, kSelectionCancelY);
  }, [&] { return !display.shown(selection); })) << "the other program's Cancel";
  ExpectCleanEnd(other, 0);

  // The box's only button, OK, sits at the right end of its bottom row.
  const auto [width, height] = display.size(box);
  ASSERT_GT(width, 0);
  EXPECT_TRUE(ClickAway(box, width - 50, height - 22)) << "OK pressed with the mouse";
  ExpectCleanEnd(console, 0);
}

// SIGTERM while the server selection window is open ends the console as Cancel does, and while
// the password window is open it also closes the session it opened at the server.
TEST_F(SessionOnXTest, SigtermBeforeTheMainLoopEndsAsTheEndOfTheSession) {
  Child first;
  ASSERT_FALSE(SelectionOfAnotherConsole(first).empty()) << first.errors();
  first.signal(SIGTERM);
  ExpectCleanEnd(first, 0);

  Serve(server, {root.path()});
  Child console = Start({"-server", "GUISESS", "-password", "wrong"});
  ASSERT_FALSE(display.wait_window("^Server Password$", console.pid()).empty()) << console.errors();
  ASSERT_TRUE(Logged("Connected from")) << rs::test::read_file(log_dat());
  console.signal(SIGTERM);
  ExpectCleanEnd(console, 0);
  EXPECT_TRUE(Logged("Disconnected from")) << rs::test::read_file(log_dat());
}

// F1 in the password window is help, as in the selection window: the login's help opens and
// the window stays for the password, which then logs in.
TEST_F(SessionOnXTest, F1InThePasswordWindowIsHelp) {
  Serve(server, {root.path()});
  Child console = Start({"-server", "GUISESS", "-password", "wrong"});
  const std::string password_window = display.wait_window("^Server Password$", console.pid());
  ASSERT_FALSE(password_window.empty()) << console.errors();
  const std::string help = GiveToOpen(console, password_window, [&] { display.key(password_window, "F1"); },
                                      "^RAID Console Help");
  ASSERT_FALSE(help.empty()) << "no help opened";
  ASSERT_TRUE(display.shown(password_window)) << "F1 closed the password window";
  std::string main;
  ASSERT_NO_FATAL_FAILURE(LogInAtStartUp(console, password_window, main));
  ExitFromMenu(console, main, 0);
}

// The start-up password window left waiting keeps its session alive without flooding the
// server: over ten seconds of waiting the console's threads wake some dozens of times (its
// keep-alive every two seconds, the password field's blinking cursor), where a wait that polled
// every millisecond woke it, and sent the server a keep-alive frame, hundreds of times a second.
// The count is of wake-ups, not of time: a loaded machine only lowers it. Then the password logs
// in.
TEST_F(SessionOnXTest, TheStartUpPasswordWindowWaitsWithoutFloodingItsServer) {
  Serve(server, {root.path()});
  Child console = Start({"-server", "GUISESS", "-password", "wrong"});
  const std::string password_window = display.wait_window("^Server Password$", console.pid());
  ASSERT_FALSE(password_window.empty()) << console.errors();
  display.settle(password_window);
  const auto before = rs::test::ThreadUsage::Of(console.pid());
  // Since an empty reading: every switch so far, none when the threads cannot be read.
  ASSERT_GT(before.SwitchesSince({}), 0) << "the console's threads cannot be read";
  std::this_thread::sleep_for(std::chrono::seconds(10));
  EXPECT_LT(rs::test::ThreadUsage::Of(console.pid()).SwitchesSince(before), 600)
      << "wake-ups while the password window waited";
  ASSERT_TRUE(display.shown(password_window));
  EXPECT_TRUE(Logged("Connected from")) << "the session was kept";
  EXPECT_EQ(rs::test::read_file(log_dat()).find("Disconnected from"), std::string::npos) << rs::test::read_file(log_dat());

  std::string main;
  ASSERT_NO_FATAL_FAILURE(LogInAtStartUp(console, password_window, main));
  ExitFromMenu(console, main, 0);
}

// The server lost while the password window asks again: stopped (it keeps the connection and
// answers nothing, and the console, its clock twenty times as fast, gives it up after 180 s of
// that time, showing meanwhile that it waits) or gone (its connection closed). The failure of
// the route is no refusal: the console says that the server cannot be reached and that the
// connection was lost, and ends with its code; the password window is not asked again.
enum class Loss { Stopped, Killed };
struct LossCase {
  const char* name;
  Loss loss;
  std::vector<std::string> shown;  // the windows that open once the server is lost, in order
};
void PrintTo(const LossCase& c, std::ostream* out) { *out << c.name; }

class PasswordLossOnXTest : public SessionOnXTest, public ::testing::WithParamInterface<LossCase> {};

TEST_P(PasswordLossOnXTest, AServerLostInThePasswordCheckEndsTheConsole) {
  const LossCase& row = GetParam();
  std::ofstream(root.path() + "/clock_scale") << 20 << "\n";
  Serve(server, {root.path()});
  Child console = Start({"-server", "GUISESS", "-password", "wrong"});
  const std::string password_window = display.wait_window("^Server Password$", console.pid());
  ASSERT_FALSE(password_window.empty()) << console.errors();
  if (row.loss == Loss::Stopped) {
    server.Signal(SIGSTOP);
  } else {
    server.Kill();
  }

  // Each box answered as it comes, until the console ends or asks for the password again.
  std::vector<std::string> boxes, seen;
  bool asked_again = false;
  std::optional<int> ended;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!ended && !asked_again && std::chrono::steady_clock::now() < deadline) {
    for (const std::string& again : display.windows("^Server Password$", console.pid())) {
      if (again != password_window) asked_again = true;
    }
    for (const char* title : {"^Please Wait$", "^RAID Console$", "^Connection lost$"}) {
      for (const std::string& box : display.windows(title, console.pid())) {
        if (std::find(seen.begin(), seen.end(), box) == seen.end()) {
          seen.push_back(box);
          boxes.push_back(display.window_title(box));
        }
        if (title[1] != 'P') display.key(box, "Return");  // the wait's notice has no button
      }
    }
    ended = console.wait(std::chrono::milliseconds(300));
  }
  if (row.loss == Loss::Stopped) server.Signal(SIGCONT);
  EXPECT_FALSE(asked_again) << "the password window came back";
  EXPECT_EQ(boxes, row.shown);
  if (!ended) console.signal(SIGTERM);
  ExpectCleanEnd(ended ? ended : console.wait(std::chrono::seconds(30)), console, 0);
}

INSTANTIATE_TEST_SUITE_P(Losses, PasswordLossOnXTest,
                         ::testing::Values(LossCase{"Stopped", Loss::Stopped, {"Please Wait", "RAID Console", "Connection lost"}},
                                           LossCase{"Killed", Loss::Killed, {"RAID Console", "Connection lost"}}),
                         [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

// Started with a wrong password, the console asks for the password while no adapter has been
// read: until the login has succeeded no command of its main window runs. The tool bar's wizard,
// Clear configuration, Adapter Properties and Rescan and the Adapter menu's Properties are each
// refused with one box, the same message, and no configuration is read or written; then the password
// logs in, and the console works and ends as usual.
TEST_F(SessionOnXTest, NoCommandOfTheMainWindowRunsBeforeTheLogin) {
  struct Command {
    const char* name;
    int tool_bar_x;  // 0: the Adapter menu's Properties
  };
  const Command commands[] = {
      {"wizard", 104}, {"clear configuration", 146}, {"adapter properties", 196}, {"rescan", 369}, {"menu", 0}};
  Serve(server, {root.path()});
  ASSERT_EQ(server.Emu({"journal", "on"}), 0);
  ASSERT_EQ(server.Emu({"journal", "clear"}), 0);
  // The configuration reads and writes the console has sent (raidserver reads on its own too).
  const auto configuration_sent = [&] {
    const std::string journal = rs::test::read_file(server.root() + "/emulator/journal.log");
    return journal.find(" op=0xa1 p=04,") != std::string::npos || journal.find(" op=0xa1 p=0d,") != std::string::npos;
  };
  Child console = Start({"-server", "GUISESS", "-password", "wrong"});
  const std::string password_window = display.wait_window("^Server Password$", console.pid());
  ASSERT_FALSE(password_window.empty()) << console.errors();
  const std::string main = display.wait_window(kMainTitle, console.pid());
  ASSERT_FALSE(main.empty()) << console.errors();

  std::vector<int> refusals;
  for (const Command& command : commands) {
    SCOPED_TRACE(command.name);
    const std::vector<std::string> before = display.windows("^RAID Console$", console.pid());
    const auto box = [&] {
      for (const std::string& window : display.windows("^RAID Console$", console.pid())) {
        if (std::find(before.begin(), before.end(), window) == before.end()) return window;
      }
      return std::string();
    };
    if (command.tool_bar_x != 0) {
      ASSERT_TRUE(GiveUntil(main, [&] { display.click(main, command.tool_bar_x, kToolBarY); }, [&] { return !box().empty(); }));
    } else {
      ASSERT_TRUE(ChooseFromMenu(console, main, "alt+a", "p"));
    }
    refusals.push_back(AnswerBox(console, "raidgui_command_before_login"));
  }
  EXPECT_EQ(std::count(refusals.begin(), refusals.end(), refusals.front()), static_cast<long>(refusals.size()))
      << ::testing::PrintToString(refusals);
  EXPECT_FALSE(configuration_sent()) << "the configuration was read or written before the login";
  EXPECT_TRUE(display.shown(password_window)) << "the password window has gone";

  display.click(password_window, 110 + 100, 50 + 11);  // the password field
  display.type(password_window, kPassword);
  ASSERT_TRUE(GiveUntil(password_window, [&] { display.key(password_window, "Return"); },
                        [&] { return !display.shown(password_window); }));
  ASSERT_TRUE(TreesFilled(main));
  // Logged in, the tool bar's commands run.
  Park(main);
  EXPECT_FALSE(ClickToOpen(console, main, 196, kToolBarY, "^Adapter Properties$").empty());
  ExitFromMenu(console, main, 0);
}

// Input given while the console waits for a server that stopped answering (SIGSTOP: it keeps the
// connection) is dropped, as while the console is busy: once the server answers again, the
// tool bar's Adapter Properties clicked, File, Exit and the Configuration menu keyed during the
// wait have done nothing (no menu stays open), and a later command (Help, About) opens as the
// first thing the console does. The wait is the
// main timer's call or a command's (Rescan, which goes on once the server answers). One console
// takes both rows.
TEST_F(SessionOnXTest, InputGivenWhileTheServerIsFrozenIsDropped) {
  constexpr int kAdapterPropertiesX = 196, kRescanX = 369;
  struct Waiting {
    const char* name;
    int tool_bar_x;  // the command whose call waits; 0: the timer's
  };
  Serve(server, {root.path()});
  Child console = Start({"-server", "GUISESS", "-password", kPassword});
  const std::string main = display.wait_window(kMainTitle, console.pid());
  ASSERT_FALSE(main.empty()) << console.errors();
  ASSERT_TRUE(TreesFilled(main));
  for (const Waiting& row : {Waiting{"timer", 0}, Waiting{"rescan", kRescanX}}) {
    SCOPED_TRACE(row.name);
    Park(main);
    const auto windows = [&] {
      std::vector<std::string> all = display.windows(".*", console.pid());
      std::sort(all.begin(), all.end());
      return all;
    };
    const std::vector<std::string> shown = windows();
    server.Signal(SIGSTOP);
    if (row.tool_bar_x != 0) display.click(main, row.tool_bar_x, kToolBarY);
    const std::string notice = display.wait_window("^Please Wait$", console.pid(), std::chrono::seconds(60));
    if (notice.empty()) server.Signal(SIGCONT);
    ASSERT_FALSE(notice.empty()) << console.errors();
    display.click(main, kAdapterPropertiesX, kToolBarY);
    display.key(main, "alt+f");
    display.press("x");
    display.key(main, "alt+c");
    // The server wakes a moment later, once the console has shown the wait meanwhile.
    display.settle(notice);
    server.Signal(SIGCONT);
    ASSERT_TRUE(display.wait_window_gone("^Please Wait$", console.pid(), std::chrono::seconds(60)));
    EXPECT_EQ(windows(), shown) << "a menu opened during the wait stays";

    std::string about;
    for (int attempt = 0; attempt < 3 && about.empty(); ++attempt) {
      display.key(main, "alt+h");
      display.key(main, "a");
      about = display.wait_window("^About RAID Console$", console.pid());
    }
    EXPECT_TRUE(display.windows("^Adapter Properties$", console.pid()).empty()) << "the click of the wait ran";
    EXPECT_TRUE(display.windows("^RAID Console$", console.pid()).empty()) << "File, Exit of the wait ran";
    ASSERT_FALSE(about.empty()) << "the console took no command after the wait";
    ASSERT_TRUE(GiveUntil(about, [&] { display.key(about, "Return"); }, [&] { return !display.shown(about); }));
  }
  ExitFromMenu(console, main, 0);
}

// The main window made small (700 x 500) by its user keeps its status bar along its bottom
// edge, over the trees that were placed for the larger window.
TEST_F(SessionOnXTest, TheStatusBarStaysInASmallMainWindow) {
  Serve(server, {root.path()});
  Child console = Start({"-server", "GUISESS", "-password", kPassword});
  const std::string main = display.wait_window(kMainTitle, console.pid());
  ASSERT_FALSE(main.empty()) << console.errors();
  ASSERT_TRUE(TreesFilled(main));
  display.resize(main, 700, 500);
  // The bar's strip: grey, with no white of a tree's list in it.
  const auto bar_shown = [&] {
    const auto [width, height] = display.size(main);
    if (width != 700 || height != 500) return false;
    return display.count_shown(main, "#FFFFFF", 20, height - 10, 400, 4) == 0 &&
           display.count_shown(main, "#C0C0C0", 20, height - 10, 400, 4) > 400;
  };
  EXPECT_TRUE(rs::test::eventually(bar_shown, std::chrono::seconds(60), std::chrono::milliseconds(200)));
  Park(main);
  Shot("main_window_small", main);
  ExitFromMenu(console, main, 0);
}

}  // namespace
