// raidgui's CPU while it idles, beside its floor: a bare Qt window making the same requests
// (console_idle_floor). Both run at once on one Xvfb, each logged in with full access to a
// raidserver of its own (two emulated adapters), so a loaded machine weighs on both alike.
// Every iteration is a window of real time over which the CPU time (per minute) and the
// switches into the processes' threads (wake-ups per second) are read from /proc, and the TCP
// segments each sent its server (frames per second) from the kernel's socket figures. A third
// raidgui waits at its start-up password window (a wrong password given), logged in to a
// server of its own: what a console left there costs the machine and its server.
// IDLE_OTHER_RAIDGUI=PATH runs another raidgui build (a copy beside the build's) in the same
// windows, for a before-and-after in one run. Goal: raidgui within 1.2x the floor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adapter/password_file.h"
#include "benchmarks/support/tcp_segments.h"
#include "console/access/tcp_route.h"
#include "tests/console/access/engine_machine.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_root.h"
#include "tests/support/process_usage.h"
#include "tests/support/x_display.h"

namespace {

constexpr char kPassword[] = "Idle-Secret";
constexpr auto kWindow = std::chrono::seconds(30);
// Past the log-in, the first reads and the first queue runs.
constexpr auto kSettle = std::chrono::seconds(5);
const std::string kBin = RAIDSUITE_BIN_DIR;

// One program idling against a server of its own, with the figures of its windows.
class IdleProgram {
 public:
  IdleProgram(const std::string& label, const std::string& host, const std::string& address_row)
      : label_(label), server_(host, rs::test::test_address(address_row), "both") {
    if (write_admin_password_to(server_.root() + "/System32/drivers/etc/raidpass.val", kPassword) !=
        RaidpassWrite::ok) {
      throw std::runtime_error("no password for " + host);
    }
    server_.Start();
    std::filesystem::create_directories(console_root_.path() + "/System32/drivers/etc");
    std::ofstream(console_root_.path() + "/System32/drivers/etc/hosts") << server_.address() << " " << host << "\n";
  }

  // Starts the program and waits for its window; false when it did not come.
  bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& title,
             const rs::test::XDisplay& display) {
    const std::string& root = console_root_.path();
    child_ = rs::test::start_program(program, args, root, root + "/out", root + "/err");
    return !display.wait_window(title, child_.pid(), std::chrono::seconds(30)).empty();
  }
  void BeginWindow() {
    at_start_ = rs::test::ThreadUsage::Of(child_.pid());
    frames_at_start_ = rs::bench::tcp_segments_sent_to(server_.address(), RAIDSERVER_PORT);
  }
  void EndWindow(double seconds) {
    const auto at_end = rs::test::ThreadUsage::Of(child_.pid());
    cpu_ms_per_min_ += at_end.CpuMsSince(at_start_) * 60.0 / seconds;
    wakeups_per_s_ += static_cast<double>(at_end.SwitchesSince(at_start_)) / seconds;
    const long frames = rs::bench::tcp_segments_sent_to(server_.address(), RAIDSERVER_PORT) - frames_at_start_;
    frames_per_s_ += static_cast<double>(frames) / seconds;
    ++windows_;
  }
  double cpu_ms_per_min() const { return cpu_ms_per_min_ / windows_; }
  void Report(benchmark::State& state, const IdleProgram& floor) const {
    state.counters[label_ + "_cpu_ms_per_min"] = cpu_ms_per_min();
    state.counters[label_ + "_wakeups_per_s"] = wakeups_per_s_ / windows_;
    state.counters[label_ + "_frames_per_s"] = frames_per_s_ / windows_;
    if (this != &floor) state.counters[label_ + "_vs_floor"] = cpu_ms_per_min() / floor.cpu_ms_per_min();
  }
  const std::string& host() const { return server_.host_name(); }
  const std::string& address() const { return server_.address(); }

 private:
  std::string label_;
  enginetest::EngineMachine server_;
  rs::test::MachineRoot console_root_{"idle-console"};
  rs::test::Child child_;
  rs::test::ThreadUsage at_start_;
  long frames_at_start_ = 0;
  double frames_per_s_ = 0;
  double cpu_ms_per_min_ = 0;
  double wakeups_per_s_ = 0;
  int windows_ = 0;
};

bool StartRaidgui(IdleProgram& console, const std::string& program, const rs::test::XDisplay& display) {
  return console.Start(program, {"-server", console.host(), "-password", kPassword}, "^RAID Console B", display);
}

void BM_IdleConsoleBesideQtFloor(benchmark::State& state) {
  rs::test::XDisplay display;
  if (!display.ok()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  std::vector<std::unique_ptr<IdleProgram>> programs;
  programs.push_back(std::make_unique<IdleProgram>("floor", "IDLEFLOOR", "bench.idle.floor"));
  programs.push_back(std::make_unique<IdleProgram>("raidgui", "IDLEGUI", "bench.idle.raidgui"));
  IdleProgram& floor = *programs[0];
  bool started = floor.Start(kBin + "/../benchmarks/console_idle_floor", {floor.address(), floor.host(), kPassword},
                             "^Idle floor$", display) &&
                 StartRaidgui(*programs[1], kBin + "/raidgui", display);
  if (started) {
    programs.push_back(std::make_unique<IdleProgram>("password_window", "IDLEPASS", "bench.idle.password"));
    IdleProgram& waiting = *programs.back();
    started = waiting.Start(kBin + "/raidgui", {"-server", waiting.host(), "-password", "wrong"}, "^Server Password$",
                            display);
  }
  if (const char* other = std::getenv("IDLE_OTHER_RAIDGUI"); other != nullptr && started) {
    programs.push_back(std::make_unique<IdleProgram>("other", "IDLEOTHER", "bench.idle.other"));
    started = StartRaidgui(*programs.back(), other, display);
  }
  if (!started) {
    state.SkipWithError("a program did not show its window");
    return;
  }
  std::this_thread::sleep_for(kSettle);
  for (auto _ : state) {
    for (auto& program : programs) program->BeginWindow();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kWindow);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (auto& program : programs) program->EndWindow(seconds);
    state.SetIterationTime(seconds);
  }
  for (const auto& program : programs) program->Report(state, floor);
}

BENCHMARK(BM_IdleConsoleBesideQtFloor)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
