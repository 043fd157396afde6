// A console's wait beside a crowd that holds every place.
// - A newcomer beside 63 addresses that hold every view-only session, each with a keep-alive
//   every 50 ms and opening again at once when its session ended (the machine's clock ten times
//   as fast, so that the places the crowd took last are no longer new after 1.5 s): iteration
//   time, the newcomer's wait from its first open until it holds a place that its first
//   keep-alive, 2 s of the machine's time later, finds still its own; `tries` the opens it took.
// - The administrator behind a relay while one outsider behind it holds every connection the
//   target allows the relay, each a full-access open without a password: iteration time, the
//   login through the relay (open and password check), which first takes the place of the
//   outsider's oldest relay.
// Here: the newcomer 0.55 ms, at its first try each time; the login 3.6 ms (9.8 loaded). Before, the
// newcomer never kept a place in 20 tries (its session, idle longest, went to the first member
// of the crowd put out), and the administrator's open through the relay was answered 255.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "adapter/trc.h"
#include "raidserver/connection_count.h"
#include "tests/raidserver/server_fixture.h"
#include "tests/support/test_addresses.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// 63 addresses, one view-only session each, kept busy until destroyed.
class BusyCrowd {
 public:
  BusyCrowd(const std::string& server, const std::string& host) {
    const rs::test::TestAddressBlock crowd = rs::test::test_address_block("raidserver.crowd.viewers");
    for (int i = 0; i < crowd.count; ++i) {
      threads_.emplace_back([this, server, host, from = crowd.at(i)] {
        srvtest::Client client(server, from);
        std::int32_t slot = -1;
        bool held_once = false;
        while (!stop_) {
          if (slot < 0 || client.Call(TRC_KEEP_ALIVE, slot).status != TRC_ST_OK) {
            const srvtest::Reply open = client.Open(host, TRC_ACCESS_VIEW_ONLY);
            slot = open.status == TRC_ST_OK ? static_cast<std::int32_t>(open.word()) : -1;
            if (slot >= 0 && !held_once) {
              held_once = true;
              ++holding_;
            }
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
      });
    }
  }
  ~BusyCrowd() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }
  bool AllIn() const { return holding_ == static_cast<int>(threads_.size()); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> holding_{0};
  std::vector<std::thread> threads_;
};

void BM_NewcomerBesideABusyCrowd(benchmark::State& state) {
  constexpr double kScale = 10;
  const auto machine_time = [&](int ms) { return std::chrono::milliseconds(static_cast<int>(ms / kScale)); };
  constexpr int kMostTries = 20;
  srvtest::TestMachine machine("BUSY", rs::test::test_address("bench.crowd.BUSY"), "8ld");
  machine.SetClockScale(kScale);
  machine.Start();
  BusyCrowd crowd(machine.address(), "BUSY");
  const auto in_by = Clock::now() + std::chrono::seconds(30);
  while (!crowd.AllIn() && Clock::now() < in_by) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!crowd.AllIn()) {
    state.SkipWithError("the crowd did not get in");
    return;
  }
  srvtest::Client newcomer(machine.address(), rs::test::test_address("raidserver.crowd.newcomer"));
  int tries = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(machine_time(15000));
    state.ResumeTiming();
    const auto start = Clock::now();
    double waited = -1;
    for (int attempt = 0; attempt < kMostTries && waited < 0; ++attempt) {
      ++tries;
      const srvtest::Reply open = newcomer.Open("BUSY", TRC_ACCESS_VIEW_ONLY);
      if (open.status != TRC_ST_OK) continue;
      const double opened_after = SecondsSince(start);
      const auto slot = static_cast<std::int32_t>(open.word());
      std::this_thread::sleep_for(machine_time(2000));
      if (newcomer.Call(TRC_KEEP_ALIVE, slot).status == TRC_ST_OK) waited = opened_after;
      newcomer.Call(TRC_CLOSE_SESSION, slot);
    }
    if (waited < 0) {
      state.SkipWithError("no place kept past its first keep-alive");
      return;
    }
    state.SetIterationTime(waited);
  }
  state.counters["tries"] = benchmark::Counter(tries, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_NewcomerBesideABusyCrowd)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// The outsider's connections through the relay, each a full-access open of the target; opened
// again until answered, as the target counts a closed relay only once it has seen it close.
bool FillRelay(const std::string& relay, std::vector<std::unique_ptr<srvtest::Client>>& outsider) {
  outsider.clear();
  const auto by = Clock::now() + std::chrono::seconds(30);
  while (static_cast<int>(outsider.size()) < kConnectionsPerAddress && Clock::now() < by) {
    auto client = std::make_unique<srvtest::Client>(relay, rs::test::test_address("raidserver.crowd.outsider"));
    if (client->Open("TR", TRC_ACCESS_FULL).status == TRC_ST_OK) {
      outsider.push_back(std::move(client));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return static_cast<int>(outsider.size()) == kConnectionsPerAddress;
}

void BM_AdministratorLoginBehindARelayBesideAnOutsider(benchmark::State& state) {
  srvtest::TestMachine target("TR", rs::test::test_address("bench.crowd.TARGET"), "8ld");
  srvtest::TestMachine relay("RR", rs::test::test_address("bench.crowd.RELAY"), "8ld");
  relay.AddHost("TR", target.address());
  target.SetPassword("secret");
  target.Start();
  relay.Start();
  std::vector<std::unique_ptr<srvtest::Client>> outsider;
  for (auto _ : state) {
    state.PauseTiming();
    if (!FillRelay(relay.address(), outsider)) {
      state.SkipWithError("the outsider did not fill the relay's places");
      return;
    }
    state.ResumeTiming();
    const auto start = Clock::now();
    srvtest::Client admin(relay.address(), rs::test::test_address("raidserver.crowd.admin"));
    if (admin.Open("TR", TRC_ACCESS_FULL).status != TRC_ST_OK || admin.CheckPassword("secret").status != TRC_ST_OK) {
      state.SkipWithError("the administrator was refused");
      return;
    }
    state.SetIterationTime(SecondsSince(start));
    admin.Call(TRC_CLOSE_SESSION, 0);
  }
}
BENCHMARK(BM_AdministratorLoginBehindARelayBesideAnOutsider)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace
