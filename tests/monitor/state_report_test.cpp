// What the first pass of ReadEnq reports, in the test process: the battery texts chosen by
// the board type, and failed drives outside every logical drive.
#include <string>
#include <vector>

#include "monitor/poll_engine.h"
#include "monitor/state_report.h"
#include "tests/monitor/library_fixture.h"

namespace monitor {
namespace {

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST_F(CommandLibraryTest, BoardTypeChoosesTheBatteryReports) {
  Machine("adapter class=8 channels=2\n"                            // board type 0
          "adapter class=8 channels=2 board-signature=0x3A10B5E3\n"  // type 8
          "adapter class=8 channels=2 board-signature=0x3A10B5E0\n"  // type 5: no battery
          "adapter class=8 channels=1\n");                           // type 0, one channel
  for (const char* adapter : {"0", "1", "2", "3"}) {
    ASSERT_EQ(Emu({"inject", "battery", "1", "--adapter", adapter}), 0);
  }
  ASSERT_TRUE(SetUpAdapters());
  for (int adapter = 0; adapter < 4; ++adapter) {
    MakeCurrent(adapter);
    EXPECT_EQ(ReadEnq(), 0);
  }
  const std::string log = EventLog();
  EXPECT_NE(log.find("Adapter 0:  Battery Backup Module is Missing."), std::string::npos) << log;
  EXPECT_NE(log.find("Adapter 1:  Battery Option Is Not Installed."), std::string::npos) << log;
  EXPECT_EQ(log.find("Adapter 2: "), std::string::npos) << log;
  EXPECT_EQ(log.find("Adapter 3: "), std::string::npos) << log;
  // A missing module suppresses the temperature, voltage and charge-cycle reports.
  EXPECT_EQ(log.find("Battery Temperature"), std::string::npos) << log;
  EXPECT_EQ(log.find("Charge Cycles"), std::string::npos) << log;
}

TEST_F(CommandLibraryTest, FailedDriveOutsideTheConfigurationNeedsAHistoryToBeReported) {
  Machine("adapter class=40 channels=2\n"
          "disk 0 0 size=1G\ndisk 0 1 size=1G\n"
          "disk 1 5 size=1G state=failed\ndisk 1 6 size=1G state=failed\n"
          "ld raid=1 drives=0:0,0:1\n");
  ASSERT_EQ(Emu({"inject", "history", "1", "5", "3"}), 0);
  ASSERT_TRUE(SetUpAdapters());
  MakeCurrent(0);
  EXPECT_EQ(ReadEnq(), 0);
  const std::string log = EventLog();
  EXPECT_EQ(Occurrences(log, "0xC0FF08FD"), 1) << log;
  EXPECT_NE(log.find("Adapter 0 Channel 1 Target 5:  / Physical Drive TARVDISKEMU-DISK        1.00 "
                     "is in READY state(Failure History Follows). Reason_0=Command timeout."),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Target 6:"), std::string::npos) << log;
}

}  // namespace
}  // namespace monitor
