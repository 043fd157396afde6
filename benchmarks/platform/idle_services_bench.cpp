// What a waiting service costs the host: the wake-ups and the CPU time per minute of an idle
// Cachedev (waiting for its flush event), of raidwatch between its passes (its schedule never
// due), each the real service on a machine root of its own with two emulated adapters and the
// machine's clock at its real pace, beside a bare sleeping process (sleep(1)) as the floor.
// Goal: a waiting service wakes about as seldom as the bare process.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

constexpr auto kWindow = std::chrono::seconds(20);

// Wake-ups and CPU time of the process over the window, per minute.
void Measure(benchmark::State& state, pid_t pid) {
  // Past the start-up.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  double cpu_per_minute = 0;
  double wakeups_per_minute = 0;
  for (auto _ : state) {
    const auto before = rs::test::ThreadUsage::Of(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kWindow);
    const auto after = rs::test::ThreadUsage::Of(pid);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    cpu_per_minute = after.CpuMsSince(before) * 60.0 / seconds;
    wakeups_per_minute = static_cast<double>(after.SwitchesSince(before)) * 60.0 / seconds;
  }
  state.counters["wakeups_per_min"] = wakeups_per_minute;
  state.counters["cpu_ms_per_min"] = cpu_per_minute;
}

// A service of its own machine, running; its process, or 0.
pid_t StartService(const rs::test::MachineRoot& root, const std::string& name, const std::string& program) {
  root.enter();
  root.emu({"create", "--preset", "both"});
  if (!rs::test::create_service(name, rs::test::program_path(program)) || !rs::test::start_service(name)) return 0;
  rs::test::eventually([&] { return rs::test::service_status(name).dwCurrentState == SERVICE_RUNNING; },
                       std::chrono::seconds(10));
  return static_cast<pid_t>(rs::test::service_pid(name));
}

void BM_BareSleepingProcess(benchmark::State& state) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  Measure(state, pid);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

void BM_IdleCachedev(benchmark::State& state) {
  rs::test::MachineRoot root("cachedev-idle");
  const pid_t pid = StartService(root, "Cachedevice", "Cachedev");
  if (pid == 0) {
    state.SkipWithError("Cachedev did not start");
    return;
  }
  Measure(state, pid);
  rs::test::control_service("Cachedevice", SERVICE_CONTROL_STOP);
  root.end_services();
}

void BM_RaidwatchBetweenPasses(benchmark::State& state) {
  rs::test::MachineRoot root("raidwatch-between-passes");
  root.enter();
  rs::test::write_monitor_schedule(rs::test::never_due_schedule(900));
  const pid_t pid = StartService(root, "Sentrel", "raidwatch");
  if (pid == 0) {
    state.SkipWithError("raidwatch did not start");
    return;
  }
  Measure(state, pid);
  rs::test::control_service("Sentrel", SERVICE_CONTROL_STOP);
  root.end_services();
}

BENCHMARK(BM_BareSleepingProcess)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleCachedev)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RaidwatchBetweenPasses)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
