// The device layer: the miniport driver's device objects as the programs reach them.
//
//   "\\.\scsi%d:"        an adapter port; opening fails past the machine's last port.
//                        IOCTL_SCSI_MINIPORT carries one ioctl_buf (header, CmdMailbox, data)
//                        in place: input = output, length 36 + data length; the status byte
//                        and the answer are written back into it. IOCTL_SCSI_RESCAN_BUS is
//                        accepted and does nothing.
//   "\\.\PhysicalDrive%d" a host disk (a logical drive of an emulated adapter): the same
//                        IOCTL_SCSI_MINIPORT probes, the disk ioctls below and sector reads.
//
// Any number of handles per device, no share modes enforced; commands on one adapter run
// one at a time, across threads and processes. All calls are thread-safe. A failing call
// returns FALSE (or INVALID_HANDLE_VALUE) and sets GetLastError().
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/win32_types.h"

namespace rs::driver {

// Disk requests of the host disk map (Windows' conventional values).
inline constexpr DWORD IOCTL_DISK_GET_DRIVE_LAYOUT = 0x7400C;
inline constexpr DWORD IOCTL_DISK_FIND_NEW_DEVICES = 0x74018;
// Output size of IOCTL_DISK_GET_DRIVE_LAYOUT as the programs ask it; byte 32 is the
// partition type of the first partition entry (0x42 = dynamic disk).
inline constexpr DWORD DRIVE_LAYOUT_SIZE = 168;

// Why the machine's adapters cannot be reached at all now (the file that keeps them cannot be
// read): "The adapters cannot be reached: <that file and what stands there>."; empty when they
// can, or the machine has none. A program that finds no adapter says it beside its own words.
std::string AdapterStateFault();

// Opens a device by its Win32 name (case-insensitive). INVALID_HANDLE_VALUE when the
// device does not exist on this machine.
HANDLE OpenDevice(const char* name);
BOOL CloseDevice(HANDLE device);

// DeviceIoControl on a device handle. For IOCTL_SCSI_MINIPORT the input and output must be
// the same buffer of at least 36 bytes. `returned` (may be null) gets the output length.
BOOL DeviceIoControl(HANDLE device, DWORD code, void* in, DWORD in_length, void* out,
                     DWORD out_length, DWORD* returned);

// Reads `length` bytes at byte `offset` of a PhysicalDrive handle.
BOOL ReadDevice(HANDLE device, std::uint64_t offset, void* buffer, DWORD length, DWORD* read);

// RAII owner of a device handle.
class Device {
 public:
  Device() = default;
  explicit Device(const char* name) : handle_(OpenDevice(name)) {}
  ~Device() { reset(); }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  Device(Device&& other) noexcept : handle_(other.handle_) { other.handle_ = INVALID_HANDLE_VALUE; }
  Device& operator=(Device&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = other.handle_;
      other.handle_ = INVALID_HANDLE_VALUE;
    }
    return *this;
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  void reset() {
    if (valid()) CloseDevice(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace rs::driver
