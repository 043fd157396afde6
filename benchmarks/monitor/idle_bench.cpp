// raidwatch's CPU time while it idles: the real service on a machine root of its own (two
// emulated adapters, nothing changing, the schedule never due, the machine's clock at its
// real pace), its user and system time over a window of real time, reported per minute.
// Goal: below 20 ms a minute.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/machine_root.h"
#include "tests/support/monitor_schedule.h"
#include "tests/support/process_usage.h"
#include "tests/support/program_process.h"
#include "tests/support/service_calls.h"
#include "tests/support/waits.h"

namespace {

constexpr auto kWindow = std::chrono::seconds(30);

void BM_RaidwatchIdleCpuPerMinute(benchmark::State& state) {
  rs::test::MachineRoot root("raidwatch-idle");
  root.enter();
  root.emu({"create", "--preset", "both"});
  rs::test::write_monitor_schedule(rs::test::never_due_schedule(900));
  if (!rs::test::create_service("Sentrel", rs::test::program_path("raidwatch")) ||
      !rs::test::start_service("Sentrel")) {
    state.SkipWithError("raidwatch did not start");
    return;
  }
  rs::test::eventually([] { return rs::test::service_status("Sentrel").dwCurrentState == SERVICE_RUNNING; },
                       std::chrono::seconds(10));
  const DWORD pid = rs::test::service_pid("Sentrel");
  // Past the set-up and the first pass.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  double per_minute = 0;
  for (auto _ : state) {
    const auto before = rs::test::ThreadUsage::Of(static_cast<pid_t>(pid));
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kWindow);
    const auto after = rs::test::ThreadUsage::Of(static_cast<pid_t>(pid));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    per_minute = after.CpuMsSince(before) * 60.0 / seconds;
  }
  state.counters["cpu_ms_per_min"] = per_minute;
  rs::test::control_service("Sentrel", SERVICE_CONTROL_STOP);
  root.end_services();
}

BENCHMARK(BM_RaidwatchIdleCpuPerMinute)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
