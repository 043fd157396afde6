/*
 * Keeps a fixed table of up to kMaxServerAdapters adapter rows and their count, filled by
 * discovery and emptied by MR_Close; lookups by index or handle all read this table. MR_Init
 * empties and refills it. RescanAdapters discovers into a separate array and adopts it only when
 * the count matches, otherwise closing the new handles. Commands go through IssueMailboxCmd, which
 * rewrites the device address on certain opcodes for 40-LD adapters before passing six parameter
 * bytes to the mailbox retry routine.
 */
#include "raidserver/ntrc/adapter_table.h"

#include <array>

#include "adapter/adapter_discovery.h"
#include "adapter/mailbox.h"
#include "adapter/trc_opcodes.h"
#include "raidserver/ntrc/device_cmds.h"
#include "platform/driver/device.h"

namespace {

std::array<AdapterEntry, kMaxServerAdapters> g_adapters;
int g_adapter_count = 0;

// The same length as the change poll's enquiry3 read.
constexpr std::uint32_t kProbeEnquiry3Length = 761;

// Sets the limits for each firmware type, and any other type gets all-zero limits. For example, an
// 8-LD row gets 5 channels, 16 targets and 80 devices (5 × 16).
void SetLimits(AdapterEntry& row, int type) {
  row.type = type;
  switch (type) {
    case FW_TYPE_8LD:
      row.channel_limit = 5, row.target_limit = 16, row.device_count = 80;
      break;
    case FW_TYPE_40LD:
      row.channel_limit = 16, row.target_limit = 256, row.device_count = 256;
      break;
    default:
      row.channel_limit = 0, row.target_limit = 0, row.device_count = 0;
      break;
  }
}

// Only these 13 opcodes take the flattened address. FlattenDevice leaves p1 and p2 of every other
// opcode as given.
bool IsFlattenedOpcode(std::uint8_t opcode) {
  switch (opcode) {
    case 0x06: case 0x08: case 0x18: case 0x28: case 0x31: case 0x6A: case 0x75: case 0x76:
    case 0xC4: case 0xC5: case 0xC8: case 0xC9: case 0xCA:
      return true;
    default:
      return false;
  }
}

// Finds the adapters into `rows`; answers how many.
int Discover(std::array<AdapterEntry, kMaxServerAdapters>& rows) {
  int count = 0;
  // Each found adapter fills the next row, and rows past the count keep their defaults.
  // kMaxServerAdapters, the size of rows, is passed as the limit.
  DiscoverAdapters(kMaxServerAdapters, kProbeEnquiry3Length, [&](const FoundAdapter& found) {
    AdapterEntry& row = rows[static_cast<std::size_t>(count++)];
    row.handle = found.handle;
    SetLimits(row, found.is_8ld ? FW_TYPE_8LD : FW_TYPE_40LD);
    row.device_path = found.device_path;
  });
  return count;
}

}  // namespace

int MR_Init() {
  // Closing first keeps a repeated MR_Init from holding on to the handles of the earlier
  // discovery.
  MR_Close();
  ResetDeviceTables();
  g_adapter_count = Discover(g_adapters);
  return g_adapter_count;
}

int RescanAdapters() {
  ResetDeviceTables();
  std::array<AdapterEntry, kMaxServerAdapters> found;
  const int count = Discover(found);
  // A different count leaves the old table and count in place, and the newly opened handles are
  // closed. For example, with 2 adapters at start and 1 found now, the 1 new handle is closed and
  // 1 is returned while AdapterCount stays 2.
  if (count != g_adapter_count) {
    for (AdapterEntry& row : found) {
      if (row.handle != nullptr) rs::driver::CloseDevice(row.handle);
    }
    return count;
  }
  // The old handles are closed before the new rows replace them. MR_Close also sets the count to
  // 0, which the lines below restore.
  MR_Close();
  g_adapters = std::move(found);
  g_adapter_count = count;
  return count;
}

void MR_Close() {
  for (AdapterEntry& row : g_adapters) {
    if (row.handle != nullptr) rs::driver::CloseDevice(row.handle);
    // Every row is reset, not only those below the count, so no stale handle or path is left to
    // match AdapterIndexOf later.
    row = AdapterEntry{};
  }
  g_adapter_count = 0;
}

int AdapterCount() { return g_adapter_count; }

const AdapterEntry* AdapterAt(int adapter) {
  if (adapter < 0 || adapter >= g_adapter_count) return nullptr;
  return &g_adapters[static_cast<std::size_t>(adapter)];
}

int AdapterType(int adapter) {
  const AdapterEntry* row = AdapterAt(adapter);
  return row != nullptr ? row->type : FW_TYPE_NONE;
}

int AdapterIndexOf(HANDLE handle) {
  for (int i = 0; i < kMaxServerAdapters; ++i) {
    // Scans all rows, not only those below the count. A null handle never matches, even though
    // empty rows hold null.
    if (g_adapters[static_cast<std::size_t>(i)].handle == handle && handle != nullptr) return i;
  }
  return -1;
}

void FlattenDevice(HANDLE handle, std::uint8_t opcode, std::uint8_t& p1, std::uint8_t& p2) {
  const int row = AdapterIndexOf(handle);
  if (row < 0 || g_adapters[static_cast<std::size_t>(row)].type != FW_TYPE_40LD) return;
  if (!IsFlattenedOpcode(opcode)) return;
  // Example: p1 2 and p2 5 become p1 0 and p2 37. The sum is cast to a byte, so a result past 255
  // wraps.
  p2 = static_cast<std::uint8_t>(p2 + p1 * 16);
  p1 = 0;
}

int IssueMailboxCmd(HANDLE handle, std::uint8_t opcode, std::uint8_t p1, std::uint8_t p2,
                    std::uint8_t p3, std::uint8_t p4, std::uint8_t p5, std::uint8_t p6,
                    std::uint32_t length, ioctl_buf* buf) {
  FlattenDevice(handle, opcode, p1, p2);
  const std::uint8_t params[6] = {p1, p2, p3, p4, p5, p6};
  return SendMailboxWithRetries(handle, opcode, params, length, buf);
}

int IssueAdapterCmd(int adapter, std::uint8_t opcode, std::uint8_t p1, std::uint8_t p2,
                    std::uint8_t p3, IoctlBuffer& buf) {
  const AdapterEntry* row = AdapterAt(adapter);
  // An index outside the count fails without touching any device.
  if (row == nullptr) return TRC_ST_FAILED;
  return IssueMailboxCmd(row->handle, opcode, p1, p2, p3, 0, 0, 0, buf.data_length(),
                         buf.header());
}
