// One firmware command through raidserver on loopback against the same command sent to the
// emulator directly and against a bare loopback echo of the same frames, on machines of 1, 4
// and 12 adapters; a pass-through INQUIRY of a drive through raidserver against that firmware
// command; and the request rate of 64 connections at once.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "adapter/trc.h"
#include "platform/driver/device.h"
#include "tests/raidserver/server_fixture.h"
#include "tests/support/socket_io.h"
#include "tests/support/test_addresses.h"

namespace {

constexpr std::uint8_t kGetRebuildRate = 0x23;

srvtest::TestMachine& Machine() {
  static std::unique_ptr<srvtest::TestMachine> machine = [] {
    auto m = std::make_unique<srvtest::TestMachine>("BENCH", rs::test::test_address("bench.request.BENCH"), "8ld");
    m->Start();
    return m;
  }();
  return *machine;
}

void BM_FirmwareCommandEmulatorAlone(benchmark::State& state) {
  Machine().Enter();
  rs::driver::Device adapter("\\\\.\\scsi0:");
  IoctlBuffer buf(1);
  const std::uint8_t params[6] = {};
  for (auto _ : state) {
    FillMailboxRequest(buf.header(), 1, MAILBOX_TIMEOUT_INTERACTIVE, kGetRebuildRate, params);
    rs::driver::DeviceIoControl(adapter.get(), IOCTL_SCSI_MINIPORT, buf.bytes(), buf.size(),
                                buf.bytes(), buf.size(), nullptr);
    benchmark::DoNotOptimize(buf.data()[0]);
  }
}
BENCHMARK(BM_FirmwareCommandEmulatorAlone);

void BM_FirmwareCommandThroughRaidserver(benchmark::State& state) {
  srvtest::Client client(Machine().address());
  const srvtest::Reply opened = client.Open("BENCH", TRC_ACCESS_VIEW_ONLY);
  for (auto _ : state) {
    benchmark::DoNotOptimize(client.Call(kGetRebuildRate, 0, 0, 0, 1).status);
  }
  client.Call(TRC_CLOSE_SESSION, static_cast<std::int32_t>(opened.word()));
}
BENCHMARK(BM_FirmwareCommandThroughRaidserver);

// TRC_SCSI_INQUIRY: the INQUIRY pass-through block and the error-count command behind it.
void BM_PassThroughInquiryThroughRaidserver(benchmark::State& state) {
  srvtest::Client client(Machine().address());
  const srvtest::Reply opened = client.Open("BENCH", TRC_ACCESS_VIEW_ONLY);
  for (auto _ : state) {
    benchmark::DoNotOptimize(client.Call(TRC_SCSI_INQUIRY, 0, 0, 0, 38).status);
  }
  client.Call(TRC_CLOSE_SESSION, static_cast<std::int32_t>(opened.word()));
}
BENCHMARK(BM_PassThroughInquiryThroughRaidserver);

// The floor under any request: a server on loopback that answers the same frame, of the same
// size, with no work between. It reads the 24-byte request and writes an 8-byte reply header
// and one data byte, as raidserver does for the rebuild-rate read.
class EchoServer {
 public:
  EchoServer() : address_(rs::test::test_address("bench.request.echo").text()) {
    listener_ = rs::test::listen_tcp(address_, 1047, 16);
    if (listener_ < 0) return;
    std::thread([fd = listener_] {
      for (;;) {
        const int c = ::accept(fd, nullptr, nullptr);
        if (c < 0) return;
        std::thread([c] {
          AdapterCallHeader request;
          const std::uint8_t reply[sizeof(AdapterCallReply) + 1] = {0, 0, 0, 0, 1, 0, 0, 0, 30};
          while (rs::test::read_exactly(c, &request, sizeof request))
            if (::send(c, reply, sizeof reply, MSG_NOSIGNAL) != sizeof reply) break;
          ::close(c);
        }).detach();
      }
    }).detach();
  }
  const std::string& address() const { return address_; }

 private:
  std::string address_;
  int listener_ = -1;
};

EchoServer& Echo() {
  static EchoServer echo;
  return echo;
}

void BM_LoopbackEcho(benchmark::State& state) {
  srvtest::Client client(Echo().address());
  for (auto _ : state) {
    benchmark::DoNotOptimize(client.Call(kGetRebuildRate, 0, 0, 0, 1).status);
  }
}
BENCHMARK(BM_LoopbackEcho);

// A machine of n adapters of the 40ld preset, with raidserver running.
std::unique_ptr<srvtest::TestMachine> StartMachine(int adapters) {
  const std::string host = "BENCH" + std::to_string(adapters);
  auto m = std::make_unique<srvtest::TestMachine>(host, rs::test::test_address("bench.request." + host), "");
  m->CreateAdapters("40ld", adapters);
  m->Start();
  return m;
}

using Clock = std::chrono::steady_clock;

// Mean seconds of a rebuild-rate call on the connection, over `calls` calls in a row.
double MeanCall(srvtest::Client& client, int calls) {
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) client.Call(kGetRebuildRate, 0, 0, 0, 1);
  return std::chrono::duration<double>(Clock::now() - start).count() / calls;
}

// A rebuild-rate read. "x_echo" is its mean time over that of an echo round trip measured
// right before and right after it, in runs of their own (a server that waits between single
// calls answers late, as any idle thread wakes late).
template <int kAdapters>
void BM_FirmwareReadThroughRaidserver(benchmark::State& state) {
  // Made at first use, after the machine-root state it stops with at exit.
  static const std::unique_ptr<srvtest::TestMachine> machine = StartMachine(kAdapters);
  srvtest::Client echo(Echo().address());
  srvtest::Client client(machine->address());
  const srvtest::Reply opened = client.Open(machine->host_name(), TRC_ACCESS_VIEW_ONLY);
  constexpr int kEchoes = 3000;
  MeanCall(echo, kEchoes / 10);
  const double echo_before = MeanCall(echo, kEchoes);
  const auto start = Clock::now();
  for (auto _ : state) {
    if (client.Call(kGetRebuildRate, 0, 0, 0, 1).status != TRC_ST_OK) state.SkipWithError("read failed");
  }
  const double read = std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(state.iterations());
  const double echo_after = MeanCall(echo, kEchoes);
  state.counters["x_echo"] = read / ((echo_before + echo_after) / 2);
  client.Call(TRC_CLOSE_SESSION, static_cast<std::int32_t>(opened.word()));
}
BENCHMARK_TEMPLATE(BM_FirmwareReadThroughRaidserver, 1);
BENCHMARK_TEMPLATE(BM_FirmwareReadThroughRaidserver, 4);
BENCHMARK_TEMPLATE(BM_FirmwareReadThroughRaidserver, 12);

// 64 connections with a session each (the full-access one and 63 view-only ones).
void BM_RequestsWith64Connections(benchmark::State& state) {
  srvtest::Client client(Machine().address());
  const std::int32_t mode = state.thread_index() == 0 ? TRC_ACCESS_FULL : TRC_ACCESS_VIEW_ONLY;
  const srvtest::Reply opened = client.Open("BENCH", mode);
  if (opened.status != TRC_ST_OK) {
    state.SkipWithError("session refused");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(client.Call(kGetRebuildRate, 0, 0, 0, 1).status);
  }
  state.SetItemsProcessed(state.iterations());
  const std::int32_t slot =
      mode == TRC_ACCESS_FULL ? 0 : static_cast<std::int32_t>(opened.word());
  client.Call(TRC_CLOSE_SESSION, slot);
}
BENCHMARK(BM_RequestsWith64Connections)->Threads(64)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
