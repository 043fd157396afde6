// The entry of the console's local adapter layer: one adapter call on this machine's
// adapters, with the access rule of the sessions (a command that changes an adapter runs only
// in the full-access session after its password check).
#pragma once

#include <cstdint>
#include <memory>

#include "adapter/ioctl_buf.h"

// The layer's version, answered by TRC_GET_VERSION.
inline constexpr std::uint32_t LOCAL_LAYER_VERSION = 112;

// One adapter call. *datasz is the number of data bytes sent on entry and of answer bytes on
// return; `data` holds at least max(maxdata, *datasz) bytes. The first call finds the
// adapters (MR_Init). Answers 0, a firmware status 1-15 (with data), 156, 157, 158, 255, or
// -1 from the password check.
int exec_cmd(std::uint32_t cmd, std::int32_t p1, std::int32_t p2, std::int32_t p3,
             std::uint32_t maxdata, std::uint32_t* datasz, std::uint8_t* data);

// Carries out one accepted command with its ioctl_buf (for TRC_POLL_CHANGES `data` is the
// caller's ChangeEvent buffer and `buffer` is empty). A command that hands its buffer to a
// worker thread leaves `buffer` empty.
int ExecServerCmd(std::uint32_t cmd, std::int32_t p1, std::int32_t p2, std::int32_t p3,
                  std::uint32_t* datasz, std::unique_ptr<IoctlBuffer>& buffer,
                  std::uint8_t* data);

// Ends every session (releasing "RAID_ALL_ACCESS") and closes the adapters, as at the end of
// the console; the next exec_cmd finds the adapters again.
void CloseLocalLayer();
