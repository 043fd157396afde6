// The console's CPU time per queue tick of its main timer (every 2 s): the queue run with the
// session's keep-alive and change poll, alone and with the performance monitor on, where the
// tick also reads the I/O counters (request 36) into both graph panes and the panes repaint.
// The machine has 1 or 12 emulated 40-LD adapters under load; the console shows adapter 0
// on its local route. The kit is the headless one, so painting costs its recording only.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "console/access/console_routes.h"
#include "console/access/engine_globals.h"
#include "console/access/front_door.h"
#include "console/access/ntrc/local_exec.h"
#include "console/access/request_queue.h"
#include "console/access/status_monitors.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/views/mdi_window.h"
#include "console/views/perf_graph_pane.h"
#include "console/views/performance_monitor.h"
#include "emulator/topology.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/headless_backend.h"
#include "platform/kit/screen_file.h"
#include "tests/console/access/engine_fakes.h"
#include "tests/console/access/engine_machine.h"

namespace {

const std::string kBin = RAIDSUITE_BIN_DIR;

// The kit and the console's window manager as raidgui builds them, on the headless backend.
class HeadlessConsole {
 public:
  HeadlessConsole() : backend_(kit::InstallHeadlessBackend()), events_(std::make_unique<kit::EventManager>()) {
    std::string error;
    windows_ = std::make_unique<RaidWindowManager>(*events_, kit::LanguageModule::Load(kBin + "/language.dll", &error));
    screen_ = kit::ScreenFile::Open(kBin + "/raidscrn.dat", &error);
    kit::SetDefaultScreenFile(screen_.get());
    TheEventManager = events_.get();
    TheWindowManager = windows_.get();
  }
  ~HeadlessConsole() {
    kit::SetDefaultScreenFile(nullptr);
    TheWindowManager = nullptr;
    TheEventManager = nullptr;
  }
  kit::HeadlessBackend& backend() { return backend_; }

 private:
  kit::HeadlessBackend& backend_;
  std::unique_ptr<kit::EventManager> events_;
  std::unique_ptr<RaidWindowManager> windows_;
  std::unique_ptr<kit::ScreenFile> screen_;
};

// A machine of `adapters` 40-LD adapters, each drive under load, with the console's full-access
// session open on the local route.
class LoadedMachine {
 public:
  explicit LoadedMachine(int adapters) : machine_("PERFBENCH", rs::test::test_address("bench.perf_tick"), "40ld") {
    std::string topology;
    for (int a = 0; a < adapters; ++a) topology += rs::emu::preset_topology("40ld");
    const std::string path = machine_.root() + "/topology.txt";
    std::ofstream(path) << topology;
    ok_ = machine_.Emu({"create", "--topology", path}) == 0;
    for (int a = 0; a < adapters && ok_; ++a) ok_ = machine_.Emu({"load", "400", "100", "--adapter", std::to_string(a)}) == 0;
    reset_engine_globals();
    reset_status_monitors();
    set_engine_services(&services_);
    set_route_selector(&routes_);
    ok_ = ok_ && machine_.Login(routes_, queue, false);
    CurrentAdapter = 0;
  }
  ~LoadedMachine() {
    CloseLocalLayer();
    set_route_selector(nullptr);
    set_engine_services(nullptr);
    reset_engine_globals();
  }
  bool ok() const { return ok_; }
  RequestQueue queue;

 private:
  enginetest::EngineMachine machine_;
  enginetest::RecordingServices services_;
  ConsoleRoutes routes_;
  bool ok_ = false;
};

void BM_TickWithoutMonitor(benchmark::State& state) {
  LoadedMachine machine(static_cast<int>(state.range(0)));
  if (!machine.ok()) {
    state.SkipWithError("the machine or the session could not be set up");
    return;
  }
  for (auto _ : state) machine.queue.run_requests();
}

// The monitor's window as the main window opens it, every logical drive selected.
std::unique_ptr<MdiWindow> OpenMonitor() {
  auto host = std::make_unique<MdiWindow>(PERFORM_WINDOW_NAME, "Performance", 1);
  host->selection.fill(PERF_SELECTED);
  host->Event(kit::KitEvent(EV_PERF_BUILD_PANES));
  return host;
}

void RepaintPanes(PerformanceMonitor& monitor, HeadlessConsole& console) {
  for (int kind : {PERF_KIND_REQUESTS, PERF_KIND_TRANSFER}) {
    monitor.Pane(kind)->DrawItem(kit::KitEvent(kit::S_REDISPLAY), kit::S_REDISPLAY);
  }
  console.backend().display.calls.clear();
}

void BM_TickWithMonitor(benchmark::State& state) {
  HeadlessConsole console;
  LoadedMachine machine(static_cast<int>(state.range(0)));
  std::unique_ptr<MdiWindow> host = OpenMonitor();
  PerformanceMonitor& monitor = *host->Monitor();
  if (!machine.ok() || monitor.Pane(PERF_KIND_REQUESTS) == nullptr) {
    state.SkipWithError("the machine, the session or the panes could not be set up");
    return;
  }
  PerfSample sample{};
  for (auto _ : state) {
    machine.queue.run_requests();
    post_performance_sample(machine.queue, sample, monitor, nullptr, 2);
    RepaintPanes(monitor, console);
  }
  if (sample.counter[0][0] == 0) state.SkipWithError("request 36 read no counters");
}

// The part of the monitor's tick that is the panes' own: both take a sample and repaint (eight
// drives drawn, the history full).
void BM_PanesSampleAndPaint(benchmark::State& state) {
  HeadlessConsole console;
  std::unique_ptr<MdiWindow> host = OpenMonitor();
  PerformanceMonitor& monitor = *host->Monitor();
  if (monitor.Pane(PERF_KIND_REQUESTS) == nullptr) {
    state.SkipWithError("the panes could not be built");
    return;
  }
  host->Event(kit::KitEvent(static_cast<int>(state.range(0))));
  PerfSample sample{};
  std::uint8_t drives = 8;
  for (auto _ : state) {
    for (int d = 0; d < drives; ++d) {
      sample.counter[0][d] += 100u * static_cast<std::uint32_t>(d + 1);
      sample.counter[2][d] += 3200u * static_cast<std::uint32_t>(d + 1);
    }
    monitor.TakeSample(sample, &drives);
    RepaintPanes(monitor, console);
  }
}

BENCHMARK(BM_PanesSampleAndPaint)->Arg(EV_PERF_BAR_VIEW)->Arg(EV_PERF_HISTORY_VIEW)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickWithoutMonitor)->Arg(1)->Arg(12)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickWithMonitor)->Arg(1)->Arg(12)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
