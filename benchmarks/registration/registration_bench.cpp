// Registration throughput: keep-alive registrations and whole-list reads per second against
// a running roll_keep (each request its own connection, every request logged as the service
// logs it), clients connecting at once, and the store's own cost of handing out a full list
// of 2000 names. The whole-list walk and the bursts are set against the bare loopback floor
// (accept, receive, send, close) in the same run.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "benchmarks/support/client_burst.h"
#include "platform/system/clock.h"
#include "platform/system/machine.h"
#include "platform/system/machine_root.h"
#include "registration/core/registration_wire.h"
#include "registration/core/server_list_store.h"
#include "tests/support/machine_root.h"
#include "tests/support/program_process.h"
#include "tests/support/socket_io.h"
#include "tests/support/test_addresses.h"

namespace {

const std::string kAddress = rs::test::test_address("bench.roll_keep").text();
const std::string kFloorAddress = rs::test::test_address("bench.roll_keep_floor").text();
constexpr std::uint16_t kPort = 1048;
constexpr std::uint8_t kUnknownOperation = 7;

// One request on its own connection; the number of names in the reply (op 3), or -1.
int call(std::uint8_t op, std::uint8_t datasz, const std::string& name = "",
         const std::string& address = kAddress, const std::string& source = "") {
  const int s = rs::test::connect_tcp(address, kPort, source);
  if (s < 0) return -1;
  std::vector<std::uint8_t> request{op, datasz, datasz};
  request.insert(request.end(), name.begin(), name.end());
  ::send(s, request.data(), request.size(), MSG_NOSIGNAL);
  std::array<std::uint8_t, 2 + 3 * 256> reply{};
  int names = -1;
  if (rs::test::read_exactly(s, reply.data(), 2)) {
    names = op == 3 ? reply[1] : 0;
    if (op == 3 && !rs::test::read_exactly(s, reply.data() + 2, std::size_t{reply[1]} * 256)) names = -1;
  }
  // Reset rather than close: thousands of connections leave no TIME_WAIT behind.
  linger reset{1, 0};
  ::setsockopt(s, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(s);
  return names;
}

// A whole list walk as roll_call makes it; the number of names.
int walk() {
  int total = 0;
  for (std::uint8_t part = 0;; ++part) {
    const int n = call(3, part);
    if (n <= 0) return total;
    total += n;
  }
}

// The floor of a walk: as many connections to the bare server, each answered with a part.
void floor_walk(int connections) {
  for (int i = 0; i < connections; ++i) call(3, 0, "", kFloorAddress);
}

double seconds_of(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// roll_keep on a machine root of its own, for the whole run.
class Keeper {
 public:
  Keeper() {
    root_.enter();
    rs::sys::machine_root();
    rs::sys::set_machine_identity("keeper", kAddress);
    rs::sys::set_clock_scale(20);  // finished connections are closed within 25 ms
    try {
      keeper_.start_service("ROLL_KEEPER", "roll_keep", kAddress, kPort);
    } catch (const std::runtime_error&) {
      // Left as it is: every request then fails and the benchmarks report it.
    }
  }
  ~Keeper() { keeper_.stop(SIGKILL); }
  // Brings the list to n names "SERVER-1" ... (registered for good), from as many client
  // addresses as the names one address may hold ask for.
  void fill(int n) {
    const rs::test::TestAddressBlock clients = rs::test::test_address_block("bench.roll_keep.clients");
    while (count_ < n) {
      const std::string name = "SERVER-" + std::to_string(++count_);
      call(1, static_cast<std::uint8_t>(name.size()), name, kAddress,
           clients.at((count_ - 1) / registration::kMaxNamesPerAddress % clients.count).text());
    }
  }

 private:
  rs::test::MachineRoot root_{"regbench"};
  rs::test::ProgramProcess keeper_;
  int count_ = 0;
};

Keeper& keeper() {
  static Keeper k;
  return k;
}

void BM_KeepAliveRegistration(benchmark::State& state) {
  keeper();
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) names.push_back("RAIDSERVER-" + std::to_string(i) + " (Windows NT 6.1)");
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& name = names[i++ % names.size()];
    if (call(4, static_cast<std::uint8_t>(name.size()), name) != 0) state.SkipWithError("refused");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeepAliveRegistration)->UseRealTime();

// Iteration time: one walk. vs_floor: its time over as many connections to the floor as the
// walk made (the list may hold more than n names: keep-alive names of an earlier benchmark
// live on for 18 s).
void BM_WholeListRead(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  keeper().fill(n);
  // The floor answers every connection with a part of three names, as the walk's parts are.
  rs::bench::FloorServer floor(
      kFloorAddress, kPort, registration::kRequestHeaderSize,
      registration::encode_reply(registration::QUERY_SERVER_LIST_EXT, registration::kResultSuccess,
                                 registration::kNamesPerPart, {"A", "B", "C"}));
  constexpr int kPerPart = static_cast<int>(registration::kNamesPerPart);
  double walk_seconds = 0;
  double floor_seconds = 0;
  int got = 0;
  for (auto _ : state) {
    const double took = seconds_of([&] { got = walk(); });
    if (got < n) state.SkipWithError("short list");
    state.SetIterationTime(took);
    walk_seconds += took;
    // One connection per part of up to three names, and the empty part that ends the walk.
    floor_seconds += seconds_of([&] { floor_walk((got + kPerPart - 1) / kPerPart + 1); });
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["names"] = got;
  state.counters["vs_floor"] = walk_seconds / floor_seconds;
}
BENCHMARK(BM_WholeListRead)
    ->Arg(7)
    ->Arg(768)
    ->Arg(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Client i sends the unknown operation with datasz i (and that many bytes), which roll_keep
// echoes in its reply: a reply that reached the wrong client shows.
rs::bench::Outcome echo_datasz(int fd, int client) {
  const auto datasz = static_cast<std::uint8_t>(client);
  std::vector<std::uint8_t> request{kUnknownOperation, datasz, datasz};
  request.resize(registration::kRequestHeaderSize + datasz, 'x');
  if (!rs::bench::SendAll(fd, request.data(), request.size())) return rs::bench::Outcome::kLost;
  std::array<std::uint8_t, registration::kReplyHeaderSize> reply{};
  if (!rs::test::read_exactly(fd, reply.data(), reply.size())) return rs::bench::Outcome::kLost;
  return reply[0] == registration::kResultSuccess && reply[1] == datasz
             ? rs::bench::Outcome::kAnswered
             : rs::bench::Outcome::kCrossed;
}

// Iteration time: the burst against roll_keep. vs_floor: its time over the same burst
// against the floor.
void BM_ClientsConnectingAtOnce(benchmark::State& state) {
  keeper();
  rs::bench::FloorServer floor(kFloorAddress, kPort, registration::kRequestHeaderSize,
                               {registration::kResultSuccess, 0});
  rs::bench::MeasureBurstAgainstFloor(state, {kFloorAddress, kPort, floor.exchange()},
                                      {kAddress, kPort, echo_datasz});
}
BENCHMARK(BM_ClientsConnectingAtOnce)
    ->Arg(64)
    ->Arg(256)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The store alone: one walk over a full list of 2000 names, without sockets.
void BM_StoreFullListWalk(benchmark::State& state) {
  registration::ServerListStore store([] { return 1u; }, [](std::string_view) {},
                                      [](std::string_view, std::string_view) {});
  store.InitialiseVariables();
  for (int i = 0; i < registration::MAX_SERVER_POSSIBLE; ++i)
    store.register_server("RAIDSERVER-" + std::to_string(i) + " (Windows NT 6.1)",
                          static_cast<std::uint32_t>(i / registration::kMaxNamesPerAddress));
  std::array<std::string, 3> names;
  for (auto _ : state) {
    int count = 0;
    for (std::uint8_t part = 0;; ++part) {
      store.query_server_inparts(count, names, part, 0x0100007F, 0);
      if (count == 0) break;
      benchmark::DoNotOptimize(names);
    }
  }
  state.SetItemsProcessed(state.iterations() * registration::MAX_SERVER_POSSIBLE);
}
BENCHMARK(BM_StoreFullListWalk);

}  // namespace

BENCHMARK_MAIN();
