// Consoles connecting at once: 64 and 256 clients, each with one request on a connection of
// its own, against raidserver and against the bare loopback floor in the same run. Each asks
// for another page of the server list, so a reply that reached the wrong client shows.
// Then raidserver's resident memory after such a burst against its memory when idle.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "benchmarks/support/client_burst.h"
#include "adapter/trc.h"
#include "tests/raidserver/server_fixture.h"
#include "tests/support/process_usage.h"
#include "tests/support/socket_io.h"
#include "tests/support/test_addresses.h"

namespace {

constexpr std::uint16_t kPort = 1047;
constexpr std::uint32_t kServerListPart = 3;
constexpr std::size_t kNamesPerPage = 3;
constexpr std::size_t kSlotSize = 256;
constexpr int kMostClients = 256;

std::string ServerName(std::size_t number) { return "SERVER-" + std::to_string(number); }

// A machine whose server list has a page for every client (pages 1 ... 256), started.
std::unique_ptr<srvtest::TestMachine> StartMachine(const std::string& host, const std::string& address_row) {
  auto m = std::make_unique<srvtest::TestMachine>(host, rs::test::test_address(address_row), "8ld");
  std::string list;
  for (std::size_t n = 1; n <= (kMostClients + 1) * kNamesPerPage; ++n) {
    list += ServerName(n) + "\n";
  }
  m->WriteSharedFile("servlist.dat", list);
  m->Start();
  return m;
}

srvtest::TestMachine& Machine() {
  static std::unique_ptr<srvtest::TestMachine> machine = StartMachine("BURST", "bench.burst.BURST");
  return *machine;
}

// Client i asks for page i + 1, whose first name is number 3 (i + 1) + 1.
rs::bench::Outcome AskForPage(int fd, int client) {
  const std::int32_t page = client + 1;
  const std::vector<std::uint8_t> frame =
      srvtest::Frame(kServerListPart, 0, page, 0, kNamesPerPage * kSlotSize, {}, 0);
  if (!rs::bench::SendAll(fd, frame.data(), frame.size())) return rs::bench::Outcome::kLost;
  AdapterCallReply reply{};
  if (!rs::test::read_exactly(fd, &reply, sizeof reply) ||
      reply.datasz != kNamesPerPage * kSlotSize) {
    return rs::bench::Outcome::kLost;
  }
  std::vector<char> names(reply.datasz);
  if (!rs::test::read_exactly(fd, names.data(), names.size())) return rs::bench::Outcome::kLost;
  // The slot holds the line as read, its line end included.
  std::string first(names.data(), ::strnlen(names.data(), kSlotSize));
  if (!first.empty() && first.back() == '\n') first.pop_back();
  return first == ServerName(static_cast<std::size_t>(page) * kNamesPerPage + 1)
             ? rs::bench::Outcome::kAnswered
             : rs::bench::Outcome::kCrossed;
}

// Iteration time: the burst against raidserver. vs_floor: its time over the same burst
// against the bare floor server.
void BM_ClientsConnectingAtOnce(benchmark::State& state) {
  const std::string floor_address = rs::test::test_address("bench.burst.floor").text();
  rs::bench::FloorServer floor(
      floor_address, kPort, sizeof(AdapterCallHeader),
      std::vector<std::uint8_t>(sizeof(AdapterCallReply) + kNamesPerPage * kSlotSize));
  rs::bench::MeasureBurstAgainstFloor(state, {floor_address, kPort, floor.exchange()},
                                      {Machine().address(), kPort, AskForPage});
}
BENCHMARK(BM_ClientsConnectingAtOnce)
    ->Arg(64)
    ->Arg(kMostClients)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same bursts against a floor that serves each connection at once on a thread of its
// own, kept for reuse, as raidserver does; vs_floor: its time over the bare floor's. What
// serving on such threads costs by itself, without any of raidserver's work.
void BM_ThreadedFloorConnectingAtOnce(benchmark::State& state) {
  const std::string floor_address = rs::test::test_address("bench.burst.floor").text();
  const std::string threaded_address = rs::test::test_address("bench.burst.threaded_floor").text();
  const std::vector<std::uint8_t> reply(sizeof(AdapterCallReply) + kNamesPerPage * kSlotSize);
  rs::bench::FloorServer floor(floor_address, kPort, sizeof(AdapterCallHeader), reply);
  rs::bench::FloorServer threaded(threaded_address, kPort, sizeof(AdapterCallHeader), reply,
                                  rs::bench::FloorThreads::kOwnThread);
  rs::bench::MeasureBurstAgainstFloor(state, {floor_address, kPort, floor.exchange()},
                                      {threaded_address, kPort, threaded.exchange()});
}
BENCHMARK(BM_ThreadedFloorConnectingAtOnce)
    ->Arg(64)
    ->Arg(kMostClients)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// raidserver's resident memory (VmRSS) idle after its start, at the end of a burst of 256
// consoles and kAfterBurst later, on a machine of its own. Goal: after_vs_idle within 2.
void BM_MemoryAfterBurst(benchmark::State& state) {
  constexpr auto kSettle = std::chrono::seconds(2);
  constexpr auto kAfterBurst = std::chrono::seconds(30);
  const std::unique_ptr<srvtest::TestMachine> machine = StartMachine("MEMORY", "bench.burst.MEMORY");
  const pid_t server = machine->server_pid();
  std::this_thread::sleep_for(kSettle);
  const long idle_kb = rs::test::process_rss_kb(server);
  long burst_kb = 0;
  long after_kb = 0;
  int lost = 0;
  int crossed = 0;
  for (auto _ : state) {
    const rs::bench::BurstResult burst = rs::bench::RunBurst(machine->address(), kPort, kMostClients, AskForPage);
    state.SetIterationTime(burst.seconds);
    lost += burst.lost;
    crossed += burst.crossed;
    burst_kb = rs::test::process_rss_kb(server);
    std::this_thread::sleep_for(kAfterBurst);
    after_kb = rs::test::process_rss_kb(server);
  }
  state.counters["idle_kb"] = static_cast<double>(idle_kb);
  state.counters["burst_kb"] = static_cast<double>(burst_kb);
  state.counters["after_kb"] = static_cast<double>(after_kb);
  state.counters["after_vs_idle"] = static_cast<double>(after_kb) / static_cast<double>(idle_kb);
  state.counters["lost"] = lost;
  state.counters["crossed"] = crossed;
}
BENCHMARK(BM_MemoryAfterBurst)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
