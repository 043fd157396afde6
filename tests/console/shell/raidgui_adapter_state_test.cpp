// What raidgui on a real X server makes of its adapter's state: the battery trouble an adapter
// reports is logged in RAID.LOG unless the board is one whose battery is not reported, an
// enclosure's change is logged by the numbers of its elements, and the configuration report it
// shows closes from the keyboard.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/console/shell/raidgui_x_fixture.h"
#include "tests/support/test_addresses.h"
#include "tests/support/waits.h"

namespace {

using namespace raidguitest;

class AdapterStateOnXTest : public OwnServerOnXTest {
 protected:
  AdapterStateOnXTest() : OwnServerOnXTest("GUISTATE", "raidgui.state", "40ld") {}
  // raidgui logged in with full access to a server whose one adapter is made of that topology,
  // with the journal on.
  void LogInTo(const std::string& topology_text) {
    ASSERT_NO_FATAL_FAILURE(CreateAdapters("topology.txt", topology_text));
    ASSERT_EQ(server.Emu({"journal", "on"}), 0);
    ASSERT_NO_FATAL_FAILURE(LogIn());
  }
  // The adapter's state records (enquiry 3) raidserver has read so far, in the emulator's
  // journal: each change poll of the console reads one.
  std::size_t StateReads() {
    const std::string journal = rs::test::read_file(server.root() + "/emulator/journal.log");
    std::size_t reads = 0;
    for (std::size_t at = journal.find(" op=0xa1 p=0f,"); at != std::string::npos; at = journal.find(" op=0xa1 p=0f,", at + 1)) {
      ++reads;
    }
    return reads;
  }
};

// The board's subsystem id (the first OEM's vendor id is the emulator's own), and whether its
// battery trouble reaches RAID.LOG.
struct Board {
  const char* name;
  const char* subsystem_id;
  bool reported;
};
void PrintTo(const Board& board, std::ostream* out) { *out << board.name; }

class BatteryReportOnXTest : public AdapterStateOnXTest, public ::testing::WithParamInterface<Board> {};

// The battery pack goes missing. Once raidserver has read the adapter's state a few times
// more for the console's change polls, the console has been told and has logged, or not.
TEST_P(BatteryReportOnXTest, APackMissingIsLoggedUnlessTheBoardIsExcluded) {
  const Board& board = GetParam();
  ASSERT_NO_FATAL_FAILURE(LogInTo(std::string("adapter class=40 channels=2 subsystem-id=") + board.subsystem_id +
                                  "\ndisk 0 0\ndisk 0 1\nld raid=1 drives=0:0,0:1\n"));
  ASSERT_TRUE(TreesFilled(main));

  const std::size_t before = StateReads();
  ASSERT_EQ(server.Emu({"inject", "battery", "0x01"}), 0);
  ASSERT_TRUE(rs::test::eventually([&] { return StateReads() >= before + 6; }, std::chrono::seconds(60),
                                   std::chrono::milliseconds(200)));
  EXPECT_EQ(ConsoleLog().find("Battery: pack missing") != std::string::npos, board.reported) << ConsoleLog();

  Park(main);
  ExitFromMenu(console, main, 0);
}

INSTANTIATE_TEST_SUITE_P(Boards, BatteryReportOnXTest,
                         ::testing::Values(Board{"Excluded", "0x0601", false}, Board{"Reported", "0x0475", true}),
                         [](const ::testing::TestParamInfo<Board>& info) { return std::string(info.param.name); });

// A SAF-TE enclosure on channel 1: its fan 1 fails, then its power supply 0 (the enclosure's
// numbers, from 0). RAID.LOG names each element as the Enclosure Status window does, from 1.
TEST_F(AdapterStateOnXTest, EnclosureChangesNameTheElementsByTheirNumbers) {
  ASSERT_NO_FATAL_FAILURE(LogInTo("adapter class=40 channels=2\ndisk 0 0\ndisk 0 1\nld raid=1 drives=0:0,0:1\n"
                                  "device 1 6 type=saf-te\n"));
  ASSERT_TRUE(TreesFilled(main));
  const auto logged_after = [&](const std::string& change, std::size_t from) {
    std::size_t at = std::string::npos;
    rs::test::eventually([&] { return (at = ConsoleLog().find(change, from)) != std::string::npos; },
                         std::chrono::seconds(60), std::chrono::milliseconds(200));
    return at;
  };
  const std::string heading = "Enclosure change on channel 1:";
  ASSERT_EQ(server.Emu({"inject", "enclosure", "1", "6", "fan", "1", "1"}), 0);
  const std::size_t fan = logged_after(heading, 0);
  ASSERT_NE(fan, std::string::npos) << ConsoleLog();
  EXPECT_EQ(logged_after("\nFan 2\r\n", fan), ConsoleLog().find('\n', fan)) << ConsoleLog();

  ASSERT_EQ(server.Emu({"inject", "enclosure", "1", "6", "supply", "0", "1"}), 0);
  const std::size_t supply = logged_after(heading, fan + heading.size());
  ASSERT_NE(supply, std::string::npos) << ConsoleLog();
  EXPECT_EQ(logged_after("\nPower supply 1\r\n", supply), ConsoleLog().find('\n', supply)) << ConsoleLog();

  Park(main);
  ExitFromMenu(console, main, 0);
}

// Show configuration on the tool bar, then Escape; again, then Enter: each closes the report.
TEST_F(AdapterStateOnXTest, TheConfigurationReportClosesWithEscapeOrEnter) {
  ASSERT_NO_FATAL_FAILURE(LogInTo("adapter class=40 channels=2\ndisk 0 0\ndisk 0 1\nld raid=1 drives=0:0,0:1\n"));
  ASSERT_TRUE(TreesFilled(main));
  for (const char* key : {"Escape", "Return"}) {
    SCOPED_TRACE(key);
    Park(main);
    const std::string report = ClickToOpen(console, main, kShowConfigurationX, kToolBarY, "^Configuration$");
    ASSERT_FALSE(report.empty());
    display.settle(report);
    EXPECT_TRUE(GiveUntil(report, [&] { display.key(report, key); }, [&] { return !display.shown(report); }));
  }
  Park(main);
  ExitFromMenu(console, main, 0);
}

}  // namespace
