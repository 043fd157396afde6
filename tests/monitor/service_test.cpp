// raidwatch as a service: start, the controls of the service frame, stop while paused, stop
// and start on a full disk, a machine without adapters, the event source and the schedule
// reports, a huge adapter state.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/service/manager.h"
#include "platform/system/last_error.h"
#include "platform/system/registry.h"
#include "tests/monitor/watch_fixture.h"
#include "tests/support/full_disk.h"
#include "tests/support/odd_file.h"
#include "tests/support/waits.h"

namespace watchtest {
namespace {

constexpr DWORD kAbortChkCon = 129;

void SleepReal(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The most memory the process has held (VmHWM), in KiB; 0 when it cannot be read.
long PeakMemoryKiB(DWORD pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

TEST(RaidwatchService, StopWhilePausedEndsTheServiceAndPauseHoldsThePolling) {
  WatchMachine m("8ld");
  ASSERT_TRUE(m.Start(/*as_installed=*/true));
  ASSERT_TRUE(m.Reaches(SERVICE_RUNNING));
  ASSERT_TRUE(m.WaitFirstPass(0)) << m.Dump();

  SERVICE_STATUS answered{};
  ASSERT_EQ(m.Control(SERVICE_CONTROL_PAUSE, &answered), 0u);
  EXPECT_EQ(answered.dwCurrentState, SERVICE_PAUSED);
  // No key: every visit reports 6304; while paused no visit happens (0.6 s = 30 s of the
  // machine's clock, three pass intervals).
  SleepReal(200);
  const int visits = m.Count(6304);
  SleepReal(600);
  EXPECT_EQ(m.Count(6304), visits);

  ASSERT_EQ(m.Control(SERVICE_CONTROL_STOP, &answered), 0u);
  EXPECT_EQ(answered.dwCurrentState, SERVICE_STOPPED);
  ASSERT_TRUE(m.Reaches(SERVICE_STOPPED));
  const int returned = m.WaitFor(100, "Return from tarv_main");
  const int main_end = m.WaitFor(100, "StartService():");
  ASSERT_GE(returned, 0) << m.Dump();
  EXPECT_GT(main_end, returned);
  EXPECT_TRUE(m.EndedCleanly());
}

// A full disk has no room for a new status file: the stop is still reported as a stop, not
// as a service that died, and the service starts again.
TEST(RaidwatchService, StopsAndStartsOnAFullDisk) {
  rs::test::SmallDisk disk(8 << 20);
  if (!disk.available()) GTEST_SKIP() << "no disk of the test's own: " << disk.why();
  rs::test::TempFilesBelow below(disk.path());
  WatchMachine m("8ld");
  ASSERT_TRUE(m.Start(/*as_installed=*/true));
  ASSERT_TRUE(m.Reaches(SERVICE_RUNNING));
  ASSERT_TRUE(m.WaitFirstPass(0)) << m.Dump();

  ASSERT_TRUE(disk.Fill());
  ASSERT_EQ(m.Control(SERVICE_CONTROL_STOP), 0u);
  ASSERT_TRUE(m.Reaches(SERVICE_STOPPED));
  EXPECT_EQ(m.Query().dwWin32ExitCode, 0u) << "1067: ended as if it had died";
  EXPECT_TRUE(m.EndedCleanly());

  ASSERT_TRUE(m.StartAgain()) << "error " << GetLastError();
  EXPECT_TRUE(m.Reaches(SERVICE_RUNNING));
  disk.Free();
  ASSERT_EQ(m.Control(SERVICE_CONTROL_STOP), 0u);
  EXPECT_TRUE(m.Reaches(SERVICE_STOPPED));
  EXPECT_EQ(m.Query().dwWin32ExitCode, 0u);
}

// Each normal stop reports the stopped state without a failure: its control handler and its
// service main each report STOPPED as the service ends, and neither report is refused.
TEST(RaidwatchService, EveryNormalStopReportsTheStoppedStateWithoutAFailure) {
  struct Case {
    const char* name;
    DWORD control;
    bool paused_first;
  };
  const Case cases[] = {
      {"stop", SERVICE_CONTROL_STOP, false},
      {"system shutdown", SERVICE_CONTROL_SHUTDOWN, false},
      {"stop while paused", SERVICE_CONTROL_STOP, true},
  };
  WatchMachine m("8ld");
  const std::string log = rs::service::service_log_file(m.root(), "Sentrel");
  bool started = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(started ? m.StartAgain() : m.Start(/*as_installed=*/true)) << "error " << GetLastError();
    started = true;
    ASSERT_TRUE(m.Reaches(SERVICE_RUNNING));
    if (c.paused_first) {
      ASSERT_EQ(m.Control(SERVICE_CONTROL_PAUSE), 0u);
    }
    ASSERT_EQ(m.Control(c.control), 0u);
    ASSERT_TRUE(m.Reaches(SERVICE_STOPPED));
    EXPECT_TRUE(m.EndedCleanly());
    EXPECT_EQ(m.Query().dwWin32ExitCode, 0u);
    const std::string output = rs::test::read_file(log);
    EXPECT_EQ(output.find("SetServiceStatus Err"), std::string::npos) << output;
  }
}

TEST(RaidwatchService, ControlsAnswerTheirStatesAndAbortResumesPolling) {
  WatchMachine m("8ld");
  ASSERT_TRUE(m.Start());
  ASSERT_TRUE(m.Reaches(SERVICE_RUNNING));
  ASSERT_TRUE(m.WaitFirstPass(0));

  struct Case {
    DWORD control;
    DWORD state;
  };
  const Case cases[] = {
      {kAbortChkCon, SERVICE_RUNNING},  {130, SERVICE_RUNNING},
      {SERVICE_CONTROL_PAUSE, SERVICE_PAUSED}, {128, SERVICE_PAUSED},
      {SERVICE_CONTROL_INTERROGATE, SERVICE_PAUSED},
      // 129 on a paused service resumes the polling too.
      {kAbortChkCon, SERVICE_RUNNING},
  };
  for (const Case& c : cases) {
    SERVICE_STATUS answered{};
    ASSERT_EQ(m.Control(c.control, &answered), 0u) << c.control;
    EXPECT_EQ(answered.dwCurrentState, c.state) << c.control;
  }
  const int visits = m.Count(6304);
  SleepReal(800);
  EXPECT_GT(m.Count(6304), visits) << "polling resumed after 129";
  EXPECT_EQ(m.Count(6106), 0) << "nothing the monitor started, nothing aborted";
}

// The emulated adapters' state replaced, while raidwatch polls, by a sparse file far larger than
// any state: its polls refuse it unread, so they neither hold the machine's lock for the time of
// reading it (another program's command answers at once) nor fill the monitor's memory, and a
// stop ends the service. Before, each poll read it whole: gigabytes, for minutes.
TEST(RaidwatchService, AHugeAdapterStateIsRefusedUnreadWhileItPolls) {
  WatchMachine m("8ld");
  ASSERT_TRUE(m.Start());
  ASSERT_TRUE(m.Reaches(SERVICE_RUNNING));
  ASSERT_TRUE(m.WaitFirstPass(0));
  const std::string state = m.root() + "/emulator/machine.state";
  ASSERT_TRUE(std::filesystem::remove(state));
  ASSERT_TRUE(rs::test::place_odd_file(state, rs::test::OddFile::kHuge));
  // Two visits later a poll has met the file.
  const int visits = m.Count(6304);
  ASSERT_TRUE(rs::test::eventually([&] { return m.Count(6304) > visits + 1 || !m.ProcessAlive(); },
                                   std::chrono::seconds(60), std::chrono::milliseconds(100)))
      << "no poll since";
  ASSERT_TRUE(m.ProcessAlive());
  // Far below the file's 1.5 GB, sanitizers' shadow memory included.
  EXPECT_LT(PeakMemoryKiB(m.Pid()), 1024 * 1024) << "the monitor read the state";
  // A command of another program, under the machine's lock, says what stands there.
  EXPECT_NE(m.Emu({"show"}), 0);
  ASSERT_EQ(m.Control(SERVICE_CONTROL_STOP), 0u);
  ASSERT_TRUE(m.Reaches(SERVICE_STOPPED));
  EXPECT_TRUE(m.EndedCleanly());
  EXPECT_TRUE(rs::test::odd_file_still_there(state, rs::test::OddFile::kHuge));
}

// The registry replaced, while the monitor polls, by what it cannot read: every visit still
// says it has no schedule (6304), and once for each time the registry became unreadable, it
// names the registry and what stands there. Before, only "Unable to Open <...ChkConSchedule>"
// at every visit.
TEST(RaidwatchService, ARegistryThatCannotBeReadIsNamedOnceEachTime) {
  WatchMachine m("8ld");
  ASSERT_TRUE(m.Start());
  ASSERT_TRUE(m.Reaches(SERVICE_RUNNING));
  ASSERT_TRUE(m.WaitFirstPass(0));
  const std::string registry = m.root() + "/System32/config/registry.txt";
  const std::string kept = m.root() + "/registry.kept";
  std::filesystem::copy_file(registry, kept);
  const auto visits_after = [&](int visits) {
    return rs::test::eventually([&] { return m.Count(6304) > visits || !m.ProcessAlive(); }, std::chrono::seconds(60),
                                std::chrono::milliseconds(50));
  };
  int times = 0;
  for (const rs::test::OddFile kind : rs::test::kOddFiles) {
    SCOPED_TRACE(rs::test::odd_file_name(kind));
    ASSERT_TRUE(std::filesystem::remove(registry));
    ASSERT_TRUE(rs::test::place_odd_file(registry, kind));
    ++times;
    const std::string said = "The registry " + registry + " cannot be read: " + rs::test::odd_file_words(kind);
    ASSERT_TRUE(visits_after(m.Count(6304) + 2)) << m.Dump();
    ASSERT_TRUE(m.ProcessAlive());
    EXPECT_EQ(m.Count(6304, said), 1) << m.Dump();
    EXPECT_EQ(m.Count(6304, "The registry "), times) << m.Dump();
    std::filesystem::remove(registry);
    std::filesystem::copy_file(kept, registry);
    // A visit that read it again: the next time it cannot be read is said again.
    ASSERT_TRUE(visits_after(m.Count(6304) + 1));
  }
  ASSERT_EQ(m.Control(SERVICE_CONTROL_STOP), 0u);
  ASSERT_TRUE(m.Reaches(SERVICE_STOPPED));
  EXPECT_TRUE(m.EndedCleanly());
}

TEST(RaidwatchService, MachineWithoutAdaptersStopsByItself) {
  WatchMachine m("");
  ASSERT_TRUE(m.Start());
  ASSERT_TRUE(m.Reaches(SERVICE_STOPPED));
  const int no_adapter = m.WaitFor(302, "Monitor Program");
  ASSERT_GE(no_adapter, 0) << m.Dump();
  EXPECT_EQ(m.Events()[no_adapter].id, 0xC0FF012Eu);
  EXPECT_EQ(m.Events()[no_adapter].type, "Error");
  EXPECT_GT(m.WaitFor(100, "StartService():"), no_adapter);
  EXPECT_TRUE(m.EndedCleanly());
}

TEST(RaidwatchService, RegistersItsEventSourceAndReportsTheSchedule) {
  WatchMachine m("40ld");
  Schedule s;
  s.date = "01/02/2026";
  s.day_of_week = 3;
  s.hour = 4;
  s.weeks = 2;
  s.progress_interval = 0;
  s.smart = 1;
  s.smart_interval = 40;
  m.WriteSchedule(s);
  ASSERT_TRUE(m.Start());
  const int initial = m.WaitFor(6103, "Initial CheckConsistency Schedule:");
  ASSERT_GE(initial, 0) << m.Dump();
  const LoggedEvent e = m.Events()[initial];
  EXPECT_EQ(e.id, 0x40FF17D7u);
  EXPECT_EQ(e.type, "Information");
  EXPECT_NE(e.message.find("EnableFlag: 1 /  Date: 01/02/2026 DayOfWeek: 3 /  HourOfDay: 4 Week(s): 2"),
            std::string::npos)
      << e.message;
  EXPECT_NE(e.message.find("Weeks=0 means all days( Day of week ignored)"), std::string::npos);
  EXPECT_GE(m.WaitFor(7107, "SMARTPollingOn: Yes /  SMARTPollingInterval: 40 Seconds"), 0);

  m.Enter();
  rs::sys::RegKey source;
  ASSERT_EQ(source.open(HKEY_LOCAL_MACHINE,
                        "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Sentrel.Log"),
            ERROR_SUCCESS);
  EXPECT_EQ(source.get_dword("TypesSupported"), 7u);
  EXPECT_NE(source.get_string("EventMessageFile").value_or("").find("raidwatch"), std::string::npos);

  // A change is reported once, at the next visit, not at every visit after it.
  s.hour = 6;
  m.WriteSchedule(s);
  const int changed = m.WaitFor(6103, "CheckConsistency is re-scheduled as:");
  ASSERT_GE(changed, 0) << m.Dump();
  EXPECT_NE(m.Events()[changed].message.find("HourOfDay: 6"), std::string::npos);
  SleepReal(500);
  EXPECT_EQ(m.Count(6103, "re-scheduled"), 1);
  EXPECT_EQ(m.Count(7107, "New SMART"), 0);
}

}  // namespace
}  // namespace watchtest
