// The adapter emulator of one machine root: the backend behind the device layer. Each
// command locks the machine's state file, runs on the adapter of its port and saves the
// state when it changed, so all handles, threads and processes of the machine share one set
// of adapters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "emulator/machine_store.h"
#include "emulator/model.h"

namespace rs::emu {

// A host disk as the machine presents it.
struct HostDisk {
  HostDiskSpec spec;
  int adapter = 0;  // dense adapter number (as the programs number adapters); -1 foreign
};

class Emulator {
 public:
  explicit Emulator(std::string root);

  // Number of ports "\\.\scsiN:" that open (0 when the machine has no emulator state).
  int port_count();

  // One IOCTL_SCSI_MINIPORT request on a port: `buffer` is the whole ioctl_buf of `length`
  // bytes (36 + data length). False when the driver call fails (bad buffer, unknown port,
  // injected call failure); otherwise the status byte and answer are in the buffer.
  // `caller` identifies the handle in the journal.
  bool miniport(int port, uint8_t* buffer, uint32_t length, const std::string& caller = {});

  // Host disks "\\.\PhysicalDriveN": every logical drive of every adapter, in port and
  // LD order. The disk answers the adapter probes as its adapter would, and 0x82 with its
  // adapter number (dense, in port order, as the programs number adapters) and LD.
  int disk_count();
  bool disk_miniport(int disk, uint8_t* buffer, uint32_t length, const std::string& caller = {});
  // Reads a host disk's data (the logical drive's store, the one 0xCE reads too).
  bool disk_read(int disk, uint64_t offset, uint8_t* buffer, uint32_t length);
  // The disk's drive layout (IOCTL_DISK_GET_DRIVE_LAYOUT): byte 32 = 0x42 for dynamic disks.
  bool disk_layout(int disk, uint8_t* layout, uint32_t length);

  // Why the machine's state cannot be read ("cannot read <path>: it is a directory"); empty
  // when it can, or the machine has none.
  std::string state_fault();

  MachineStore& store() { return store_; }

 private:
  std::optional<HostDisk> host_disk(int disk);

  MachineStore store_;
};

// Machine time used for long operations: the root's clock (scalable), in milliseconds.
int64_t machine_now_ms();
int64_t machine_wall_time();

}  // namespace rs::emu
