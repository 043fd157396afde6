// raidgui's long operations as a person runs them on a real X server, against a raidserver
// whose emulated adapter runs each operation in a few seconds: a rebuild already running when
// the console connects, the rebuild rate raised from the Adapter menu, then a rebuild, an
// initialisation and a RAID-level migration from the right-click menus of a drive and a
// logical drive, and a check consistency from the Logical menu over the logical drive chosen in
// the tree. Each progress host opens, the adapter answers 100 %, the console logs the
// operation finished and the host goes; the adapter ends in the state the operation leaves.
// Then the console kept going while a box or a popup menu is open, the progress windows'
// buttons pressed with the mouse, the Window menu bringing the host chosen to the front, and a
// drive added to a logical drive from the Logical menu with the new level chosen in the level
// dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "adapter/trc_opcodes.h"
#include "emulator/cli.h"
#include "platform/system/clock.h"
#include "tests/console/shell/raidgui_x_fixture.h"
#include "tests/support/test_addresses.h"
#include "tests/support/tool_run.h"
#include "tests/support/waits.h"

namespace {

using namespace raidguitest;

class LongOperationsOnXTest : public OwnServerOnXTest {
 protected:
  LongOperationsOnXTest() : OwnServerOnXTest("GUIOPS", "raidgui.ops", "40ld") {}
  // A RAID 5 and a RAID 1 with a global spare; a rebuild runs until the test ends it, so the
  // console connects while it runs however slowly it starts.
  static constexpr char kTopology[] =
      "adapter class=40 channels=2 init-seconds=3 chkcon-seconds=3 migration-seconds=4 rebuild-seconds=3600\n"
      "disk 0 0\ndisk 0 1\ndisk 0 2\ndisk 1 0\ndisk 1 1\ndisk 1 2\n"
      "ld raid=5 drives=0:0,0:1,0:2\nld raid=1 drives=1:0,1:1\nspare 1 2\n";
  // Client coordinates of the main window: the drive lines of channel 0 and 1, and the
  // logical drives in the configuration tree (logical view).
  static constexpr int kChannelX[] = {90, 224};
  static constexpr int kLdX = 160;
  static constexpr int kLdY[] = {511, 543};
  static constexpr char kRebuildHost[] = "^Rebuild$";
  static constexpr char kInitializeHost[] = "^Initialisation$";
  static constexpr char kCheckHost[] = "^Check consistency$";
  static constexpr char kReconstructionHost[] = "^Reconstruction$";
  // The rebuild-rate window: the right part of its scroll bar's track, and OK.
  static constexpr int kRateTrackX = 24 + 270, kRateTrackY = 48 + 9;
  static constexpr int kRateOkX = 134 + 45, kRateOkY = 120 + 13;
  // The migration dialog: the first level of its list and the Start button.
  static constexpr int kRaidListX = 80, kFirstLevelY = 160;
  static constexpr int kStartX = 216 + 45, kStartY = 320 + 13;
  // The level dialog of a logical drive that gains drives: RAID 5 and OK.
  static constexpr int kRaid5X = 32 + 20, kRaid5Y = 126 + 11;
  static constexpr int kLevelOkX = 90 + 45, kLevelOkY = 200 + 13;
  // A progress window's button (Abort, or Details... for a migration) in its host, alone and
  // tiled below the host's menu bar and the window's title bar: centred below the bar, which
  // is in the middle of the window (the host is 760 x 520).
  static constexpr int kProgressButtonX = 380, kProgressButtonY = 328;
  // The main window's File menu on its menu bar.
  static constexpr int kFileMenuX = 20, kMenuBarY = 8;

  // The machine's adapters made from a topology, with the journal on.
  void CreateJournaledAdapters(const std::string& file, const std::string& topology_text) {
    ASSERT_NO_FATAL_FAILURE(CreateAdapters(file, topology_text));
    ASSERT_EQ(server.Emu({"journal", "on"}), 0);
  }
  // An adapter of that line (its operations' durations) with the RAID 5, the RAID 1 and the
  // spare, 0:1 failed so that the spare 1:2 is being rebuilt when the console connects.
  void CreateRebuildingAdapter(const std::string& file, const std::string& adapter_line) {
    ASSERT_NO_FATAL_FAILURE(CreateJournaledAdapters(
        file, adapter_line +
                  "\ndisk 0 0\ndisk 0 1\ndisk 0 2\ndisk 1 0\ndisk 1 1\ndisk 1 2\n"
                  "ld raid=5 drives=0:0,0:1,0:2\nld raid=1 drives=1:0,1:1\nspare 1 2\n"));
    ASSERT_EQ(server.Emu({"fail", "0", "1"}), 0);
  }
  std::string Emulated() {
    std::ostringstream out, err;
    rs::emu::run_emulator_cli(server.root(), {"show"}, out, err);
    return out.str();
  }
  std::string DriveState(const std::string& drive) { return rs::test::emulated_drive_state(server.root(), drive); }
  // Whether raidserver read 100 % from a progress command of the adapter (the first data
  // byte of an answer that succeeded).
  bool ProgressAnswered100(std::uint8_t opcode) {
    std::istringstream journal(rs::test::read_file(server.root() + "/emulator/journal.log"));
    const std::string op = op_field(opcode);
    for (std::string line; std::getline(journal, line);) {
      if (line.find(op) != std::string::npos && line.find(" status=0x00 ") != std::string::npos &&
          line.find(" data=64") != std::string::npos) {
        return true;
      }
    }
    return false;
  }
  static std::string op_field(std::uint8_t opcode) {
    char text[16];
    std::snprintf(text, sizeof text, " op=0x%02x ", opcode);
    return text;
  }
  // The operation's host window goes once the console has logged the operation finished,
  // after the adapter answered 100 %.
  void ExpectFinished(const Child& console, const std::string& host, const std::string& line, std::uint8_t opcode) {
    EXPECT_TRUE(Logged(line)) << ConsoleLog();
    EXPECT_TRUE(ProgressAnswered100(opcode)) << line;
    EXPECT_TRUE(display.wait_window_gone(host, console.pid(), std::chrono::seconds(60))) << line;
  }
  // The rebuild of channel 1's drive `target` aborted from its progress window ("The rebuild
  // was aborted." answered), then File, Exit: the console ends with 0.
  void AbortTheRebuildAndExit(Child& console, const std::string& main, int target) {
    const std::string question = "^Channel 1 Target " + std::to_string(target) + "$";
    const std::string rebuild = display.wait_window(kRebuildHost, console.pid());
    ASSERT_FALSE(rebuild.empty());
    ASSERT_FALSE(PressProgressButton(console, rebuild, question).empty());
    ASSERT_TRUE(ConfirmAbort(console, question, ""));
    ASSERT_TRUE(display.wait_window_gone(kRebuildHost, console.pid(), std::chrono::seconds(60)));
    ASSERT_TRUE(Answer("^Channel 1, Target " + std::to_string(target) + "$", console));
    Park(main);
    ExitFromMenu(console, main, 0);
  }
  // The right-click menu of the tree line at (x, y) of the main window, then keys in it.
  bool PopupMenu(const Child& console, const std::string& main, int x, int y, const std::vector<std::string>& keys) {
    Park(main);
    if (!OpenPopup(console, main, [&] { display.right_click(main, x, y); })) return false;
    for (const std::string& key : keys) display.press(key);
    return true;
  }
  // The operation chosen in a line's menu (its question answered when it asks one) opens its
  // host; tried again when a refresh filled the lists anew meanwhile.
  bool StartFromMenu(const Child& console, const std::string& main, int x, int y, const std::vector<std::string>& keys,
                     const std::string& host, bool asks = false) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (attempt != 0) display.press("Escape");  // a menu left open
      if (!PopupMenu(console, main, x, y, keys)) continue;
      if (asks && !Answer("^RAID Console$", console)) continue;
      if (!display.wait_window(host, console.pid(), std::chrono::seconds(15)).empty()) return true;
    }
    return false;
  }
  // The logical drive on the tree's line at `y` chosen with a click, then Logical, Check
  // consistency, and the question answered: its host opens. Tried again when a refresh (after
  // a migration, the console reads the configuration a few times) filled the tree anew and
  // dropped the choice: the box was then the one that says nothing is chosen.
  bool CheckChosenDrive(const Child& console, const std::string& main, int y) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      display.click(main, kLdX, y);
      display.settle(main);
      if (!OpenPopup(console, main, [&] { display.key(main, "alt+l"); })) continue;
      display.press("c");
      if (!Answer("^RAID Console$", console)) continue;
      if (!display.wait_window(kCheckHost, console.pid(), std::chrono::seconds(15)).empty()) return true;
    }
    return false;
  }
  bool Logged(const std::string& line) {
    return rs::test::eventually([&] { return ConsoleLog().find(line) != std::string::npos; },
                                std::chrono::seconds(60), std::chrono::milliseconds(200));
  }

  // Logical drive 1's right-click menu: past Delete, Initialise, Check consistency and
  // Policies, the submenu's first entry (Advanced...); RAID 0 chosen (the dialog's picture
  // taken when `shot` names it), Start. The reconstruction host, or "" when none opened.
  std::string MigrateToRaid0(const Child& console, const std::string& main, const std::string& shot) {
    std::string migration;
    for (int attempt = 0; attempt < 3 && migration.empty(); ++attempt) {
      if (!PopupMenu(console, main, kLdX, kLdY[1], {"Down", "Down", "Down", "Down", "Down", "Right", "Return"})) continue;
      migration = display.wait_window("^Logical Drive Migration$", console.pid());
    }
    if (migration.empty()) return "";
    if (!ClickToChange(migration, kRaidListX, kFirstLevelY)) return "";
    if (!shot.empty()) Shot(shot, migration);
    if (!ClickAway(migration, kStartX, kStartY)) return "";
    return display.wait_window(kReconstructionHost, console.pid(), std::chrono::seconds(60));
  }
  // The emulator's journal: one line per adapter command, stamped with the server's machine
  // time (t=...).
  std::vector<std::string> Journal() {
    std::istringstream in(rs::test::read_file(server.root() + "/emulator/journal.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static long long Stamp(const std::string& line) {
    const std::size_t at = line.find("t=");
    return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + 2);
  }
  // The machine time of the last adapter command so far.
  long long LastStamp() {
    const std::vector<std::string> lines = Journal();
    return lines.empty() ? 0 : Stamp(lines.back());
  }
  // Waits until raidserver has run an adapter command at machine time `until` or later: only a
  // console that keeps talking to it makes it run commands.
  bool CommandsReach(long long until, std::chrono::seconds timeout) {
    return rs::test::eventually([&] { return LastStamp() >= until; }, timeout, std::chrono::milliseconds(200));
  }
  // The per cents that successful answers of a progress command carried, in order, from the
  // journal's line `from` on.
  std::vector<int> ProgressAnswers(std::uint8_t opcode, std::size_t from) {
    const std::vector<std::string> lines = Journal();
    std::vector<int> percents;
    const std::string op = op_field(opcode);
    for (std::size_t i = from; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      const std::size_t data = line.find(" data=");
      if (line.find(op) == std::string::npos || line.find(" status=0x00 ") == std::string::npos || data == std::string::npos) continue;
      percents.push_back(std::stoi(line.substr(data + 6, 2), nullptr, 16));
    }
    return percents;
  }
  // The answers of the adapter command `opcode` with that status from the journal's line `from`
  // on.
  int Answers(std::uint8_t opcode, const char* status, std::size_t from = 0) {
    const std::vector<std::string> lines = Journal();
    const std::string op = op_field(opcode), answered = std::string(" status=") + status + " ";
    int count = 0;
    for (std::size_t i = from; i < lines.size(); ++i) {
      if (lines[i].find(op) != std::string::npos && lines[i].find(answered) != std::string::npos) ++count;
    }
    return count;
  }
  // Presses a progress window's button with the mouse (the host's only window, tiled, brought in
  // front) until the window of title `opens` shows. That window, or "" when none opened.
  std::string PressProgressButton(const Child& console, const std::string& host, const std::string& opens) {
    return GiveToOpen(console, host, [&] {
      display.raise(host);
      display.settle(host);
      display.click(host, kProgressButtonX, kProgressButtonY);
    }, opens);
  }
  // Confirms the abort question of a progress window (titled as the window): Cancel is its
  // default button, OK the one before it.
  bool ConfirmAbort(const Child& console, const std::string& title, const std::string& shot) {
    const std::string box = display.wait_window(title, console.pid());
    if (box.empty()) return false;
    if (!shot.empty()) Shot(shot, "");
    return GiveUntil(box, [&] {
      display.key(box, "shift+Tab");
      display.key(box, "space");
    }, [&] { return !display.shown(box); });
  }
};

TEST_F(LongOperationsOnXTest, OperationsRunToTheirEndFromTheMenus) {
  ASSERT_NO_FATAL_FAILURE(CreateJournaledAdapters("operations.txt", kTopology));
  // 0:1 fails before the console connects: the spare 1:2 takes its place and is rebuilt.
  ASSERT_EQ(server.Emu({"fail", "0", "1"}), 0);
  ASSERT_NO_FATAL_FAILURE(LogIn());

  // The rebuild found at connect shows its progress at once.
  const std::string found = display.wait_window(kRebuildHost, console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(found.empty()) << "the rebuild running at connect shows its progress";
  Shot("rebuild_progress_at_connect", found);
  ASSERT_EQ(server.Emu({"inject", "end", "rebuild", "1", "2"}), 0);
  ExpectFinished(console, kRebuildHost, "Rebuild of channel 1, target 2 finished", TRC_REBUILD_PROGRESS);
  EXPECT_EQ(DriveState("1:2"), "online");

  // Adapter, Rebuild rate...: the rate a page (10) higher, OK; the adapter rebuilds faster
  // from now on.
  std::string rate;
  for (int attempt = 0; attempt < 3 && rate.empty(); ++attempt) {
    if (!OpenPopup(console, main, [&] { display.key(main, "alt+a"); })) continue;
    display.press("r");
    rate = display.wait_window("^Rebuild Rate$", console.pid());
  }
  ASSERT_FALSE(rate.empty()) << console.errors();
  ASSERT_TRUE(ClickToChange(rate, kRateTrackX, kRateTrackY)) << "the rate's scroll bar did not move";
  Shot("rebuild_rate", rate);
  ASSERT_TRUE(ClickAway(rate, kRateOkX, kRateOkY));
  EXPECT_TRUE(rs::test::eventually([&] { return Emulated().find("rebuild rate 40%") != std::string::npos; },
                                   std::chrono::seconds(60), std::chrono::milliseconds(200)))
      << Emulated();

  // 1:1 of the RAID 1 fails with no spare left: its right-click menu, Rebuild (the first entry).
  ASSERT_EQ(server.Emu({"fail", "1", "1"}), 0);
  ASSERT_TRUE(rs::test::eventually([&] { return ConsoleLog().find("Channel 1, target 1 is now Failed") != std::string::npos; },
                                   std::chrono::seconds(60), std::chrono::milliseconds(200)))
      << ConsoleLog();
  ASSERT_TRUE(StartFromMenu(console, main, kChannelX[1], kFirstDriveY + kLineHeight, {"Down", "Return"}, kRebuildHost))
      << ConsoleLog();
  ASSERT_EQ(server.Emu({"inject", "end", "rebuild", "1", "1"}), 0);
  ExpectFinished(console, kRebuildHost, "Rebuild of channel 1, target 1 finished", TRC_REBUILD_PROGRESS);
  EXPECT_EQ(DriveState("1:1"), "online");

  // Logical drive 1 (the last: Delete is offered first), Initialise, after the question.
  ASSERT_TRUE(StartFromMenu(console, main, kLdX, kLdY[1], {"Down", "Down", "Return"}, kInitializeHost, true))
      << ConsoleLog();
  ExpectFinished(console, kInitializeHost, "Initialisation of logical drive 1 finished", TRC_INIT_PROGRESS);
  EXPECT_NE(Emulated().find("LD 1  RAID 1  optimal"), std::string::npos) << Emulated();

  // Logical drive 1 migrated to RAID 0.
  ASSERT_FALSE(MigrateToRaid0(console, main, "migration_dialog").empty()) << ConsoleLog();
  ExpectFinished(console, kReconstructionHost, "Migration of the logical drive finished", TRC_RECONSTRUCT_PROGRESS);
  EXPECT_NE(Emulated().find("LD 1  RAID 0  optimal"), std::string::npos) << Emulated();

  // Logical drive 0 chosen with a click in the configuration tree: Logical, Check consistency,
  // and yes to apply it to what is chosen.
  ASSERT_TRUE(CheckChosenDrive(console, main, kLdY[0])) << ConsoleLog();
  ExpectFinished(console, kCheckHost, "Check consistency of logical drive 0 finished", TRC_CHKCON_PROGRESS);
  EXPECT_NE(Emulated().find("LD 0  RAID 5  optimal"), std::string::npos) << Emulated();

  Park(main);
  Shot("operations_done", main);
  ExitFromMenu(console, main, 1);  // the exit code carries the bit of an initialisation
}

// While a check consistency runs, File, Exit is refused with its box and the console goes on;
// once the check has finished (the test ends it) the console may end.
TEST_F(LongOperationsOnXTest, ExitIsRefusedWhileACheckConsistencyRuns) {
  ASSERT_NO_FATAL_FAILURE(CreateJournaledAdapters("long_check.txt",
                                                  "adapter class=40 channels=2 chkcon-seconds=3600\n"
                                                  "disk 0 0\ndisk 0 1\ndisk 0 2\ndisk 1 0\ndisk 1 1\n"
                                                  "ld raid=5 drives=0:0,0:1,0:2\nld raid=1 drives=1:0,1:1\n"));
  ASSERT_NO_FATAL_FAILURE(LogIn());
  ASSERT_TRUE(TreesFilled(main));
  ASSERT_TRUE(CheckChosenDrive(console, main, kLdY[0])) << ConsoleLog();

  // File opened with the mouse, as a person does, while the check's host is the window the
  // console opened last; then Exit.
  ASSERT_TRUE(OpenPopup(console, main, [&] { display.click(main, kFileMenuX, kMenuBarY); }));
  display.press("x");
  const std::string refusal = display.wait_window("^RAID Console$", console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(refusal.empty()) << "File, Exit answers while the check runs";
  Shot("exit_refused_while_checking", refusal);
  ASSERT_TRUE(Answer("^RAID Console$", console));
  EXPECT_FALSE(console.wait(std::chrono::seconds(3)).has_value()) << "the console goes on";
  EXPECT_FALSE(display.windows(kCheckHost, console.pid()).empty()) << "the check goes on";

  ASSERT_EQ(server.Emu({"inject", "end", "chkcon", "0"}), 0);
  ExpectFinished(console, kCheckHost, "Check consistency of logical drive 0 finished", TRC_CHKCON_PROGRESS);
  ExitFromMenu(console, main, 0);
}

// A box or a popup menu left open does not stop the console, as it did when only the console's
// own loop ran its timer: it goes on running its queue (the keep-alive, the change poll, the
// progress reads of a running rebuild), so that a box held past raidserver's idle time-outs
// (60 s for a connection, 120 s for a session, of the server's machine time, which runs ten
// times faster here) leaves the console connected.
TEST_F(LongOperationsOnXTest, TheConsoleGoesOnWhileABoxOrAMenuIsOpen) {
  server.Enter();
  ASSERT_TRUE(rs::sys::set_clock_scale(10));  // for the emulator calls of this process too
  ASSERT_NO_FATAL_FAILURE(CreateJournaledAdapters("slow_rebuild.txt",
                                                  "adapter class=40 channels=2 rebuild-seconds=3600\n"
                                                  "disk 0 0\ndisk 0 1\ndisk 0 2\ndisk 1 0\ndisk 1 1\ndisk 1 2\n"
                                                  "ld raid=5 drives=0:0,0:1,0:2\nld raid=1 drives=1:0,1:1\nspare 1 2\n"));
  ASSERT_EQ(server.Emu({"fail", "0", "1"}), 0);  // the spare 1:2 is rebuilt meanwhile
  ASSERT_NO_FATAL_FAILURE(LogIn());
  ASSERT_FALSE(display.wait_window(kRebuildHost, console.pid(), std::chrono::seconds(60)).empty()) << ConsoleLog();

  // Physical, Spin down with no drive chosen: the box of message 8, held past both time-outs.
  std::string box;
  for (int attempt = 0; attempt < 3 && box.empty(); ++attempt) {
    display.raise(main);
    if (!ChooseFromMenu(console, main, "alt+p", "s")) continue;
    box = display.wait_window("^RAID Console$", console.pid());
  }
  ASSERT_FALSE(box.empty()) << console.errors();
  const std::size_t atBox = Journal().size();
  const long long opened = LastStamp();
  EXPECT_TRUE(CommandsReach(opened + 130000, std::chrono::seconds(90))) << "no adapter command while the box is open";
  // The rebuild's progress was read on and on: its window went on moving.
  const std::vector<int> progress = ProgressAnswers(TRC_REBUILD_PROGRESS, atBox);
  ASSERT_GE(progress.size(), 3u);
  EXPECT_LT(progress.front(), progress.back());
  ASSERT_TRUE(Answer("^RAID Console$", console));
  // Still connected: the commands go on, and no notice of a lost connection comes.
  const long long closed = LastStamp();
  EXPECT_TRUE(CommandsReach(closed + 20000, std::chrono::seconds(30)));
  EXPECT_TRUE(display.windows("^RAID Console$", console.pid()).empty());

  // The right-click menu of a drive, held open for 30 s of the server's time.
  ASSERT_TRUE(PopupMenu(console, main, kChannelX[0], kFirstDriveY, {}));
  const long long menuOpened = LastStamp();
  EXPECT_TRUE(CommandsReach(menuOpened + 30000, std::chrono::seconds(30))) << "no adapter command while the menu is open";
  display.press("Escape");

  // Exit refuses while the rebuild runs: it is aborted first.
  ASSERT_NO_FATAL_FAILURE(AbortTheRebuildAndExit(console, main, 2));
}

// The button of each progress window pressed with the mouse: Abort, confirmed, ends the
// rebuild, the initialisation and the check consistency on the adapter; a migration's
// "Details..." opens its details window.
TEST_F(LongOperationsOnXTest, ProgressWindowButtonsPressedWithTheMouse) {
  // The operations run until they are aborted, or (the migration) until the test ends it once
  // its details have opened.
  ASSERT_NO_FATAL_FAILURE(CreateRebuildingAdapter("slow_operations.txt",
                                                  "adapter class=40 channels=2 init-seconds=3600 chkcon-seconds=3600 "
                                                  "migration-seconds=3600 rebuild-seconds=3600"));
  ASSERT_NO_FATAL_FAILURE(LogIn());

  // The rebuild found at connect: Abort, OK (the window follows the first scan, slow on a loaded machine).
  const std::string rebuild = display.wait_window(kRebuildHost, console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(rebuild.empty());
  ASSERT_FALSE(PressProgressButton(console, rebuild, "^Channel 1 Target 2$").empty());
  ASSERT_TRUE(ConfirmAbort(console, "^Channel 1 Target 2$", "abort_question"));
  EXPECT_TRUE(Logged("Rebuild of channel 1, target 2 aborted")) << ConsoleLog();
  EXPECT_TRUE(display.wait_window_gone(kRebuildHost, console.pid(), std::chrono::seconds(60)));
  ASSERT_TRUE(Answer("^Channel 1, Target 2$", console));  // "The rebuild was aborted."
  EXPECT_EQ(Emulated().find("rebuild drive"), std::string::npos) << Emulated();
  EXPECT_EQ(DriveState("1:2"), "failed");

  // Logical drive 1's right-click menu: Initialise (after its question), then Check
  // consistency; each aborted.
  struct LdOperation {
    std::vector<std::string> keys;
    const char* host;
    bool asks;
    const char* aborted;
  };
  const LdOperation operations[] = {
      {{"Down", "Down", "Return"}, kInitializeHost, true, "Initialisation of logical drive 1 aborted"},
      {{"Down", "Down", "Down", "Return"}, kCheckHost, false, "Check consistency of logical drive 1 aborted"},
  };
  for (const LdOperation& operation : operations) {
    SCOPED_TRACE(operation.host);
    ASSERT_TRUE(StartFromMenu(console, main, kLdX, kLdY[1], operation.keys, operation.host, operation.asks))
        << ConsoleLog();
    ASSERT_FALSE(
        PressProgressButton(console, display.wait_window(operation.host, console.pid()), "^Logical Drive 1$").empty());
    ASSERT_TRUE(ConfirmAbort(console, "^Logical Drive 1$", ""));
    EXPECT_TRUE(Logged(operation.aborted)) << ConsoleLog();
    EXPECT_TRUE(display.wait_window_gone(operation.host, console.pid(), std::chrono::seconds(60)));
    EXPECT_EQ(Emulated().find("running operations"), std::string::npos) << Emulated();
  }

  // Logical drive 1 migrated to RAID 0: its window's "Details..." opens the details.
  const std::string reconstruction = MigrateToRaid0(console, main, "");
  ASSERT_FALSE(reconstruction.empty()) << ConsoleLog();
  const std::string details = PressProgressButton(console, reconstruction, "^Reconstruction Details$");
  ASSERT_FALSE(details.empty()) << "Details... opens the migration's details";
  Shot("migration_details", details);
  ASSERT_EQ(server.Emu({"inject", "end", "migration", "1"}), 0);
  ExpectFinished(console, kReconstructionHost, "Migration of the logical drive finished", TRC_RECONSTRUCT_PROGRESS);
  EXPECT_TRUE(display.wait_window_gone("^Reconstruction Details$", console.pid())) << "the details go with their window";

  Park(main);
  ExitFromMenu(console, main, 1);  // the exit code carries the bit of an initialisation
}

// With a rebuild's progress and the performance monitor open, the Window menu brings the host
// chosen to the front, on an X server without a window manager: the server's own stacking
// order says so.
TEST_F(LongOperationsOnXTest, TheWindowMenuBringsTheChosenHostToTheFront) {
  ASSERT_NO_FATAL_FAILURE(CreateRebuildingAdapter("window_menu.txt", "adapter class=40 channels=2 rebuild-seconds=3600"));
  ASSERT_NO_FATAL_FAILURE(LogIn());
  const std::string rebuild = display.wait_window(kRebuildHost, console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(rebuild.empty()) << "the rebuild running at connect shows its progress";
  std::string monitor;
  for (int attempt = 0; attempt < 3 && monitor.empty(); ++attempt) {
    if (!ChooseFromMenu(console, main, "alt+v", "f")) continue;  // Performance monitor
    monitor = display.wait_window("^Performance Monitor$", console.pid(), std::chrono::seconds(15));
  }
  ASSERT_FALSE(monitor.empty()) << console.errors();

  const auto in_front = [&](const std::string& front, const std::string& back) {
    const std::vector<std::string> order = display.stacking();
    const auto at = [&](const std::string& window) { return std::find(order.begin(), order.end(), window) - order.begin(); };
    return at(front) > at(back);
  };
  EXPECT_TRUE(in_front(monitor, rebuild)) << "the newest host opens in front";
  // Window, Rebuild; then Window, Performance.
  struct Choice {
    const char* key;
    const std::string& front;
    const std::string& back;
  };
  const Choice choices[] = {{"r", rebuild, monitor}, {"p", monitor, rebuild}};
  for (const Choice& choice : choices) {
    SCOPED_TRACE(display.window_title(choice.front));
    ASSERT_TRUE(ChooseFromMenu(console, main, "alt+w", choice.key));
    EXPECT_TRUE(rs::test::eventually([&] { return in_front(choice.front, choice.back); }, std::chrono::seconds(60),
                                     std::chrono::milliseconds(100)));
  }

  ASSERT_EQ(server.Emu({"inject", "end", "rebuild", "1", "2"}), 0);
  ExpectFinished(console, kRebuildHost, "Rebuild of channel 1, target 2 finished", TRC_REBUILD_PROGRESS);
  Park(main);
  display.key(main, "alt+f");
  display.key(main, "x");
  ExpectEndAnswering(console, 0);
}

// Logical drive 1 (RAID 1) and the ready drive 1:3 chosen with clicks in the trees; Logical,
// Add selected drives; yes to the question; RAID 5 in the level dialog, OK. The migration runs
// on the adapter until the test ends it, and the adapter then holds logical drive 1 as a RAID 5
// over its two drives and 1:3. A progress read that fails once meanwhile ends nothing: the
// migration is followed to its end.
TEST_F(LongOperationsOnXTest, DriveAddedFromTheLogicalMenuWithANewLevel) {
  ASSERT_NO_FATAL_FAILURE(CreateJournaledAdapters("add_drive.txt",
                                                  "adapter class=40 channels=2 migration-seconds=3600\n"
                                                  "disk 0 0\ndisk 0 1\ndisk 0 2\ndisk 1 0\ndisk 1 1\ndisk 1 2\ndisk 1 3\n"
                                                  "ld raid=5 drives=0:0,0:1,0:2\nld raid=1 drives=1:0,1:1\nspare 1 2\n"));
  ASSERT_NO_FATAL_FAILURE(LogIn());
  ASSERT_TRUE(TreesFilled(main));

  // A refresh fills the trees anew and drops what was chosen: chosen again until the level
  // dialog opens.
  std::string levels;
  for (int attempt = 0; attempt < 3 && levels.empty(); ++attempt) {
    Park(main);
    display.click(main, kChannelX[1], kFirstDriveY + 3 * kLineHeight);
    display.click(main, kLdX, kLdY[1]);
    display.settle(main);
    if (!OpenPopup(console, main, [&] { display.key(main, "alt+l"); })) continue;
    display.press("s");  // Add selected drives
    if (!Answer("^RAID Console$", console)) continue;  // the question, or why nothing was done
    levels = display.wait_window("^RAID Level$", console.pid(), std::chrono::seconds(5));
  }
  ASSERT_FALSE(levels.empty()) << ConsoleLog();
  ASSERT_TRUE(ClickToChange(levels, kRaid5X, kRaid5Y));
  Shot("raid_level_dialog", levels);
  ASSERT_TRUE(ClickAway(levels, kLevelOkX, kLevelOkY));

  const std::string reconstruction = display.wait_window(kReconstructionHost, console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(reconstruction.empty()) << ConsoleLog();
  const std::string details = PressProgressButton(console, reconstruction, "^Reconstruction Details$");
  ASSERT_FALSE(details.empty()) << "Details... opens the migration's details";
  display.settle(details);
  Shot("migration_details_added_drive", details);
  // One progress read fails while the adapter goes on migrating: the console reads again and
  // goes on following the migration.
  const std::size_t from = Journal().size();
  ASSERT_EQ(server.Emu({"inject", "status", "0x11", "--opcode", "0x61", "--count", "1"}), 0);
  EXPECT_TRUE(rs::test::eventually(
      [&] {
        return Answers(TRC_RECONSTRUCT_PROGRESS, "0x11", from) == 1 &&
               ProgressAnswers(TRC_RECONSTRUCT_PROGRESS, from).size() >= 2;
      },
      std::chrono::seconds(60), std::chrono::milliseconds(200)))
      << ConsoleLog();
  EXPECT_EQ(ConsoleLog().find("Migration of the logical drive failed"), std::string::npos) << ConsoleLog();
  EXPECT_TRUE(display.shown(reconstruction)) << "the migration's window stays";
  ASSERT_EQ(server.Emu({"inject", "end", "migration", "1"}), 0);
  ExpectFinished(console, kReconstructionHost, "Migration of the logical drive finished", TRC_RECONSTRUCT_PROGRESS);
  const std::string log = ConsoleLog();
  for (const char* line : {"Migration of logical drive 1 started", "RAID level changes from 1 to 5", "channel 1, target 3"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  EXPECT_NE(rs::test::emulated_logical_drives(server.root()).find("LD 1  RAID 5  optimal  drives [1:0 1:1 1:3]"),
            std::string::npos)
      << rs::test::emulated_logical_drives(server.root());
  EXPECT_EQ(DriveState("1:3"), "online");

  Park(main);
  ExitFromMenu(console, main, 0);
}

// What an administrator is told when nothing happens: Start in the migration dialog of logical
// drive 1 with no new level chosen says that the level is missing, and the dialog stays for the
// choice (nothing is sent); then a Clear configuration that the adapter refuses says that it
// failed, and the views show again the logical drives the adapter kept.
TEST_F(LongOperationsOnXTest, StartWithoutALevelAndAFailedClearSaySo) {
  ASSERT_NO_FATAL_FAILURE(CreateJournaledAdapters("topology.txt", kTopology));
  ASSERT_NO_FATAL_FAILURE(LogIn());
  ASSERT_TRUE(TreesFilled(main));
  constexpr int kCancelX = 316 + 45;

  std::string migration;
  for (int attempt = 0; attempt < 3 && migration.empty(); ++attempt) {
    if (!PopupMenu(console, main, kLdX, kLdY[1], {"Down", "Down", "Down", "Down", "Down", "Right", "Return"})) continue;
    migration = display.wait_window("^Logical Drive Migration$", console.pid());
  }
  ASSERT_FALSE(migration.empty());
  display.settle(migration);
  const std::string missing = ClickToOpen(console, migration, kStartX, kStartY, "^RAID Console$");
  ASSERT_FALSE(missing.empty()) << "Start without a level says what is missing";
  display.settle(missing);
  Shot("raidgui_migration_without_level", missing);
  ASSERT_TRUE(Answer("^RAID Console$", console));
  EXPECT_TRUE(display.shown(migration)) << "the dialog stays for the choice";
  ASSERT_TRUE(ClickAway(migration, kCancelX, kStartY));
  EXPECT_EQ(ConsoleLog().find("Migration of logical drive"), std::string::npos) << ConsoleLog();

  // The 40-logical-drive configuration write that clears the adapter fails once.
  ASSERT_EQ(server.Emu({"inject", "status", "16", "--opcode", "0xA1", "--sub", "13", "--count", "1"}), 0);
  std::string first;
  for (int attempt = 0; attempt < 3 && first.empty(); ++attempt) {
    Park(main);
    if (!ChooseFromMenu(console, main, "alt+c", "l")) continue;
    first = display.wait_window("^Clear Configuration$", console.pid(), std::chrono::seconds(15));
  }
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(ClickAway(first, 250 + 45, 130 + 13));  // OK
  const std::string second = display.wait_window("^Replace Configuration$", console.pid());
  ASSERT_FALSE(second.empty());
  ASSERT_TRUE(ClickAway(second, 250 + 45, 110 + 13));  // OK
  const std::string failed = display.wait_window("^RAID Console$", console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(failed.empty()) << "the failed clear is said";
  display.settle(failed);
  Shot("raidgui_clear_failed", failed);
  ASSERT_TRUE(Answer("^RAID Console$", console));
  EXPECT_NE(rs::test::emulated_logical_drives(server.root()).find("LD 1  RAID 1"), std::string::npos)
      << rs::test::emulated_logical_drives(server.root());
  EXPECT_TRUE(TreesFilled(main));

  Park(main);
  ExitFromMenu(console, main, 0);
}

// A drive inserted while the console runs, chosen in its channel's tree; the right-click menu
// of the RAID 5 (not the last logical drive: Delete is greyed), its submenu's second entry,
// "Add selected drives", offered for the ready drive; yes to the question, RAID 5 kept in the
// level dialog. The migration runs to its end and the RAID 5 holds the new drive.
TEST_F(LongOperationsOnXTest, AddSelectedDrivesFromTheLogicalDrivesRightClickMenu) {
  ASSERT_NO_FATAL_FAILURE(CreateJournaledAdapters("add_from_menu.txt",
                                                  "adapter class=40 channels=2 migration-seconds=4\n"
                                                  "disk 0 0\ndisk 0 1\ndisk 0 2\ndisk 1 0\ndisk 1 1\n"
                                                  "ld raid=5 drives=0:0,0:1,0:2\nld raid=1 drives=1:0,1:1\n"));
  ASSERT_NO_FATAL_FAILURE(LogIn());
  ASSERT_TRUE(TreesFilled(main));
  ASSERT_EQ(server.Emu({"insert", "0", "3"}), 0);
  const int newDriveY = kFirstDriveY + 3 * kLineHeight;
  ASSERT_TRUE(rs::test::eventually([&] { return display.count_shown(main, "#C0C0C0", kDrivePictureX, newDriveY - 8, 16, 16) > 0; },
                                   std::chrono::seconds(60), std::chrono::milliseconds(200)))
      << "the inserted drive shows in channel 0's tree";

  // Past Initialise, Check consistency and Policies to the submenu; its second entry. Greyed,
  // the keys would pass it by and land on Advanced... (the migration dialog).
  std::string levels;
  for (int attempt = 0; attempt < 3 && levels.empty(); ++attempt) {
    if (attempt != 0) display.press("Escape");  // a menu or dialog left open
    Park(main);
    display.click(main, kChannelX[0], newDriveY);
    display.settle(main);
    if (!PopupMenu(console, main, kLdX, kLdY[0], {"Down", "Down", "Down", "Down", "Right", "Down"})) continue;
    display.settle("");
    Shot("add_selected_drives_menu", "");
    display.press("Return");
    if (!Answer("^RAID Console$", console)) continue;  // the question
    levels = display.wait_window("^RAID Level$", console.pid(), std::chrono::seconds(5));
  }
  ASSERT_FALSE(levels.empty()) << ConsoleLog();
  ASSERT_TRUE(display.windows("^Logical Drive Migration$", console.pid()).empty());
  display.click(levels, kRaid5X, kRaid5Y);  // chosen already, or now
  display.settle(levels);
  ASSERT_TRUE(ClickAway(levels, kLevelOkX, kLevelOkY));
  ASSERT_FALSE(display.wait_window(kReconstructionHost, console.pid(), std::chrono::seconds(60)).empty()) << ConsoleLog();
  ExpectFinished(console, kReconstructionHost, "Migration of the logical drive finished", TRC_RECONSTRUCT_PROGRESS);
  EXPECT_NE(rs::test::emulated_logical_drives(server.root()).find("LD 0  RAID 5  optimal  drives [0:0 0:1 0:2 0:3]"),
            std::string::npos)
      << rs::test::emulated_logical_drives(server.root());

  Park(main);
  ExitFromMenu(console, main, 0);
}

// A failed read of a rebuild's progress is forgiven when the next one succeeds: two failures
// with successful reads between them leave the rebuild followed, in its window, while the
// adapter goes on rebuilding.
TEST_F(LongOperationsOnXTest, FailedProgressReadsApartLeaveTheRebuildFollowed) {
  ASSERT_NO_FATAL_FAILURE(CreateRebuildingAdapter("reads_apart.txt", "adapter class=40 channels=2 rebuild-seconds=3600"));
  ASSERT_NO_FATAL_FAILURE(LogIn());
  ASSERT_FALSE(display.wait_window(kRebuildHost, console.pid(), std::chrono::seconds(60)).empty()) << ConsoleLog();
  for (int failure = 0; failure < 2; ++failure) {
    SCOPED_TRACE(failure);
    const std::size_t from = Journal().size();
    ASSERT_EQ(server.Emu({"inject", "status", "0x11", "--opcode", "0x18", "--count", "1"}), 0);
    // The failed read, then three that succeed: the console goes on reading.
    EXPECT_TRUE(rs::test::eventually(
        [&] {
          const std::vector<std::string> lines = Journal();
          std::size_t failed = lines.size();
          for (std::size_t i = from; i < lines.size() && failed == lines.size(); ++i) {
            if (lines[i].find(op_field(TRC_REBUILD_PROGRESS)) != std::string::npos &&
                lines[i].find(" status=0x11 ") != std::string::npos) {
              failed = i;
            }
          }
          return failed < lines.size() && ProgressAnswers(TRC_REBUILD_PROGRESS, failed).size() >= 3;
        },
        std::chrono::seconds(60), std::chrono::milliseconds(200)))
        << ConsoleLog();
  }
  EXPECT_EQ(ConsoleLog().find("Rebuild of channel 1, target 2 failed"), std::string::npos) << ConsoleLog();
  EXPECT_FALSE(display.windows(kRebuildHost, console.pid()).empty()) << "the rebuild's window stays";
  EXPECT_TRUE(display.windows("^Channel 1, Target 2$", console.pid()).empty()) << "no notice of a failed rebuild";
  EXPECT_NE(Emulated().find("rebuild drive"), std::string::npos) << Emulated();
  // The console may end once the rebuild is aborted.
  ASSERT_NO_FATAL_FAILURE(AbortTheRebuildAndExit(console, main, 2));
}

// An abort the adapter refuses is said, and the rebuild goes on being followed; asked for again,
// from the drive's menu or the window's button, the abort reaches the adapter each time, and a
// second refusal is said again.
TEST_F(LongOperationsOnXTest, ARefusedRebuildAbortMayBeAskedForAgain) {
  ASSERT_NO_FATAL_FAILURE(CreateRebuildingAdapter("abort_again.txt", "adapter class=40 channels=2 rebuild-seconds=3600"));
  ASSERT_NO_FATAL_FAILURE(LogIn());
  const std::string rebuild = display.wait_window(kRebuildHost, console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(rebuild.empty()) << ConsoleLog();
  ASSERT_EQ(server.Emu({"inject", "status", "0x11", "--opcode", "0x28", "--count", "2"}), 0);
  // The window's question bears its title; the drive menu's question and the notices the drive's.
  const char kQuestion[] = "^Channel 1 Target 2$";
  const char kNotice[] = "^Channel 1, Target 2$";

  // The window's Abort, OK: refused, and said.
  ASSERT_FALSE(PressProgressButton(console, rebuild, kQuestion).empty());
  ASSERT_TRUE(ConfirmAbort(console, kQuestion, ""));
  ASSERT_TRUE(Answer(kNotice, console)) << "the refusal is said";
  EXPECT_EQ(Answers(TRC_ABORT_REBUILD, "0x11"), 1);

  // The drive's right-click menu (1:2, the third line of channel 1): past "Show rebuild" to
  // "Abort rebuild", OK: asked of the adapter again, refused again, said again.
  std::string question;
  for (int attempt = 0; attempt < 3 && question.empty(); ++attempt) {
    if (attempt != 0) display.press("Escape");
    display.raise(main);
    if (!PopupMenu(console, main, kChannelX[1], kFirstDriveY + 2 * kLineHeight, {"Down", "Down", "Return"})) continue;
    question = display.wait_window(kNotice, console.pid(), std::chrono::seconds(10));
  }
  ASSERT_FALSE(question.empty()) << "the drive's Abort rebuild asks";
  ASSERT_TRUE(ConfirmAbort(console, kNotice, ""));
  ASSERT_TRUE(Answer(kNotice, console)) << "the second refusal is said";
  EXPECT_EQ(Answers(TRC_ABORT_REBUILD, "0x11"), 2);
  EXPECT_NE(Emulated().find("rebuild drive"), std::string::npos) << Emulated();

  // The window's Abort again: taken, the rebuild ends.
  ASSERT_FALSE(PressProgressButton(console, rebuild, kQuestion).empty()) << "the button is pressed again";
  ASSERT_TRUE(ConfirmAbort(console, kQuestion, ""));
  EXPECT_TRUE(Logged("Rebuild of channel 1, target 2 aborted")) << ConsoleLog();
  EXPECT_TRUE(display.wait_window_gone(kRebuildHost, console.pid(), std::chrono::seconds(60)));
  ASSERT_TRUE(Answer(kNotice, console));  // "The rebuild was aborted."
  EXPECT_EQ(Answers(TRC_ABORT_REBUILD, "0x00"), 1);
  EXPECT_EQ(Emulated().find("rebuild drive"), std::string::npos) << Emulated();
  Park(main);
  ExitFromMenu(console, main, 0);
}

// A rebuild started from a failed member's menu while the adapter is slow to prepare the drive:
// "Please Wait" with its text shows until the adapter has answered, then the rebuild's progress.
TEST_F(LongOperationsOnXTest, TheRebuildCommandShowsItsNoticeWhileTheDriveIsPrepared) {
  ASSERT_NO_FATAL_FAILURE(CreateJournaledAdapters("slow_prepare.txt",
                                                  "adapter class=40 channels=2 rebuild-seconds=3600\n"
                                                  "disk 0 0\ndisk 0 1\ndisk 0 2\ndisk 1 0\ndisk 1 1\n"
                                                  "ld raid=5 drives=0:0,0:1,0:2\nld raid=1 drives=1:0,1:1\n"));
  ASSERT_NO_FATAL_FAILURE(LogIn());
  ASSERT_TRUE(TreesFilled(main));
  // Opcode 117 on 1:1: the console reads each drive with it when it scans the channels, and
  // prepares the drive with it for a rebuild.
  const auto sent = [&](const std::string& command) {
    const std::string journal = rs::test::read_file(server.root() + "/emulator/journal.log");
    std::size_t count = 0;
    for (std::size_t at = journal.find(command); at != std::string::npos; at = journal.find(command, at + 1)) ++count;
    return count;
  };
  const auto asked_1_1 = [&] { return sent(" op=0x75 p=00,11,"); };
  const auto change_polls = [&] { return sent(" op=0xa1 p=0f,"); };
  ASSERT_EQ(server.Emu({"fail", "1", "1"}), 0);
  ASSERT_TRUE(Logged("Channel 1, target 1 is now Failed")) << ConsoleLog();
  // The scans after the failure are over once two change polls went by without one: the next
  // opcode 117 (the preparation) is then answered 6 seconds late.
  ASSERT_TRUE(UnchangedOverTwoPolls(asked_1_1, change_polls));
  ASSERT_EQ(server.Emu({"inject", "delay", "6000", "--opcode", "0x75", "--count", "1"}), 0);

  ASSERT_TRUE(StartFromMenu(console, main, kChannelX[1], kFirstDriveY + kLineHeight, {"Down", "Return"}, "^Please Wait$"))
      << ConsoleLog();
  const std::vector<std::string> notice = display.windows("^Please Wait$", console.pid());
  ASSERT_EQ(notice.size(), 1u);
  EXPECT_TRUE(rs::test::eventually([&] { return display.count_shown(notice[0], "#800080", 0, 0, 440, 110) > 10; },
                                   std::chrono::seconds(5), std::chrono::milliseconds(100)))
      << "the notice's text, in magenta";
  Shot("rebuild_preparing_notice", notice[0]);
  EXPECT_TRUE(display.wait_window_gone("^Please Wait$", console.pid(), std::chrono::seconds(60)));
  EXPECT_FALSE(display.wait_window(kRebuildHost, console.pid(), std::chrono::seconds(60)).empty()) << ConsoleLog();
  EXPECT_TRUE(Logged("Rebuild of channel 1, target 1 started")) << ConsoleLog();

  ASSERT_NO_FATAL_FAILURE(AbortTheRebuildAndExit(console, main, 1));
}

// A rebuild started from a failed member's menu: the configuration tree's physical view shows
// the member rebuilding, as its channel's list does, no longer failed.
TEST_F(LongOperationsOnXTest, ThePhysicalViewShowsTheMemberRebuilding) {
  ASSERT_NO_FATAL_FAILURE(CreateJournaledAdapters("rebuilt_member.txt",
                                                  "adapter class=40 channels=2 rebuild-seconds=3600\n"
                                                  "disk 0 0\ndisk 0 1\ndisk 0 2\ndisk 1 0\ndisk 1 1\n"
                                                  "ld raid=5 drives=0:0,0:1,0:2\nld raid=1 drives=1:0,1:1\n"));
  ASSERT_NO_FATAL_FAILURE(LogIn());
  ASSERT_TRUE(TreesFilled(main));
  ASSERT_EQ(server.Emu({"fail", "1", "1"}), 0);
  ASSERT_TRUE(Logged("Channel 1, target 1 is now Failed")) << ConsoleLog();

  // The configuration tree's physical view: the adapter, array 0 and its three members, array 1
  // and its members 1:0 and 1:1, the member's picture on the seventh line below the root.
  constexpr int kPhysicalViewX = 807, kPhysicalViewY = 90;
  constexpr int kMemberPictureX = 60, kConfigRootY = 479, kMemberLine = 7;
  Park(main);
  ASSERT_TRUE(ClickToChange(main, kPhysicalViewX, kPhysicalViewY));
  const auto red = [&] {
    display.raise(main);
    const int y = kConfigRootY + kMemberLine * kLineHeight - 8;
    return display.count_shown(main, "#800000", kMemberPictureX, y, 24, 16) +
           display.count_shown(main, "#FF0000", kMemberPictureX, y, 24, 16);
  };
  ASSERT_TRUE(rs::test::eventually([&] { return red() > 0; }, std::chrono::seconds(60), std::chrono::milliseconds(100)))
      << "1:1 shows failed";

  ASSERT_TRUE(StartFromMenu(console, main, kChannelX[1], kFirstDriveY + kLineHeight, {"Down", "Return"}, kRebuildHost))
      << ConsoleLog();
  EXPECT_TRUE(rs::test::eventually([&] { return red() == 0; }, std::chrono::seconds(60), std::chrono::milliseconds(100)))
      << "1:1 no longer shows failed";
  Park(main);
  display.raise(main);
  display.settle(main);
  Shot("physical_view_rebuilding_member", main);

  // Aborted, the console may end.
  ASSERT_NO_FATAL_FAILURE(AbortTheRebuildAndExit(console, main, 1));
}

// A progress window's abort question left open while its rebuild ends on the adapter: the window
// and its host go under the box, which stays; its answer, given afterwards or never, goes to
// nothing (no abort reaches the adapter), and the console goes on and serves its menus.
enum class LateAnswer { Ok, Cancel, None };

std::string NameOf(LateAnswer answer) {
  switch (answer) {
    case LateAnswer::Ok: return "Ok";
    case LateAnswer::Cancel: return "Cancel";
    case LateAnswer::None: break;
  }
  return "Unanswered";
}
void PrintTo(LateAnswer answer, std::ostream* out) { *out << NameOf(answer); }

class QuestionOutlivingItsRebuildTest : public LongOperationsOnXTest,
                                        public ::testing::WithParamInterface<LateAnswer> {};

TEST_P(QuestionOutlivingItsRebuildTest, TheConsoleGoesOnAfterTheAnswer) {
  ASSERT_NO_FATAL_FAILURE(CreateJournaledAdapters("outlived_question.txt",
                                                  "adapter class=40 channels=2 rebuild-seconds=3600\n"
                                                  "disk 0 0\ndisk 0 1\ndisk 0 2\ndisk 1 0\ndisk 1 1\ndisk 1 2\n"
                                                  "ld raid=5 drives=0:0,0:1,0:2\nld raid=1 drives=1:0,1:1\nspare 1 2\n"));
  ASSERT_NO_FATAL_FAILURE(LogIn());
  ASSERT_TRUE(TreesFilled(main));
  ASSERT_EQ(server.Emu({"fail", "0", "1"}), 0);  // the spare 1:2 is rebuilt; the console finds it

  const std::string rebuild = display.wait_window(kRebuildHost, console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(rebuild.empty()) << ConsoleLog();
  const char kQuestion[] = "^Channel 1 Target 2$";
  const std::string question = PressProgressButton(console, rebuild, kQuestion);
  ASSERT_FALSE(question.empty());
  ASSERT_EQ(server.Emu({"inject", "end", "rebuild", "1", "2"}), 0);
  ASSERT_TRUE(Logged("Rebuild of channel 1, target 2 finished")) << ConsoleLog();
  EXPECT_TRUE(display.wait_window_gone(kRebuildHost, console.pid(), std::chrono::seconds(60)));
  ASSERT_EQ(display.windows(kQuestion, console.pid()).size(), 1u) << "the question stays open past the end";

  const auto answer = [&](LateAnswer how) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (how == LateAnswer::Ok) display.key(question, "shift+Tab");  // Cancel is the default button
      display.key(question, "space");
      if (display.wait_window_gone(kQuestion, console.pid(), std::chrono::milliseconds(700))) return true;
    }
    return false;
  };
  if (GetParam() != LateAnswer::None) {
    ASSERT_TRUE(answer(GetParam()));
  }
  EXPECT_FALSE(console.wait(std::chrono::seconds(10)).has_value()) << console.errors();
  if (GetParam() == LateAnswer::None) {
    ASSERT_TRUE(answer(LateAnswer::Cancel));
  }

  // Usable: Physical, Spin down with no drive chosen answers with its box.
  std::string box;
  for (int attempt = 0; attempt < 3 && box.empty(); ++attempt) {
    Park(main);
    display.key(main, "alt+p");
    display.settle(main);
    display.press("s");
    box = display.wait_window("^RAID Console$", console.pid(), std::chrono::seconds(5));
  }
  ASSERT_FALSE(box.empty()) << console.errors();
  ASSERT_TRUE(Answer("^RAID Console$", console));
  for (const std::string& line : Journal()) {
    EXPECT_EQ(line.find(op_field(TRC_ABORT_REBUILD)), std::string::npos) << line;
  }
  EXPECT_EQ(DriveState("1:2"), "online");

  Park(main);
  display.key(main, "alt+f");
  display.key(main, "x");
  ExpectEndAnswering(console, 0);
}

INSTANTIATE_TEST_SUITE_P(AnsweredOrNot, QuestionOutlivingItsRebuildTest,
                         ::testing::Values(LateAnswer::Ok, LateAnswer::Cancel, LateAnswer::None),
                         [](const ::testing::TestParamInfo<LateAnswer>& info) { return NameOf(info.param); });

// A long operation followed while its server stops answering (SIGSTOP: it keeps the connection;
// the console's clock, twenty times as fast, gives the server up after 180 s of its time). While
// it waits the console shows its "Please Wait" notice; then it ends as a lost connection first,
// with that box and the one that says the server cannot be reached, and nothing else: it writes
// no failure to RAID.LOG and shows no failure notice for an operation whose end it could not
// read.
enum class Followed { Migration, Rebuild, Initialisation, CheckConsistency, BackgroundInitialisation };
struct LostServerCase {
  const char* name;
  Followed operation;
  int exit_code;  // an initialisation started sets its bit
};
void PrintTo(const LostServerCase& c, std::ostream* out) { *out << c.name; }

class LostServerOnXTest : public LongOperationsOnXTest, public ::testing::WithParamInterface<LostServerCase> {
 protected:
  // The operation started (or found running, a rebuild) and its host shown; false when not.
  bool Follow(Followed operation) {
    switch (operation) {
      case Followed::Migration: {
        // Followed in its details window as well.
        const std::string host = MigrateToRaid0(console, main, "");
        return !host.empty() && !PressProgressButton(console, host, "^Reconstruction Details$").empty();
      }
      case Followed::Rebuild:
        return !display.wait_window(kRebuildHost, console.pid(), std::chrono::seconds(60)).empty();
      case Followed::Initialisation:
        return StartFromMenu(console, main, kLdX, kLdY[1], {"Down", "Down", "Return"}, kInitializeHost, true);
      case Followed::CheckConsistency:
        return CheckChosenDrive(console, main, kLdY[0]);
      case Followed::BackgroundInitialisation:
        return server.Emu({"inject", "bgi", "1"}) == 0 &&
               !display.wait_window("^Background initialisation$", console.pid(), std::chrono::seconds(60)).empty();
    }
    return false;
  }
};

TEST_P(LostServerOnXTest, AServerLostUnderAnOperationFailsNoOperation) {
  const LostServerCase& row = GetParam();
  std::ofstream(root.path() + "/clock_scale") << 20 << "\n";
  ASSERT_NO_FATAL_FAILURE(CreateJournaledAdapters(
      "long_operations.txt",
      "adapter class=40 channels=2 init-seconds=900 chkcon-seconds=900 migration-seconds=900 rebuild-seconds=900 "
      "bgi-seconds=900\n"
      "disk 0 0\ndisk 0 1\ndisk 0 2\ndisk 1 0\ndisk 1 1\ndisk 1 2\n"
      "ld raid=5 drives=0:0,0:1,0:2\nld raid=1 drives=1:0,1:1\nspare 1 2\n"));
  if (row.operation == Followed::Rebuild) {
    ASSERT_EQ(server.Emu({"fail", "0", "1"}), 0);  // the spare 1:2 is rebuilt
  }
  ASSERT_NO_FATAL_FAILURE(LogIn());
  ASSERT_TRUE(TreesFilled(main));
  ASSERT_TRUE(Follow(row.operation)) << ConsoleLog();

  const std::size_t logged_before = ConsoleLog().size();
  std::vector<std::string> shown_before = display.windows(".*", console.pid());
  server.Signal(SIGSTOP);
  // Every window that opens from now on is a box: its title noted, Return pressed in it, until
  // the console ends.
  std::vector<std::string> opened, titles;
  std::optional<int> ended;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    for (const std::string& window : display.windows(".*", console.pid())) {
      if (std::find(shown_before.begin(), shown_before.end(), window) != shown_before.end()) continue;
      const std::string title = display.window_title(window);
      if (title.empty()) continue;
      if (std::find(opened.begin(), opened.end(), window) == opened.end()) {
        opened.push_back(window);
        titles.push_back(title);
        if (title == "Please Wait" && row.operation == Followed::Migration) {
          display.settle(window);
          Shot("raidgui_wait_notice", window);
        }
      }
      if (title != "Please Wait") display.key(window, "Return");  // the notice has no button
    }
    ended = console.wait(std::chrono::milliseconds(300));
  }
  server.Signal(SIGCONT);
  EXPECT_EQ(titles, (std::vector<std::string>{"Please Wait", "RAID Console", "Connection lost"}));
  const std::string logged = ConsoleLog().substr(logged_before);
  EXPECT_EQ(logged.find("failed"), std::string::npos) << logged;
  ExpectCleanEnd(ended, console, row.exit_code);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, LostServerOnXTest,
    ::testing::Values(LostServerCase{"Migration", Followed::Migration, 0}, LostServerCase{"Rebuild", Followed::Rebuild, 0},
                      LostServerCase{"Initialisation", Followed::Initialisation, 1},
                      LostServerCase{"CheckConsistency", Followed::CheckConsistency, 0},
                      LostServerCase{"BackgroundInitialisation", Followed::BackgroundInitialisation, 0}),
    [](const ::testing::TestParamInfo<LostServerCase>& info) { return std::string(info.param.name); });


}  // namespace
