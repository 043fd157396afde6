/*
 * Sends one mailbox command up to rule.tries times. Header and mailbox are refilled before each
 * try, because the previous answer may have overwritten them.
 */
#include "adapter/mailbox.h"

#include "adapter/trc_opcodes.h"
#include "platform/driver/device.h"
#include "platform/system/clock.h"

int SendMailboxWithRetries(HANDLE device, std::uint8_t opcode, const std::uint8_t params[6],
                           std::uint32_t data_length, ioctl_buf* buffer,
                           const MailboxRetryRule& rule) {
  const DWORD length = data_length + MIOCTL_INFO_SIZE;
  for (int attempt = 1; attempt <= rule.tries; ++attempt) {
    FillMailboxRequest(buffer, data_length, rule.timeout_seconds, opcode, params);
    DWORD returned = 0;
    if (!rs::driver::DeviceIoControl(device, IOCTL_SCSI_MINIPORT, buffer, length, buffer, length,
                                     &returned)) {
      continue;
    }
    // Any status but 0xAA is an answer, success or error, and ends the loop. A failed driver call
    // retries without a pause.
    if (buffer->mbox.status != TRC_ST_NOT_EXECUTED) return buffer->mbox.status;
    if (attempt >= rule.pause_from_try) Sleep(rule.pause_ms);
  }
  return TRC_ST_FAILED;
}
