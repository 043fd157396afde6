// What the device layer needs of whatever stands in for the adapters: ports that open,
// mailbox requests on them, and the host disks. The adapter emulator registers itself as the
// default backend.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace rs::driver {

class Backend {
 public:
  virtual ~Backend() = default;
  // Ports "\\.\scsi0:" .. "\\.\scsi{n-1}:" open; the first one past them does not.
  virtual int port_count() = 0;
  // One IOCTL_SCSI_MINIPORT buffer (36 + data length bytes). False = the driver call fails.
  virtual bool miniport(int port, std::uint8_t* buffer, std::uint32_t length,
                        const std::string& caller) = 0;
  // Host disks "\\.\PhysicalDrive0" .. "{n-1}".
  virtual int disk_count() = 0;
  virtual bool disk_miniport(int disk, std::uint8_t* buffer, std::uint32_t length,
                             const std::string& caller) = 0;
  // Reads a host disk's data; false = the read fails.
  virtual bool disk_read(int disk, std::uint64_t offset, std::uint8_t* buffer, std::uint32_t length) = 0;
  // IOCTL_DISK_GET_DRIVE_LAYOUT's answer (`length` bytes).
  virtual bool disk_layout(int disk, std::uint8_t* layout, std::uint32_t length) = 0;
  // Why no adapter can be reached now, in words that name the file the adapters are kept in
  // and what stands there; empty when nothing keeps them from being reached.
  virtual std::string state_fault() = 0;
};

// Makes the default backend of a machine root; called once per root, on the first open.
using BackendFactory = std::shared_ptr<Backend> (*)(const std::string& root);

// Sets the default backend. Without one the machine has no ports and no disks.
void SetDefaultBackend(BackendFactory factory);

}  // namespace rs::driver
