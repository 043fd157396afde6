// raidwatch's reports of adapter state changes, on both firmware classes: the first pass,
// a drive that fails, is rebuilt and comes back online, and the battery.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "emulator/topology.h"
#include "tests/monitor/watch_fixture.h"
#include "tests/support/waits.h"

namespace watchtest {
namespace {

// Adapter 0: 40 logical drives; adapter 1: 8 logical drives, with a disk at target 15.
constexpr const char* kTwoClasses = R"(
adapter class=40 channels=2 auto-rebuild=0
disk 0 0 size=1G
disk 0 1 size=1G
disk 0 2 size=1G
disk 1 0 size=1G
disk 1 1 size=1G
ld raid=5 drives=0:0,0:1,0:2
ld raid=1 drives=1:0,1:1
adapter class=8 channels=2
disk 0 0 size=1G
disk 0 1 size=1G
disk 1 0 size=1G
disk 1 15 size=1G
ld raid=1 drives=0:0,0:1
ld raid=0 drives=1:0,1:15
)";

TEST(RaidwatchStateEvents, FirstPassReportsWhatNeedsAttention) {
  WatchMachine m("", kTwoClasses);
  ASSERT_EQ(m.Emu({"fail", "0", "1", "--adapter", "0"}), 0);
  ASSERT_EQ(m.Emu({"inject", "history", "0", "1", "14", "--adapter", "0"}), 0);
  ASSERT_EQ(m.Emu({"fail", "1", "15", "--adapter", "1"}), 0);
  ASSERT_TRUE(m.Start());
  ASSERT_TRUE(m.WaitFirstPass(1)) << m.Dump();

  struct Expected {
    int code;
    const char* text;
  };
  const Expected expected[] = {
      {1203, "Adapter 0 Logical Drive 0  is DEGRADED."},
      {2301, "Adapter 0 Channel 0 Target 1:"},
      {2301, "is in FAILED state."},
      {2301, "=Unkn."},
      {1301, "Adapter 1 Logical Drive 1  is OFFLINE."},
      {2301, "Adapter 1 Channel 1 Target 15:"},
  };
  for (const Expected& e : expected) {
    EXPECT_GE(m.Find(e.code, e.text), 0) << e.code << " " << e.text << "\n" << m.Dump();
  }
  // Optimal drives and online disks are not reported on the first pass.
  EXPECT_EQ(m.Count(1203, "Adapter 0 Logical Drive 1 "), 0);
  EXPECT_EQ(m.Count(1104), 0);
  EXPECT_EQ(m.Count(2102), 0);
  EXPECT_EQ(m.Count(2301), 2) << m.Dump();
  const LoggedEvent failed = m.Events()[m.Find(2301, "Target 15")];
  EXPECT_EQ(failed.id, 0xC0FF08FDu);
  EXPECT_NE(failed.message.find("Physical Drive TARVDISKEMU-DISK"), std::string::npos) << failed.message;
}

// Both presets' adapters, whose rebuilds last until the test ends them: however late a pass
// comes on a busy machine, it still finds the drive rebuilding.
std::string BothWithLongRebuilds() {
  std::istringstream in(rs::emu::preset_topology("both"));
  std::string topology;
  for (std::string line; std::getline(in, line);) {
    topology += line + (line.rfind("adapter ", 0) == 0 ? " rebuild-seconds=360000\n" : "\n");
  }
  return topology;
}

TEST(RaidwatchStateEvents, DriveFailedRebuiltAndOnlineOnBothClasses) {
  WatchMachine m("", BothWithLongRebuilds(), 100);  // adapter 0 (40-LD) has 1:2 as global hot spare
  ASSERT_TRUE(m.Start());
  ASSERT_TRUE(m.WaitFirstPass(1)) << m.Dump();

  ASSERT_EQ(m.Emu({"fail", "1", "1", "--adapter", "0"}), 0);
  ASSERT_EQ(m.Emu({"fail", "0", "1", "--adapter", "1"}), 0);
  const int failed40 = m.WaitFor(2301, "Adapter 0 Channel 1 Target 1:");
  const int failed8 = m.WaitFor(2301, "Adapter 1 Channel 0 Target 1:");
  ASSERT_GE(failed40, 0) << m.Dump();
  ASSERT_GE(failed8, 0) << m.Dump();
  EXPECT_NE(m.Events()[failed8].message.find("is Changed to FAILED."), std::string::npos);
  EXPECT_NE(m.Events()[failed8].message.find("Reason_0="), std::string::npos);
  EXPECT_GE(m.Find(1203, "Adapter 1 Logical Drive 0 "), 0);

  // 40-LD: the hot spare takes the place of the failed member and is rebuilt.
  const int rebuild40 = m.WaitFor(2103, "Adapter 0 Channel 1 Target 2:");
  ASSERT_GE(rebuild40, 0) << m.Dump();
  ASSERT_EQ(m.Emu({"inject", "end", "rebuild", "1", "2", "--adapter", "0"}), 0);
  const int online40 = m.WaitFor(2102, "Adapter 0 Channel 1 Target 2:");
  EXPECT_GT(rebuild40, failed40 - 1) << m.Dump();
  EXPECT_GT(online40, rebuild40) << m.Dump();
  EXPECT_NE(m.Events()[online40].message.find("is Changed to ONLINE."), std::string::npos);
  EXPECT_GT(m.WaitFor(1104, "Adapter 0 Logical Drive 1  is OPTIMAL."), rebuild40);

  // 8-LD: the failed disk is replaced by a new one, which is rebuilt.
  ASSERT_EQ(m.Emu({"remove", "0", "1", "--adapter", "1"}), 0);
  ASSERT_EQ(m.Emu({"insert", "0", "1", "--adapter", "1"}), 0);
  const int rebuild8 = m.WaitFor(2103, "Adapter 1 Channel 0 Target 1:");
  ASSERT_GE(rebuild8, 0) << m.Dump();
  ASSERT_EQ(m.Emu({"inject", "end", "rebuild", "0", "1", "--adapter", "1"}), 0);
  const int online8 = m.WaitFor(2102, "Adapter 1 Channel 0 Target 1:");
  EXPECT_GT(rebuild8, failed8) << m.Dump();
  EXPECT_GT(online8, rebuild8) << m.Dump();
  EXPECT_GT(m.WaitFor(1104, "Adapter 1 Logical Drive 0  is OPTIMAL."), rebuild8);
}

// A member taken out of its target has failed, on both classes; a ready drive taken out
// leaves an empty target.
TEST(RaidwatchStateEvents, ARemovedMemberIsReportedFailed) {
  WatchMachine m("", kTwoClasses);
  ASSERT_TRUE(m.Start());
  ASSERT_TRUE(m.WaitFirstPass(1)) << m.Dump();
  ASSERT_EQ(m.Emu({"remove", "1", "1", "--adapter", "0"}), 0);
  ASSERT_EQ(m.Emu({"remove", "0", "0", "--adapter", "1"}), 0);
  for (const char* drive : {"Adapter 0 Channel 1 Target 1:", "Adapter 1 Channel 0 Target 0:"}) {
    const int failed = m.WaitFor(2301, drive);
    ASSERT_GE(failed, 0) << drive << "\n" << m.Dump();
    EXPECT_NE(m.Events()[failed].message.find("is Changed to FAILED."), std::string::npos) << m.Events()[failed].message;
  }
  EXPECT_GE(m.WaitFor(1203, "Adapter 0 Logical Drive 1  is DEGRADED."), 0) << m.Dump();
  EXPECT_GE(m.WaitFor(1203, "Adapter 1 Logical Drive 0  is DEGRADED."), 0) << m.Dump();
}

TEST(RaidwatchStateEvents, BatteryChanges) {
  WatchMachine m("8ld");
  ASSERT_TRUE(m.Start());
  ASSERT_TRUE(m.WaitFirstPass(0)) << m.Dump();
  EXPECT_GE(m.Find(5101, "Adapter 0:  Battery Temperature GOOD."), 0);
  EXPECT_GE(m.Find(5105, "No of Charge Cycles = 120"), 0);

  struct Step {
    std::vector<std::string> inject;
    std::vector<std::pair<int, const char*>> events;
  };
  const Step steps[] = {
      {{"battery", "4"}, {{5201, "Battery Temperature OUT OF RANGE."}}},
      {{"battery", "18"},  // 0x12: voltage low, fast charging
       {{5101, "Battery Temperature GOOD."},
        {5202, "Battery Voltage LOW."},
        {5103, "Battery Fast Charging IN PROGRESS."}}},
      {{"battery", "32"},
       {{5102, "Battery Voltage GOOD."}, {5203, "Battery Fast Charging FAILED."}}},
      {{"cycles", "65535"}, {{5105, "No of Charge Cycles = 8192"}}},
      {{"battery", "1"}, {{5106, "Battery Backup Module is Missing."}}},
  };
  for (const Step& s : steps) {
    std::vector<int> before;
    for (const auto& [code, text] : s.events) before.push_back(m.Count(code, text));
    std::vector<std::string> args{"inject"};
    args.insert(args.end(), s.inject.begin(), s.inject.end());
    ASSERT_EQ(m.Emu(args), 0);
    for (std::size_t i = 0; i < s.events.size(); ++i) {
      const auto& [code, text] = s.events[i];
      const bool seen = rs::test::eventually([&] { return m.Count(code, text) > before[i]; },
                                             std::chrono::minutes(1));
      EXPECT_TRUE(seen) << code << " " << text << "\n" << m.Dump();
    }
  }
  // A missing module suppresses the other battery events.
  const int cycles = m.Count(5105);
  ASSERT_EQ(m.Emu({"inject", "cycles", "77"}), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(m.Count(5105), cycles);
}

}  // namespace
}  // namespace watchtest
