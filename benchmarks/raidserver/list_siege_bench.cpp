// The administrator's keep-alive while 12 and 32 clients without a session ask for the server
// list again and again and the registration server never answers (it takes connections into
// its queue and reads nothing, as a stopped roll_keep does): each list waits 5 s for roll_call.
// Iteration time: one keep-alive's round trip; max_ms the longest of the run. Here, loaded:
// 0.26 ms (longest 15 ms) with 12 clients, 0.24 ms (11 ms) with 32. When the lists waited under
// the command lock, the keep-alive behind 12 such clients went unanswered past the client's
// 10 s, and was seen to wait 30 to 81 s.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "adapter/trc.h"
#include "tests/raidserver/list_siege.h"
#include "tests/raidserver/server_fixture.h"
#include "tests/support/socket_io.h"
#include "tests/support/test_addresses.h"

namespace {

// A registration server that takes connections into its queue and never reads them.
class SilentRegistrar {
 public:
  explicit SilentRegistrar(const std::string& address)
      : fd_(rs::test::listen_tcp(address, 1048, SOMAXCONN)) {}
  ~SilentRegistrar() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool listening() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

void BM_KeepAliveWhileClientsAskForTheList(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  SilentRegistrar registrar(rs::test::test_address("bench.list_siege.registrar").text());
  srvtest::TestMachine machine("SIEGE", rs::test::test_address("bench.list_siege.SIEGE"), "8ld");
  machine.Start();
  // Pointed at the registration server after the start, whose registration would wait too.
  machine.WriteSharedFile("rollkeep.dat", rs::test::test_address("bench.list_siege.registrar").text() + "\n");
  srvtest::Client admin(machine.address());
  if (!registrar.listening() || admin.Open("SIEGE", TRC_ACCESS_FULL).status != TRC_ST_OK) {
    state.SkipWithError("no server");
    return;
  }
  srvtest::ListSiege siege(machine.address(), clients, "bench.list_siege.clients");
  while (!siege.AllAsking()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The lists are under way: a roll_call waits for the registration server.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  double longest = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (admin.Call(TRC_KEEP_ALIVE, 0).status != TRC_ST_OK) state.SkipWithError("keep-alive refused");
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(took);
    longest = std::max(longest, took);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  state.counters["max_ms"] = longest * 1000;
}
BENCHMARK(BM_KeepAliveWhileClientsAskForTheList)
    ->Arg(12)
    ->Arg(32)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
