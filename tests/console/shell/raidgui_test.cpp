// raidgui as a person uses it, on a real X server (Xvfb) with xdotool: the start-up failures
// with their boxes and exit codes, one console per machine, and the login through the
// password window against a raidserver. Screenshots of the windows go to build/screenshots.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <array>
#include <filesystem>
#include <sstream>
#include <thread>
#include <fstream>
#include <tuple>

#include "adapter/password_file.h"
#include "emulator/cli.h"
#include "platform/system/machine.h"
#include "tests/console/access/engine_machine.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_root.h"
#include "tests/support/test_addresses.h"
#include "tests/support/tool_run.h"
#include "tests/support/waits.h"
#include "tests/support/x_display.h"
#include "tests/console/shell/raidgui_x_fixture.h"
#include "tests/console/views/four_channel_topology.h"

namespace {

using namespace raidguitest;

TEST_F(RaidguiTest, StartUpFailuresShowTheirBoxAndExitCode) {
  // raidgui alone in a directory: no language.dll (exit 1); then without the screen file (0).
  const std::string alone = root.path() + "/alone";
  fs::create_directories(alone);
  Place(kBin + "/raidgui", alone + "/raidgui");
  Child no_language = Start({}, alone + "/raidgui");
  ASSERT_TRUE(Answer("^language.dll$", no_language));
  ExpectCleanEnd(no_language, 1);

  Place(kBin + "/language.dll", alone + "/language.dll");
  Child no_screen = Start({}, alone + "/raidgui");
  ASSERT_TRUE(Answer("^RAID Console$", no_screen));
  ExpectCleanEnd(no_screen, 0);

  // A server that cannot be reached: the login fails after the main window appeared.
  Child unknown = Start({"-server", "NOSUCHHOST", "-password", "x"});
  ASSERT_TRUE(Answer("^RAID Console", unknown, 1));
  ExpectCleanEnd(unknown, 0);

  // A dotted address that resolves to no name.
  Child dotted = Start({"-server", rs::test::test_address("raidgui.no_server").text(), "-password", "x"});
  ASSERT_TRUE(Answer("^RAID Console$", dotted));
  ExpectCleanEnd(dotted, 0);
}

TEST_F(RaidguiTest, ASecondConsoleOnTheMachineIsRefused) {
  ASSERT_EQ(root.emu({"create", "--preset", "8ld"}), 0);
  Child first = Start({});
  const std::string selection = display.wait_window("Select a Server", first.pid());
  ASSERT_FALSE(selection.empty()) << first.errors() << display.name();
  Shot("server_selection_local", selection);

  Child second = Start({});
  ASSERT_TRUE(Answer("^RAID Console$", second));
  ExpectCleanEnd(second, 0);
  // The end of the desktop session (SIGTERM) while the box shows ends it as its OK does.
  Child third = Start({});
  ASSERT_FALSE(display.wait_window("^RAID Console$", third.pid()).empty()) << third.errors();
  third.signal(SIGTERM);
  ExpectCleanEnd(third, 0);
  EXPECT_FALSE(display.windows("Select a Server", first.pid()).empty()) << "the first console goes on";

  ASSERT_TRUE(ClickAway(selection, 360 + 45, 290 + 13));  // Cancel
  ExpectCleanEnd(first, 0);
}

TEST_F(RaidguiTest, LoginThroughThePasswordWindowOverTcp) {
  enginetest::EngineMachine server("GUISRV", rs::test::test_address("engine.GUISRV"), "both");
  ASSERT_NO_FATAL_FAILURE(Serve(server, {root.path()}));

  Child console = Start({"-server", "GUISRV", "-password", "wrong"});
  const std::string password_window = display.wait_window("^Server Password$", console.pid());
  ASSERT_FALSE(password_window.empty()) << console.errors();
  const std::string command_line = rs::test::read_file("/proc/" + std::to_string(console.pid()) + "/cmdline");
  EXPECT_EQ(command_line.find("wrong"), std::string::npos) << "the password is not left in the process list";
  display.click(password_window, 110 + 100, 50 + 11);  // the password field
  display.type(password_window, kPassword);
  Shot("password_window", password_window);
  ASSERT_TRUE(GiveUntil(password_window, [&] { display.key(password_window, "Return"); },
                        [&] { return !display.shown(password_window); }));

  const std::string main = display.wait_window("^RAID Console B\\.02\\.02$", console.pid());
  ASSERT_FALSE(main.empty());
  Shot("raidgui_main_frame", main);
  // File, Exit, and yes to the exit question.
  ExitFromMenu(console, main, 0);
  EXPECT_NE(ConsoleLog().find("RAID console started"), std::string::npos);
}

TEST_F(MainWindowOnXTest, TitleBalloonHelpToolBarAndMenus) {
  enginetest::EngineMachine server("GUIMAIN", rs::test::test_address("engine.GUIMAIN"), "both");
  Serve(server, {root.path()});
  Child console = Start({"-server", "GUIMAIN", "-password", kPassword});
  const std::string main = display.wait_window(kMainTitle, console.pid());
  ASSERT_FALSE(main.empty()) << console.errors();
  EXPECT_EQ(display.window_title(main), "RAID Console B.02.02");
  Park(main);
  ASSERT_TRUE(TreesFilled(main)) << console.errors();
  Shot("raidgui_main_window", main);

  const int none = BalloonPixels(main);
  // The balloon shows for a few seconds: the mouse comes back to the button for another try
  // when it was missed.
  bool shown = false;
  for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
    Park(main);
    display.move(main, kShowConfigurationX, kToolBarY);
    display.move(main, kShowConfigurationX + 2, kToolBarY + 1);
    shown = rs::test::eventually([&] { return BalloonPixels(main) > none; }, std::chrono::seconds(20),
                                 std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(shown) << "the balloon shows while the mouse rests on the button";
  if (shown) Shot("raidgui_main_window_balloon", main);
  EXPECT_TRUE(rs::test::eventually([&] { return BalloonPixels(main) == none; }, std::chrono::seconds(60),
                                   std::chrono::milliseconds(100)))
      << "and goes a few seconds later";

  // Show configuration on the tool bar: the configuration window lists the adapter's
  // logical drives; its Close button ends it.
  Park(main);
  const std::string configuration = ClickToOpen(console, main, kShowConfigurationX, kToolBarY, "^Configuration$");
  ASSERT_FALSE(configuration.empty());
  Shot("main_window_show_configuration", configuration);
  EXPECT_TRUE(ClickAway(configuration, 434 + 45, 420 + 13));
  // Physical, Spin down: not available.
  ASSERT_TRUE(ChooseFromMenu(console, main, "alt+p", "s"));
  EXPECT_GT(AnswerBox(console, "main_window_not_available"), 0);

  Park(main);
  const std::string question = ClickToOpen(console, main, kExitX, kToolBarY, "^RAID Console$");
  ASSERT_FALSE(question.empty()) << "the exit question";
  Shot("main_window_exit_question", question);
  ExpectEndAnswering(console, 0);
}

// A service manager's or a shutdown's SIGTERM is the end of the console's session: it closes
// its session with the server, which records the console gone, and ends with its exit code as
// after File, Exit.
TEST_F(MainWindowOnXTest, SigtermEndsTheConsoleAsTheEndOfItsSession) {
  enginetest::EngineMachine server("GUITERM", rs::test::test_address("engine.GUITERM"), "both");
  Serve(server, {root.path()});
  Child console = Start({"-server", "GUITERM", "-password", kPassword});
  ASSERT_FALSE(display.wait_window(kMainTitle, console.pid()).empty()) << console.errors();
  const std::string log_dat = server.root() + "/System32/drivers/etc/Log.dat";
  ASSERT_TRUE(rs::test::eventually([&] { return rs::test::read_file(log_dat).find("Connected from") != std::string::npos; },
                                   std::chrono::seconds(60), std::chrono::milliseconds(100)))
      << rs::test::read_file(log_dat);

  console.signal(SIGTERM);
  ExpectCleanEnd(console, 0);
  EXPECT_NE(rs::test::read_file(log_dat).find("Disconnected from"), std::string::npos) << rs::test::read_file(log_dat);
}

TEST_F(MainWindowOnXTest, AViewOnlyConsoleIsRefusedWhatAFullAccessConsoleMayDo) {
  enginetest::EngineMachine server("GUIVIEW", rs::test::test_address("engine.GUIVIEW"), "both");
  rs::test::MachineRoot second_root{"raidgui-view"};
  fs::create_directories(second_root.path() + "/System32/drivers/etc");
  Serve(server, {root.path(), second_root.path()});

  Child full = Start({"-server", "GUIVIEW", "-password", kPassword});
  const std::string full_main = display.wait_window(kMainTitle, full.pid());
  ASSERT_FALSE(full_main.empty()) << full.errors();
  // The second console comes from another machine; full access is taken, so it goes on
  // with view-only access.
  Child viewer = StartOn(second_root.path(), {"-server", "GUIVIEW", "-password", kPassword});
  ASSERT_TRUE(Answer("^Full access in use$", viewer)) << viewer.errors();
  const std::string view_main = display.wait_window(kMainTitle, viewer.pid());
  ASSERT_FALSE(view_main.empty()) << viewer.errors();
  Park(view_main);
  Shot("main_window_view_only", view_main);

  // Physical, Spin down changes a drive: the full-access console is told the command is not
  // available, the view-only console is refused before that with the view-only message.
  ASSERT_TRUE(ChooseFromMenu(full, full_main, "alt+p", "s"));
  const int not_available = AnswerBox(full, "main_window_not_available");
  ASSERT_TRUE(ChooseFromMenu(viewer, view_main, "alt+p", "s"));
  const int refused = AnswerBox(viewer, "main_window_view_only_refused");
  EXPECT_GT(not_available, 0);
  EXPECT_GT(refused, 0);
  EXPECT_NE(refused, not_available) << "a different message";
  EXPECT_TRUE(display.windows("^RAID Console$", viewer.pid()).empty()) << "one message and nothing else";

  for (auto* console : {&viewer, &full}) {
    const std::string window = display.wait_window(kMainTitle, console->pid());
    ExitFromMenu(*console, window, 0);
  }
}

TEST_F(MainWindowOnXTest, ARightClickOnADriveMakesItAHotSpare) {
  enginetest::EngineMachine server("GUIMENU", rs::test::test_address("engine.GUIMENU"), "40ld");
  ASSERT_EQ(server.Emu({"insert", "0", "3"}), 0);
  Serve(server, {root.path()});
  Child console = Start({"-server", "GUIMENU", "-password", kPassword});
  const std::string main = display.wait_window(kMainTitle, console.pid());
  ASSERT_FALSE(main.empty()) << console.errors();
  Park(main);

  // Right click on the ready drive's line (channel 0, target 3): its menu opens.
  // The lines of channel 0's drive list: its root at the top, then one line per drive.
  constexpr int kDriveLineX = 90;
  ASSERT_TRUE(OpenPopup(console, main, [&] { display.right_click(main, kDriveLineX, kFirstDriveY + 3 * kLineHeight); }))
      << "the drive's menu";
  Shot("raidgui_drive_menu", "");
  // The first choosable entry is the tools submenu; in it the first is "make hot spare".
  display.press("Down");
  display.press("Right");
  Shot("raidgui_drive_menu_tools", "");
  display.press("Return");
  // The hot-spare question: a global spare (its default), OK (at its lower right).
  const std::string question = display.wait_window("^Hot Spare$", console.pid());
  ASSERT_FALSE(question.empty()) << "the hot-spare question";
  Shot("raidgui_hot_spare_question", question);
  ASSERT_TRUE(ClickAway(question, 515, 153));

  auto emulated = [&] {
    std::ostringstream out, err;
    rs::emu::run_emulator_cli(server.root(), {"show"}, out, err);
    return out.str();
  };
  EXPECT_TRUE(rs::test::eventually([&] { return emulated().find("0:3    hotspare") != std::string::npos; },
                                   std::chrono::seconds(60), std::chrono::milliseconds(200)))
      << emulated();
  Park(main);
  Shot("raidgui_after_hot_spare", main);
  ExitFromToolBar(console, main, 0);
}

// Two RAID servers registered with one registration server. The console connects to the
// first; the user picks the second server in the server list pane and logs in to it. The
// main window shows the second one's two adapters, whose drives are being rebuilt, and its
// timer goes on with the new session only.
class ServerSwitchOnXTest : public MainWindowOnXTest {
 protected:
  // Each test's machines have addresses of their own: tests run at once.
  const std::string keeper_address = rs::test::test_address("raidgui.switch." + TestName() + ".keeper").text();
  // The server list pane (client coordinates of the main window); its drop-down opens with
  // the current server's line over the pane and the next server's line below it.
  static constexpr int kPaneX = 100;
  static constexpr int kPaneY = 66;
  static constexpr int kPaneItemHeight = 26;
  // The second server: a 40-LD adapter whose RAID 5 and RAID 1 each have a spare, and an 8-LD
  // adapter; rebuilds run until the test ends them.
  static constexpr char kTwoAdapters[] =
      "adapter class=40 channels=2 rebuild-seconds=3600\n"
      "disk 0 0\ndisk 0 1\ndisk 0 2\ndisk 0 3\ndisk 1 0\ndisk 1 1\ndisk 1 2\n"
      "ld raid=5 drives=0:0,0:1,0:2\nld raid=1 drives=1:0,1:1\n"
      "spare 0 3 ld=0\nspare 1 2 ld=1\n"
      "adapter class=8 channels=2\ndisk 0 0 size=4G\ndisk 0 1 size=4G\nld raid=1 drives=0:0,0:1\n";

  ServerSwitchOnXTest() {
    {
      rs::test::ScopedSystemRoot scoped(keeper.path());
      rs::sys::set_machine_identity("keeper", keeper_address);
    }
    keeper_process = rs::test::start_service_program("ROLL_KEEPER", "roll_keep", {}, keeper.path(), keeper.path() + "/out", keeper.path() + "/err");
  }
  ~ServerSwitchOnXTest() override {
    keeper_process.signal(SIGTERM);
    keeper_process.wait();
  }
  // The machine's hosts file names the registration server and the two servers; its
  // rollkeep.dat points at the registration server.
  void PointAtKeeper(const std::string& machine_root) {
    std::ofstream(machine_root + "/System32/drivers/etc/hosts")
        << keeper_address << " keeper\n" << one.address() << " SWONE\n" << two.address() << " SWTWO\n";
    std::ofstream(machine_root + "/System32/drivers/etc/rollkeep.dat") << "\tkeeper:1048\n";
  }
  void Register(enginetest::EngineMachine& server) {
    ASSERT_EQ(write_admin_password_to(server.root() + "/System32/drivers/etc/raidpass.val", kPassword),
              RaidpassWrite::ok);
    PointAtKeeper(server.root());
    Child roll_call = rs::test::start_program("roll_call", {"1", "hostname"}, server.root(), server.root() + "/rc", "");
    ASSERT_EQ(roll_call.wait(), 0);
    server.Start();
  }
  // Both servers registered, SWONE first, once the registration server listens; the console's
  // machine pointed at it.
  void RegisterBoth() {
    ASSERT_TRUE(rs::test::eventually([&] { return rs::test::accepting(keeper_address, 1048); }, std::chrono::seconds(60)));
    ASSERT_NO_FATAL_FAILURE(Register(one));
    ASSERT_NO_FATAL_FAILURE(Register(two));
    PointAtKeeper(root.path());
  }
  // raidgui started without a server: in the selection (its picture taken under `shot` when
  // one is named) the password typed and OK, for SWONE, the first registered; `console` until
  // its main window `main` shows.
  void LogInFromTheSelection(std::chrono::seconds selection_wait, const std::string& shot = {}) {
    console = Start({});
    const std::string selection = display.wait_window("Select a Server", console.pid(), selection_wait);
    ASSERT_FALSE(selection.empty()) << console.errors();
    if (!shot.empty()) Shot(shot, selection);
    display.click(selection, 336 + 95, 139);  // the password field
    display.type(selection, kPassword);
    ASSERT_TRUE(ClickAway(selection, 309, 303));  // OK
    main = display.wait_window(kMainTitle, console.pid());
    ASSERT_FALSE(main.empty()) << console.errors();
  }
  // The server on `line` of the pane's drop-down picked (0, the current one's line over the
  // pane; 1, the next one's below it), the drop-down opened again while it did not open (a click
  // that only brought the main window to the front): the login dialog, or "" when none opened.
  // Once the list has taken the pick the dialog is awaited, however slowly the list's refill
  // and the pick are handled.
  std::string PickInThePane(int line) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      Park(main);
      if (PickFromDropDown(console, main, kPaneX, kPaneY, line, kPaneItemHeight)) {
        return display.wait_window("^Log In to the Server$", console.pid(), std::chrono::seconds(60));
      }
    }
    return "";
  }
  // The number of adapter commands raidserver has sent on the machine so far.
  static std::size_t Commands(const enginetest::EngineMachine& server) { return Sent(server, "").size(); }
  // The adapter commands raidserver has sent on the machine so far whose journal line holds
  // `text` (a port, an opcode).
  static std::vector<std::string> Sent(const enginetest::EngineMachine& server, const std::string& text) {
    std::istringstream journal(rs::test::read_file(server.root() + "/emulator/journal.log"));
    std::vector<std::string> sent;
    for (std::string line; std::getline(journal, line);) {
      if (line.find(" raidserver") != std::string::npos && line.find(text) != std::string::npos) sent.push_back(line);
    }
    return sent;
  }
  // The journals of both servers on and empty.
  void ClearJournals() {
    for (auto* server : {&one, &two}) {
      ASSERT_EQ(server->Emu({"journal", "on"}), 0);
      ASSERT_EQ(server->Emu({"journal", "clear"}), 0);
    }
  }
  // SWTWO picked in the pane and a wrong password given in the login dialog: SWTWO's password
  // window, which asks again, or "" when none opened.
  std::string PickSwtwoWithAWrongPassword() {
    const std::string login = PickInThePane(1);
    if (login.empty()) return "";
    display.click(login, 120 + 100, 106 + 11);  // the password field
    display.type(login, "wrong");
    if (!ClickAway(login, 232 + 45, 158 + 13)) return "";  // OK
    return display.wait_window("^Server Password$", console.pid(), std::chrono::seconds(60));
  }
  // The background initialisation of logical drive `ld` of the server's adapter followed as the
  // console's own: its progress shows; once the run is ended on the adapter, the console logs
  // its end and closes the progress. The run lasts until it is ended here: however long the
  // console took to come to it, it still runs when the console looks.
  void ExpectFollowed(enginetest::EngineMachine& server, const std::string& ld, const std::string& adapter = "0") {
    ASSERT_FALSE(display.wait_window("^Background initialisation$", console.pid(), std::chrono::seconds(60)).empty())
        << ConsoleLog();
    ASSERT_EQ(server.Emu({"inject", "end", "bgi", ld, "--adapter", adapter}), 0);
    const std::string finished = "Background initialisation of logical drive " + ld + " finished";
    EXPECT_TRUE(rs::test::eventually([&] { return ConsoleLog().find(finished) != std::string::npos; },
                                     std::chrono::seconds(60), std::chrono::milliseconds(200)))
        << ConsoleLog();
    EXPECT_TRUE(display.wait_window_gone("^Background initialisation$", console.pid(), std::chrono::seconds(60)));
  }
  // SWONE's adapter 0 rebuilds a RAID 5 onto its spare 0:3 (the adapters of `more_adapters`
  // after it), both servers registered; the console started, View only and OK in the selection,
  // for SWONE: `console` until its main window `main` and the rebuild's window `rebuild` show.
  void ViewOnlyWhileSwoneRebuilds(std::string& rebuild, const std::string& more_adapters = {}) {
    ASSERT_EQ(AdaptersFromTopology(one, "rebuilding.txt",
                                   "adapter class=40 channels=1 rebuild-seconds=600\n"
                                   "disk 0 0\ndisk 0 1\ndisk 0 2\ndisk 0 3\nld raid=5 drives=0:0,0:1,0:2\nspare 0 3 ld=0\n" +
                                       more_adapters),
              0);
    ASSERT_EQ(one.Emu({"fail", "0", "1"}), 0);  // the spare 0:3 takes its place and is rebuilt
    ASSERT_NO_FATAL_FAILURE(RegisterBoth());
    // The selection: View only, OK.
    console = Start({});
    const std::string selection = display.wait_window("Select a Server", console.pid(), std::chrono::seconds(60));
    ASSERT_FALSE(selection.empty()) << console.errors();
    ASSERT_TRUE(ClickToChange(selection, 240 + 12 + 40, 44 + 48 + 11));
    ASSERT_TRUE(ClickAway(selection, 309, 303));
    main = display.wait_window(kMainTitle, console.pid());
    ASSERT_FALSE(main.empty()) << console.errors();
    rebuild = display.wait_window("^Rebuild$", console.pid(), std::chrono::seconds(60));
    ASSERT_FALSE(rebuild.empty()) << ConsoleLog();
  }
  // The password typed in a server's password window and OK.
  bool AnswerPasswordWindow(const std::string& window) {
    display.click(window, 110 + 130, 50 + 11);  // the password field
    display.type(window, kPassword);
    return ClickAway(window, 184 + 45, 104 + 13);
  }

  rs::test::MachineRoot keeper{"raidgui-keeper"};
  Child keeper_process;
  enginetest::EngineMachine one{"SWONE", rs::test::test_address("raidgui.switch." + TestName() + ".one"), "8ld"};
  enginetest::EngineMachine two{"SWTWO", rs::test::test_address("raidgui.switch." + TestName() + ".two"), "8ld"};
  Child console;     // ends before the servers
  std::string main;  // the console's main window
};

TEST_F(ServerSwitchOnXTest, PickingTheOtherServerInThePaneSwitchesTheWindow) {
  const std::string topology = two.root() + "/two-adapters.txt";
  std::ofstream(topology) << kTwoAdapters;
  ASSERT_EQ(two.Emu({"create", "--topology", topology}), 0);
  ASSERT_NO_FATAL_FAILURE(RegisterBoth());

  // The selection lists both servers, the first registered first; full access to SWONE.
  ASSERT_NO_FATAL_FAILURE(LogInFromTheSelection(std::chrono::seconds(30), "switch_server_selection"));
  Park(main);
  Shot("switch_first_server", main);

  // Both rebuilds run when the console switches.
  ASSERT_EQ(two.Emu({"fail", "0", "1"}), 0);
  ASSERT_EQ(two.Emu({"fail", "1", "1"}), 0);
  ASSERT_NO_FATAL_FAILURE(ClearJournals());

  // The pane: open it, pick SWTWO, log in with full access.
  const std::string login = PickInThePane(1);
  ASSERT_FALSE(login.empty()) << console.errors();
  display.click(login, 120 + 100, 106 + 11);  // the password field
  display.type(login, kPassword);
  Shot("switch_login", login);
  ASSERT_TRUE(ClickAway(login, 232 + 45, 158 + 13));  // OK

  // SWTWO gets the commands from now on, at every run of the timer, and SWONE none.
  ASSERT_TRUE(rs::test::eventually([&] { return Commands(two) > 0; }, std::chrono::seconds(60)));
  const std::size_t first_server_commands = Commands(one);
  const std::size_t after_switch = Commands(two);
  EXPECT_TRUE(rs::test::eventually([&] { return Commands(two) > after_switch + 2; }, std::chrono::seconds(60)))
      << "the queue runs again";
  EXPECT_EQ(Commands(one), first_server_commands) << "the first server's session is over";
  Park(main);
  // The rebuilds' progress host opened over the main window: the main window in front again.
  EXPECT_FALSE(display.wait_window("^Rebuild$", console.pid()).empty()) << "the rebuilds found show their progress";
  display.raise(main);
  // The drives whose places the spares took are shown failed, not ready (line 1 of both channels).
  Shot("raidgui_server_switched", main);
  EXPECT_GT(FailedPicturePixels(display, main, 0, 1), 0);
  EXPECT_GT(FailedPicturePixels(display, main, 1, 1), 0);
  EXPECT_EQ(FailedPicturePixels(display, main, 0, 0), 0);

  // The rebuilds end (the console refuses to end while they run): their progress closes, and
  // the console ends.
  ASSERT_EQ(two.Emu({"inject", "end", "rebuild", "0", "3"}), 0);
  ASSERT_EQ(two.Emu({"inject", "end", "rebuild", "1", "2"}), 0);
  EXPECT_TRUE(display.wait_window_gone("^Rebuild$", console.pid(), std::chrono::seconds(60)));
  ExitFromMenu(console, main, 0);
}

// With the about window open, the server list pane in the main window still answers: the click
// brings the main window to the front, where the pane's choice goes.
TEST_F(ServerSwitchOnXTest, ThePaneAnswersWhileTheAboutWindowIsOpen) {
  ASSERT_NO_FATAL_FAILURE(RegisterBoth());
  // The selection asks the registration server first, which takes a while on a loaded machine.
  ASSERT_NO_FATAL_FAILURE(LogInFromTheSelection(std::chrono::seconds(60)));
  Park(main);

  // Help, About; the about window stays open beside the main window.
  std::string about;
  for (int attempt = 0; attempt < 3 && about.empty(); ++attempt) {
    display.key(main, "alt+h");
    display.key(main, "a");
    about = display.wait_window("^About RAID Console$", console.pid());
  }
  ASSERT_FALSE(about.empty()) << console.errors();

  // A drop-down that did not open (the click went to the about window) is opened again.
  const std::string login = PickInThePane(1);
  ASSERT_FALSE(login.empty()) << "the pick reached the main window" << console.errors();
  ASSERT_TRUE(ClickAway(login, 330 + 45, 158 + 13));  // Cancel: the console stays with SWONE
  EXPECT_FALSE(display.windows("^About RAID Console$", console.pid()).empty());

  ExitFromMenu(console, main, 0);
}

// Rebuild Rate's OK (Enter) while a pick in the pane waits for its login: the main window,
// whose answer it is, refuses it with its box as it refuses every command during a login,
// rather than the rate going nowhere without a word. SWONE keeps its rate.
TEST_F(ServerSwitchOnXTest, ARateChosenWhileAPickLogsInIsRefusedAndSaid) {
  ASSERT_NO_FATAL_FAILURE(RegisterBoth());
  ASSERT_NO_FATAL_FAILURE(LogInFromTheSelection(std::chrono::seconds(60)));
  const std::string rate = FromMainMenu(console, main, "alt+a", "r", "^Rebuild Rate$");
  ASSERT_FALSE(rate.empty()) << console.errors();
  const std::string before = rs::test::configured_adapters(one.root());
  const std::string login = PickInThePane(1);
  ASSERT_FALSE(login.empty()) << console.errors();
  ASSERT_TRUE(GiveUntil(rate, [&] { display.key(rate, "Return"); }, [&] { return !display.shown(rate); }));
  EXPECT_FALSE(display.wait_window("^RAID Console$", console.pid(), std::chrono::seconds(60)).empty())
      << "the rate chosen is refused with a box";
  ASSERT_TRUE(Answer("^RAID Console$", console));
  ASSERT_TRUE(ClickAway(login, 330 + 45, 158 + 13));  // Cancel: the console stays with SWONE
  EXPECT_EQ(rs::test::configured_adapters(one.root()), before);
  ExitFromMenu(console, main, 0);
}

// A background initialisation that another console or the firmware starts is followed by the
// console after any pick in the pane: the current server picked and the login cancelled, then
// picked again and logged in to anew. Each time the adapter's run shows its progress and ends.
TEST_F(ServerSwitchOnXTest, BackgroundRunsAreFollowedAfterAPickInThePane) {
  const std::string topology = one.root() + "/background.txt";
  std::ofstream(topology) << "adapter class=40 channels=2 bgi-seconds=3600\n"
                             "disk 0 0\ndisk 0 1\ndisk 0 2\ndisk 1 0\ndisk 1 1\n"
                             "ld raid=5 drives=0:0,0:1,0:2\nld raid=1 drives=1:0,1:1\n";
  ASSERT_EQ(one.Emu({"create", "--topology", topology}), 0);
  ASSERT_NO_FATAL_FAILURE(RegisterBoth());
  ASSERT_NO_FATAL_FAILURE(LogInFromTheSelection(std::chrono::seconds(60)));
  ASSERT_TRUE(TreesFilled(main));

  // The adapter starts a background initialisation of the logical drive: its progress shows,
  // and the console logs its end.
  const auto followed = [&](const char* ld) {
    EXPECT_EQ(one.Emu({"inject", "bgi", ld}), 0);
    ExpectFollowed(one, ld);
  };

  // SWONE, the current server, picked: the login dialog.
  std::string login = PickInThePane(0);
  ASSERT_FALSE(login.empty()) << console.errors();
  ASSERT_TRUE(ClickAway(login, 330 + 45, 158 + 13));  // Cancel: the console stays as it was
  followed("0");

  login = PickInThePane(0);
  ASSERT_FALSE(login.empty()) << console.errors();
  display.click(login, 120 + 100, 106 + 11);  // the password field
  display.type(login, kPassword);
  ASSERT_TRUE(ClickAway(login, 232 + 45, 158 + 13));  // OK: SWONE opened anew
  ASSERT_TRUE(TreesFilled(main));
  followed("1");

  ExitFromMenu(console, main, 0);
}

// A switch to SWTWO with a wrong password, then Cancel in SWTWO's password window: the switch
// fails, and while the console tells so and asks for SWONE's password to go back to it, the
// pane names SWONE, the server in use, as it did before the pick.
TEST_F(ServerSwitchOnXTest, AFailedSwitchShowsTheServerInUseInThePane) {
  ASSERT_NO_FATAL_FAILURE(RegisterBoth());
  ASSERT_NO_FATAL_FAILURE(LogInFromTheSelection(std::chrono::seconds(60)));
  Park(main);
  ASSERT_TRUE(TreesFilled(main));
  // The pane's text: its black pixels.
  const auto pane_text = [&] { return display.count_shown(main, "#000000", 8, kPaneY - 12, 230, 24); };
  const int first_server = pane_text();
  Shot("switch_pane_before", main);

  const std::string login = PickInThePane(1);
  ASSERT_FALSE(login.empty()) << console.errors();
  ASSERT_NE(pane_text(), first_server) << "the pane names the server picked, SWTWO";
  display.click(login, 120 + 100, 106 + 11);  // the password field
  display.type(login, "wrong");
  ASSERT_TRUE(ClickAway(login, 232 + 45, 158 + 13));  // OK

  // SWTWO refuses the password and asks again: Cancel. The switch fails.
  const std::string second = display.wait_window("^Server Password$", console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(second.empty()) << console.errors();
  ASSERT_TRUE(ClickAway(second, 284 + 45, 104 + 13));
  const std::string failed = display.wait_window("^Server switch$", console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(failed.empty()) << console.errors();
  Park(main);
  EXPECT_EQ(pane_text(), first_server) << "the pane names SWONE while the failure is told";
  Shot("switch_failed_box", "");
  ASSERT_TRUE(Answer("^Server switch$", console));

  // Back to SWONE: its password is asked, under a pane that names it.
  const std::string first = display.wait_window("^Server Password$", console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(first.empty()) << console.errors();
  EXPECT_EQ(pane_text(), first_server) << "the pane names SWONE while its password is asked";
  ASSERT_TRUE(AnswerPasswordWindow(first));
  Park(main);
  EXPECT_EQ(pane_text(), first_server);
  Shot("switch_failed_back", main);

  ExitFromMenu(console, main, 0);
}

// A failed switch (a wrong password for SWTWO, then Cancel), and Cancel again in SWONE's password
// window on the way back: no session could be opened again, and the console ends saying so in
// the switch's box, not as a lost connection (nothing was lost).
TEST_F(ServerSwitchOnXTest, NoLoginBackToTheServerInUseEndsTheConsoleSayingSo) {
  ASSERT_NO_FATAL_FAILURE(RegisterBoth());
  ASSERT_NO_FATAL_FAILURE(LogInFromTheSelection(std::chrono::seconds(60)));
  ASSERT_TRUE(TreesFilled(main));
  const std::string second = PickSwtwoWithAWrongPassword();
  ASSERT_FALSE(second.empty()) << console.errors();
  ASSERT_TRUE(ClickAway(second, 284 + 45, 104 + 13));  // Cancel
  ASSERT_TRUE(Answer("^Server switch$", console)) << "the switch failed";
  const std::string first = display.wait_window("^Server Password$", console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(first.empty()) << console.errors();
  ASSERT_TRUE(ClickAway(first, 284 + 45, 104 + 13));  // Cancel

  const std::string box = display.wait_window("^Server switch$", console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(box.empty()) << "the console says why it ends";
  display.settle(box);
  Shot("raidgui_switch_no_session_again", box);
  EXPECT_TRUE(display.windows("^Connection lost$", console.pid()).empty());
  ASSERT_TRUE(Answer("^Server switch$", console));
  ExpectCleanEnd(console.wait(std::chrono::seconds(60)), console, 0);
}

// SWONE's configuration wizard, on its preview page, Finished while SWTWO's password window asks
// (a wrong password given first): the wizard is SWONE's, so the read before the write is refused
// with the box of a command given for another server, and with no other box: nothing failed on
// an adapter. Neither server's configuration changes.
TEST_F(ServerSwitchOnXTest, TheOldServersWizardFinishIsRefusedWithItsOneBox) {
  constexpr int kWizardToolX = 102, kNextX = 700 + 45, kButtonsY = 640 + 13;
  ASSERT_EQ(AdaptersFromTopology(one, "ready.txt",
                                 "adapter class=40 channels=1\ndisk 0 0\ndisk 0 1\ndisk 0 2\nld raid=1 drives=0:0,0:1\n"),
            0);
  ASSERT_NO_FATAL_FAILURE(RegisterBoth());
  ASSERT_NO_FATAL_FAILURE(LogInFromTheSelection(std::chrono::seconds(60)));
  ASSERT_TRUE(TreesFilled(main));
  const std::string first_drives = rs::test::emulated_logical_drives(one.root());
  const std::string second_drives = rs::test::emulated_logical_drives(two.root());
  ASSERT_NO_FATAL_FAILURE(ClearJournals());
  Park(main);
  const std::string wizard = ClickToOpen(console, main, kWizardToolX, kToolBarY, "^Configuration Wizard$");
  ASSERT_FALSE(wizard.empty()) << console.errors();
  ASSERT_TRUE(ClickToChange(wizard, kNextX, kButtonsY)) << "the preview";

  display.raise(main);
  const std::string password = PickSwtwoWithAWrongPassword();
  ASSERT_FALSE(password.empty()) << console.errors();
  display.raise(wizard);
  // Each box answered alone: the next may follow it at once.
  const auto answer = [&](const std::string& box) {
    return GiveUntil(box, [&] { display.key(box, "Return"); }, [&] { return !display.shown(box); });
  };
  const std::string question = ClickToOpen(console, wizard, kNextX, kButtonsY, "^RAID Console$");
  ASSERT_FALSE(question.empty()) << "Finish";
  ASSERT_TRUE(answer(question)) << "Finish the configuration?";
  const std::string refused = display.wait_window("^RAID Console$", console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(refused.empty()) << "given for another server: not sent";
  display.settle(refused);
  Shot("raidgui_old_wizard_finish_refused", refused);
  ASSERT_TRUE(answer(refused));

  // The login to SWTWO goes on: no box waits before it.
  display.raise(password);
  ASSERT_TRUE(AnswerPasswordWindow(password)) << console.errors();
  ASSERT_TRUE(rs::test::eventually([&] { return Commands(two) > 0; }, std::chrono::seconds(60)));
  ASSERT_TRUE(TreesFilled(main));
  EXPECT_TRUE(display.windows("^RAID Console$", console.pid()).empty()) << "a second box";
  EXPECT_EQ(rs::test::emulated_logical_drives(one.root()), first_drives) << "SWONE changed";
  EXPECT_EQ(rs::test::emulated_logical_drives(two.root()), second_drives) << "SWTWO changed";
  ExitFromMenu(console, main, 0);
}

// While the login dialog of a pick in the pane waits, nothing starts a second login or any
// command: another pick (the same server, or the other one) or the tool bar's Clear
// configuration is refused with the box of a pick under a running operation, and the dialog
// still open then logs in to its own server with its own password. SWTWO has a password of its
// own, so that one server's password given to the other would be refused there. One console
// goes through the rows; SWONE stays in use until the last one, which switches to SWTWO.
enum class SecondAction { PickAndLogIn, PickAndCancel, ClearConfiguration };
struct SecondLoginCase {
  const char* name;
  int first_line;  // of the pane's drop-down, for the login that waits
  // The second: the server the pane names picked again (a second login dialog, as the console
  // opened before, answered with OK or cancelled), or the tool bar's Clear configuration.
  SecondAction second;
  bool swtwo;  // the first pick's server: SWTWO, or SWONE
};

TEST_F(ServerSwitchOnXTest, NothingStartsASecondLoginWhileOneWaits) {
  constexpr char kSwtwoPassword[] = "Two-Secret";
  constexpr int kClearConfigurationX = 146;
  ASSERT_NO_FATAL_FAILURE(RegisterBoth());
  ASSERT_EQ(write_admin_password_to(two.root() + "/System32/drivers/etc/raidpass.val", kSwtwoPassword), RaidpassWrite::ok);
  ASSERT_NO_FATAL_FAILURE(LogInFromTheSelection(std::chrono::seconds(60)));
  ASSERT_TRUE(TreesFilled(main));
  ASSERT_NO_FATAL_FAILURE(ClearJournals());
  const auto logged = [](const enginetest::EngineMachine& server, const std::string& text) {
    const std::string log = rs::test::read_file(server.root() + "/System32/drivers/etc/Log.dat");
    std::size_t count = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  };
  const std::string boxes = "^(RAID Console|Server switch|Server Password|Log In to the Server)$";
  const SecondLoginCase rows[] = {
      {"SwoneAgain", 0, SecondAction::PickAndLogIn, false},
      {"ClearConfiguration", 0, SecondAction::ClearConfiguration, false},
      {"SwtwoAgainCancelled", 1, SecondAction::PickAndCancel, true},
  };
  std::vector<int> refusals;  // the text pixels of each refusal's box
  for (const SecondLoginCase& row : rows) {
    SCOPED_TRACE(row.name);
    enginetest::EngineMachine& opened = row.swtwo ? two : one;
    const std::size_t refused_passwords = logged(one, "Authorization Failed") + logged(two, "Authorization Failed");
    const std::size_t connections = logged(opened, "Connected from");
    const std::string login = PickInThePane(row.first_line);
    ASSERT_FALSE(login.empty()) << console.errors();

    const std::vector<std::string> before = display.windows(".*", console.pid());
    std::string second;
    const auto second_shown = [&] {
      for (const std::string& window : display.windows(boxes, console.pid())) {
        if (std::find(before.begin(), before.end(), window) == before.end()) second = window;
      }
      return !second.empty();
    };
    if (row.second == SecondAction::ClearConfiguration) {
      display.click(main, kClearConfigurationX, kToolBarY);
    } else {
      // The drop-down opened again while it did not open (a click that only brought the main
      // window to the front); a list that closed on the pick without saying so is awaited.
      for (int attempt = 0; attempt < 3 && !second_shown(); ++attempt) {
        Park(main);
        if (PickFromDropDown(console, main, kPaneX, kPaneY, 0, kPaneItemHeight) ||
            rs::test::eventually(second_shown, std::chrono::seconds(10), std::chrono::milliseconds(100))) {
          break;
        }
      }
    }
    ASSERT_TRUE(rs::test::eventually(second_shown, std::chrono::seconds(60), std::chrono::milliseconds(100)));
    const std::string title = display.window_title(second);
    EXPECT_EQ(title, "RAID Console") << "a second login or command started";
    if (title == "Log In to the Server") {
      // What the console did before: the second dialog answered with the server's password
      // and OK, or cancelled.
      display.click(second, 120 + 100, 106 + 11);
      display.type(second, row.swtwo ? kSwtwoPassword : kPassword);
      display.key(second, row.second == SecondAction::PickAndCancel ? "Escape" : "Return");
    } else {
      display.settle(second);
      refusals.push_back(rs::test::XDisplay::count_color(Shot("raidgui_second_login_refused", second), "#000000", 0, 0,
                                                         2000, 2000));
      ASSERT_TRUE(Answer("^RAID Console$", console));
    }

    // The dialog that waited logs in to its own server; every window that opens meanwhile is
    // noted and answered (a box with Return, a login asking again with Escape).
    ASSERT_TRUE(display.shown(login)) << "the dialog that waited has gone";
    display.click(login, 120 + 100, 106 + 11);  // the password field
    display.type(login, row.swtwo ? kSwtwoPassword : kPassword);
    const std::size_t commands = Commands(opened);
    ASSERT_TRUE(GiveUntil(login, [&] { display.key(login, "Return"); }, [&] { return !display.shown(login); }));
    std::vector<std::string> seen, titles;
    const bool switched = rs::test::eventually([&] {
      for (const std::string& window : display.windows(boxes, console.pid())) {
        if (std::find(seen.begin(), seen.end(), window) == seen.end()) {
          seen.push_back(window);
          titles.push_back(display.window_title(window));
        }
        const bool asks = display.window_title(window).find("Server") != std::string::npos &&
                          display.window_title(window) != "Server switch";
        display.key(window, asks ? "Escape" : "Return");
      }
      return titles.empty() && logged(opened, "Connected from") > connections && Commands(opened) > commands + 2;
    }, std::chrono::seconds(60), std::chrono::milliseconds(300));
    EXPECT_TRUE(switched) << "the console did not log in to " << (row.swtwo ? "SWTWO" : "SWONE");
    EXPECT_EQ(titles, std::vector<std::string>{});
    EXPECT_EQ(logged(one, "Authorization Failed") + logged(two, "Authorization Failed"), refused_passwords)
        << "a password went to the wrong server";
    ASSERT_TRUE(TreesFilled(main));
  }
  // Each refusal is one message, the same.
  ASSERT_EQ(refusals.size(), std::size(rows));
  EXPECT_EQ(std::count(refusals.begin(), refusals.end(), refusals.front()), static_cast<long>(refusals.size()));
  EXPECT_TRUE(Sent(one, " op=0xa1 p=0d,").empty()) << "a configuration was cleared";
  ExitFromMenu(console, main, 0);
}

// The pane's list opened from the keyboard, SWTWO's line chosen and Enter, all while the console
// was busy (stopped): the console handles the opening (its refresh refills the list, the server
// in use current again) before the pick. The pick still opens SWTWO.
TEST_F(ServerSwitchOnXTest, APickHandledAfterTheListsRefillOpensTheServerPicked) {
  ASSERT_NO_FATAL_FAILURE(RegisterBoth());
  ASSERT_NO_FATAL_FAILURE(LogInFromTheSelection(std::chrono::seconds(60)));
  ASSERT_TRUE(TreesFilled(main));
  // The pane takes the keys: its list opened with a click, and closed.
  Park(main);
  const std::size_t windows = display.windows(".*", console.pid()).size();
  ASSERT_TRUE(OpenPopup(console, main, [&] { display.click(main, kPaneX, kPaneY); }));
  ASSERT_TRUE(GiveUntil(main, [&] { display.press("Escape"); },
                        [&] { return display.windows(".*", console.pid()).size() == windows; }));
  ASSERT_NO_FATAL_FAILURE(ClearJournals());

  console.signal(SIGSTOP);
  display.press("alt+Down");
  display.press("Down");
  display.press("Return");
  console.signal(SIGCONT);
  const std::string login = display.wait_window("^Log In to the Server$", console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(login.empty()) << console.errors();
  display.click(login, 120 + 100, 106 + 11);  // the password field
  display.type(login, kPassword);
  ASSERT_TRUE(ClickAway(login, 232 + 45, 158 + 13));  // OK

  EXPECT_TRUE(rs::test::eventually([&] { return Commands(two) > 0; }, std::chrono::seconds(30)))
      << "SWTWO, the server picked, gets the commands";
  ASSERT_TRUE(TreesFilled(main));
  ExitFromMenu(console, main, 0);
}

// SWTWO, which the console's machine cannot resolve, picked in the selection at the start: the
// console cannot open it and ends after saying so. SWTWO runs and stays registered: another
// machine still finds it in the registration server's list.
TEST_F(ServerSwitchOnXTest, AServerTheConsoleCannotResolveStaysRegisteredForOthers) {
  ASSERT_NO_FATAL_FAILURE(RegisterBoth());
  std::ofstream(root.path() + "/System32/drivers/etc/hosts")
      << keeper_address << " keeper\n" << one.address() << " SWONE\n";
  console = Start({});
  const std::string selection = display.wait_window("Select a Server", console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(selection.empty()) << console.errors();
  ASSERT_TRUE(PickFromDropDown(console, selection, 100, 60, 1, kPaneItemHeight));  // SWTWO
  display.click(selection, 336 + 95, 139);  // the password field
  display.type(selection, kPassword);
  ASSERT_TRUE(ClickAway(selection, 309, 303));  // OK
  ExpectEndAnswering(console, 0);

  rs::test::MachineRoot asker{"raidgui-asker"};
  fs::create_directories(asker.path() + "/System32/drivers/etc");
  PointAtKeeper(asker.path());
  Child roll_call = rs::test::start_program("roll_call", {"3", "hostname"}, asker.path(), asker.path() + "/rc", "");
  ASSERT_EQ(roll_call.wait(), 0);
  const std::string listed = rs::test::read_file(asker.path() + "/System32/drivers/etc/servlist.dat");
  EXPECT_NE(listed.find("SWTWO"), std::string::npos) << listed;
  EXPECT_NE(listed.find("SWONE"), std::string::npos) << listed;
}

// The background-state query the tracker sends (opcode 0xA4, sub-function 2).
constexpr char kTrackerQuery[] = "op=0xa4 p=02,";

// A failed switch from adapter 1 of SWONE to SWTWO (a wrong password, then Cancel): back on
// SWONE the console is on adapter 1, the one it shows, and its tracker follows adapter 1's runs
// again.
TEST_F(ServerSwitchOnXTest, AFailedSwitchGoesBackToTheServerAndAdapterShown) {
  ASSERT_EQ(AdaptersFromTopology(one, "two-adapters.txt",
                                 "adapter class=40 channels=2\n"
                                 "disk 0 0\ndisk 0 1\ndisk 0 2\nld raid=5 drives=0:0,0:1,0:2\n"
                                 "adapter class=40 channels=2 bgi-seconds=3600\n"
                                 "disk 0 0\ndisk 0 1\ndisk 1 0\ndisk 1 1\n"
                                 "ld raid=1 drives=0:0,0:1\nld raid=1 drives=1:0,1:1\n"),
            0);
  ASSERT_NO_FATAL_FAILURE(RegisterBoth());
  ASSERT_NO_FATAL_FAILURE(LogInFromTheSelection(std::chrono::seconds(60)));
  ASSERT_TRUE(TreesFilled(main));
  ASSERT_NO_FATAL_FAILURE(ClearJournals());
  const std::string asks_adapter_1 = std::string("port=1 ") + kTrackerQuery;

  // Adapter 1 chosen in the adapter combo box (the switch confirmed): the tracker asks it.
  ASSERT_TRUE(ChooseAdapter(console, main, 1));
  ASSERT_TRUE(rs::test::eventually([&] { return !Sent(one, asks_adapter_1).empty(); }, std::chrono::seconds(30),
                                   std::chrono::milliseconds(200)));

  // SWTWO refuses the password: Cancel in its password window. The box that says so stays a
  // while, as for a person reading it (the timer runs meanwhile); then SWONE's password.
  const std::string second = PickSwtwoWithAWrongPassword();
  ASSERT_FALSE(second.empty()) << console.errors();
  ASSERT_TRUE(ClickAway(second, 284 + 45, 104 + 13));
  ASSERT_FALSE(display.wait_window("^Server switch$", console.pid(), std::chrono::seconds(60)).empty()) << console.errors();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ASSERT_TRUE(Answer("^Server switch$", console));
  const std::string first = display.wait_window("^Server Password$", console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(first.empty()) << console.errors();
  ASSERT_TRUE(AnswerPasswordWindow(first));

  // Back on SWONE the tracker asks adapter 1 again. Between two of its queries a whole run of
  // the timer went by: every command of it went to adapter 1, none to SWTWO.
  ASSERT_NO_FATAL_FAILURE(ClearJournals());
  EXPECT_TRUE(rs::test::eventually([&] { return Sent(one, asks_adapter_1).size() >= 2; }, std::chrono::seconds(30),
                                   std::chrono::milliseconds(200)))
      << ::testing::PrintToString(Sent(one, kTrackerQuery));
  std::vector<std::string> run = Sent(one, "");
  run.erase(run.begin(), std::find_if(run.begin(), run.end(), [&](const std::string& line) {
              return line.find(asks_adapter_1) != std::string::npos;
            }));
  EXPECT_TRUE(std::none_of(run.begin(), run.end(), [](const std::string& line) { return line.find("port=1 ") == std::string::npos; }))
      << "commands went to another adapter: " << ::testing::PrintToString(run);
  EXPECT_EQ(Sent(two, ""), std::vector<std::string>{}) << "commands went to SWTWO";

  // A background initialisation the adapter starts is followed to its end.
  EXPECT_EQ(one.Emu({"inject", "bgi", "1", "--adapter", "1"}), 0);
  ExpectFollowed(one, "1", "1");

  ExitFromMenu(console, main, 0);
}

// The server drop-down refills its list from the registration server as it opens, and the open
// list takes the size of what it then holds: a server registered since the console connected
// makes it two rows tall, and once that server has left, one row without a blank line.
TEST_F(ServerSwitchOnXTest, TheServerDropDownFitsTheListRefilledAsItOpens) {
  ASSERT_TRUE(rs::test::eventually([&] { return rs::test::accepting(keeper_address, 1048); }, std::chrono::seconds(60)));
  ASSERT_NO_FATAL_FAILURE(Register(one));
  PointAtKeeper(root.path());
  ASSERT_NO_FATAL_FAILURE(LogInFromTheSelection(std::chrono::seconds(60)));
  ASSERT_TRUE(TreesFilled(main));
  // The drop-down opened: its list's window, or "".
  const auto open_list = [&]() -> std::string {
    Park(main);
    const std::vector<std::string> before = display.windows(".*", console.pid());
    if (!OpenPopup(console, main, [&] { display.click(main, kPaneX, kPaneY); })) return "";
    for (const std::string& window : display.windows(".*", console.pid())) {
      if (std::find(before.begin(), before.end(), window) == before.end()) return window;
    }
    return "";
  };
  const auto close_list = [&](const std::string& list) {
    return GiveUntil(list, [&] { display.press("Escape"); }, [&] { return !display.shown(list); });
  };
  const auto height = [&](const std::string& list) { return display.size(list).second; };

  ASSERT_NO_FATAL_FAILURE(Register(two));
  std::string list = open_list();
  ASSERT_FALSE(list.empty()) << console.errors();
  EXPECT_TRUE(rs::test::eventually([&] { return height(list) >= 2 * kPaneItemHeight; }, std::chrono::seconds(60),
                                   std::chrono::milliseconds(100)))
      << "rows for SWONE and SWTWO: " << height(list);
  display.settle(list);
  Shot("server_dropdown_refilled", "");
  ASSERT_TRUE(close_list(list));

  // SWTWO stops and leaves the registration server's list (as another machine asking it sees).
  two.Signal(SIGTERM);
  rs::test::MachineRoot asker{"raidgui-asker"};
  fs::create_directories(asker.path() + "/System32/drivers/etc");
  PointAtKeeper(asker.path());
  ASSERT_TRUE(rs::test::eventually(
      [&] {
        Child roll_call = rs::test::start_program("roll_call", {"3", "hostname"}, asker.path(), asker.path() + "/rc", "");
        if (roll_call.wait() != 0) return false;
        const std::string listed = rs::test::read_file(asker.path() + "/System32/drivers/etc/servlist.dat");
        return listed.find("SWONE") != std::string::npos && listed.find("SWTWO") == std::string::npos;
      },
      std::chrono::seconds(60), std::chrono::milliseconds(500)));
  list = open_list();
  ASSERT_FALSE(list.empty()) << console.errors();
  EXPECT_TRUE(rs::test::eventually([&] { return height(list) < 2 * kPaneItemHeight; }, std::chrono::seconds(60),
                                   std::chrono::milliseconds(100)))
      << "one row, for SWONE: " << height(list);
  display.settle(list);
  Shot("server_dropdown_after_a_server_left", "");
  ASSERT_TRUE(close_list(list));

  ExitFromMenu(console, main, 0);
}

// A view-only console follows a rebuild on SWONE in its window (a switch is open to it while
// the rebuild runs). A switch to SWTWO that fails (a wrong password, then Cancel) closed the
// session and its queued requests with it: back on SWONE the rebuild's progress is read again,
// and the window moves on.
TEST_F(ServerSwitchOnXTest, AFailedSwitchFollowsTheShownRebuildAgain) {
  std::string rebuild;
  ASSERT_NO_FATAL_FAILURE(ViewOnlyWhileSwoneRebuilds(rebuild));

  const std::string second = PickSwtwoWithAWrongPassword();
  ASSERT_FALSE(second.empty()) << console.errors();
  ASSERT_TRUE(ClickAway(second, 284 + 45, 104 + 13));  // Cancel
  ASSERT_FALSE(display.wait_window("^Server switch$", console.pid(), std::chrono::seconds(60)).empty()) << console.errors();
  ASSERT_TRUE(Answer("^Server switch$", console));

  // Back on SWONE: the rebuild's progress is read on and on (opcode 0x18), in the same window.
  ASSERT_NO_FATAL_FAILURE(ClearJournals());
  EXPECT_TRUE(rs::test::eventually([&] { return Sent(one, " op=0x18 ").size() >= 3; }, std::chrono::seconds(60),
                                   std::chrono::milliseconds(200)))
      << "the rebuild is followed again";
  EXPECT_EQ(display.windows("^Rebuild$", console.pid()), std::vector<std::string>{rebuild});
  EXPECT_EQ(Sent(two, ""), std::vector<std::string>{}) << "commands went to SWTWO";

  ExitFromMenu(console, main, 0);
}

// A view-only console follows a rebuild on SWONE's adapter 0; adapter 1 is chosen. The rebuild's
// window closes with its adapter, and the console's own progress read of it, queued for adapter
// 0, goes unsaid: no box says that a command was not sent, and the change polls of adapter 1 go
// on.
TEST_F(ServerSwitchOnXTest, AnotherAdapterChosenWhileARebuildIsViewedSaysNothingOfItsReads) {
  std::string rebuild;
  ASSERT_NO_FATAL_FAILURE(ViewOnlyWhileSwoneRebuilds(rebuild, "adapter class=40 channels=1\ndisk 0 0\nld raid=0 drives=0:0\n"));
  ASSERT_NO_FATAL_FAILURE(ClearJournals());
  ASSERT_TRUE(rs::test::eventually([&] { return !Sent(one, " op=0x18 ").empty(); }, std::chrono::seconds(60),
                                   std::chrono::milliseconds(100)))
      << "the rebuild is followed";

  display.raise(main);
  ASSERT_TRUE(ChooseAdapter(console, main, 1));
  ASSERT_TRUE(display.wait_window_gone("^Rebuild$", console.pid(), std::chrono::seconds(60)));
  const std::size_t polls = Sent(one, "port=1 op=0xa1 p=0f,").size();
  EXPECT_TRUE(rs::test::eventually([&] { return Sent(one, "port=1 op=0xa1 p=0f,").size() >= polls + 2; },
                                   std::chrono::seconds(60), std::chrono::milliseconds(100)))
      << "adapter 1's change polls";
  EXPECT_TRUE(display.windows("^RAID Console$", console.pid()).empty()) << "a box for the console's own read";
  // Ended on the adapter, so that the console may end.
  ASSERT_EQ(one.Emu({"inject", "end", "rebuild", "0", "3"}), 0);
  ExitFromMenu(console, main, 0);
}

// A switch to SWTWO, whose logical drive 0 runs a background initialisation, with a wrong
// password first: while SWTWO's password window asks, the console neither asks about SWTWO's
// runs nor shows one over SWONE's view; once switched, it follows SWTWO's run to its end,
// though SWONE's logical drive 0 ran one too (a RAID 0 it could not follow: told once).
TEST_F(ServerSwitchOnXTest, ASwitchAfterAWrongPasswordFollowsTheNewServersRun) {
  ASSERT_EQ(AdaptersFromTopology(one, "raid0.txt",
                                 "adapter class=40 channels=1 bgi-seconds=3600\ndisk 0 0\nld raid=0 drives=0:0\nbgi 0\n"),
            0);
  ASSERT_EQ(AdaptersFromTopology(two, "background.txt",
                                 "adapter class=40 channels=1 bgi-seconds=3600\n"
                                 "disk 0 0\ndisk 0 1\ndisk 0 2\nld raid=5 drives=0:0,0:1,0:2\n"),
            0);
  ASSERT_NO_FATAL_FAILURE(RegisterBoth());
  ASSERT_NO_FATAL_FAILURE(LogInFromTheSelection(std::chrono::seconds(60)));
  ASSERT_TRUE(Answer("^RAID Console$", console)) << "SWONE's run that cannot be followed";
  ASSERT_NO_FATAL_FAILURE(ClearJournals());

  ASSERT_EQ(two.Emu({"inject", "bgi", "0"}), 0);
  const std::string second = PickSwtwoWithAWrongPassword();
  ASSERT_FALSE(second.empty()) << console.errors();
  // SWTWO's session is open: the timer's runs reach it (their change polls read its adapter).
  const std::size_t asked = Commands(two);
  ASSERT_TRUE(rs::test::eventually([&] { return Commands(two) > asked + 8; }, std::chrono::seconds(30)))
      << "the timer's runs reach SWTWO";
  EXPECT_EQ(Sent(two, kTrackerQuery), std::vector<std::string>{}) << "the tracker asked SWTWO";
  EXPECT_TRUE(display.windows("^Background initialisation$", console.pid()).empty()) << "SWTWO's run shown";
  ASSERT_TRUE(AnswerPasswordWindow(second));

  ExpectFollowed(two, "0");

  ExitFromMenu(console, main, 0);
}

// A window about SWONE's logical drive 1 waits while SWTWO is picked: the question "Delete Logical
// Drive", or the migration with RAID 0 chosen. Its OK (Start) is given while the login dialog
// waits, then the login to SWTWO: the switch ends the window before it closes SWONE's session, so
// its answer changes nothing, on neither server. One console a row, each on SWONE. The login names
// the server it is for.
TEST_F(ServerSwitchOnXTest, AWindowWaitingAtASwitchChangesNeitherServer) {
  constexpr int kLastLdX = 160, kLastLdY = 543;
  for (auto* server : {&one, &two}) ASSERT_EQ(AdaptersFromTopology(*server, "four.txt", kFourChannelTopology), 0);
  ASSERT_NO_FATAL_FAILURE(RegisterBoth());
  struct Row {
    const char* name;
    std::function<std::string()> open;  // the window ready for its OK, or "" when it did not open
    const char* title;
    int ok_x, ok_y;  // its OK (or Start)
  };
  const Row rows[] = {
      {"delete_question",
       [&] { return FromPopup(console, main, kLastLdX, kLastLdY, {"Down", "Return"}, "^Delete Logical Drive$"); },
       "^Delete Logical Drive$", 250 + 45, 110 + 13},
      {"migration",
       [&] {
         const std::string window = FromPopup(console, main, kLastLdX, kLastLdY,
                                              {"Down", "Down", "Down", "Down", "Down", "Right", "Return"},
                                              "^Logical Drive Migration$");
         return window.empty() || !ClickToChange(window, 80, 160) ? std::string() : window;  // RAID 0
       },
       "^Logical Drive Migration$", 216 + 45, 320 + 13},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string first_drives = rs::test::emulated_logical_drives(one.root());
    const std::string second_drives = rs::test::emulated_logical_drives(two.root());
    ASSERT_NO_FATAL_FAILURE(LogInFromTheSelection(std::chrono::seconds(60)));
    ASSERT_TRUE(TreesFilled(main));
    ASSERT_NO_FATAL_FAILURE(ClearJournals());
    const std::string window = row.open();
    ASSERT_FALSE(window.empty()) << console.errors();

    const std::string login = PickInThePane(1);
    ASSERT_FALSE(login.empty()) << console.errors();
    Shot("raidgui_switch_login_names_the_server", login);
    display.raise(window);
    display.click(window, row.ok_x, row.ok_y);
    display.settle(window);
    display.raise(login);
    display.click(login, 120 + 100, 106 + 11);  // the password field
    display.type(login, kPassword);
    ASSERT_TRUE(ClickAway(login, 232 + 45, 158 + 13));  // OK

    // Switched: SWTWO answers the timer's runs, and the window has gone.
    ASSERT_TRUE(rs::test::eventually([&] { return Commands(two) > 0; }, std::chrono::seconds(60)));
    const std::size_t after_switch = Commands(two);
    ASSERT_TRUE(rs::test::eventually([&] { return Commands(two) > after_switch + 2; }, std::chrono::seconds(60)));
    ASSERT_TRUE(TreesFilled(main));
    EXPECT_TRUE(display.wait_window_gone(row.title, console.pid(), std::chrono::seconds(60)));
    EXPECT_TRUE(display.windows("^Reconstruction$", console.pid()).empty()) << "a migration is followed";
    EXPECT_EQ(rs::test::emulated_logical_drives(two.root()), second_drives) << "SWTWO changed";
    EXPECT_EQ(rs::test::emulated_logical_drives(one.root()), first_drives) << "SWONE changed";
    ExitFromMenu(console, main, 0);
  }
}

// SWONE's Physical Drive Properties window acts while SWTWO's password window asks (a wrong
// password given first): SWTWO's session is open by then, but the window is SWONE's, so its
// "Reset error counters" is refused with a box and reaches neither server.
TEST_F(ServerSwitchOnXTest, AWindowOfTheOldServerActsOnNeitherWhileTheNextOneLogsIn) {
  constexpr int kDriveLineX = 90, kResetX = 330 + 90, kResetY = 296 + 13;
  ASSERT_NO_FATAL_FAILURE(RegisterBoth());
  ASSERT_NO_FATAL_FAILURE(LogInFromTheSelection(std::chrono::seconds(60)));
  ASSERT_TRUE(TreesFilled(main));
  const std::string drive = OpenFromTree(console, main, kDriveLineX, kFirstDriveY, "^Physical Drive Properties$");
  ASSERT_FALSE(drive.empty()) << console.errors();
  ASSERT_NO_FATAL_FAILURE(ClearJournals());

  display.raise(main);
  const std::string password = PickSwtwoWithAWrongPassword();
  ASSERT_FALSE(password.empty()) << console.errors();
  display.raise(drive);
  const std::string box = ClickToOpen(console, drive, kResetX, kResetY, "^RAID Console$");
  ASSERT_FALSE(box.empty()) << "given for another server: not sent";
  EXPECT_EQ(Sent(two, " op=0x6a ").size(), 0u) << "SWTWO's error counters reset";
  EXPECT_EQ(Sent(one, " op=0x6a ").size(), 0u) << "SWONE's error counters reset";
  ASSERT_TRUE(Answer("^RAID Console$", console));
  display.raise(password);
  ASSERT_TRUE(AnswerPasswordWindow(password)) << console.errors();
  ASSERT_TRUE(rs::test::eventually([&] { return Commands(two) > 0; }, std::chrono::seconds(60)));
  ASSERT_TRUE(TreesFilled(main));
  EXPECT_EQ(Sent(two, " op=0x6a ").size(), 0u) << "SWTWO's error counters reset";
  ExitFromMenu(console, main, 0);
}

// SWONE stops answering (SIGSTOP: it keeps the connection) as the login to SWTWO is given: the
// close of SWONE's session fails after the give-up time, said with its box, and the console,
// which has no session left, ends as after a lost connection instead of waiting on with none.
TEST_F(ServerSwitchOnXTest, AFailedCloseAtASwitchEndsTheConsoleAsALostConnection) {
  std::ofstream(root.path() + "/clock_scale") << 20 << "\n";
  ASSERT_NO_FATAL_FAILURE(RegisterBoth());
  ASSERT_NO_FATAL_FAILURE(LogInFromTheSelection(std::chrono::seconds(60)));
  ASSERT_TRUE(TreesFilled(main));

  const std::string login = PickInThePane(1);
  ASSERT_FALSE(login.empty()) << console.errors();
  display.click(login, 120 + 100, 106 + 11);  // the password field
  display.type(login, kPassword);
  one.Signal(SIGSTOP);
  display.click(login, 232 + 45, 158 + 13);  // OK

  const std::optional<int> ended = AnswerUntilEnd("^(Server switch|Connection lost|RAID Console)$", console,
                                                  std::chrono::seconds(120));
  one.Signal(SIGCONT);
  ExpectCleanEnd(ended, console, 0);
}

// The windows of an adapter's devices as a person opens them: a double click on a disk in the
// main window's channel list, and the channel view from the Adapter menu.
class DeviceWindowsOnXTest : public MainWindowOnXTest {
 protected:
  static constexpr int kFirstDriveX = 90;
  static constexpr int kDriveCloseX = 395, kDriveCloseY = 385;
  static constexpr int kChannel2FanX = 656, kLampY = 167;
  static constexpr int kFansOkX = 419, kFansOkY = 287;
  static constexpr int kChannelViewCloseX = 895, kChannelViewCloseY = 223;
  static constexpr char kValueBlue[] = "#000080";
};

TEST_F(DeviceWindowsOnXTest, ADiskAndTheChannelsOfAFourChannelAdapter) {
  enginetest::EngineMachine server("GUIDISK", rs::test::test_address("engine.GUIDISK"), "40ld");
  Child console;
  const std::string main = Open(server, kFourChannelTopology, console);
  ASSERT_FALSE(main.empty()) << console.errors();
  Shot("main_window_four_channels", main);

  // Disk 0:0 (SEAGATE, online in logical drive 0), the first line below channel 0's root.
  // The lists fill after the window shows, and a loaded machine may take a double click for
  // two clicks: try again until the window opens.
  const std::string drive = OpenFromTree(console, main, kFirstDriveX, kFirstDriveY, "^Physical Drive Properties$");
  ASSERT_FALSE(drive.empty()) << console.errors();
  const std::string properties = Shot("drive_properties", drive);
  for (const auto& [name, x, y] : {std::tuple{"vendor", 150, 38}, {"size", 410, 164}, {"state", 410, 186}}) {
    EXPECT_GT(rs::test::XDisplay::count_color(properties, kValueBlue, x, y, 120, 20), 0) << name << " shown";
  }
  EXPECT_TRUE(ClickAway(drive, kDriveCloseX, kDriveCloseY));

  // The channel view: a list of targets and three lamps for each of the four channels.
  ASSERT_TRUE(ChooseFromMenu(console, main, "alt+a", "e"));
  const std::string channels = display.wait_window("^Enclosure Management$", console.pid());
  ASSERT_FALSE(channels.empty()) << console.errors();
  const std::string view = Shot("channel_view", channels);
  for (int left : {44, 315, 601, 872}) {
    EXPECT_GT(rs::test::XDisplay::count_color(view, "#FFFFFF", left + 4, 44, 80, 70), 500) << "a list at " << left;
  }
  // The fan lamp of channel 2 opens the fans of its enclosure.
  const std::string fans = ClickToOpen(console, channels, kChannel2FanX, kLampY, "^Enclosure Status$");
  ASSERT_FALSE(fans.empty()) << console.errors();
  Shot("enclosure_fans", fans);
  EXPECT_TRUE(ClickAway(fans, kFansOkX, kFansOkY));
  EXPECT_TRUE(ClickAway(channels, kChannelViewCloseX, kChannelViewCloseY));

  ExitFromToolBar(console, main, 0);
}

// The adapter view as a person sees it: the main window's channel trees and configuration tree
// for each adapter of a two-adapter server, the other adapter chosen in the adapter combo box,
// and a drive failed on the adapter shown.
class AdapterViewOnXTest : public MainWindowOnXTest {
 protected:
  // Adapter 0: four disks on channel 0 (0:3 ready), two on channel 1, two logical drives;
  // adapter 1: two disks on channel 0, four on channel 1, three logical drives.
  static constexpr char kTwoAdapters[] =
      "adapter class=40 channels=2\n"
      "disk 0 0\ndisk 0 1\ndisk 0 2\ndisk 0 3\ndisk 1 0\ndisk 1 1\n"
      "ld raid=5 drives=0:0,0:1,0:2\nld raid=1 drives=1:0,1:1\n"
      "adapter class=8 channels=2\n"
      "disk 0 0 size=4G\ndisk 0 1 size=4G\ndisk 1 0 size=4G\ndisk 1 1 size=4G\ndisk 1 2 size=4G\ndisk 1 3 size=4G\n"
      "ld raid=1 drives=0:0,0:1\nld raid=5 drives=1:0,1:1,1:2\nld raid=0 drives=1:3\n";
  // The configuration tree: the adapter's root line, then a group's line and its logical
  // drives' lines, the logical-drive pictures indented one step more than the groups'.
  static constexpr int kLdPictureX = 64, kConfigRootY = 479;
  // The views' captions, the first channel button and its colours, the hatch's blue.
  static constexpr int kPhysicalCaptionX = 16, kPhysicalCaptionY = 89, kLogicalCaptionX = 12, kLogicalCaptionY = 454;
  static constexpr int kChannelButtonX = 14, kChannelButtonY = 106;
  static constexpr char kButtonGreen[] = "#008000", kHatchBlue[] = "#0000FF";
  // The tool bar's wizard and Rescan buttons.
  static constexpr int kWizardToolX = 102, kRescanX = 369;

  // Lines of the configuration tree below the root with a (blue) picture at the logical-drive
  // column; a group's line has its text there.
  int LogicalDriveLines(const std::string& main) {
    int lines = 0;
    for (int line = 1; line < 12; ++line) {
      if (display.count_shown(main, "#0000FF", kLdPictureX, kConfigRootY + line * kLineHeight - 5, 12, 10) > 20) {
        ++lines;
      }
    }
    return lines;
  }
  // The drives of channels 0 and 1 and the logical drives the window shows now.
  std::array<int, 3> Shown(const std::string& main) {
    return {PictureLines(display, main, kDrivePictureX, kFirstDriveY),
            PictureLines(display, main, kDrivePictureX + kChannelStep, kFirstDriveY), LogicalDriveLines(main)};
  }
};

TEST_F(AdapterViewOnXTest, BothAdaptersShownAndAFailedDriveWithinATick) {
  enginetest::EngineMachine server("GUITWO", rs::test::test_address("engine.GUITWO"), "40ld");
  const std::string topology = server.root() + "/two-adapters.txt";
  std::ofstream(topology) << kTwoAdapters;
  ASSERT_EQ(server.Emu({"create", "--topology", topology}), 0);
  Serve(server, {root.path()});
  Child console = Start({"-server", "GUITWO", "-password", kPassword});
  const std::string main = display.wait_window(kMainTitle, console.pid());
  ASSERT_FALSE(main.empty()) << console.errors();
  Park(main);

  // Adapter 0: its channels' drives and its logical drives (the lists fill after the window shows).
  const std::array<int, 3> first{4, 2, 2};
  EXPECT_TRUE(rs::test::eventually([&] { return Shown(main) == first; }, std::chrono::seconds(60),
                                   std::chrono::milliseconds(100)));
  // Both views framed below their captions; the two channels the adapter lacks hatched in blue
  // where their buttons and trees would be.
  const std::string framed = Shot("raidgui_adapter_view", main);
  using rs::test::XDisplay;
  EXPECT_GT(XDisplay::count_color(framed, "#000000", kPhysicalCaptionX, kPhysicalCaptionY, 110, 16), 100);
  EXPECT_GT(XDisplay::count_color(framed, "#000000", kLogicalCaptionX, kLogicalCaptionY, 110, 16), 100);
  EXPECT_GT(XDisplay::count_color(framed, kButtonGreen, kChannelButtonX, kChannelButtonY, 130, 22), 0);
  for (int c : {2, 3}) {
    const int x = kChannelButtonX + c * kChannelStep;
    EXPECT_GT(XDisplay::count_color(framed, kHatchBlue, x, kChannelButtonY, 130, 22), 200) << "channel " << c;
    EXPECT_EQ(XDisplay::count_color(framed, kButtonGreen, x, kChannelButtonY, 130, 22), 0) << "channel " << c;
  }

  // The combo box: its drop-down opens with adapter 0's line over the box, adapter 1's below.
  ASSERT_TRUE(ChooseAdapter(console, main, 1));
  const std::array<int, 3> second{2, 4, 3};
  EXPECT_TRUE(rs::test::eventually([&] { return Shown(main) == second; },
                                   std::chrono::seconds(60), std::chrono::milliseconds(100)));
  Park(main);
  Shot("raidgui_adapter_view_second_adapter", main);

  // A member of adapter 1's RAID 5 fails: its picture turns failed without the console
  // being started again (the change poll of the next timer ticks).
  ASSERT_EQ(FailedPicturePixels(display, main, 1, 1), 0);
  ASSERT_EQ(server.Emu({"fail", "1", "1", "--adapter", "1"}), 0);
  EXPECT_TRUE(rs::test::eventually([&] { return FailedPicturePixels(display, main, 1, 1) > 0; },
                                   std::chrono::seconds(60), std::chrono::milliseconds(100)));
  EXPECT_EQ(FailedPicturePixels(display, main, 1, 0), 0) << "the other drives as they were";
  Shot("raidgui_adapter_view_failed_drive", main);

  ExitFromMenu(console, main, 0);
}

// A configuration read that fails never stands for "no configuration". Adapter 1 chosen while
// its reads fail: the boxes say so, the adapter shows as not read (no drives, no logical drives)
// and the wizard is not offered; the wizard's button is refused. Read again once the adapter
// answers: its drives and logical drives. A Rescan that fails then keeps them on the screen,
// and the wizard stays refused until a read succeeds. Nothing is written to the adapter.
TEST_F(AdapterViewOnXTest, AFailedConfigurationReadKeepsWhatTheConsoleKnows) {
  enginetest::EngineMachine server("GUIUNREAD", rs::test::test_address("raidgui.unread"), "40ld");
  const std::string topology = server.root() + "/two-adapters.txt";
  std::ofstream(topology) << kTwoAdapters;
  ASSERT_EQ(server.Emu({"create", "--topology", topology}), 0);
  ASSERT_EQ(server.Emu({"journal", "on"}), 0);
  Serve(server, {root.path()});
  Child console = Start({"-server", "GUIUNREAD", "-password", kPassword});
  const std::string main = display.wait_window(kMainTitle, console.pid());
  ASSERT_FALSE(main.empty()) << console.errors();
  Park(main);
  ASSERT_TRUE(rs::test::eventually([&] { return Shown(main) == std::array<int, 3>{4, 2, 2}; }, std::chrono::seconds(60),
                                   std::chrono::milliseconds(100)));

  // Both forms of the 8-logical-drive adapter's configuration read fail from now on.
  const auto fail_reads = [&] {
    for (const char* opcode : {"0x67", "0x07"}) {
      ASSERT_EQ(server.Emu({"inject", "status", "0x30", "--opcode", opcode, "--adapter", "1"}), 0);
    }
  };
  // The next box of the console answered with Return (boxes follow one another under one title).
  const auto answer_box = [&] {
    const std::string box = display.wait_window("^RAID Console$", console.pid(), std::chrono::seconds(60));
    return !box.empty() && GiveUntil(box, [&] { display.key(box, "Return"); }, [&] { return !display.shown(box); });
  };
  ASSERT_NO_FATAL_FAILURE(fail_reads());
  // Adapter 1, below adapter 0's line over the combo box; the switch confirmed.
  ASSERT_TRUE(ChooseAdapter(console, main, 1)) << "the switch is confirmed";
  ASSERT_TRUE(answer_box()) << "the failed read is said";
  // The wizard's button, once the switch has ended: refused, where an offer of the wizard or
  // the wizard itself would open for an adapter read as empty.
  const auto wizard_refused = [&](const std::string& shot) {
    Park(main);
    const std::string box = ClickToOpen(console, main, kWizardToolX, kToolBarY, "^RAID Console$");
    EXPECT_TRUE(display.windows("^Configuration Wizard$", console.pid()).empty()) << "the wizard is not offered";
    ASSERT_FALSE(box.empty()) << "the wizard's button answers";
    if (!shot.empty()) Shot(shot, box);
    ASSERT_TRUE(answer_box());
  };
  ASSERT_NO_FATAL_FAILURE(wizard_refused("raidgui_wizard_refused_unread"));
  EXPECT_EQ(Shown(main), (std::array<int, 3>{0, 0, 0})) << "the adapter shows as not read";
  Park(main);
  Shot("raidgui_adapter_not_read", main);

  // The adapter answers again: Rescan reads it.
  ASSERT_EQ(server.Emu({"inject", "clear"}), 0);
  display.click(main, kRescanX, kToolBarY);
  const std::array<int, 3> second{2, 4, 3};
  ASSERT_TRUE(rs::test::eventually([&] { return Shown(main) == second; }, std::chrono::seconds(60),
                                   std::chrono::milliseconds(100)));
  // Its drives were not known before: no state of theirs changed.
  EXPECT_EQ(ConsoleLog().find(" is now "), std::string::npos) << ConsoleLog();

  // Its reads fail again: Rescan says so and keeps what was read.
  ASSERT_NO_FATAL_FAILURE(fail_reads());
  Park(main);
  ASSERT_FALSE(ClickToOpen(console, main, kRescanX, kToolBarY, "^RAID Console$").empty()) << "the failed Rescan is said";
  ASSERT_TRUE(answer_box());
  ASSERT_NO_FATAL_FAILURE(wizard_refused(""));
  EXPECT_EQ(Shown(main), second) << "the drives and logical drives read before stay";
  Park(main);
  Shot("raidgui_rescan_failed", main);

  // No configuration was written (8-LD writes 0x20 and 0x68).
  const std::string journal = rs::test::read_file(server.root() + "/emulator/journal.log");
  for (const char* write : {" op=0x20 ", " op=0x68 "}) EXPECT_EQ(journal.find(write), std::string::npos) << write;
  ASSERT_EQ(server.Emu({"inject", "clear"}), 0);
  ExitFromMenu(console, main, 0);
}

// Drives dragged with the mouse, button held, from a channel's drive tree: onto the
// configuration tree's hot-spare root (the drive becomes a hot spare), and out of every list
// (nothing changes, and the mouse is free again afterwards).
class DragOnXTest : public MainWindowOnXTest {
 protected:
  static constexpr int kDriveTextX = 90;
  // Channel 1's drive tree, which takes no drive.
  static constexpr int kChannel1X = 90 + kChannelStep, kChannel1Y = 250;
  // The configuration tree of the 40-LD preset: the adapter's root, two groups with a logical
  // drive each, then the hot-spare root.
  static constexpr int kHotSpareRootX = 85, kHotSpareRootY = 559;
  // Beyond the main window's right edge: no list there.
  static constexpr int kOutsideX = 1150, kOutsideY = 300;

  static int DriveY(int line) { return kFirstDriveY + line * kLineHeight; }
  std::string Emulated(const enginetest::EngineMachine& server) {
    std::ostringstream out, err;
    rs::emu::run_emulator_cli(server.root(), {"show"}, out, err);
    return out.str();
  }
  // The cursor once it is another than all of `others` (the console takes its time on a
  // loaded machine); "" when it did not change.
  std::string CursorOtherThan(std::initializer_list<std::string> others) {
    std::string now;
    const bool changed = rs::test::eventually(
        [&] {
          now = display.cursor();
          return !now.empty() && std::find(others.begin(), others.end(), now) == others.end();
        },
        std::chrono::seconds(60), std::chrono::milliseconds(100));
    return changed ? now : "";
  }
};

TEST_F(DragOnXTest, ADriveDroppedOnTheHotSpareRootBecomesAHotSpareAndOneDroppedOutsideChangesNothing) {
  enginetest::EngineMachine server("GUIDRAG", rs::test::test_address("engine.GUIDRAG"), "40ld");
  ASSERT_EQ(server.Emu({"insert", "0", "3"}), 0);
  ASSERT_EQ(server.Emu({"insert", "0", "4"}), 0);
  Serve(server, {root.path()});
  Child console = Start({"-server", "GUIDRAG", "-password", kPassword});
  const std::string main = display.wait_window(kMainTitle, console.pid());
  ASSERT_FALSE(main.empty()) << console.errors();
  Park(main);
  // The lists fill after the window shows: the fifth drive of channel 0 (0:4) appears.
  auto picture_on_line = [&](int line, const char* color) {
    return display.count_shown(main, color, kDrivePictureX, DriveY(line) - 8, 16, 16) > 0;
  };
  ASSERT_TRUE(rs::test::eventually([&] { return picture_on_line(4, "#C0C0C0"); }, std::chrono::seconds(60),
                                   std::chrono::milliseconds(100)));
  const std::string arrow = display.cursor();
  ASSERT_FALSE(arrow.empty());

  // 0:3 pressed and dragged over channel 1's tree, which refuses it, then onto the hot-spare
  // root, which takes it: a cursor for each.
  display.mouse_down(main, kDriveTextX, DriveY(3));
  display.drag_to(main, kDriveTextX, DriveY(3), kChannel1X, kChannel1Y, 10);
  const std::string refusing = CursorOtherThan({arrow});
  EXPECT_FALSE(refusing.empty()) << "the refusing cursor over a list that takes no drive";
  display.drag_to(main, kChannel1X, kChannel1Y, kHotSpareRootX, kHotSpareRootY, 15);
  const std::string one_drive = CursorOtherThan({arrow, refusing});
  EXPECT_FALSE(one_drive.empty()) << "the one-drive cursor over the hot-spare root" << console.errors();
  Shot("raidgui_drag_over_hot_spares", main);
  display.mouse_up();
  EXPECT_TRUE(rs::test::eventually([&] { return Emulated(server).find("0:3    hotspare") != std::string::npos; },
                                   std::chrono::seconds(60), std::chrono::milliseconds(200)))
      << Emulated(server) << console.errors();
  // The console reads the adapter again and shows the spare (its picture has a yellow mark).
  EXPECT_TRUE(rs::test::eventually([&] { return picture_on_line(3, "#FFFF00"); }, std::chrono::seconds(60),
                                   std::chrono::milliseconds(100)));
  Park(main);
  EXPECT_TRUE(rs::test::eventually([&] { return display.cursor() == arrow; }, std::chrono::seconds(60),
                                   std::chrono::milliseconds(100)))
      << "the arrow again after the drop";
  Shot("raidgui_after_drag_hot_spare", main);

  // 0:4 dragged out of the window, where no list is: the refusing cursor; released there,
  // nothing is asked and the adapter stays as it was.
  // A press that began no drag (the cursor stayed the arrow all along) changed nothing: it is
  // made again.
  const std::string before = Emulated(server);
  std::string outside;
  for (int attempt = 0; attempt < 3 && outside.empty(); ++attempt) {
    display.mouse_down(main, kDriveTextX, DriveY(4));
    display.drag_to(main, kDriveTextX, DriveY(4), kOutsideX, kOutsideY, 15);
    outside = CursorOtherThan({arrow});
    display.mouse_up();
  }
  EXPECT_EQ(outside, refusing);
  display.settle(main);
  EXPECT_TRUE(display.windows("^RAID Console$", console.pid()).empty()) << "nothing asked";
  EXPECT_EQ(Emulated(server), before);
  Park(main);
  EXPECT_TRUE(rs::test::eventually([&] { return display.cursor() == arrow; }, std::chrono::seconds(60),
                                   std::chrono::milliseconds(100)))
      << "the arrow again";

  // The mouse is free: a click on the tool bar opens the configuration window.
  const std::string configuration = ClickToOpen(console, main, kShowConfigurationX, kToolBarY, "^Configuration$");
  ASSERT_FALSE(configuration.empty()) << "a click after the drag reaches the window";
  EXPECT_TRUE(ClickAway(configuration, 434 + 45, 420 + 13));

  ExitFromToolBar(console, main, 0);
}

// The I/O counters (request 36's answers) that raidserver read for the console, in order: the
// first counter (reads of logical drive 0) of each answer, from the machine's journal.
std::vector<std::uint32_t> SampledReads(const std::string& machine_root) {
  std::vector<std::uint32_t> reads;
  std::istringstream journal(rs::test::read_file(machine_root + "/emulator/journal.log"));
  for (std::string line; std::getline(journal, line);) {
    const std::size_t data = line.find(" data=");
    if (line.find(" op=0xc3 ") == std::string::npos || line.find("status=0x00") == std::string::npos ||
        data == std::string::npos || line.size() < data + 6 + 8) {
      continue;
    }
    std::uint32_t value = 0;
    for (int byte = 3; byte >= 0; --byte) {
      value = value << 8 | static_cast<std::uint32_t>(std::stoul(line.substr(data + 6 + 2 * byte, 2), nullptr, 16));
    }
    reads.push_back(value);
  }
  return reads;
}

TEST_F(MainWindowOnXTest, PerformanceMonitorChartsTheRisingLoadOfTheAdapter) {
  enginetest::EngineMachine server("GUIPERF", rs::test::test_address("engine.GUIPERF"), "40ld");
  Serve(server, {root.path()});
  ASSERT_EQ(server.Emu({"journal", "on"}), 0);
  Child console = Start({"-server", "GUIPERF", "-password", kPassword});
  const std::string main = display.wait_window(kMainTitle, console.pid());
  ASSERT_FALSE(main.empty()) << console.errors();

  // View, Performance monitor; the load rises at every sample (one each 2 seconds).
  ASSERT_EQ(server.Emu({"load", "50", "10"}), 0);
  ASSERT_EQ(server.Emu({"load", "25", "5", "--ld", "1"}), 0);
  ASSERT_TRUE(ChooseFromMenu(console, main, "alt+v", "f"));
  const std::string monitor = display.wait_window("^Performance Monitor$", console.pid());
  ASSERT_FALSE(monitor.empty()) << console.errors();
  ASSERT_TRUE(ChooseFromMenu(console, monitor, "alt+v", "h"));  // the history view
  // Each raise once the console has taken a sample of the load before it.
  const auto next_sample = [&] {
    const std::size_t taken = SampledReads(server.root()).size();
    return rs::test::eventually([&] { return SampledReads(server.root()).size() > taken; }, std::chrono::seconds(60),
                                std::chrono::milliseconds(100));
  };
  for (int step = 2; step <= 6; ++step) {
    ASSERT_TRUE(next_sample()) << "a sample every 2 seconds";
    ASSERT_EQ(server.Emu({"load", std::to_string(50 * step), std::to_string(10 * step)}), 0);
    ASSERT_EQ(server.Emu({"load", std::to_string(25 * step), std::to_string(5 * step), "--ld", "1"}), 0);
  }
  ASSERT_TRUE(next_sample());
  const std::string picture = Shot("performance_monitor", monitor);
  EXPECT_GT(rs::test::XDisplay::count_color(picture, "#000080", 0, 0, 2000, 2000), 50) << "drive 0's line";

  const std::vector<std::uint32_t> reads = SampledReads(server.root());
  ASSERT_GE(reads.size(), 5u) << "a sample every 2 seconds";
  std::vector<std::uint32_t> growth;
  for (std::size_t i = 1; i < reads.size(); ++i) {
    EXPECT_GE(reads[i], reads[i - 1]);
    growth.push_back(reads[i] - reads[i - 1]);
  }
  EXPECT_GT(growth.back(), growth.front()) << "the graph rises with the load";

  // The switch again closes the monitor, and its drive selection opened before goes with it;
  // then File, Exit.
  ASSERT_TRUE(ChooseFromMenu(console, monitor, "alt+v", "s"));
  ASSERT_FALSE(display.wait_window("^Select Logical Drives$", console.pid()).empty()) << console.errors();
  display.raise(main);
  ASSERT_TRUE(ChooseFromMenu(console, main, "alt+v", "f"));
  EXPECT_TRUE(display.wait_window_gone("^Performance Monitor$", console.pid()));
  EXPECT_TRUE(display.wait_window_gone("^Select Logical Drives$", console.pid()));
  ExitFromMenu(console, main, 0);
}

// The adapter starts its I/O counters again (a reset) while the performance monitor charts it
// in the history view: the sample that finds them gone back is missed, so no line rises to
// the billions a wrapped difference would make, in either pane; the drives' lines stay on the
// base line, as the adapter had no load.
TEST_F(MainWindowOnXTest, PerformanceMonitorMissesTheSampleOfCountersStartedAgain) {
  enginetest::EngineMachine server("GUIPERFRESET", rs::test::test_address("engine.GUIPERFRESET"), "40ld");
  Serve(server, {root.path()});
  ASSERT_EQ(server.Emu({"journal", "on"}), 0);
  Child console = Start({"-server", "GUIPERFRESET", "-password", kPassword});
  const std::string main = display.wait_window(kMainTitle, console.pid());
  ASSERT_FALSE(main.empty()) << console.errors();

  ASSERT_TRUE(ChooseFromMenu(console, main, "alt+v", "f"));
  const std::string monitor = display.wait_window("^Performance Monitor$", console.pid());
  ASSERT_FALSE(monitor.empty()) << console.errors();
  ASSERT_TRUE(ChooseFromMenu(console, monitor, "alt+v", "h"));  // the history view
  const auto samples_after = [&](std::size_t more) {
    const std::size_t taken = SampledReads(server.root()).size();
    return rs::test::eventually([&] { return SampledReads(server.root()).size() >= taken + more; },
                                std::chrono::seconds(60), std::chrono::milliseconds(100));
  };
  // A load counted for a while; then none, until the history holds only samples without I/O:
  // every line lies on the base line.
  ASSERT_EQ(server.Emu({"load", "50", "10"}), 0);
  ASSERT_TRUE(samples_after(2)) << "a sample every 2 seconds";
  ASSERT_EQ(server.Emu({"load", "0", "0"}), 0);
  ASSERT_TRUE(samples_after(7));
  // The counters start again from 0; the console samples twice.
  ASSERT_EQ(server.Emu({"inject", "io", "reset"}), 0);
  ASSERT_TRUE(samples_after(2));
  const std::string picture = Shot("performance_monitor_counters_started_again", monitor);
  const auto [width, height] = display.size(monitor);
  int raised = 0;
  for (const char* drive_colour : {"#000080", "#008000"}) {
    raised += rs::test::XDisplay::count_color(picture, drive_colour, 0, 0, width, height * 80 / 100);
  }
  EXPECT_EQ(raised, 0) << "a drive's line above the base line of its pane";

  ASSERT_TRUE(ChooseFromMenu(console, main, "alt+v", "f"));
  EXPECT_TRUE(display.wait_window_gone("^Performance Monitor$", console.pid()));
  ExitFromMenu(console, main, 0);
}

// The configuration saved to a file, cleared after both confirmations and loaded back from the
// file through the menus, against a raidserver: the adapter then holds its logical drives as
// at the start (the file keeps no hot spare).
TEST_F(MainWindowOnXTest, ConfigurationSavedClearedAndLoadedBackThroughTheMenus) {
  enginetest::EngineMachine server("GUICFG", rs::test::test_address("engine.GUICFG"), "40ld");
  Serve(server, {root.path()});
  const std::string start = rs::test::configured_adapters(server.root());
  ASSERT_NE(start.find("LD 1"), std::string::npos);
  Child console = Start({"-server", "GUICFG", "-password", kPassword});
  const std::string main = display.wait_window(kMainTitle, console.pid());
  ASSERT_FALSE(main.empty()) << console.errors();
  const std::string file = root.path() + "/saved.cfg";
  // A menu item by its keys; keys typed while the window is still busy may be lost: again.
  const auto open_from_menu = [&](const char* menu, const char* item, const std::string& title) {
    std::string window;
    for (int attempt = 0; attempt < 3 && window.empty(); ++attempt) {
      display.key(main, menu);
      display.key(main, item);
      window = display.wait_window(title, console.pid());
    }
    return window;
  };

  // File, Save configuration.
  const std::string save = open_from_menu("alt+f", "s", "^Save configuration$");
  ASSERT_FALSE(save.empty()) << console.errors();
  display.type(save, file);
  display.key(save, "Return");
  ASSERT_TRUE(rs::test::eventually([&] { return fs::exists(file); }, std::chrono::seconds(60),
                                   std::chrono::milliseconds(100)));

  // Configuration, Clear configuration: two confirmations, then the adapter is empty.
  const std::string first = open_from_menu("alt+c", "l", "^Clear Configuration$");
  ASSERT_FALSE(first.empty());
  Shot("raidgui_clear_confirm", first);
  ASSERT_TRUE(ClickAway(first, 250 + 45, 130 + 13));  // OK
  const std::string second = display.wait_window("^Replace Configuration$", console.pid());
  ASSERT_FALSE(second.empty());
  Shot("raidgui_clear_confirm2", second);
  ASSERT_TRUE(ClickAway(second, 250 + 45, 110 + 13));  // OK
  ASSERT_TRUE(Answer("^RAID Console$", console)) << "the configuration is cleared";
  EXPECT_EQ(rs::test::configured_adapters(server.root()).find("LD 0"), std::string::npos);
  Park(main);
  Shot("raidgui_configuration_cleared", main);

  // File, Load configuration: without arrays shown only the replacement is confirmed, then
  // the file is chosen and written to the adapter.
  const std::string replace = open_from_menu("alt+f", "l", "^Replace Configuration$");
  ASSERT_FALSE(replace.empty()) << console.errors();
  Shot("raidgui_load_replace", replace);
  ASSERT_TRUE(ClickAway(replace, 250 + 45, 110 + 13));  // OK
  const std::string load = display.wait_window("^Load configuration$", console.pid());
  ASSERT_FALSE(load.empty()) << console.errors();
  Shot("raidgui_load_file_dialog", load);
  display.type(load, file);
  display.key(load, "Return");
  EXPECT_TRUE(rs::test::eventually([&] { return rs::test::configured_adapters(server.root()) == start; },
                                   std::chrono::seconds(60), std::chrono::milliseconds(200)))
      << rs::test::configured_adapters(server.root());
  Park(main);
  Shot("raidgui_configuration_loaded", main);

  // Loading over logical drives asks first whether to replace them; Cancel at the
  // confirmation that follows keeps the adapter as it is.
  std::string replace_asked;
  for (int attempt = 0; attempt < 3 && replace_asked.empty(); ++attempt) {
    display.key(main, "alt+f");
    display.key(main, "l");
    replace_asked = display.wait_window("^RAID Console$", console.pid(), std::chrono::seconds(5));
  }
  ASSERT_FALSE(replace_asked.empty());
  ASSERT_TRUE(Answer("^RAID Console$", console));  // OK
  const std::string again = display.wait_window("^Replace Configuration$", console.pid());
  ASSERT_FALSE(again.empty()) << console.errors();
  ASSERT_TRUE(ClickAway(again, 350 + 45, 110 + 13));  // Cancel
  EXPECT_TRUE(display.wait_window("^Load configuration$", console.pid(), std::chrono::milliseconds(1500)).empty());
  EXPECT_EQ(rs::test::configured_adapters(server.root()), start);

  ExitFromMenu(console, main, 2);  // the exit code carries the bit of a configuration written
}

// The configuration wizard on raidgui, one console per mode: a raidserver whose adapter has
// only unconfigured drives, the wizard driven with clicks and keys to Finish, and the emulated
// adapter then holding exactly the arrays and logical drives the wizard planned (or, for hot
// spares only, the spare).
class WizardOnXTest : public OwnServerOnXTest {
 protected:
  WizardOnXTest() : OwnServerOnXTest("GUIWIZ", "raidgui.wizard", "8ld") {}
  // Four 2 GB disks on channel 0 and two 3 GB disks on channel 1, none configured.
  static constexpr char kUnconfigured[] =
      "adapter class=40 channels=2\n"
      "disk 0 0 size=2G\ndisk 0 1 size=2G\ndisk 0 2 size=2G\ndisk 0 3 size=2G\n"
      "disk 1 0 size=3G\ndisk 1 1 size=3G\n";
  // What automatic and express configuration plan for it: one array of the four equal drives
  // at RAID 5, one of the two larger ones at RAID 1.
  static constexpr char kTwoArrays[] =
      "logical drives:\n    LD 0  RAID 5  optimal  drives [0:0 0:1 0:2 0:3]\n"
      "    LD 1  RAID 1  optimal  drives [1:0 1:1]\n";
  static constexpr char kWizardTitle[] = "^Configuration Wizard$";
  // Client coordinates: the wizard's buttons, the offer's, the start page's custom choice, the
  // preview's physical view, the array page's buttons, the logical-drive page's buttons, the
  // lines of the channel lists, the OK of the hot-spare question, the advanced settings'
  // Cancel; the tool bar's wizard button.
  static constexpr int kButtonsY = 640 + 13, kNextX = 700 + 45;
  static constexpr int kOfferY = 110 + 13, kOfferYesX = 250 + 45, kOfferNoX = 350 + 45;
  static constexpr int kCustomX = 70, kCustomY = 190;
  static constexpr int kPhysicalViewX = 545, kPhysicalViewY = 141;
  static constexpr int kArrayButtonsX = 611, kAddToArrayY = 112, kAddHotSpareY = 152, kEndArrayY = 192;
  static constexpr int kLdButtonsX = 520, kAdvancedY = 92, kAddLdY = 130;
  static constexpr int kChannelX[] = {70, 190};
  static constexpr int kFirstTargetY = 103, kLineHeight = 16;
  static constexpr int kHotSpareOkX = 515, kHotSpareOkY = 153;
  static constexpr int kAdvancedCancelX = 330 + 45, kAdvancedCancelY = 230 + 13;
  static constexpr int kWizardToolX = 102;
  // The exit question's buttons (client coordinates of its window).
  static constexpr int kQuestionButtonsY = 110 + 13, kWriteX = 84 + 65, kWithoutWritingX = 222 + 80, kCancelX = 390 + 55;
  // The array page's configuration tree: the open array's line, and its members' pictures
  // (a disk's light grey body) on the lines below it.
  static constexpr int kNewArrayX = 83, kNewArrayY = 461, kMemberPictureX = 63;
  static constexpr char kDriveGrey[] = "#C0C0C0";

  // The wizard offered and finished at once, adapter 0's 40-logical-drive configuration write
  // failing once. The console reads the adapter's configuration again; when that read fails
  // too (`read_fails`: it and every read after it), the configuration built stays in the
  // console, to be written at the end.
  void FinishWithAWriteThatFails(bool read_fails) {
    ASSERT_EQ(server.Emu({"inject", "status", "16", "--opcode", "0xA1", "--sub", "0x0D", "--count", "1"}), 0);
    ASSERT_TRUE(AnswerOffer(true)) << console.errors();
    wizard = Wizard();
    ASSERT_FALSE(wizard.empty()) << console.errors();
    ASSERT_TRUE(Click(kNextX, kButtonsY));
    ASSERT_FALSE(ClickToOpen(console, wizard, kNextX, kButtonsY, "^RAID Console$").empty()) << "Finish";
    ASSERT_TRUE(AnswerBox("Return")) << "Finish the configuration?";
    if (read_fails) {
      // From the write's failure on: Finish reads the adapter once before it writes, and the
      // read again comes once the failure is answered.
      ASSERT_FALSE(display.wait_window("^RAID Console$", console.pid(), std::chrono::seconds(60)).empty())
          << "the configuration could not be written";
      ASSERT_EQ(server.Emu({"inject", "status", "0x30", "--opcode", "0xA1", "--sub", "0x04", "--adapter", "0"}), 0);
    }
    ASSERT_TRUE(AnswerBox("Return")) << "the configuration could not be written";
    if (read_fails) {
      ASSERT_TRUE(AnswerBox("Return")) << "the configuration could not be read";
    }
  }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OwnServerOnXTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(CreateAdapters("unconfigured.txt", Topology()));
    ASSERT_NO_FATAL_FAILURE(LogIn());
  }
  // The server's adapters: one, unconfigured, unless a fixture of its own says otherwise.
  virtual const char* Topology() const { return kUnconfigured; }
  // The question after the connection (ready drives, no configuration): yes opens the wizard,
  // no leaves it to a command. The wizard has the offer's title: the offer is gone when its
  // window is.
  bool AnswerOffer(bool yes) {
    const std::string offer = display.wait_window(kWizardTitle, console.pid(), std::chrono::seconds(60));
    if (offer.empty()) return false;
    Shot("raidgui_wizard_offer", offer);
    return GiveUntil(offer, [&] { display.click(offer, yes ? kOfferYesX : kOfferNoX, kOfferY); },
                     [&] { return !Shown(offer); });
  }
  bool Shown(const std::string& window) {
    const std::vector<std::string> shown = display.windows(kWizardTitle, console.pid());
    return std::find(shown.begin(), shown.end(), window) != shown.end();
  }
  std::string Wizard() { return display.wait_window(kWizardTitle, console.pid(), std::chrono::seconds(60)); }
  // A click on the wizard that changes what it shows, done once the wizard has painted it.
  [[nodiscard]] bool Click(int x, int y) { return ClickToChange(wizard, x, y); }
  [[nodiscard]] bool SelectDrive(int channel, int target) {
    return Click(kChannelX[channel], kFirstTargetY + target * kLineHeight);
  }
  // The page as it shows now.
  void Page(const std::string& name) { Shot(name, wizard); }
  // A drive's picture on line `line` below the open array's (1 the first member's).
  bool MemberShown(int line) {
    return display.count_shown(wizard, kDriveGrey, kMemberPictureX, kNewArrayY + line * kLineHeight - 4, 14, 8) > 20;
  }
  // On the array page: the open array ended, Next, one logical drive added, Next to the preview.
  void EndArrayAndAddOneLogicalDrive() {
    ASSERT_TRUE(Click(kArrayButtonsX, kEndArrayY));
    ASSERT_TRUE(Click(kNextX, kButtonsY));
    ASSERT_TRUE(Click(kLdButtonsX, kAddLdY));
    ASSERT_TRUE(Click(kNextX, kButtonsY));
  }
  // The offer declined, the wizard opened from the tool bar, custom configuration chosen (its
  // start page shot under `shot`) and its array page reached.
  void OpenArrayPageFromTheToolBar(const std::string& shot) {
    ASSERT_TRUE(AnswerOffer(false)) << console.errors();
    Park(main);
    wizard = ClickToOpen(console, main, kWizardToolX, kToolBarY, kWizardTitle);
    ASSERT_FALSE(wizard.empty()) << console.errors();
    ASSERT_TRUE(Click(kCustomX, kCustomY));
    Page(shot);
    ASSERT_TRUE(Click(kNextX, kButtonsY));
  }
  // The next box of the console answered with that key (boxes share their title: each is
  // followed by its window).
  bool AnswerBox(const std::string& key, const std::string& shot = {}) {
    const std::string box = display.wait_window("^RAID Console$", console.pid(), std::chrono::seconds(60));
    if (box.empty()) return false;
    if (!shot.empty()) Shot(shot, box);
    return GiveUntil(box, [&] { display.key(box, key); }, [&] { return !display.shown(box); });
  }
  // Finish on the preview page: the question, then (unless only spares changed) the write's
  // report and the offer to initialise the new logical drives, declined.
  void Finish(bool spares_only) {
    ASSERT_FALSE(ClickToOpen(console, wizard, kNextX, kButtonsY, "^RAID Console$").empty()) << "Finish";
    ASSERT_TRUE(AnswerBox("Return", "raidgui_wizard_finish_question")) << "Finish the configuration?";
    if (spares_only) return;
    ASSERT_TRUE(AnswerBox("Return")) << "the configuration written";
    ASSERT_TRUE(AnswerBox("Escape")) << "initialise the new logical drives?";
  }
  std::string LogicalDrives() { return rs::test::emulated_logical_drives(server.root()); }
  std::string Emulated() {
    std::ostringstream out, err;
    rs::emu::run_emulator_cli(server.root(), {"show"}, out, err);
    return out.str();
  }
  void Exit(int code) {
    ExitFromToolBar(console, main, code);
  }
  // Escape in the wizard, its question answered OK: the wizard goes.
  void CancelWizard() {
    ASSERT_TRUE(GiveUntil(wizard, [&] { display.key(wizard, "Escape"); },
                          [&] { return !display.windows("^RAID Console$", console.pid()).empty(); }));
    ASSERT_TRUE(Answer("^RAID Console$", console));
    ASSERT_TRUE(display.wait_window_gone(kWizardTitle, console.pid(), std::chrono::seconds(60)));
  }

  std::string wizard;
};

TEST_F(WizardOnXTest, AutomaticFromTheOfferAfterTheConnection) {
  ASSERT_TRUE(AnswerOffer(true)) << console.errors();
  wizard = Wizard();
  ASSERT_FALSE(wizard.empty()) << console.errors();
  Page("raidgui_wizard_start");
  ASSERT_TRUE(Click(kNextX, kButtonsY));
  Page("raidgui_wizard_preview_logical");
  ASSERT_TRUE(Click(kPhysicalViewX, kPhysicalViewY));
  Page("raidgui_wizard_preview_physical");
  ASSERT_NO_FATAL_FAILURE(Finish(false));
  EXPECT_EQ(LogicalDrives(), kTwoArrays);
  Park(main);
  Shot("raidgui_wizard_written", main);
  Exit(2);
}

TEST_F(WizardOnXTest, ExpressFromTheConfigurationMenu) {
  ASSERT_TRUE(AnswerOffer(false)) << console.errors();
  // Configuration, Express configuration: it re-reads the adapter first (OK).
  ASSERT_TRUE(ChooseFromMenu(console, main, "alt+c", "e"));
  ASSERT_TRUE(AnswerBox("Return")) << "the adapter is read again";
  wizard = Wizard();
  ASSERT_FALSE(wizard.empty()) << console.errors();
  Page("raidgui_wizard_express_start");
  ASSERT_TRUE(Click(kNextX, kButtonsY));
  Page("raidgui_wizard_logical_drives");
  ASSERT_TRUE(Click(kLdButtonsX, kAddLdY));
  ASSERT_TRUE(Click(kLdButtonsX, kAddLdY));
  Page("raidgui_wizard_logical_drives_added");
  ASSERT_TRUE(Click(kNextX, kButtonsY));
  ASSERT_NO_FATAL_FAILURE(Finish(false));
  EXPECT_EQ(LogicalDrives(), kTwoArrays);
  Exit(2);
}

TEST_F(WizardOnXTest, CustomFromTheToolBar) {
  ASSERT_NO_FATAL_FAILURE(OpenArrayPageFromTheToolBar("raidgui_wizard_start_custom"));
  // One array of three drives, each added on its own, then closed.
  for (int target : {0, 1, 2}) {
    ASSERT_TRUE(SelectDrive(0, target));
    ASSERT_TRUE(Click(kArrayButtonsX, kAddToArrayY));
  }
  Page("raidgui_wizard_arrays");
  ASSERT_TRUE(Click(kArrayButtonsX, kEndArrayY));
  ASSERT_TRUE(Click(kNextX, kButtonsY));
  // The advanced settings are looked at and left as they are.
  const std::string advanced = ClickToOpen(console, wizard, kLdButtonsX, kAdvancedY, "^Advanced Logical Drive Settings$");
  ASSERT_FALSE(advanced.empty());
  Shot("raidgui_wizard_advanced", advanced);
  ASSERT_TRUE(ClickAway(advanced, kAdvancedCancelX, kAdvancedCancelY));
  ASSERT_TRUE(Click(kLdButtonsX, kAddLdY));
  ASSERT_TRUE(Click(kNextX, kButtonsY));
  Page("raidgui_wizard_preview_custom");
  ASSERT_NO_FATAL_FAILURE(Finish(false));
  EXPECT_EQ(LogicalDrives(), "logical drives:\n    LD 0  RAID 5  optimal  drives [0:0 0:1 0:2]\n");
  Exit(2);
}

// Enter on the array page once the array is ended (End array pressed with the mouse) presses
// Next, the button the wizard shows as the one Enter presses: the logical-drive page follows,
// whose Advanced... opens its settings.
TEST_F(WizardOnXTest, EnterAfterEndArrayGoesOnToTheNextPage) {
  ASSERT_NO_FATAL_FAILURE(OpenArrayPageFromTheToolBar("wizard_enter_start_custom"));
  for (int target : {0, 1}) {
    ASSERT_TRUE(SelectDrive(0, target));
    ASSERT_TRUE(Click(kArrayButtonsX, kAddToArrayY));
  }
  ASSERT_TRUE(Click(kArrayButtonsX, kEndArrayY));
  Page("raidgui_x_wizard_array_ended");
  const std::string before = display.picture(wizard);
  display.key(wizard, "Return");
  ASSERT_TRUE(rs::test::eventually([&] { return display.picture(wizard) != before; }, std::chrono::seconds(60)));
  display.settle(wizard);
  const std::string advanced = ClickToOpen(console, wizard, kLdButtonsX, kAdvancedY, "^Advanced Logical Drive Settings$");
  ASSERT_FALSE(advanced.empty()) << "the logical-drive page";
  ASSERT_TRUE(ClickAway(advanced, kAdvancedCancelX, kAdvancedCancelY));
  // Escape asks whether to leave, as Cancel does: yes.
  ASSERT_TRUE(GiveUntil(wizard, [&] { display.key(wizard, "Escape"); },
                        [&] { return !display.windows("^RAID Console$", console.pid()).empty(); }));
  ASSERT_TRUE(Answer("^RAID Console$", console));
  EXPECT_TRUE(display.wait_window_gone(kWizardTitle, console.pid(), std::chrono::seconds(60)));
  EXPECT_EQ(LogicalDrives().find("LD 0"), std::string::npos) << "nothing written";
  Exit(0);
}

// The array page as a hand drags: a drive clicked (selected), then pressed again and dragged
// onto the open array, goes there as the selection it was; drives dragged from unselected lines
// follow it. The adapter then holds the array in that order.
TEST_F(WizardOnXTest, DrivesDraggedOntoTheOpenArraySelectedOrNot) {
  ASSERT_NO_FATAL_FAILURE(OpenArrayPageFromTheToolBar("wizard_start_custom"));
  // Pressed a little to the right of the selecting click, so that the two make no double click.
  const auto drag_onto_new_array = [&](int target) {
    const int x = kChannelX[0] + 30, y = kFirstTargetY + target * kLineHeight;
    display.mouse_down(wizard, x, y);
    display.drag_to(wizard, x, y, kNewArrayX, kNewArrayY, 10);
    display.mouse_up();
  };
  const auto members_shown = [&](int count) {
    return rs::test::eventually(
        [&] {
          int lines = 0;
          while (lines < 6 && MemberShown(lines + 1)) ++lines;
          return lines == count;
        },
        std::chrono::seconds(60), std::chrono::milliseconds(100));
  };
  ASSERT_TRUE(SelectDrive(0, 3));
  drag_onto_new_array(3);
  EXPECT_TRUE(members_shown(1)) << "the selected drive in the open array";
  // Each drop is watched land before the next drag, as a person does.
  drag_onto_new_array(0);
  EXPECT_TRUE(members_shown(2));
  drag_onto_new_array(1);
  EXPECT_TRUE(members_shown(3));
  Page("raidgui_wizard_arrays_dragged");
  ASSERT_NO_FATAL_FAILURE(EndArrayAndAddOneLogicalDrive());
  ASSERT_NO_FATAL_FAILURE(Finish(false));
  EXPECT_EQ(LogicalDrives(), "logical drives:\n    LD 0  RAID 5  optimal  drives [0:3 0:0 0:1]\n");
  Exit(2);
}

// A person lets go of a drag while the console is busy and moves on to the next drive before
// the console handles the release: the drive goes where the button went up. The console is
// held stopped over the release to be busy for certain.
TEST_F(WizardOnXTest, ADropHandledLateGoesWhereTheButtonWentUp) {
  ASSERT_NO_FATAL_FAILURE(OpenArrayPageFromTheToolBar("wizard_start_custom"));
  const int x = kChannelX[0] + 30, y = kFirstTargetY + 3 * kLineHeight;
  ASSERT_TRUE(SelectDrive(0, 3));
  display.mouse_down(wizard, x, y);
  display.drag_to(wizard, x, y, kNewArrayX, kNewArrayY, 10);
  console.signal(SIGSTOP);
  display.mouse_up();
  display.move(wizard, x, kFirstTargetY);
  console.signal(SIGCONT);
  EXPECT_TRUE(rs::test::eventually(
      [&] { return MemberShown(1); },
      std::chrono::seconds(60), std::chrono::milliseconds(100)))
      << "the drive in the open array";
  ASSERT_NO_FATAL_FAILURE(EndArrayAndAddOneLogicalDrive());
  ASSERT_NO_FATAL_FAILURE(Finish(false));
  EXPECT_EQ(LogicalDrives(), "logical drives:\n    LD 0  RAID 0  optimal  drives [0:3]\n");
  Exit(2);
}

// Two quick presses on "Add logical drive" on a busy console: the first add, handled between
// the second press and its release, moves the focus to the size field, and the second press is
// still a click of its own. The second lands beside the first on the button, as a hand's does
// (Qt drops a press on the very pixel of a click read together with it).
TEST_F(WizardOnXTest, ASecondAddPressedWhileTheFirstIsHandledAddsToo) {
  ASSERT_TRUE(AnswerOffer(false)) << console.errors();
  ASSERT_TRUE(ChooseFromMenu(console, main, "alt+c", "e"));
  ASSERT_TRUE(AnswerBox("Return")) << "the adapter is read again";
  wizard = Wizard();
  ASSERT_FALSE(wizard.empty()) << console.errors();
  ASSERT_TRUE(Click(kNextX, kButtonsY));
  display.move(wizard, kLdButtonsX, kAddLdY);
  display.settle(wizard);
  const std::string before = display.picture(wizard);
  console.signal(SIGSTOP);
  display.click(wizard, kLdButtonsX, kAddLdY);
  display.mouse_down(wizard, kLdButtonsX + 40, kAddLdY);
  console.signal(SIGCONT);
  ASSERT_TRUE(rs::test::eventually([&] { return display.picture(wizard) != before; }, std::chrono::seconds(30),
                                   std::chrono::milliseconds(100)));
  display.settle(wizard);
  display.mouse_up();
  ASSERT_TRUE(Click(kNextX, kButtonsY)) << "no second logical drive: Next is not offered";
  ASSERT_NO_FATAL_FAILURE(Finish(false));
  EXPECT_EQ(LogicalDrives(), kTwoArrays);
  Exit(2);
}

TEST_F(WizardOnXTest, HotSparesOnlyFromChangeConfiguration) {
  ASSERT_TRUE(AnswerOffer(false)) << console.errors();
  // Configuration, Change configuration: the wizard in custom mode.
  ASSERT_TRUE(ChooseFromMenu(console, main, "alt+c", "c"));
  wizard = Wizard();
  ASSERT_FALSE(wizard.empty()) << console.errors();
  ASSERT_TRUE(Click(kNextX, kButtonsY));
  ASSERT_TRUE(SelectDrive(1, 1));
  const std::string target = ClickToOpen(console, wizard, kArrayButtonsX, kAddHotSpareY, "^Hot Spare$");
  ASSERT_FALSE(target.empty()) << "global or dedicated?";
  Shot("raidgui_wizard_hot_spare_target", target);
  ASSERT_TRUE(ClickAway(target, kHotSpareOkX, kHotSpareOkY));  // a global spare, its default
  Page("raidgui_wizard_arrays_spare");
  ASSERT_TRUE(Click(kNextX, kButtonsY));
  Page("raidgui_wizard_preview_spare");
  ASSERT_NO_FATAL_FAILURE(Finish(true));
  EXPECT_TRUE(rs::test::eventually([&] { return Emulated().find("1:1    hotspare") != std::string::npos; },
                                   std::chrono::seconds(60), std::chrono::milliseconds(200)))
      << Emulated();
  EXPECT_EQ(LogicalDrives(), "logical drives:\n    none\n");
  Exit(0);
}


// While its Hot Spare question waits, the wizard takes no input: Next clicked and Enter pressed
// in it do nothing, so that the question's OK (a global spare) lands on the array page still
// shown; Finish then writes the spare with the new logical drive.
TEST_F(WizardOnXTest, TheWizardTakesNoInputWhileItsHotSpareQuestionWaits) {
  ASSERT_NO_FATAL_FAILURE(OpenArrayPageFromTheToolBar("wizard_question_start_custom"));
  ASSERT_TRUE(SelectDrive(0, 0));
  ASSERT_TRUE(Click(kArrayButtonsX, kAddToArrayY));
  ASSERT_TRUE(Click(kArrayButtonsX, kEndArrayY));
  ASSERT_TRUE(SelectDrive(1, 0));
  const std::string target = ClickToOpen(console, wizard, kArrayButtonsX, kAddHotSpareY, "^Hot Spare$");
  ASSERT_FALSE(target.empty()) << "global or dedicated?";
  display.settle(target);
  display.click(wizard, kNextX, kButtonsY);
  display.key(wizard, "Return");
  EXPECT_TRUE(display.shown(target)) << "the question stays";
  display.raise(target);
  display.settle(target);
  // The question's OK is taken after the wizard's input, in the order given.
  ASSERT_TRUE(ClickAway(target, kHotSpareOkX, kHotSpareOkY));
  Page("raidgui_wizard_spare_after_its_question");
  ASSERT_TRUE(Click(kNextX, kButtonsY)) << "the array page, still shown, goes on";
  ASSERT_TRUE(Click(kLdButtonsX, kAddLdY));
  ASSERT_TRUE(Click(kNextX, kButtonsY));
  ASSERT_NO_FATAL_FAILURE(Finish(false));
  EXPECT_EQ(LogicalDrives(), "logical drives:\n    LD 0  RAID 0  optimal  drives [0:0]\n");
  EXPECT_TRUE(rs::test::eventually([&] { return Emulated().find("1:0    hotspare") != std::string::npos; },
                                   std::chrono::seconds(60), std::chrono::milliseconds(200)))
      << Emulated();
  Exit(2);
}

// One wizard at a time: asked for again, by the tool bar or any command of the Configuration
// menu that opens it, while one is open, the open one comes to the front (with the keyboard)
// and nothing else opens, not even Express configuration's question. Its array page has no
// field for the focus: Enter then presses no button (not "< Back"), and the page goes on.
TEST_F(WizardOnXTest, AskedForAgainTheOpenWizardComesToTheFront) {
  ASSERT_NO_FATAL_FAILURE(OpenArrayPageFromTheToolBar("wizard_again_start_custom"));
  struct Asking {
    const char* name;
    std::function<void()> ask;
  };
  const Asking askings[] = {
      {"tool bar", [&] { display.click(main, kWizardToolX, kToolBarY); }},
      {"Configuration wizard", [&] { ASSERT_TRUE(ChooseFromMenu(console, main, "alt+c", "w")); }},
      {"Change configuration", [&] { ASSERT_TRUE(ChooseFromMenu(console, main, "alt+c", "c")); }},
      {"Express configuration", [&] { ASSERT_TRUE(ChooseFromMenu(console, main, "alt+c", "e")); }},
  };
  for (const Asking& asking : askings) {
    SCOPED_TRACE(asking.name);
    display.raise(main);
    display.focus(main);
    ASSERT_TRUE(rs::test::eventually([&] { return display.focused() == main; }, std::chrono::seconds(60)));
    Park(main);
    asking.ask();
    const auto wizards = [&] { return display.windows(kWizardTitle, console.pid()); };
    ASSERT_TRUE(rs::test::eventually(
        [&] {
          return wizards().size() > 1 || !display.windows("^RAID Console$", console.pid()).empty() ||
                 (display.focused() == wizard && display.stacking().back() == wizard);
        },
        std::chrono::seconds(60), std::chrono::milliseconds(100)));
    ASSERT_EQ(wizards(), std::vector<std::string>{wizard}) << "a second wizard";
    ASSERT_TRUE(display.windows("^RAID Console$", console.pid()).empty()) << "a question";
  }
  Page("raidgui_wizard_asked_again");
  display.key(wizard, "Return");
  ASSERT_TRUE(SelectDrive(0, 0)) << "still on the array page";
  ASSERT_TRUE(Click(kArrayButtonsX, kAddToArrayY));
  EXPECT_TRUE(rs::test::eventually([&] { return MemberShown(1); }, std::chrono::seconds(60)))
      << "the drive added to the array";
  ASSERT_NO_FATAL_FAILURE(CancelWizard());
  EXPECT_EQ(LogicalDrives(), "logical drives:\n    none\n");
  Exit(0);
}

// A wizard whose starting configuration changed while it was open (here a drive the main
// window made a hot spare meanwhile) stores nothing at Finish: its plan, written, would take the
// spare back. It says so and stays open; the adapter keeps the spare and gets no logical drive.
TEST_F(WizardOnXTest, AWizardWhoseStartChangedStoresNothing) {
  ASSERT_NO_FATAL_FAILURE(OpenArrayPageFromTheToolBar("wizard_changed_start_custom"));
  for (int target : {0, 1}) {
    ASSERT_TRUE(SelectDrive(0, target));
    ASSERT_TRUE(Click(kArrayButtonsX, kAddToArrayY));
  }
  ASSERT_NO_FATAL_FAILURE(EndArrayAndAddOneLogicalDrive());

  // Drive 0:3 made a global hot spare from the main window's drive menu.
  constexpr int kDriveLineX = 90;
  display.raise(main);
  display.focus(main);
  Park(main);
  ASSERT_TRUE(OpenPopup(console, main, [&] { display.right_click(main, kDriveLineX, kFirstDriveY + 3 * kLineHeight); }))
      << "the drive's menu";
  display.press("Down");
  display.press("Right");
  display.press("Return");
  const std::string question = display.wait_window("^Hot Spare$", console.pid());
  ASSERT_FALSE(question.empty()) << "the hot-spare question";
  ASSERT_TRUE(ClickAway(question, kHotSpareOkX, kHotSpareOkY));
  ASSERT_TRUE(rs::test::eventually([&] { return Emulated().find("0:3    hotspare") != std::string::npos; },
                                   std::chrono::seconds(60), std::chrono::milliseconds(200)))
      << Emulated();

  display.raise(wizard);
  display.focus(wizard);
  ASSERT_FALSE(ClickToOpen(console, wizard, kNextX, kButtonsY, "^RAID Console$").empty()) << "Finish";
  ASSERT_TRUE(AnswerBox("Return")) << "Finish the configuration?";
  ASSERT_TRUE(AnswerBox("Return", "raidgui_wizard_start_changed")) << "the plan is not stored";
  EXPECT_TRUE(Shown(wizard)) << "the wizard stays open";
  EXPECT_EQ(LogicalDrives(), "logical drives:\n    none\n");
  EXPECT_NE(Emulated().find("0:3    hotspare"), std::string::npos) << Emulated();
  ASSERT_NO_FATAL_FAILURE(CancelWizard());
  EXPECT_EQ(LogicalDrives(), "logical drives:\n    none\n");
  Exit(0);
}

// Express configuration, Enter on its start page (Next), then Enter on the logical-drive page,
// whose Next cannot be chosen yet: the focus went where a window that opens puts it (the size
// field), so Enter presses nothing, and no question offers to throw the wizard away. Keys typed
// next reach the size field.
TEST_F(WizardOnXTest, EnterAfterAPageChangePressesNothingUnasked) {
  ASSERT_TRUE(AnswerOffer(false)) << console.errors();
  ASSERT_TRUE(ChooseFromMenu(console, main, "alt+c", "e"));
  ASSERT_TRUE(AnswerBox("Return")) << "the adapter is read again";
  wizard = Wizard();
  ASSERT_FALSE(wizard.empty()) << console.errors();
  display.settle(wizard);
  const std::string start = display.picture(wizard);
  display.key(wizard, "Return");
  ASSERT_TRUE(rs::test::eventually([&] { return display.picture(wizard) != start; }, std::chrono::seconds(60)));
  display.settle(wizard);
  const std::set<std::string> page = display.resting_pictures(wizard);
  display.key(wizard, "Return");
  display.type(wizard, "7");
  ASSERT_TRUE(rs::test::eventually(
      [&] {
        const std::string now = display.picture(wizard);
        return !display.windows("^RAID Console$", console.pid()).empty() || (!now.empty() && page.count(now) == 0);
      },
      std::chrono::seconds(60)));
  ASSERT_TRUE(display.windows("^RAID Console$", console.pid()).empty()) << "Enter pressed Cancel";
  Page("raidgui_wizard_focus_after_page_change");
  ASSERT_NO_FATAL_FAILURE(CancelWizard());
  EXPECT_EQ(LogicalDrives(), "logical drives:\n    none\n");
  Exit(0);
}

// The end (the tool bar's Exit, or the end of the session) with a configuration the wizard built
// but could not write, when the adapter's configuration could not be read after it: the write
// asked for at the end is refused (the console does not know what the adapter holds), the
// console ends, and the adapter keeps what it had.
enum class EndAsked { ToolBar, EndOfSession };
void PrintTo(EndAsked end, std::ostream* out) { *out << (end == EndAsked::ToolBar ? "ToolBar" : "EndOfSession"); }
class UnreadAtTheEndOnXTest : public WizardOnXTest, public ::testing::WithParamInterface<EndAsked> {};

TEST_P(UnreadAtTheEndOnXTest, TheWriteAskedForAtTheEndIsRefusedAfterAFailedRead) {
  ASSERT_NO_FATAL_FAILURE(FinishWithAWriteThatFails(true));
  ASSERT_EQ(server.Emu({"journal", "on"}), 0);
  const std::string before = Emulated();

  // Exit, and write the configuration: refused, said, and the console ends with nothing written.
  Park(main);
  std::string question;
  if (GetParam() == EndAsked::ToolBar) {
    question = ClickToOpen(console, main, kExitX, kToolBarY, "^Exit$");
  } else {
    console.signal(SIGTERM);
    question = display.wait_window("^Exit$", console.pid());
  }
  ASSERT_FALSE(question.empty()) << "write the configuration?";
  ASSERT_TRUE(ClickAway(question, kWriteX, kQuestionButtonsY));
  EXPECT_TRUE(AnswerBox("Return", "raidgui_write_refused_unread")) << "the write is refused";
  ExpectEndAnswering(console, 0);

  const std::string journal = rs::test::read_file(server.root() + "/emulator/journal.log");
  // No configuration write (40 logical drives: extended command 0x0D) reached the adapter.
  EXPECT_EQ(journal.find(" op=0xa1 p=0d,"), std::string::npos) << journal;
  EXPECT_EQ(Emulated(), before) << "the adapter keeps what it had";
}
INSTANTIATE_TEST_SUITE_P(Ends, UnreadAtTheEndOnXTest, ::testing::Values(EndAsked::ToolBar, EndAsked::EndOfSession),
                         [](const ::testing::TestParamInfo<EndAsked>& info) { return ::testing::PrintToString(info.param); });

// A configuration write that fails is followed by a read of the adapter's configuration, which
// the views then show; the write stays owed, so the end (the tool bar's Exit, or the end of the
// session) asks whether to write the configuration, and exiting without writing sends nothing.
class OwedWriteAtTheEndOnXTest : public WizardOnXTest, public ::testing::WithParamInterface<EndAsked> {};

TEST_P(OwedWriteAtTheEndOnXTest, AFailedWriteIsStillOfferedAtTheEnd) {
  ASSERT_NO_FATAL_FAILURE(FinishWithAWriteThatFails(false));
  ASSERT_EQ(server.Emu({"journal", "on"}), 0);
  EXPECT_EQ(LogicalDrives(), "logical drives:\n    none\n");

  Park(main);
  std::string question;
  if (GetParam() == EndAsked::ToolBar) {
    question = ClickToOpen(console, main, kExitX, kToolBarY, "^Exit$");
  } else {
    console.signal(SIGTERM);
    question = display.wait_window("^Exit$", console.pid());
  }
  ASSERT_FALSE(question.empty()) << "write the configuration?";
  ASSERT_TRUE(ClickAway(question, kWithoutWritingX, kQuestionButtonsY));
  ExpectEndAnswering(console, 0);
  const std::string journal = rs::test::read_file(server.root() + "/emulator/journal.log");
  EXPECT_EQ(journal.find(" op=0xa1 p=0d,"), std::string::npos) << journal;
  EXPECT_EQ(LogicalDrives(), "logical drives:\n    none\n");
}
INSTANTIATE_TEST_SUITE_P(Ends, OwedWriteAtTheEndOnXTest, ::testing::Values(EndAsked::ToolBar, EndAsked::EndOfSession),
                         [](const ::testing::TestParamInfo<EndAsked>& info) { return ::testing::PrintToString(info.param); });

// The end of the session (SIGTERM, as a shutdown sends it) with a configuration that the wizard
// built but could not write (nor read the adapter's after it): the console asks whether to
// write it, and ends after any answer, also Cancel, for nothing else ends it on this system; a
// second notice while the question is open ends it without the answer.
enum class EndOfSessionAnswer { WriteAndExit, ExitWithoutWriting, Cancel, SecondSignal };

struct EndOfSessionCase {
  const char* name;
  EndOfSessionAnswer answer;
  int code;  // the exit code: 0, no configuration was written (the write is refused, its
             // boxes answered)
};
void PrintTo(const EndOfSessionCase& c, std::ostream* out) { *out << c.name; }

class EndOfSessionOnXTest : public WizardOnXTest, public ::testing::WithParamInterface<EndOfSessionCase> {};

TEST_P(EndOfSessionOnXTest, TheEndOfTheSessionEndsTheConsoleAfterItsAnswer) {
  ASSERT_NO_FATAL_FAILURE(FinishWithAWriteThatFails(true));
  EXPECT_EQ(LogicalDrives().rfind("logical drives:\n    none\n", 0), 0u) << LogicalDrives();

  console.signal(SIGTERM);
  const std::string question = display.wait_window("^Exit$", console.pid());
  ASSERT_FALSE(question.empty()) << console.errors();
  const EndOfSessionAnswer answer = GetParam().answer;
  const int x = answer == EndOfSessionAnswer::WriteAndExit         ? kWriteX
                : answer == EndOfSessionAnswer::ExitWithoutWriting ? kWithoutWritingX
                                                                   : kCancelX;
  if (answer == EndOfSessionAnswer::SecondSignal) {
    console.signal(SIGTERM);
  } else {
    display.click(question, x, kQuestionButtonsY);
  }
  // A click lost on a window just shown is given again while the question stays; the boxes
  // that follow it are answered.
  std::optional<int> ended = AnswerUntilEnd("^RAID Console$", console, std::chrono::seconds(10));
  for (int attempt = 0; attempt < 3 && !ended && answer != EndOfSessionAnswer::SecondSignal; ++attempt) {
    if (display.shown(question)) display.click(question, x, kQuestionButtonsY);
    ended = AnswerUntilEnd("^RAID Console$", console, std::chrono::seconds(20));
  }
  ExpectCleanEnd(ended, console, GetParam().code);
}

constexpr EndOfSessionCase kEndOfSessionCases[] = {
    {"WriteAndExit", EndOfSessionAnswer::WriteAndExit, 0},
    {"ExitWithoutWriting", EndOfSessionAnswer::ExitWithoutWriting, 0},
    {"Cancel", EndOfSessionAnswer::Cancel, 0},
    {"SecondSignal", EndOfSessionAnswer::SecondSignal, 0},
};
INSTANTIATE_TEST_SUITE_P(Answers, EndOfSessionOnXTest, ::testing::ValuesIn(kEndOfSessionCases),
                         [](const ::testing::TestParamInfo<EndOfSessionCase>& info) { return std::string(info.param.name); });

// The adapter changes while the offer's question waits (here 0:3 fails, as another console
// might change it): the wizard the answer opens plans from the adapter as it is, not from the
// configuration read before the question, and Finish writes the plan its preview showed, a
// RAID 5 of the three drives left. Planned from the old read, the preview held 0:3 and Finish
// could only refuse it.
TEST_F(WizardOnXTest, FinishWritesThePlanShown) {
  ASSERT_FALSE(display.wait_window(kWizardTitle, console.pid(), std::chrono::seconds(60)).empty()) << console.errors();
  ASSERT_EQ(server.Emu({"fail", "0", "3"}), 0);
  ASSERT_TRUE(AnswerOffer(true)) << console.errors();
  wizard = Wizard();
  ASSERT_FALSE(wizard.empty()) << console.errors();
  ASSERT_TRUE(Click(kNextX, kButtonsY));
  ASSERT_NO_FATAL_FAILURE(Finish(false));
  EXPECT_EQ(LogicalDrives(), "logical drives:\n    LD 0  RAID 5  optimal  drives [0:0 0:1 0:2]\n"
                             "    LD 1  RAID 1  optimal  drives [1:0 1:1]\n");
  Exit(2);
}

// Adapter 0 unconfigured as above (the wizard is offered at the connection), adapter 1 with a
// logical drive.
class TwoAdapterWizardOnXTest : public WizardOnXTest {
 protected:
  const char* Topology() const override {
    return "adapter class=40 channels=2\n"
           "disk 0 0 size=2G\ndisk 0 1 size=2G\ndisk 0 2 size=2G\ndisk 0 3 size=2G\n"
           "disk 1 0 size=3G\ndisk 1 1 size=3G\n"
           "adapter class=40 channels=2 rebuild-seconds=900\ndisk 0 0\ndisk 0 1\nld raid=1 drives=0:0,0:1\n"
           "disk 0 2\nspare 0 2\n";
  }
  // The switch to `adapter` has been made (its RAID.LOG line written after every question of the
  // switch): `before` such lines were there.
  bool Switched(int adapter, std::size_t before) {
    return rs::test::eventually([&] { return SwitchLines(adapter) > before; }, std::chrono::seconds(60),
                                std::chrono::milliseconds(100));
  }
  std::size_t SwitchLines(int adapter) {
    const std::string log = ConsoleLog(), line = "Switched to adapter " + std::to_string(adapter);
    std::size_t count = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    return count;
  }
  // The console's change polls so far (with the journal on): raidserver reads the adapter's
  // state record for each.
  std::size_t ChangePolls() {
    const std::string journal = rs::test::read_file(server.root() + "/emulator/journal.log");
    std::size_t reads = 0;
    for (std::size_t at = journal.find(" op=0xa1 p=0f,"); at != std::string::npos; at = journal.find(" op=0xa1 p=0f,", at + 1)) {
      ++reads;
    }
    return reads;
  }
  // Two more change polls went by: the events the console put before them are handled.
  bool TwoPollsLater() {
    const std::size_t before = ChangePolls();
    return rs::test::eventually([&] { return ChangePolls() >= before + 2; }, std::chrono::seconds(60),
                                std::chrono::milliseconds(100));
  }
  // The adapter shown chosen again in the adapter box, and the switch confirmed. The main
  // window is raised over a progress window that may cover the box (there is no window manager
  // to do it).
  bool ChooseShownAdapterAgain(bool raise) {
    if (raise) display.raise(main);
    Park(main);
    return ChooseAdapter(console, main, 0);
  }
};

// Choosing the adapter shown again changes nothing that runs. While the wizard's offer waits,
// the adapter is loaded again and the offer is not made a second time: one wizard opens. While
// adapter 1 rebuilds a drive the choice is refused as a switch is (45): the Rebuild window
// stays and follows the rebuild to its end, and the switch to adapter 0 goes afterwards.
TEST_F(TwoAdapterWizardOnXTest, ChoosingTheAdapterShownAgainLeavesWhatRunsAsItWas) {
  ASSERT_EQ(server.Emu({"journal", "on"}), 0);
  ASSERT_FALSE(Wizard().empty()) << "the offer" << console.errors();
  const std::size_t loads = SwitchLines(0);
  ASSERT_TRUE(ChooseShownAdapterAgain(false));
  ASSERT_TRUE(Switched(0, loads)) << "loaded again" << ConsoleLog();
  ASSERT_TRUE(TwoPollsLater());
  EXPECT_EQ(display.windows(kWizardTitle, console.pid()).size(), 1u) << "one offer";
  ASSERT_TRUE(AnswerOffer(true)) << console.errors();
  wizard = Wizard();
  ASSERT_FALSE(wizard.empty()) << console.errors();
  ASSERT_TRUE(TwoPollsLater());
  ASSERT_EQ(display.windows(kWizardTitle, console.pid()).size(), 1u) << "one wizard";
  ASSERT_NO_FATAL_FAILURE(CancelWizard());

  Park(main);
  const std::size_t to_1 = SwitchLines(1);
  ASSERT_TRUE(ChooseAdapter(console, main, 1));
  ASSERT_TRUE(Switched(1, to_1)) << ConsoleLog();
  ASSERT_TRUE(TreesFilled(main));
  ASSERT_EQ(server.Emu({"fail", "0", "0", "--adapter", "1"}), 0);  // the spare 0:2 is rebuilt
  const std::string rebuild = display.wait_window("^Rebuild$", console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(rebuild.empty()) << ConsoleLog();
  const std::size_t reads_before = SwitchLines(1);
  ASSERT_TRUE(ChooseShownAdapterAgain(true));
  ASSERT_TRUE(AnswerBox("Return", "raidgui_same_adapter_refused")) << "refused while the rebuild runs";
  EXPECT_EQ(SwitchLines(1), reads_before) << "not loaded again";
  EXPECT_TRUE(display.shown(rebuild)) << "the Rebuild window stays";
  ASSERT_EQ(server.Emu({"inject", "end", "rebuild", "0", "2", "--adapter", "1"}), 0);
  EXPECT_TRUE(display.wait_window_gone("^Rebuild$", console.pid(), std::chrono::seconds(60))) << "followed to its end";
  EXPECT_TRUE(rs::test::eventually([&] { return ConsoleLog().find("Channel 0, target 2 is now Online") != std::string::npos; },
                                   std::chrono::seconds(60), std::chrono::milliseconds(200)))
      << ConsoleLog();

  Park(main);
  const std::size_t to_0 = SwitchLines(0);
  ASSERT_TRUE(ChooseAdapter(console, main, -1));
  ASSERT_TRUE(Switched(0, to_0)) << "the console is not left refusing every switch";
  ASSERT_TRUE(AnswerOffer(false)) << console.errors();
  Exit(0);
}

// Adapter 0's new logical drive, not initialised, is asked about when adapter 0 is left (OK
// goes on), and not again back from adapter 1: the question is about the adapter being left.
TEST_F(TwoAdapterWizardOnXTest, ANewLogicalDriveIsAskedAboutOnlyWhenItsAdapterIsLeft) {
  ASSERT_TRUE(AnswerOffer(true)) << console.errors();
  wizard = Wizard();
  ASSERT_FALSE(wizard.empty()) << console.errors();
  ASSERT_TRUE(Click(kNextX, kButtonsY));
  ASSERT_NO_FATAL_FAILURE(Finish(false));  // its initialisation declined
  ASSERT_NE(LogicalDrives().find("LD 0"), std::string::npos) << LogicalDrives();

  Park(main);
  const std::size_t to_1 = SwitchLines(1);
  ASSERT_TRUE(ChooseAdapter(console, main, 1));
  ASSERT_TRUE(AnswerBox("Return", "raidgui_new_logical_drive_left")) << "adapter 0's new logical drive";
  ASSERT_TRUE(Switched(1, to_1)) << ConsoleLog();
  ASSERT_TRUE(TreesFilled(main));

  Park(main);
  const std::size_t to_0 = SwitchLines(0);
  // The drop-down shows the adapter shown over the box: adapter 0 is the line above it.
  ASSERT_TRUE(ChooseAdapter(console, main, -1));
  ASSERT_TRUE(Switched(0, to_0)) << "a question about another adapter's drive held the switch";
  EXPECT_TRUE(display.windows("^RAID Console$", console.pid()).empty());
  ASSERT_TRUE(TreesFilled(main));

  // Exit asks whether to end, and nothing about a drive of an adapter left before.
  Park(main);
  ASSERT_FALSE(ClickToOpen(console, main, kExitX, kToolBarY, "^RAID Console$").empty()) << "the exit question";
  ASSERT_TRUE(AnswerBox("Return", "raidgui_exit_after_adapters_left"));
  ExpectCleanEnd(console.wait(std::chrono::seconds(60)), console, 2);
}

}  // namespace
