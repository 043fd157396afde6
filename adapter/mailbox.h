// Sending one mailbox command to an adapter with the retry rule of the console's local layer
// and raidserver: a driver call that fails is tried again at once; an answer that leaves the
// status at 0xAA (not executed) is tried again, from the fourth try on after a pause.
#pragma once

#include <cstdint>

#include "adapter/ioctl_buf.h"
#include "platform/system/win32_types.h"

struct MailboxRetryRule {
  std::uint32_t timeout_seconds = MAILBOX_TIMEOUT_INTERACTIVE;
  int tries = 10;
  int pause_from_try = 4;  // a 0xAA answer of this try or a later one is followed by a pause
  std::uint32_t pause_ms = 100;
};
inline constexpr MailboxRetryRule kInteractiveMailboxRule{};

// Fills header and mailbox for each try and sends the buffer (input = output, data length
// + 36 bytes) with IOCTL_SCSI_MINIPORT. Answers the adapter's status byte, or TRC_ST_FAILED
// when no try got an answer. The data area is not touched.
int SendMailboxWithRetries(HANDLE device, std::uint8_t opcode, const std::uint8_t params[6],
                           std::uint32_t data_length, ioctl_buf* buffer,
                           const MailboxRetryRule& rule = kInteractiveMailboxRule);
