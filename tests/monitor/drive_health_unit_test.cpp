// Drive health in the test process: the threshold of the error counts, the texts of
// extended sense entries, logs whose index is out of range, and predicted-failure entries
// of the test form.
#include <array>
#include <cstring>
#include <string>

#include "monitor/drive_health.h"
#include "monitor/poll_engine.h"
#include "tests/monitor/library_fixture.h"

namespace monitor {
namespace {

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// An extended sense log with one entry for drive 0:1 at index 2.
std::array<std::uint8_t, kExtSenseLogSize> LogWithEntry(std::uint8_t cdb_length, std::uint8_t asc,
                                                        std::uint8_t ascq) {
  std::array<std::uint8_t, kExtSenseLogSize> log{};
  log[0] = 3;
  for (int i = 0; i < kSenseEntries; ++i) log[1 + kExtSenseEntrySize * i] = 0xFF;  // empty
  std::uint8_t* e = log.data() + 1 + kExtSenseEntrySize * 2;
  const std::uint8_t stamp[6] = {5, 4, 3, 2, 1, 26};  // 01/02/2026 03:04:05
  std::memcpy(e, stamp, 6);
  e[6] = cdb_length;
  e[8] = 0;
  e[9] = 1;
  e[10] = 0x28;
  e[22] = 0x70;
  e[24] = 0x03;
  e[34] = asc;
  e[35] = ascq;
  return log;
}

class DriveHealthTest : public CommandLibraryTest {
 protected:
  void SetUp() override {
    CommandLibraryTest::SetUp();
    Machine("adapter class=40 channels=1\ndisk 0 0 size=1G\ndisk 0 1 size=1G\nld raid=1 drives=0:0,0:1\n");
    ASSERT_TRUE(SetUpAdapters());
    MakeCurrent(0);
  }
};

TEST_F(DriveHealthTest, CountsAboveTwentyAreResetTwentyAreNot) {
  ASSERT_EQ(CheckDriveErrors(), 0);  // the first pass
  Current().first_pass = 0;
  ASSERT_EQ(Emu({"inject", "other", "0", "0", "20"}), 0);
  ASSERT_EQ(CheckDriveErrors(), 0);
  std::string log = EventLog();
  EXPECT_EQ(Occurrences(log, "Media Error Count=0, Other Error Count=20"), 1) << log;
  EXPECT_EQ(log.find("Exceeding Threshold"), std::string::npos) << log;

  ASSERT_EQ(Emu({"inject", "other", "0", "1", "15"}), 0);
  ASSERT_EQ(Emu({"inject", "media", "0", "1", "6"}), 0);
  ASSERT_EQ(CheckDriveErrors(), 0);
  log = EventLog();
  EXPECT_EQ(Occurrences(log, "Media Error Count=6, Other Error Count=15"), 1) << log;
  EXPECT_EQ(Occurrences(log, "Adapter 0 Channel 0 Target 1:   Error counts are reset on Exceeding Threshold."), 1)
      << log;
  // Reset: the next visit reads 0 and 0, a change, reported once more.
  ASSERT_EQ(CheckDriveErrors(), 0);
  EXPECT_EQ(Occurrences(EventLog(), "Exceeding Threshold"), 1);
}

TEST_F(DriveHealthTest, ExtendedEntriesShowTheirTimeCdbAndSense) {
  Current().first_pass = 0;
  const auto log = LogWithEntry(8, 0x11, 0x00);
  Check_ExtendedSenseForErrors(0, 1, log.data());
  Check_ExtendedSenseForErrors(0, 0, log.data());  // another drive's entry: nothing
  const std::string text = EventLog();
  EXPECT_EQ(Occurrences(text, "Adapter 0 Channel 0 Target 1: Extended ErrorEvent:"), 1) << text;
  EXPECT_NE(text.find("[Time:MM-DD-YY:hh:mm:ss: 01/02/2026: 03:04:05] "), std::string::npos) << text;
  EXPECT_NE(text.find("[Wrong CdbLength=8 at entryNo=2, Show 12-bytes CDB:  28 00 00 00 00 00 00 00 00 00 00 00] "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("ASC=0x11,ASCQ=0x00"), std::string::npos) << text;
  EXPECT_EQ(Occurrences(text, "Target 0: Extended"), 0);

  // A log whose index byte is 5 or more is ignored entirely.
  auto bad = LogWithEntry(10, 0x11, 0x00);
  bad[0] = 5;
  Check_ExtendedSenseForErrors(0, 1, bad.data());
  Check_ExtendedSmartEvent(bad.data());
  EXPECT_EQ(EventLog(), text);
}

TEST_F(DriveHealthTest, PredictedFailureEntriesOnceAndTheTestForm) {
  Current().first_pass = 0;
  const auto test_form = LogWithEntry(10, kAscFailurePrediction, kAscqTestPrediction);
  Check_ExtendedSmartEvent(test_form.data());
  Check_ExtendedSmartEvent(test_form.data());
  const std::string text = EventLog();
  EXPECT_EQ(Occurrences(text, "Adapter 0,Channel 0,Target 1: is going to FAIL.(Test)"), 1) << text;
}

}  // namespace
}  // namespace monitor
