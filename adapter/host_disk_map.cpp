/*
 * Builds the host's disk map and answers the dynamic-disk query. MapPhysicalDrives asks every
 * adapter handle to rescan its bus and the host to look for new disks. It then opens
 * PhysicalDrive0, 1, ... until one fails to open, and asks the adapter behind each disk for that
 * disk's adapter and logical-drive numbers. Each disk number is stored in that slot, and one
 * adapter's list can then be padded with the disk numbers the host gives next. IsDynamicDisk reads
 * one disk's drive layout.
 */
#include "adapter/host_disk_map.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "adapter/adapter_discovery.h"
#include "adapter/ioctl_buf.h"
#include "adapter/mailbox.h"
#include "adapter/trc_opcodes.h"
#include "platform/driver/device.h"
#include "platform/system/os_version.h"

namespace {

constexpr std::uint32_t kSectorSize = 512;
// Larger than the driver's 28-byte header: the rescan request is given some room.
constexpr std::uint32_t kRescanBufferSize = 32;
constexpr DWORD kFirstDynamicMajor = 5;

// Names host disk n; 32 characters hold the 17-character prefix, any int and the terminator.
std::string DiskName(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "\\\\.\\PhysicalDrive%d", n);
  return name;
}

// Rescanning runs before the enumeration, so disks of newly reported logical drives can be opened;
// the new-device request goes only to disk 0 and is skipped when that disk does not open.
void Rescan(std::span<const HANDLE> adapters) {
  for (HANDLE handle : adapters) {
    std::array<std::uint8_t, kRescanBufferSize> header{};
    // Only HeaderLength (28) is set; the rest of the header stays zero.
    header[0] = SRB_HEADER_LENGTH;
    rs::driver::DeviceIoControl(handle, IOCTL_SCSI_RESCAN_BUS, header.data(), SRB_HEADER_LENGTH,
                                header.data(), SRB_HEADER_LENGTH, nullptr);
  }
  rs::driver::Device first(DiskName(0).c_str());
  if (first.valid()) {
    rs::driver::DeviceIoControl(first.get(), rs::driver::IOCTL_DISK_FIND_NEW_DEVICES, nullptr, 0,
                                nullptr, 0, nullptr);
  }
}

// The adapter and logical drive of one host disk, when an adapter of ours carries it.
bool LdOfDisk(HANDLE disk, std::uint32_t probe_length, IoctlBuffer& buffer, int* adapter, int* ld) {
  // Answers false, leaving *adapter and *ld untouched, when the probe, the read or the mailbox
  // command fails. Byte 0 of the answer is the adapter and byte 1 the logical drive.
  bool is_8ld = false;
  if (!ProbeAdapterClass(disk, probe_length, buffer, &is_8ld)) return false;
  std::array<std::uint8_t, kSectorSize> sector{};
  DWORD read = 0;
  if (!rs::driver::ReadDevice(disk, kSectorSize, sector.data(), kSectorSize, &read)) return false;
  const std::uint8_t none[6] = {};
  if (SendMailboxWithRetries(disk, TRC_GET_LD_OF_DISK, none, 2, buffer.header()) != TRC_ST_OK) {
    return false;
  }
  *adapter = buffer.data()[0];
  *ld = buffer.data()[1];
  return true;
}

}  // namespace

bool DiskMapCountValid(std::int32_t ld_count) { return ld_count >= 0 && ld_count <= DISK_MAP_LDS; }

int MapPhysicalDrives(std::uint32_t* map, const DiskMapRules& rules,
                      std::span<const HANDLE> adapters, std::int32_t complete_adapter,
                      std::int32_t ld_count) {
  if (!DiskMapCountValid(ld_count)) return TRC_ST_FAILED;
  // Every word is cleared, so an adapter without disks keeps count 0 and map[0] counts only
  // adapters that got one.
  std::memset(map, 0, DiskMapWords(rules.adapters) * sizeof *map);
  IoctlBuffer buffer(AdapterProbeLength(rules.enquiry3_probe_length));
  Rescan(adapters);
  // The map is map[0], then a 41-word block per adapter: the count at 1 + 41a and the disk of
  // drive l at 2 + 41a + l. For adapter 1, drive 3 that is count map[42] and entry map[46].
  auto count_of = [&](int a) -> std::uint32_t& { return map[1 + DISK_MAP_STRIDE * a]; };
  auto entry_of = [&](int a, int l) -> std::uint32_t& { return map[2 + DISK_MAP_STRIDE * a + l]; };

  int n = 0;
  for (;; ++n) {
    rs::driver::Device disk(DiskName(n).c_str());
    // Disk numbers are taken as contiguous: the first number that does not open ends the scan, and
    // n then holds it.
    if (!disk.valid()) break;
    int a = 0, l = 0;
    if (!LdOfDisk(disk.get(), rules.enquiry3_probe_length, buffer, &a, &l)) continue;
    // Answers outside the map are dropped, so no index leaves the adapter's block.
    if (a >= rules.adapters || l >= DISK_MAP_LDS) continue;
    // map[0] grows only on an adapter's first disk.
    if (count_of(a) == 0) ++map[0];
    entry_of(a, l) = static_cast<std::uint32_t>(n);
    // The count never passes the 40 entries, whatever the disks answer.
    if (count_of(a) < DISK_MAP_LDS) ++count_of(a);
  }

  // Completion example: with count 2, ld_count 4 and the scan stopped at n = 5, entries 2 and 3
  // get disks 5 and 6 and the count becomes 4. A count already at or above ld_count is left alone.
  if (complete_adapter >= 0 && complete_adapter < rules.adapters) {
    std::uint32_t& count = count_of(complete_adapter);
    const auto wanted = static_cast<std::uint32_t>(ld_count);
    if (count < wanted) {
      if (count == 0) ++map[0];
      for (std::uint32_t l = count, next = static_cast<std::uint32_t>(n); l < wanted; ++l, ++next) {
        entry_of(complete_adapter, static_cast<int>(l)) = next;
      }
      count = wanted;
    }
  }
  // Succeeds only when at least one adapter holds an entry.
  return map[0] != 0 ? TRC_ST_OK : TRC_ST_FAILED;
}

int IsDynamicDisk(std::uint8_t* data, std::int32_t disk) {
  // Cleared first, so every failure leaves 0 in data[0].
  data[0] = 0;
  OSVERSIONINFO version{};
  version.dwOSVersionInfoSize = sizeof version;
  // A major version below 5 fails before any disk is opened.
  if (!GetVersionEx(&version) || version.dwMajorVersion < kFirstDynamicMajor) return TRC_ST_FAILED;
  rs::driver::Device device(DiskName(disk).c_str());
  if (!device.valid()) return TRC_ST_FAILED;
  std::array<std::uint8_t, rs::driver::DRIVE_LAYOUT_SIZE> layout{};
  // Byte 32 of the drive layout is the type of its first partition entry. The layout call must
  // succeed and that type must be 0x42.
  if (rs::driver::DeviceIoControl(device.get(), rs::driver::IOCTL_DISK_GET_DRIVE_LAYOUT, nullptr, 0,
                                  layout.data(), rs::driver::DRIVE_LAYOUT_SIZE, nullptr) &&
      layout[32] == PARTITION_TYPE_DYNAMIC) {
    data[0] = 1;
    return TRC_ST_OK;
  }
  return TRC_ST_FAILED;
}
