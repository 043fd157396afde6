// raidgui on a real X server (Xvfb, xdotool) with something other than a file where it keeps its
// activity log RAID.LOG and its configuration report RAID.CON: a FIFO (which would hold an
// open() for ever), a directory, a loop of links that cannot be opened. The console logs in,
// writes a configuration (saying that the report could not be made; the log's lines are lost)
// and ends as always, and what was in the files' places stays as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "tests/console/access/engine_machine.h"
#include "tests/console/shell/raidgui_x_fixture.h"
#include "tests/support/test_addresses.h"
#include "tests/support/waits.h"

namespace {

using namespace raidguitest;

enum class InThePlace { Fifo, Directory, LinkLoop };
void PrintTo(InThePlace kind, std::ostream* out) {
  *out << (kind == InThePlace::Fifo ? "Fifo" : kind == InThePlace::Directory ? "Directory" : "LinkLoop");
}

class ConsoleFilesOnXTest : public MainWindowOnXTest, public ::testing::WithParamInterface<InThePlace> {
 protected:
  // The thing of the test's kind at `path`; whether it is there.
  static bool Place(const std::string& path) {
    switch (GetParam()) {
      case InThePlace::Fifo: return ::mkfifo(path.c_str(), 0644) == 0;
      case InThePlace::Directory: return fs::create_directory(path);
      case InThePlace::LinkLoop: {
        std::error_code made;
        fs::create_symlink(path, path, made);
        return !made;
      }
    }
    return false;
  }
  static bool StillThere(const std::string& path) {
    const fs::file_status status = fs::symlink_status(path);
    switch (GetParam()) {
      case InThePlace::Fifo: return status.type() == fs::file_type::fifo;
      case InThePlace::Directory: return status.type() == fs::file_type::directory && fs::is_empty(path);
      case InThePlace::LinkLoop: return status.type() == fs::file_type::symlink;
    }
    return false;
  }
};

TEST_P(ConsoleFilesOnXTest, TheConsoleGoesOnWhateverStandsInItsFilesPlaces) {
  enginetest::EngineMachine server("GUIFILES", rs::test::test_address("raidgui.files." + ::testing::PrintToString(GetParam())),
                                   "40ld");
  ASSERT_EQ(AdaptersFromTopology(server, "topology.txt", "adapter class=40 channels=1\ndisk 0 0\ndisk 0 1\nld raid=1 drives=0:0,0:1\n"),
            0);
  ASSERT_EQ(server.Emu({"journal", "on"}), 0);
  const std::string system32 = fs::path(Console(root.path())).parent_path();
  for (const char* name : {"RAID.LOG", "RAID.CON"}) ASSERT_TRUE(Place(system32 + "/" + name)) << name;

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

  ExitFromMenu(console, main, 2);
  for (const char* name : {"RAID.LOG", "RAID.CON"}) EXPECT_TRUE(StillThere(system32 + "/" + name)) << name;
}
INSTANTIATE_TEST_SUITE_P(Kinds, ConsoleFilesOnXTest,
                         ::testing::Values(InThePlace::Fifo, InThePlace::Directory, InThePlace::LinkLoop),
                         [](const ::testing::TestParamInfo<InThePlace>& info) { return ::testing::PrintToString(info.param); });

}  // namespace
