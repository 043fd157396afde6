// The monitor's CPU time per adapter visit (state comparison, configuration read, schedule
// read from the registry, check-consistency progress) and per pass over machines of 1, 4 and
// 12 adapters, against the emulator of a temporary machine root. The clock is a manual one, so
// the visit's one-second pause costs nothing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "monitor/event_report.h"
#include "monitor/monitor_data.h"
#include "monitor/ntrc/library.h"
#include "monitor/poll_engine.h"
#include "monitor/state_report.h"
#include "platform/system/clock.h"
#include "tests/support/machine_root.h"
#include "tests/support/monitor_schedule.h"

namespace {

class PassMachine {
 public:
  explicit PassMachine(const std::string& preset, int adapters = 1) {
    root_.enter();
    root_.create_adapters(preset, adapters);
    // Never due: the visit reads and compares only.
    rs::test::write_monitor_schedule(rs::test::never_due_schedule(30));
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

// One pass of the monitor's loop: every adapter visited in turn.
void Pass() {
  for (int adapter = 0; adapter < monitor::Data().adapter_count; ++adapter) {
    monitor::MakeCurrent(adapter);
    monitor::ReadEnq();
    monitor::ScheduleStep(adapter);
    monitor::Data().adapters[adapter].first_pass = 0;
  }
}

// Mean nanoseconds of a pass over a machine of one adapter, measured once per run.
double OneAdapterPassNs() {
  static const double ns = [] {
    PassMachine machine("40ld");
    for (int i = 0; i < 50; ++i) Pass();
    constexpr int kPasses = 500;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPasses; ++i) Pass();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / kPasses;
  }();
  return ns;
}

// A pass over 1, 4 and 12 40-LD adapters. "per_adapter_x1" is the pass's mean time per adapter
// over the one-adapter pass: 1 as long as the pass grows linearly with the adapters.
void BM_MonitorPass(benchmark::State& state) {
  rs::sys::ManualClock clock;
  rs::sys::ScopedClock scoped(clock);
  const double one_ns = OneAdapterPassNs();
  const int adapters = static_cast<int>(state.range(0));
  PassMachine machine("40ld", adapters);
  if (monitor::Data().adapter_count != adapters) state.SkipWithError("adapters missing");
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) Pass();
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  state.counters["per_adapter_x1"] = ns / static_cast<double>(state.iterations()) / adapters / one_ns;
}
BENCHMARK(BM_MonitorPass)->Arg(1)->Arg(4)->Arg(12)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
