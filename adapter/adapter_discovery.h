// Finding the adapters of the machine, as the console's local layer and raidserver both do:
// the SCSI ports "\\.\scsi%d:" are opened in turn and each is probed for its firmware class.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "adapter/ioctl_buf.h"
#include "platform/system/win32_types.h"

struct FoundAdapter {
  HANDLE handle;
  bool is_8ld;  // answered only TRC_ADP_INQUIRY: the 8-LD firmware
  std::string device_path;
};

// Probes one device (an adapter port or a host disk) for the firmware class of the adapter
// behind it: the enquiry3 probe (TRC_EXT_CMD 0x0F with p2 2 and `enquiry3_length` data bytes)
// answers for the 40-LD class, else TRC_ADP_INQUIRY for the 8-LD class. False when neither
// answers. `buffer` holds AdapterProbeLength(enquiry3_length) data bytes.
bool ProbeAdapterClass(HANDLE device, std::uint32_t enquiry3_length, IoctlBuffer& buffer,
                       bool* is_8ld);
std::uint32_t AdapterProbeLength(std::uint32_t enquiry3_length);

// Opens "\\.\scsi%d:" for n = 0, 1, ... until an open fails or `max_adapters` were kept. A
// device that answers the enquiry3 probe (TRC_EXT_CMD 0x0F with p2 2 and `enquiry3_length`
// data bytes) is of the 40-LD class, else one that answers TRC_ADP_INQUIRY of the 8-LD
// class; `keep` takes over its handle. A device that answers neither is closed and skipped.
// Returns false, having opened nothing, when no probe buffer can be had.
bool DiscoverAdapters(int max_adapters, std::uint32_t enquiry3_length,
                      const std::function<void(const FoundAdapter&)>& keep);
