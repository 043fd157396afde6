// One firmware command through raidserver on loopback against the same command sent to the
// emulator directly, a pass-through INQUIRY of a drive through raidserver against that
// firmware command, and the request rate of 64 connections at once.
#include <benchmark/benchmark.h>

#include <memory>

#include "adapter/trc.h"
#include "platform/driver/device.h"
#include "tests/raidserver/server_fixture.h"

namespace {

constexpr std::uint8_t kGetRebuildRate = 0x23;

srvtest::TestMachine& Machine() {
  static std::unique_ptr<srvtest::TestMachine> machine = [] {
    auto m = std::make_unique<srvtest::TestMachine>("BENCH", 30, "8ld");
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
