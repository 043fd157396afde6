// raidwatch's drive health reports on a running service: a drive whose predicted-failure
// (SMART) entry appears is reported once, with its event id and text; error counts that
// rise are reported with the drive's sense data and reset above the threshold.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/monitor/watch_fixture.h"

namespace watchtest {
namespace {

void SleepReal(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

Schedule SmartPolling() {
  Schedule s;
  s.enable = 0;
  s.smart = 1;
  s.smart_interval = 0;
  s.progress_interval = 5;  // short passes
  return s;
}

TEST(RaidwatchDriveHealth, PredictedFailureIsReportedOnce) {
  WatchMachine m("40ld");
  m.WriteSchedule(SmartPolling());
  ASSERT_TRUE(m.Start());
  ASSERT_TRUE(m.WaitFirstPass(0)) << m.Dump();
  ASSERT_EQ(m.Emu({"inject", "predict", "0", "1"}), 0);
  const int reported = m.WaitFor(7308, "Adapter 0,Channel 0,Target 1: is going to FAIL.");
  ASSERT_GE(reported, 0) << m.Dump();
  EXPECT_EQ(m.Events()[reported].id, 0xC0FF1C8Cu);
  EXPECT_EQ(m.Events()[reported].message.find("(Test)"), std::string::npos);
  // Several more passes: the same entry is not reported again.
  SleepReal(1500);
  EXPECT_EQ(m.Count(7308), 1) << m.Dump();
}

TEST(RaidwatchDriveHealth, RisingErrorCountsAreReportedListedAndReset) {
  WatchMachine m("40ld");
  m.WriteSchedule(SmartPolling());
  ASSERT_TRUE(m.Start());
  ASSERT_TRUE(m.WaitFirstPass(0)) << m.Dump();
  // Counts reset on the first pass and all zero: nothing is reported.
  EXPECT_EQ(m.Count(3201), 0) << m.Dump();
  ASSERT_EQ(m.Emu({"inject", "other", "0", "0", "6"}), 0);
  const int counts = m.WaitFor(3201, "Media Error Count=0, Other Error Count=6");
  ASSERT_GE(counts, 0) << m.Dump();
  EXPECT_NE(m.Events()[counts].message.find("Adapter 0 Channel 0 Target 0: "), std::string::npos);
  // A medium error: its count and its entry of the extended sense log. The entry is listed
  // when the visit that sees the new count also read the log with it, so a medium error that
  // lands between the two reads of one visit goes unlisted; another one follows then.
  int listed = -1;
  for (int media = 1; media <= 5 && listed < 0; ++media) {
    ASSERT_EQ(m.Emu({"inject", "media", "0", "0"}), 0);
    ASSERT_GE(m.WaitFor(3201, "Media Error Count=" + std::to_string(media) + ", Other Error Count=6"), 0)
        << m.Dump();
    listed = m.WaitFor(3202, "Extended ErrorEvent:", 1500);
  }
  ASSERT_GE(listed, 0) << m.Dump();
  EXPECT_NE(m.Events()[listed].message.find("ASC=0x11,ASCQ=0x00"), std::string::npos) << m.Dump();
  // Above 20 in total the counts are reset.
  ASSERT_EQ(m.Emu({"inject", "media", "0", "0", "15"}), 0);
  EXPECT_GE(m.WaitFor(3201, " Error counts are reset on Exceeding Threshold."), 0) << m.Dump();
}

}  // namespace
}  // namespace watchtest
