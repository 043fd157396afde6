/*
 * Allocates the zero-filled request buffer and fills the header and mailbox of one try, leaving
 * the data area as the caller wrote it.
 */
#include "adapter/ioctl_buf.h"

#include <cstring>

#include "adapter/trc_opcodes.h"

IoctlBuffer::IoctlBuffer(std::uint32_t data_length) : bytes_(MIOCTL_INFO_SIZE + data_length, 0) {}

void FillMailboxRequest(ioctl_buf* buf, std::uint32_t data_length, std::uint32_t timeout,
                        std::uint8_t opcode, const std::uint8_t params[6]) {
  buf->srb.HeaderLength = SRB_HEADER_LENGTH;
  buf->srb.Timeout = timeout;
  // Length covers the 8 mailbox bytes plus the data.
  buf->srb.Length = data_length + sizeof(CmdMailbox);
  buf->mbox.opcode = opcode;
  // The 0xAA preset lets the sender tell an unexecuted command from an answer.
  buf->mbox.status = static_cast<std::uint8_t>(TRC_ST_NOT_EXECUTED);
  std::memcpy(buf->mbox.p, params, sizeof(buf->mbox.p));
}
