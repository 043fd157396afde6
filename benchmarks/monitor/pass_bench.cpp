// The monitor's CPU time per adapter visit (state comparison, configuration read, schedule
// read from the registry, check-consistency progress) against the emulator of a temporary
// machine root. The clock is a manual one, so the visit's one-second pause costs nothing.
#include <benchmark/benchmark.h>

#include <string>

#include "monitor/event_report.h"
#include "monitor/monitor_data.h"
#include "monitor/ntrc/library.h"
#include "monitor/poll_engine.h"
#include "monitor/state_report.h"
#include "platform/system/clock.h"
#include "platform/system/registry.h"
#include "tests/support/machine_root.h"

namespace {

class PassMachine {
 public:
  explicit PassMachine(const std::string& preset) {
    root_.enter();
    root_.emu({"create", "--preset", preset});
    rs::sys::RegKey key;
    key.create(HKEY_LOCAL_MACHINE, "SOFTWARE\\ROVODizidov\\ChkConSchedule");
    key.set_string("DateOfYear", "01/01/2026");
    for (const char* name : {"DayOfWeek", "WeekOfMonth", "SMARTCheck", "SMARTChkInterval"}) {
      key.set_dword(name, 0);
    }
    key.set_dword("HourOfDay", 25);  // never due: the visit reads and compares only
    key.set_dword("ChkConEnableFlag", 1);
    key.set_dword("ReportChkonProgInterval", 30);
    monitor::RegisterEventSourceKey(monitor::kEventSourceName);
    monitor::ntrc::ResetLibrary();
    monitor::ResetMonitorData();
    monitor::SetUpAdapters();
  }
  ~PassMachine() { monitor::ntrc::ResetLibrary(); }

 private:
  rs::test::MachineRoot root_{"raidwatch-bench"};
};

void BM_AdapterVisit(benchmark::State& state, const char* preset) {
  rs::sys::ManualClock clock;
  rs::sys::ScopedClock scoped(clock);
  PassMachine machine(preset);
  for (auto _ : state) {
    monitor::MakeCurrent(0);
    monitor::ReadEnq();
    monitor::ScheduleStep(0);
    monitor::Data().adapters[0].first_pass = 0;
  }
}

BENCHMARK_CAPTURE(BM_AdapterVisit, ld40, "40ld")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AdapterVisit, ld8, "8ld")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
