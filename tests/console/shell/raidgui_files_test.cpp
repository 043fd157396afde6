// raidgui on a real X server (Xvfb, xdotool) with something other than a file where it keeps or
// reads a file by its name: a FIFO (which would hold an open() for ever), a directory, a loop of
// links that cannot be opened, a huge file. Its activity log RAID.LOG and its configuration
// report RAID.CON: the console logs in, writes a configuration (saying that the report could
// not be made, naming it; the log's lines are lost) and ends as always; its print file says the
// same when it cannot be made. The screen file, the
// help files, raidpass.val in local mode, rollkeep.dat and servlist.dat: a box or the help
// window names the file and what stands there. What was in the files' places stays as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/console/access/engine_machine.h"
#include "tests/console/shell/raidgui_x_fixture.h"
#include "tests/support/odd_file.h"
#include "tests/support/test_addresses.h"
#include "tests/support/waits.h"

namespace {

using namespace raidguitest;

using rs::test::OddFile;

class ConsoleFilesOnXTest : public MainWindowOnXTest, public ::testing::WithParamInterface<OddFile> {
 protected:
  std::string Kind() const { return rs::test::odd_file_name(GetParam()); }

  // raidpass.val in local mode that stands there unusable (`place` puts it): the password typed
  // at the selection is refused with a box that names the password file, and the password is
  // not asked for again; the console ends as after a cancelled login. The box is pictured as
  // `shot` (none when ""); the box says `fault` after the file's name.
  void ExpectPasswordFileSaid(const std::function<bool(const std::string&)>& place, const std::string& fault,
                              const std::string& shot) {
    ASSERT_EQ(root.emu({"create", "--preset", "8ld"}), 0);
    ASSERT_TRUE(place(root.path() + "/System32/drivers/etc/raidpass.val"));
    Child console = Start({});
    const std::string selection = display.wait_window("Select a Server", console.pid());
    ASSERT_FALSE(selection.empty()) << console.errors();
    display.click(selection, 336 + 95, 139);  // the password field
    display.type(selection, kPassword);
    ASSERT_TRUE(ClickAway(selection, 309, 303));  // OK
    // The main window opens before the check; then the box, or the password window again.
    const auto shown = [&](const char* title) { return !display.windows(title, console.pid()).empty(); };
    ASSERT_TRUE(rs::test::eventually([&] { return shown("^RAID Console$") || shown("^Server Password$"); },
                                     std::chrono::seconds(60), std::chrono::milliseconds(100)));
    EXPECT_FALSE(shown("^Server Password$")) << "the password was asked for again";
    const std::string box = display.wait_window("^RAID Console$", console.pid());
    ASSERT_FALSE(box.empty());
    display.settle(box);
    if (!shot.empty()) Shot(shot, box);
    const std::string said = BoxText(box);
    EXPECT_NE(said.find("The password file raidpass.val " + fault), std::string::npos) << said;
    // The server could not be opened, as after a cancelled login, and the console ends.
    ExpectEndAnswering(console, 0);
    EXPECT_FALSE(shown("^Server Password$")) << "the password was asked for again";
  }
};

TEST_P(ConsoleFilesOnXTest, TheConsoleGoesOnWhateverStandsInItsFilesPlaces) {
  enginetest::EngineMachine server("GUIFILES", rs::test::test_address("raidgui.files." + ::testing::PrintToString(GetParam())),
                                   "40ld");
  ASSERT_EQ(AdaptersFromTopology(server, "topology.txt", "adapter class=40 channels=1\ndisk 0 0\ndisk 0 1\nld raid=1 drives=0:0,0:1\n"),
            0);
  ASSERT_EQ(server.Emu({"journal", "on"}), 0);
  const std::string system32 = fs::path(Console(root.path())).parent_path();
  for (const char* name : {"RAID.LOG", "RAID.CON"}) ASSERT_TRUE(rs::test::place_odd_file(system32 + "/" + name, GetParam())) << name;

  Child console;
  const std::string main = ServeAndLogIn(server, console);
  ASSERT_FALSE(main.empty()) << console.errors();
  ASSERT_TRUE(TreesFilled(main)) << "logged in";

  // Configuration, Write configuration: written; the report that could not be made is said.
  Park(main);
  ASSERT_TRUE(ChooseFromMenu(console, main, "alt+c", "i"));
  EXPECT_GT(AnswerBox(console, std::string("raidgui_report_not_made_") + ::testing::PrintToString(GetParam())), 0);
  EXPECT_TRUE(rs::test::eventually(
      [&] { return rs::test::read_file(server.root() + "/emulator/journal.log").find(" op=0xa1 p=0d,") != std::string::npos; },
      std::chrono::seconds(60), std::chrono::milliseconds(100)))
      << "the configuration written";

  // The tool bar's "view log": the box says that the log could not be read, and names it with
  // what stands in its place.
  constexpr int kViewLogX = 410;
  Park(main);
  const std::string unread = ClickToOpen(console, main, kViewLogX, kToolBarY, "^RAID Console$");
  ASSERT_FALSE(unread.empty()) << "the activity log's box";
  const std::string said = BoxText(unread);
  EXPECT_NE(said.find("The activity log could not be read."), std::string::npos) << said;
  EXPECT_NE(said.find("RAID.LOG cannot be read: " + rs::test::odd_file_words(GetParam()) + "."), std::string::npos) << said;
  ASSERT_TRUE(Answer("^RAID Console$", console));

  ExitFromMenu(console, main, 2);
  for (const char* name : {"RAID.LOG", "RAID.CON"}) EXPECT_TRUE(rs::test::odd_file_still_there(system32 + "/" + name, GetParam())) << name;
}
// A huge RAID.LOG or RAID.CON is only a file to append to or replace; a huge raidpass.val is
// refused as too large (below).
INSTANTIATE_TEST_SUITE_P(Kinds, ConsoleFilesOnXTest,
                         ::testing::Values(OddFile::kFifo, OddFile::kDirectory, OddFile::kLinkLoop, OddFile::kDanglingLink),
                         [](const ::testing::TestParamInfo<OddFile>& info) { return rs::test::odd_file_name(info.param); });

// The console with something else where it reads a file by its name, a huge file too: a box
// says at once which file and what stands there, and the console goes on as without it.
class ConsoleReadsOnXTest : public ConsoleFilesOnXTest {
 protected:
  // raidgui started from the directory `alone` of its own, with `kept` beside it and the odd
  // file of this row in the place of `odd`.
  void StartAloneWith(const std::string& odd, const std::string& kept, const std::string& alone, Child& console) {
    fs::create_directories(alone);
    Place(kBin + "/raidgui", alone + "/raidgui");
    Place(kBin + "/" + kept, alone + "/" + kept);
    ASSERT_TRUE(rs::test::place_odd_file(alone + "/" + odd, GetParam()));
    console = Start({}, alone + "/raidgui");
  }
};

// The screen file: the stop box names it and what stands there (a huge one too, unread: before,
// the console read 3 GB for minutes and said the file was missing), and the console ends.
TEST_P(ConsoleReadsOnXTest, TheScreenFileThatCannotBeReadIsSaidAtOnce) {
  const std::string alone = root.path() + "/alone";
  Child console;
  ASSERT_NO_FATAL_FAILURE(StartAloneWith("raidscrn.dat", "language.dll", alone, console));
  const std::string box = display.wait_window("^RAID Console$", console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(box.empty()) << console.errors();
  display.settle(box);
  Shot("raidgui_screen_file_" + Kind(), box);
  ASSERT_TRUE(Answer("^RAID Console$", console));
  ExpectCleanEnd(console, 0);
  EXPECT_TRUE(rs::test::odd_file_still_there(alone + "/raidscrn.dat", GetParam()));
}

// language.dll, the console's strings: the stop box says that the console cannot go on
// without it and what stands in its place (a huge one too), and the console ends. Before, it
// said only that it could not go on.
TEST_P(ConsoleReadsOnXTest, ALanguageLibraryThatCannotBeLoadedIsNamedWithWhatStandsThere) {
  const std::string alone = root.path() + "/alone";
  Child console;
  ASSERT_NO_FATAL_FAILURE(StartAloneWith("language.dll", "raidscrn.dat", alone, console));
  const std::string box = display.wait_window("^language.dll$", console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(box.empty()) << console.errors();
  const std::string said = BoxText(box);
  EXPECT_NE(said.find("Cannot proceed without language.dll: " + rs::test::odd_file_words(GetParam()) + "."), std::string::npos)
      << said;
  ASSERT_TRUE(Answer("^language.dll$", console));
  ExpectCleanEnd(console, 1);
  EXPECT_TRUE(rs::test::odd_file_still_there(alone + "/language.dll", GetParam()));
}

// win.ini, the machine's profile (the trees' language): a box at the start names it and what
// stands in its place, and says that the console goes on with its default settings; then the
// server selection. Before, the console went on without a word.
TEST_P(ConsoleReadsOnXTest, AProfileThatCannotBeReadIsSaidAndTheConsoleGoesOn) {
  ASSERT_EQ(root.emu({"create", "--preset", "8ld"}), 0);
  ASSERT_TRUE(rs::test::place_odd_file(root.path() + "/win.ini", GetParam()));
  Child console = Start({});
  const std::string box = display.wait_window("^RAID Console$", console.pid(), std::chrono::seconds(60));
  ASSERT_FALSE(box.empty()) << console.errors();
  const std::string said = BoxText(box);
  EXPECT_NE(said.find("win.ini cannot be read: " + rs::test::odd_file_words(GetParam()) + "."), std::string::npos) << said;
  EXPECT_NE(said.find("The console goes on with its default settings."), std::string::npos) << said;
  ASSERT_TRUE(Answer("^RAID Console$", console));
  EXPECT_FALSE(display.wait_window("Select a Server", console.pid()).empty()) << "the console went on";
  console.signal(SIGTERM);
  ExpectEndAnswering(console, 0);
  EXPECT_TRUE(rs::test::odd_file_still_there(root.path() + "/win.ini", GetParam()));
}

// A picture of the console's own (117.png, an online drive's) with something else in its
// place: the trees show the default picture and the console goes on to its end. Before, a FIFO
// there held the console in open() for good, its main window black.
TEST_P(ConsoleReadsOnXTest, APictureThatCannotBeReadLeavesTheDefaultPicture) {
  enginetest::EngineMachine server("GUIPICTURE", rs::test::test_address("raidgui.files.picture." + Kind()), "40ld");
  ASSERT_EQ(AdaptersFromTopology(server, "topology.txt", "adapter class=40 channels=1\ndisk 0 0\ndisk 0 1\nld raid=1 drives=0:0,0:1\n"),
            0);
  const std::string picture = fs::path(Console(root.path())).parent_path().string() + "/117.png";
  fs::remove(picture);
  ASSERT_TRUE(rs::test::place_odd_file(picture, GetParam()));
  Child console;
  const std::string main = ServeAndLogIn(server, console);
  ASSERT_FALSE(main.empty()) << console.errors();
  ExitFromMenu(console, main, 0);
  EXPECT_TRUE(rs::test::odd_file_still_there(picture, GetParam()));
}

// The hosts file when the server's name is looked up: the box names the server asked for, and
// the hosts file with what stands in its place. Before, it said only that the server could
// not be opened.
TEST_P(ConsoleReadsOnXTest, AHostsFileThatCannotBeReadIsNamedWithTheServerAskedFor) {
  enginetest::EngineMachine server("GUIHOSTS", rs::test::test_address("raidgui.files.hosts." + Kind()), "40ld");
  ASSERT_EQ(AdaptersFromTopology(server, "topology.txt", "adapter class=40 channels=1\ndisk 0 0\n"), 0);
  Serve(server, {root.path()});
  const std::string hosts = root.path() + "/System32/drivers/etc/hosts";
  fs::remove(hosts);
  ASSERT_TRUE(rs::test::place_odd_file(hosts, GetParam()));
  // By its name, then by its address (whose name is looked up in the hosts file too).
  for (const std::string& asked : {server.host_name(), server.address()}) {
    SCOPED_TRACE(asked);
    Child console = Start({"-server", asked, "-password", kPassword});
    const std::string box = display.wait_window("^RAID Console$", console.pid(), std::chrono::seconds(60));
    ASSERT_FALSE(box.empty()) << console.errors();
    if (GetParam() == OddFile::kFifo && asked == server.host_name()) {
      display.settle(box);
      Shot("raidgui_hosts_unread", box);
    }
    const std::string said = BoxText(box);
    EXPECT_NE(said.find("The server " + asked + " could not be opened."), std::string::npos) << said;
    EXPECT_NE(said.find("hosts cannot be read: " + rs::test::odd_file_words(GetParam()) + "."), std::string::npos) << said;
    ExpectEndAnswering(console, 0);
  }
  EXPECT_TRUE(rs::test::odd_file_still_there(hosts, GetParam()));
}

// The help files, Help in the server selection: the help window says at once that the file cannot
// be read and what stands there. Before, a huge one held the console for minutes while its
// memory grew by gigabytes.
TEST_P(ConsoleReadsOnXTest, AHelpFileThatCannotBeReadIsSaidInTheHelpWindow) {
  ASSERT_EQ(root.emu({"create", "--preset", "8ld"}), 0);
  const std::string program = Console(root.path());
  const std::string system32 = fs::path(program).parent_path();
  for (const char* name : {"raid.hlp", "raid2.hlp"}) {
    fs::remove(system32 + "/" + name);
    ASSERT_TRUE(rs::test::place_odd_file(system32 + "/" + name, GetParam())) << name;
  }
  Child console = Start({});
  const std::string selection = display.wait_window("Select a Server", console.pid());
  ASSERT_FALSE(selection.empty()) << console.errors();
  display.settle(selection);
  // Help in the selection.
  const std::string help = GiveToOpen(console, selection, [&] { display.click(selection, 500, 303); }, "^Help$");
  ASSERT_FALSE(help.empty()) << "no help window said that the file cannot be read";
  display.settle(help);
  if (GetParam() == OddFile::kHuge) Shot("raidgui_help_file_huge", help);
  console.signal(SIGTERM);
  ExpectCleanEnd(console, 0);
  for (const char* name : {"raid.hlp", "raid2.hlp"}) {
    EXPECT_TRUE(rs::test::odd_file_still_there(system32 + "/" + name, GetParam())) << name;
  }
}

// raidpass.val in local mode with something else in its place: the password typed at the
// selection is refused with a box that names the password file and what stands there, and the
// password is not asked for again. Before, the password window came back as for a wrong
// password, without a word.
TEST_P(ConsoleFilesOnXTest, APasswordFileThatIsNoFileIsSaidAndNotAskedForAgain) {
  ExpectPasswordFileSaid([&](const std::string& path) { return rs::test::place_odd_file(path, GetParam()); },
                         GetParam() == OddFile::kLinkLoop       ? "is a loop of links"
                         : GetParam() == OddFile::kDanglingLink ? "is a link to nothing"
                                                                : "is not a file",
                         "raidgui_password_file_" + Kind());
  EXPECT_TRUE(rs::test::odd_file_still_there(root.path() + "/System32/drivers/etc/raidpass.val", GetParam()));
}

// raidpass.val of zero bytes alone: no password at all, said as an empty file is; one of 2 GB
// (sparse) is no file the password tool wrote, said as too large. Before, the password window
// came back for ever, without a word.
TEST_F(ConsoleFilesOnXTest, APasswordFileOfZeroBytesAloneIsSaidAsEmptyOrTooLarge) {
  const struct {
    std::uintmax_t size;
    const char* fault;
  } cases[] = {{4096, "is empty: every password is refused."}, {2'000'000'000, "is too large: every password is refused."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    ExpectPasswordFileSaid(
        [&](const std::string& path) {
          std::ofstream(path, std::ios::binary).close();
          fs::resize_file(path, c.size);
          return fs::file_size(path) == c.size;
        },
        c.fault, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConsoleReadsOnXTest, ::testing::ValuesIn(rs::test::kOddFiles),
                         [](const ::testing::TestParamInfo<OddFile>& info) {
                           return rs::test::odd_file_name(info.param);
                         });

// The Activity Log's Print with something else where its print file LOGFILE belongs (the
// console's working directory, its program's): the box says message 27 and then names the file
// and what stands there. Before, it said "The file could not be created." alone. The console
// runs from a directory of a long name: the box that names the file takes lines below message
// 27's.
TEST_F(MainWindowOnXTest, APrintFileThatCannotBeMadeIsNamed) {
  constexpr int kViewLogX = 410, kPrintX = 491, kPrintY = 463, kCloseX = 591;
  // Message 27's one line makes a box 84 pixels high; the lines that name the file, higher.
  constexpr int kNamingHeight = 100;
  enginetest::EngineMachine server("GUIPRINT", rs::test::test_address("raidgui.files.print"), "40ld");
  ASSERT_EQ(AdaptersFromTopology(server, "topology.txt", "adapter class=40 channels=1\ndisk 0 0\n"), 0);
  const std::string program = Console(root.path() + "/a-console-directory-of-a-name-long-enough-to-be-seen-in-its-box");
  const std::string print_file = fs::path(program).parent_path().string() + "/LOGFILE";
  Serve(server, {root.path()});
  Child console = Start({"-server", server.host_name(), "-password", kPassword}, program);
  const std::string main = display.wait_window(kMainTitle, console.pid());
  ASSERT_FALSE(main.empty()) << console.errors();
  Park(main);
  const std::string log = ClickToOpen(console, main, kViewLogX, kToolBarY, "^Activity Log$");
  ASSERT_FALSE(log.empty()) << console.errors();
  display.settle(log);

  for (const OddFile kind : {OddFile::kFifo, OddFile::kDirectory, OddFile::kLinkLoop, OddFile::kDanglingLink}) {
    SCOPED_TRACE(rs::test::odd_file_name(kind));
    ASSERT_TRUE(rs::test::place_odd_file(print_file, kind));
    const std::string box = ClickToOpen(console, log, kPrintX, kPrintY, "^RAID Console$");
    ASSERT_FALSE(box.empty()) << "no box said that the print file could not be made";
    display.settle(box);
    Shot("raidgui_print_file_" + rs::test::odd_file_name(kind), box);
    EXPECT_GT(display.size(box).second, kNamingHeight) << "the box names the file";
    ASSERT_TRUE(Answer("^RAID Console$", console));
    EXPECT_TRUE(rs::test::odd_file_still_there(print_file, kind));
    fs::remove(print_file);
  }
  ASSERT_TRUE(ClickAway(log, kCloseX, kPrintY));
  ExitFromMenu(console, main, 0);
}

// rollkeep.dat, or servlist.dat that roll_call writes from the registration server's list, with
// something else in its place: before the server selection a box names the file and what
// stands there, and says that the console works with this machine alone. Before, the console
// went to local mode without a word.
TEST_F(MainWindowOnXTest, AServerListThatCannotBeReadIsSaidBeforeLocalMode) {
  ASSERT_EQ(root.emu({"create", "--preset", "8ld"}), 0);
  const std::string etc = root.path() + "/System32/drivers/etc";
  struct Case {
    const char* file;
    const char* shot;  // the picture's name, or none
    std::function<bool(const std::string&)> place;
  };
  const auto odd = [](OddFile kind) { return [kind](const std::string& path) { return rs::test::place_odd_file(path, kind); }; };
  const Case cases[] = {
      {"rollkeep.dat", "raidgui_unread_rollkeep.dat", odd(OddFile::kFifo)},
      {"rollkeep.dat", nullptr, odd(OddFile::kDirectory)},
      {"rollkeep.dat", nullptr, odd(OddFile::kLinkLoop)},
      {"rollkeep.dat", nullptr, odd(OddFile::kHuge)},
      {"rollkeep.dat", nullptr, odd(OddFile::kDanglingLink)},
      // A directory that holds a file: no clean-up of the list before roll_call removes it.
      {"servlist.dat", "raidgui_unread_servlist.dat",
       [&](const std::string& path) {
         std::ofstream(etc + "/rollkeep.dat") << rs::test::test_address("raidgui.files.nowhere").text() << "\n";
         return fs::create_directory(path) && static_cast<bool>(std::ofstream(path + "/kept") << "x");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(&c - cases) + ": " + c.file);
    const std::string path = etc + "/" + c.file;
    ASSERT_TRUE(c.place(path));
    Child console = Start({});
    const std::string box = display.wait_window("^RAID Console$", console.pid(), std::chrono::seconds(60));
    ASSERT_FALSE(box.empty()) << console.errors();
    EXPECT_TRUE(display.windows("Select a Server", console.pid()).empty()) << "said before the selection";
    display.settle(box);
    if (c.shot != nullptr) Shot(c.shot, box);
    ASSERT_TRUE(Answer("^RAID Console$", console));
    EXPECT_FALSE(display.wait_window("Select a Server", console.pid()).empty()) << "local mode";
    console.signal(SIGTERM);
    ExpectEndAnswering(console, 0);
    EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
    fs::remove_all(path);
  }
}

}  // namespace
