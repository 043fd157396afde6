// The cost of one mailbox command through the device layer into the emulator: handle lookup,
// the machine's lock, the command, and (for commands that change the adapter) the state file
// written back; on machines of 1 and 12 adapters. Each command is also reported as
// "x_flock_read": its time over that of taking the machine's lock and reading its state file,
// which is what every command cost at the least while each one read the file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "adapter/ioctl_buf.h"
#include "adapter/trc_opcodes.h"
#include "emulator/machine_store.h"
#include "platform/driver/device.h"
#include "platform/system/file_io.h"
#include "tests/support/machine_root.h"

namespace {

class Machine {
 public:
  Machine(const char* preset, int adapters) {
    root_.enter();
    root_.create_adapters(preset, adapters);
    device_ = rs::driver::Device("\\\\.\\scsi0:");
  }
  ~Machine() { device_.reset(); }
  HANDLE handle() const { return device_.get(); }
  rs::emu::MachineStore store() const { return rs::emu::MachineStore(root_.path()); }

 private:
  rs::test::MachineRoot root_{"emu-bench"};
  rs::driver::Device device_;
};

void flock_read(const rs::emu::MachineStore& store) {
  rs::sys::FileLock lock(store.dir() + "/machine.lock");
  std::string text;
  rs::sys::read_bounded_file(store.state_path(), 1u << 26, text);
  benchmark::DoNotOptimize(text.data());
}

using Clock = std::chrono::steady_clock;

void run(benchmark::State& state, const char* preset, uint8_t opcode, std::array<uint8_t, 6> p,
         uint32_t length) {
  Machine machine(preset, static_cast<int>(state.range(0)));
  const rs::emu::MachineStore store = machine.store();
  IoctlBuffer buf(length);
  DWORD n = 0;
  std::chrono::duration<double> floor_time{}, command_time{};
  for (auto _ : state) {
    // Each command paired with one lock-and-read right before it, so both meet the same load.
    const auto start = Clock::now();
    flock_read(store);
    const auto floored = Clock::now();
    FillMailboxRequest(buf.header(), length, MAILBOX_TIMEOUT_INTERACTIVE, opcode, p.data());
    buf.data()[0] = static_cast<uint8_t>(state.iterations() % 100);
    bool ok = rs::driver::DeviceIoControl(machine.handle(), IOCTL_SCSI_MINIPORT, buf.bytes(),
                                          buf.size(), buf.bytes(), buf.size(), &n);
    if (!ok || buf.mailbox().status != 0) state.SkipWithError("command failed");
    benchmark::DoNotOptimize(buf.bytes());
    const auto done = Clock::now();
    floor_time += floored - start;
    command_time += done - floored;
    state.SetIterationTime(std::chrono::duration<double>(done - floored).count());
  }
  state.counters["x_flock_read"] = command_time / floor_time;
}

// The floor itself: the machine's lock taken and its state file read.
void BM_FlockReadStateFile(benchmark::State& state) {
  Machine machine("40ld", static_cast<int>(state.range(0)));
  const rs::emu::MachineStore store = machine.store();
  for (auto _ : state) flock_read(store);
}
// A read that leaves the adapter unchanged: the console's 2-second notify poll.
void BM_NotifyPoll40(benchmark::State& s) { run(s, "40ld", TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_NOTIFY_ONLY}, 44); }
// The full Enquiry3 read.
void BM_Enquiry3(benchmark::State& s) { run(s, "40ld", TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL}, 1024); }
// The 8-LD enquiry.
void BM_Enquiry8(benchmark::State& s) { run(s, "8ld", TRC_ENQUIRY, {}, 168); }
// A command that changes the adapter: the state file is written back each time.
void BM_SetRebuildRate(benchmark::State& s) { run(s, "40ld", TRC_SET_REBUILD_RATE, {}, 1); }
// The largest record.
void BM_ReadConfig40(benchmark::State& s) { run(s, "40ld", TRC_EXT_CMD, {TRC_EXT_READ_CONFIG40}, 25412); }

BENCHMARK(BM_FlockReadStateFile)->Arg(1)->Arg(12);
BENCHMARK(BM_NotifyPoll40)->Arg(1)->Arg(12)->UseManualTime();
BENCHMARK(BM_Enquiry3)->Arg(1)->Arg(12)->UseManualTime();
BENCHMARK(BM_Enquiry8)->Arg(1)->Arg(12)->UseManualTime();
BENCHMARK(BM_SetRebuildRate)->Arg(1)->Arg(12)->UseManualTime();
BENCHMARK(BM_ReadConfig40)->Arg(1)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
