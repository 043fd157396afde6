/*
 * Keeps a fixed table of up to 12 discovered local adapters, each with its handle, device path and
 * firmware class. MR_Init fills it through the discovery callback and CloseAdapters empties it.
 * Lookups by index or by handle give invalid values outside the filled range. IssueMailboxCmd
 * rewrites drive addresses for 40-LD adapters before handing the six parameters to the mailbox
 * retry loop.
 */
#include "console/access/ntrc/adapter_table.h"

#include "adapter/adapter_discovery.h"
#include "adapter/enquiry3_state.h"
#include "adapter/mailbox.h"
#include "console/access/ntrc/device_commands.h"
#include "console/access/ntrc/notifier.h"
#include "console/access/ntrc/worker_results.h"
#include "platform/driver/device.h"

namespace {

struct LocalAdapter {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string name;
  bool is_8ld = true;
};

LocalAdapter adapters[MAX_LOCAL_ADAPTERS];
int adapter_count = 0;

// Device opcodes that name a drive by channel and target in p1 and p2. The layer's own
// pass-through opcodes stand in the list too; they never reach the mailbox.
bool addresses_device(std::uint8_t opcode) {
  switch (opcode) {
    case 0x06: case 0x08: case 0x18: case 0x28: case 0x31: case 0x6A: case 0x75: case 0x76:
    case 0xC4: case 0xC5: case 0xC6: case 0xC8: case 0xC9: case 0xCA: case 0xCB: case 0xCC:
    case 0xCD:
      return true;
    default:
      return false;
  }
}

}  // namespace

void CloseAdapters() {
  for (auto& a : adapters) {
    if (a.handle != INVALID_HANDLE_VALUE) rs::driver::CloseDevice(a.handle);
    // Each entry goes back to its defaults, so stale names and classes do not survive a rescan.
    a = LocalAdapter{};
  }
  adapter_count = 0;
}

void MR_Init() {
  CloseAdapters();
  ResetWorkerResults();
  ResetDriveTests();

  const bool probed = DiscoverAdapters(MAX_LOCAL_ADAPTERS, ENQ3_RECORD_SIZE, [](const FoundAdapter& found) {
    // Entries are appended in discovery order, and adapter_count grows with each kept device.
    adapters[adapter_count++] = LocalAdapter{found.handle, found.device_path, found.is_8ld};
  });
  if (!probed) show_layer_box("Memory Error");
}

int AdapterCount() { return adapter_count; }

HANDLE AdapterHandle(int adapter) {
  return adapter >= 0 && adapter < adapter_count ? adapters[adapter].handle : INVALID_HANDLE_VALUE;
}

std::string AdapterDeviceName(int adapter) {
  return adapter >= 0 && adapter < adapter_count ? adapters[adapter].name : std::string();
}

bool AdapterIs8Ld(std::int32_t adapter) {
  // The check is against MAX_LOCAL_ADAPTERS rather than adapter_count, so an unfilled entry
  // answers its default of true.
  return adapter < 0 || adapter >= MAX_LOCAL_ADAPTERS || adapters[adapter].is_8ld;
}

int AdapterOfHandle(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) return -1;
  for (int i = 0; i < MAX_LOCAL_ADAPTERS; ++i) {
    if (adapters[i].handle == handle) return i;
  }
  return -1;
}

int FlattenDevice(std::int8_t adapter, std::uint8_t opcode, std::uint8_t* p1, std::uint8_t* p2) {
  // A negative adapter, an 8-LD adapter or an opcode that names no drive answers 0 and leaves p1
  // and p2 unchanged; otherwise channel 2, target 5 becomes p1 0, p2 37.
  if (adapter < 0 || AdapterIs8Ld(adapter) || !addresses_device(opcode)) return 0;
  *p2 = static_cast<std::uint8_t>(*p1 * 16 + *p2);
  *p1 = 0;
  return 1;
}

int FlattenDeviceByHandle(HANDLE handle, std::uint8_t opcode, std::uint8_t* p1, std::uint8_t* p2) {
  return FlattenDevice(static_cast<std::int8_t>(AdapterOfHandle(handle)), opcode, p1, p2);
}

int IssueMailboxCmd(HANDLE handle, std::uint8_t opcode, std::uint8_t p1, std::uint8_t p2,
                    std::uint8_t p3, std::uint8_t p4, std::uint8_t p5, std::uint8_t p6,
                    std::uint32_t data_length, ioctl_buf* buffer, std::int8_t adapter) {
  // Adapter -1 means the caller knows only the handle, so the index is looked up in the table.
  if (adapter == -1) {
    FlattenDeviceByHandle(handle, opcode, &p1, &p2);
  } else {
    FlattenDevice(adapter, opcode, &p1, &p2);
  }
  const std::uint8_t params[6] = {p1, p2, p3, p4, p5, p6};
  return SendMailboxWithRetries(handle, opcode, params, data_length, buffer);
}
