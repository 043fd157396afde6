/*
 * Finds the machine's adapters by opening the SCSI ports "\\.\scsi0:", "\\.\scsi1:", … in turn and
 * probing each one for its firmware class. Every probe reuses one buffer, sized to fit the larger
 * of the two probe answers. Handles of the adapters that answer go to the caller's callback.
 */
#include "adapter/adapter_discovery.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "adapter/ioctl_buf.h"
#include "adapter/mailbox.h"
#include "adapter/trc_opcodes.h"
#include "platform/driver/device.h"

namespace {

constexpr std::uint32_t kAdapterInquiryLength = 152;

// The probes name no drive, so they go out without address rewriting.
int probe(HANDLE device, std::uint8_t opcode, std::uint8_t p1, std::uint8_t p2,
          std::uint32_t length, IoctlBuffer& buffer) {
  const std::uint8_t params[6] = {p1, p2, 0, 0, 0, 0};
  return SendMailboxWithRetries(device, opcode, params, length, buffer.header());
}

}  // namespace

bool ProbeAdapterClass(HANDLE device, std::uint32_t enquiry3_length, IoctlBuffer& buffer,
                       bool* is_8ld) {
  *is_8ld = false;
  if (probe(device, TRC_EXT_CMD, TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL, enquiry3_length, buffer) ==
      TRC_ST_OK) {
    return true;
  }
  *is_8ld = true;
  // Reached only when the enquiry3 probe fails, so is_8ld is already true even if this probe fails
  // too; callers should read it only on a true return.
  return probe(device, TRC_ADP_INQUIRY, 0, 0, kAdapterInquiryLength, buffer) == TRC_ST_OK;
}

std::uint32_t AdapterProbeLength(std::uint32_t enquiry3_length) {
  // The shared buffer must hold either answer: 761 gives 761, 100 gives 152.
  return std::max(enquiry3_length, kAdapterInquiryLength);
}

bool DiscoverAdapters(int max_adapters, std::uint32_t enquiry3_length,
                      const std::function<void(const FoundAdapter&)>& keep) {
  std::unique_ptr<IoctlBuffer> buffer;
  try {
    buffer = std::make_unique<IoctlBuffer>(AdapterProbeLength(enquiry3_length));
  } catch (const std::bad_alloc&) {
    return false;
  }
  int kept = 0;
  for (int n = 0; kept < max_adapters; ++n) {
    char path[24];
    std::snprintf(path, sizeof(path), "\\\\.\\scsi%d:", n);
    HANDLE handle = rs::driver::OpenDevice(path);
    // The first port number that fails to open ends the scan, even if higher numbers would open.
    if (handle == INVALID_HANDLE_VALUE) break;

    bool is_8ld = false;
    if (!ProbeAdapterClass(handle, enquiry3_length, *buffer, &is_8ld)) {
      rs::driver::CloseDevice(handle);
      // A port that answers neither probe does not count toward max_adapters.
      continue;
    }
    // The callback now owns the handle; nothing here closes it.
    keep(FoundAdapter{handle, is_8ld, path});
    ++kept;
  }
  return true;
}
