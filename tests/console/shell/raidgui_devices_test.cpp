// raidgui's device scan and drive commands as a person meets them on a real X server, against
// raidserver and the emulated adapters: the recovery tapes of the first adapter, found by the
// scan of the adapter the console shows, take the disaster-recovery sectors from the
// Configuration menu; and a format that outlives a refresh of the view ends cleanly.
#include <gtest/gtest.h>

#include <sstream>

#include "emulator/cli.h"
#include "tests/console/shell/raidgui_x_fixture.h"
#include "tests/support/test_addresses.h"
#include "tests/support/waits.h"

namespace {

using namespace raidguitest;

class DevicesOnXTest : public OwnServerOnXTest {
 protected:
  DevicesOnXTest() : OwnServerOnXTest("GUIDEV", "raidgui.devices", "40ld") {}
  std::string Emulated() {
    std::ostringstream out, err;
    rs::emu::run_emulator_cli(server.root(), {"show"}, out, err);
    return out.str();
  }
  bool Logged(const std::string& line, std::chrono::seconds timeout = std::chrono::seconds(60)) {
    return rs::test::eventually([&] { return ConsoleLog().find(line) != std::string::npos; }, timeout,
                                std::chrono::milliseconds(200));
  }
};

// The recovery board is adapter 0, the adapter the console shows first: the disaster-recovery
// scan leaves its tapes to the device scan. Configuration, Disaster recovery writes the sector
// to the recovery tape and says so, where it said there was nothing to do.
TEST_F(DevicesOnXTest, TheRecoveryTapeOfTheFirstAdapterTakesTheSector) {
  // raidserver does not pass the firmware's recovery-support query: a board of kind 0 (its
  // board id the third recovery board's).
  ASSERT_NO_FATAL_FAILURE(CreateAdapters("topology.txt",
                                         "adapter class=40 channels=2 recovery=1 subsystem-id=0x0692\n"
                                         "disk 0 0\ndisk 0 1\nld raid=1 drives=0:0,0:1\n"
                                         "device 0 5 type=recovery\n"));
  ASSERT_NO_FATAL_FAILURE(LogIn());
  ASSERT_TRUE(TreesFilled(main));

  const std::string box = OpenFromMenu("alt+c", "d", "^RAID Console$", std::chrono::seconds(15));
  ASSERT_FALSE(box.empty()) << console.errors();
  Shot("disaster_recovery_written", box);
  EXPECT_TRUE(Logged("Disaster recovery written to Adapter 0, channel 0, target 5, LUN 0", std::chrono::seconds(5)))
      << ConsoleLog();
  ASSERT_TRUE(Answer("^RAID Console$", console));
  ExitFromMenu(console, main, 0);
}

// A free drive formatted from the Physical menu while another drive fails: the console reads
// the adapter again and makes its drive items anew while the format runs (until the test ends
// it); the format's end then restores the drive on the new item, and the console goes on and ends cleanly (under the
// sanitizers, with no write to the item the refresh freed).
TEST_F(DevicesOnXTest, AFormatEndsCleanlyAfterARefresh) {
  ASSERT_NO_FATAL_FAILURE(CreateAdapters("topology.txt",
                                         "adapter class=40 channels=2 format-seconds=3600\n"
                                         "disk 0 0\ndisk 0 1\ndisk 0 2\ndisk 1 0\ndisk 1 1\ndisk 1 2\ndisk 1 3\n"
                                         "ld raid=5 drives=0:0,0:1,0:2\nld raid=1 drives=1:0,1:1\n"));
  ASSERT_NO_FATAL_FAILURE(LogIn());
  ASSERT_TRUE(TreesFilled(main));

  // 1:3 chosen with a click, then Physical, Format, and yes to the question. A refresh fills
  // the trees anew and drops the choice: chosen again until the format runs.
  constexpr int kChannel1X = 224;
  const auto formatting = [&] { return Emulated().find("format drive 1:3") != std::string::npos; };
  for (int attempt = 0; attempt < 3 && !formatting(); ++attempt) {
    Park(main);
    display.click(main, kChannel1X, kFirstDriveY + 3 * kLineHeight);
    display.settle(main);
    if (!ChooseFromMenu(console, main, "alt+p", "f")) continue;
    if (!Answer("^RAID Console$", console)) continue;
    rs::test::eventually(formatting, std::chrono::seconds(10), std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(formatting()) << Emulated();

  // A member fails: the console reads the adapter again while the format runs.
  ASSERT_EQ(server.Emu({"fail", "0", "1"}), 0);
  ASSERT_TRUE(Logged("Channel 0, target 1 is now Failed")) << ConsoleLog();
  ASSERT_TRUE(formatting()) << "the refresh came after the format's end";
  ASSERT_EQ(server.Emu({"inject", "end", "format", "1", "3"}), 0);
  ASSERT_TRUE(rs::test::eventually([&] { return !formatting(); }, std::chrono::seconds(60),
                                   std::chrono::milliseconds(500)));

  // Exit is refused while the console still follows the format; once its end came, the
  // console ends.
  std::optional<int> ended;
  for (int attempt = 0; attempt < 10 && !ended; ++attempt) {
    if ((ended = console.wait(std::chrono::milliseconds(0)))) break;
    Park(main);
    if (!ChooseFromMenu(console, main, "alt+f", "x")) continue;
    ended = AnswerUntilEnd("^RAID Console$", console, std::chrono::seconds(5));
  }
  ExpectCleanEnd(ended, console, 0);
}

}  // namespace
