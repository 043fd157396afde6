// Shared by the emulator and device-layer tests: a temporary machine root with emulated
// adapters built from topology text, a manual clock, and mailbox commands sent through the
// device layer as the programs send them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "adapter/adapter_records.h"
#include "adapter/ioctl_buf.h"
#include "adapter/trc_opcodes.h"
#include "emulator/machine_store.h"
#include "emulator/topology.h"
#include "platform/driver/device.h"
#include "platform/system/clock.h"
#include "tests/support/machine_root.h"

namespace rs::emu::test {

struct Reply {
  // True when DeviceIoControl succeeded; status and data are filled in either way.
  bool call_ok = false;
  uint8_t status = 0;
  std::vector<uint8_t> data;
};

// One mailbox command on a device handle; `in` is copied to the start of the data area.
inline Reply mailbox(HANDLE h, uint8_t opcode, std::array<uint8_t, 6> p, uint32_t length,
                     const std::vector<uint8_t>& in = {}) {
  IoctlBuffer buf(length);
  // Input longer than the data area is cut to `length` bytes.
  if (!in.empty()) std::memcpy(buf.data(), in.data(), std::min<size_t>(in.size(), length));
  FillMailboxRequest(buf.header(), length, MAILBOX_TIMEOUT_INTERACTIVE, opcode, p.data());
  DWORD returned = 0;
  Reply r;
  r.call_ok = rs::driver::DeviceIoControl(h, IOCTL_SCSI_MINIPORT, buf.bytes(), buf.size(),
                                          buf.bytes(), buf.size(), &returned) != FALSE;
  // Read back from the same buffer, which the call both takes and returns.
  r.status = buf.mailbox().status;
  // Always exactly `length` bytes, whatever the device wrote.
  r.data.assign(buf.data(), buf.data() + length);
  return r;
}

template <class T>
T record_of(const Reply& r) {
  T t;
  EXPECT_GE(r.data.size(), sizeof(T));
  // Copies at most the reply's bytes; a short reply also fails the EXPECT above.
  std::memcpy(&t, r.data.data(), std::min(sizeof(T), r.data.size()));
  return t;
}

class EmulatorTest : public ::testing::Test {
 public:
  void SetUp() override {
    scratch_.enter();
    // Moves the manual clock ahead before any machine is parsed, since create() stamps machines
    // with tick_ms().
    clock_.advance(1000000);
  }
  void TearDown() override {
    // Closes only handles that open() recorded.
    for (HANDLE h : handles_) rs::driver::CloseDevice(h);
  }

  void create(const std::string& topology) {
    std::string error;
    std::optional<Machine> m = parse_topology(topology, static_cast<int64_t>(clock_.tick_ms()), &error);
    ASSERT_TRUE(m) << error;
    // Replaces whatever machine the root held with the parsed one.
    MachineStore store(root_.string());
    ASSERT_TRUE(store.replace(*m, &error)) << error;
  }
  void create_preset(const std::string& name) { create(preset_topology(name)); }

  HANDLE open(int port) {
    // Opens "\\.\scsiN:" for port N; failed opens are returned but not recorded.
    std::string name = "\\\\.\\scsi" + std::to_string(port) + ":";
    HANDLE h = rs::driver::OpenDevice(name.c_str());
    if (h != INVALID_HANDLE_VALUE) handles_.push_back(h);
    return h;
  }

  Machine machine() {
    MachineStore store(root_.string());
    Machine copy;
    // Reads through update() without marking a change, and returns a copy.
    EXPECT_TRUE(store.update([&](Machine& m) { copy = m; }));
    return copy;
  }
  void edit(const std::function<void(Machine&)>& fn) {
    MachineStore store(root_.string());
    ASSERT_TRUE(store.update([&](Machine& m) {
      fn(m);
      // Marks the change inside the same update, after the edit.
      m.mark_changed();
    }));
  }

  // Declaration order matters here: root_ reads scratch_'s path, and scoped_ installs clock_, so
  // each must come after the member it uses.
  rs::test::MachineRoot scratch_{"emu"};
  std::filesystem::path root_ = scratch_.path();
  rs::sys::ManualClock clock_;
  rs::sys::ScopedClock scoped_{clock_};
  std::vector<HANDLE> handles_;
};

}  // namespace rs::emu::test
