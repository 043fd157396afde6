// The cost of one mailbox command through the device layer into the emulator: handle
// lookup, the machine's state file read under its lock, the command, and (for commands that
// change the adapter) the state file written back.
#include <benchmark/benchmark.h>

#include <string>

#include "adapter/ioctl_buf.h"
#include "adapter/trc_opcodes.h"
#include "emulator/machine_store.h"
#include "emulator/topology.h"
#include "platform/driver/device.h"
#include "tests/support/machine_root.h"

namespace {

class Machine {
 public:
  explicit Machine(const char* preset) {
    root_.enter();
    std::string error;
    auto m = rs::emu::parse_topology(rs::emu::preset_topology(preset), 0, &error);
    rs::emu::MachineStore(root_.path()).replace(*m, &error);
    device_ = rs::driver::Device("\\\\.\\scsi0:");
  }
  ~Machine() { device_.reset(); }
  HANDLE handle() const { return device_.get(); }

 private:
  rs::test::MachineRoot root_{"emu-bench"};
  rs::driver::Device device_;
};

void run(benchmark::State& state, const char* preset, uint8_t opcode, std::array<uint8_t, 6> p,
         uint32_t length) {
  Machine machine(preset);
  IoctlBuffer buf(length);
  DWORD n = 0;
  for (auto _ : state) {
    FillMailboxRequest(buf.header(), length, MAILBOX_TIMEOUT_INTERACTIVE, opcode, p.data());
    buf.data()[0] = static_cast<uint8_t>(state.iterations() % 100);
    bool ok = rs::driver::DeviceIoControl(machine.handle(), IOCTL_SCSI_MINIPORT, buf.bytes(),
                                          buf.size(), buf.bytes(), buf.size(), &n);
    if (!ok || buf.mailbox().status != 0) state.SkipWithError("command failed");
    benchmark::DoNotOptimize(buf.bytes());
  }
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

BENCHMARK(BM_NotifyPoll40);
BENCHMARK(BM_Enquiry3);
BENCHMARK(BM_Enquiry8);
BENCHMARK(BM_SetRebuildRate);
BENCHMARK(BM_ReadConfig40);

}  // namespace

BENCHMARK_MAIN();
