// Check consistency started by raidwatch on its schedule (on the machine's fast clock), its
// progress and end events, and the abort by control 129, which touches only the check
// consistencies the monitor started.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/monitor/watch_fixture.h"
#include "tests/support/due_hour.h"
#include "tests/support/waits.h"

namespace watchtest {
namespace {

// Adapter 0 (40 logical drives): LD 0 RAID 5 and LD 1 RAID 1 are eligible; LD 2 is RAID 0;
// LD 3 runs a background initialisation from the start, one per cent a machine minute, so
// that it lasts the whole test and its progress reports mark the monitor's later visits.
// Adapter 1 (8 logical drives): LD 0 RAID 1.
std::string Topology(int chkcon_seconds) {
  return "adapter class=40 channels=2 chkcon-seconds=" + std::to_string(chkcon_seconds) +
         " bgi-seconds=6000\n"
         "disk 0 0 size=1G\ndisk 0 1 size=1G\ndisk 0 2 size=1G\n"
         "disk 1 0 size=1G\ndisk 1 1 size=1G\ndisk 1 3 size=1G\n"
         "disk 1 4 size=1G\ndisk 1 5 size=1G\n"
         "ld raid=5 drives=0:0,0:1,0:2\n"
         "ld raid=1 drives=1:0,1:1\n"
         "ld raid=0 drives=1:3\n"
         "ld raid=1 drives=1:4,1:5\n"
         "bgi 3\n"
         "adapter class=8 channels=1 chkcon-seconds=" + std::to_string(chkcon_seconds) + "\n"
         "disk 0 0 size=1G\ndisk 0 1 size=1G\n"
         "ld raid=1 drives=0:0,0:1\n";
}

// The monitor is started within this much real time of writing its schedule.
constexpr std::chrono::seconds kStartWindow{30};
// Its first check consistency comes within the window and the monitor's start.
constexpr int kFirstStartMs = 90000;

// Every day, from an hour that the machine's fast clock stays in while the test starts.
Schedule DailyNow(const WatchMachine& m) {
  const rs::test::DueHour due = rs::test::due_hour(m.scale(), kStartWindow);
  Schedule s;
  s.date = due.date;
  s.hour = static_cast<std::uint32_t>(due.hour);
  s.weeks = 0;
  s.progress_interval = 5;
  return s;
}

constexpr const char* kBgiProgress = "Adapter 0 LogDrv 3: Background Init is in PROGRESS";

// Waits until the monitor has reported the background initialisation's progress `visits` more
// times: each report comes from a later visit of adapter 0, and two of them enclose a whole
// pass over every adapter.
bool LaterVisits(const WatchMachine& m, int visits) {
  const int wanted = m.Count(6111, kBgiProgress) + visits;
  return rs::test::eventually([&] { return m.Count(6111, kBgiProgress) >= wanted; },
                              std::chrono::seconds(30));
}

TEST(RaidwatchChkCon, StartedOnScheduleWithProgressAndCompletion) {
  // The runs last until the test ends them once the monitor has seen them (a minute of real
  // time, one per cent in 0.6 s): a monitor held up by a busy machine still sees them run.
  WatchMachine m("", Topology(3000));
  m.WriteSchedule(DailyNow(m));
  ASSERT_TRUE(m.Start());

  const int started0 =
      m.WaitFor(1204, "Started CheckConsistency on LogicalDrive-0 on Adapter-0", kFirstStartMs);
  ASSERT_GE(started0, 0) << m.Dump();
  EXPECT_GE(m.WaitFor(1204, "LogicalDrive-1 on Adapter-0"), 0);
  EXPECT_EQ(m.Events()[started0].id, 0x80FF04B4u);
  EXPECT_GE(m.Find(6211, "Adapter 0 Logical Drive 3  is in Background Init Progress."), 0) << m.Dump();

  const int progress = m.WaitFor(6105, "Adapter 0 LogDrv 0: Check Consistency is in PROGRESS");
  ASSERT_GT(progress, started0) << m.Dump();
  ASSERT_EQ(m.Emu({"inject", "end", "chkcon", "0"}), 0);
  ASSERT_EQ(m.Emu({"inject", "end", "chkcon", "1"}), 0);
  const int done0 = m.WaitFor(6107, "Adapter 0 LogDrv 0: Check Consistency is COMPLETED.");
  const int done1 = m.WaitFor(6107, "Adapter 0 LogDrv 1: Check Consistency is COMPLETED.");
  EXPECT_GT(done0, progress) << m.Dump();
  EXPECT_GT(done1, started0) << m.Dump();
  EXPECT_GE(m.WaitFor(6111, kBgiProgress), 0) << m.Dump();
  const int started8 = m.WaitFor(1204, "Started CheckConsistency on LogicalDrive-0 on Adapter-1");
  ASSERT_GE(started8, 0) << m.Dump();
  ASSERT_EQ(m.Emu({"inject", "end", "chkcon", "0", "--adapter", "1"}), 0);
  EXPECT_GT(m.WaitFor(6107, "Adapter 1 LogDrv 0: Check Consistency is COMPLETED."), started8);

  // Later visits in the same hour start nothing again; the RAID 0 drive and the drive in
  // background initialisation were never started; each run ends with one completion event.
  ASSERT_TRUE(LaterVisits(m, 2)) << m.Dump();
  EXPECT_EQ(m.Count(1204), 3) << m.Dump();
  EXPECT_EQ(m.Count(6107, "Adapter 0 LogDrv 0:"), 1);
  EXPECT_EQ(m.Count(6105, "Adapter 0 LogDrv 2:"), 0);
  // A per-cent value is reported once.
  std::vector<std::string> seen;
  for (const LoggedEvent& e : m.Events()) {
    if (e.code() != 6105 || e.message.find("LogDrv 0:") == std::string::npos) continue;
    EXPECT_EQ(std::find(seen.begin(), seen.end(), e.message), seen.end()) << e.message;
    seen.push_back(e.message);
  }
}

TEST(RaidwatchChkCon, Control129AbortsOnlyWhatTheMonitorStarted) {
  WatchMachine m("", Topology(3000));
  m.WriteSchedule(DailyNow(m));
  ASSERT_TRUE(m.Start());
  ASSERT_GE(m.WaitFor(6105, "Adapter 0 LogDrv 0: Check Consistency is in PROGRESS", kFirstStartMs), 0)
      << m.Dump();
  ASSERT_GE(m.WaitFor(1204, "LogicalDrive-0 on Adapter-1"), 0) << m.Dump();

  SERVICE_STATUS answered{};
  ASSERT_EQ(m.Control(129, &answered), 0u);
  EXPECT_EQ(answered.dwCurrentState, SERVICE_RUNNING);
  const int aborted0 = m.WaitFor(6106, "Adapter 0 Logical Drive 0: Check Consistency is Aborted.");
  ASSERT_GE(aborted0, 0) << m.Dump();
  EXPECT_GE(m.WaitFor(6106, "Adapter 0 Logical Drive 1: Check Consistency is Aborted."), 0);
  EXPECT_GE(m.WaitFor(6106, "Adapter 1 Logical Drive 0: Check Consistency is Aborted."), 0);

  // The background initialisation goes on and is still reported; the aborted runs are not
  // reported as completed, and a second 129 finds nothing to abort.
  ASSERT_TRUE(LaterVisits(m, 2)) << m.Dump();
  EXPECT_EQ(m.Count(6106, "Logical Drive 3"), 0);
  EXPECT_EQ(m.Count(6107), 0) << m.Dump();
  ASSERT_EQ(m.Control(129, &answered), 0u);
  ASSERT_TRUE(LaterVisits(m, 2)) << m.Dump();
  EXPECT_EQ(m.Count(6106), 3) << m.Dump();
}

}  // namespace
}  // namespace watchtest
