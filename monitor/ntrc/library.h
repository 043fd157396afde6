// raidwatch's adapter command library: adapter discovery, exec_cmd with its buffer handling,
// the dispatcher ExecServerCmd, pass-through commands to drives with their worker threads,
// and the driver call (one try, 864000 s). It shares the records, opcodes and the mailbox
// fill of console/access/ntrc.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/win32_types.h"

namespace monitor::ntrc {

inline constexpr int kMaxAdapters = 12;
inline constexpr int kClassProbing = 255;

// The buffer of one command: ioctl_buf header and data area (shared with a worker thread
// that outlives the call).
using CmdBuffer = std::shared_ptr<std::vector<std::uint8_t>>;

// exec_cmd_entry / exec_cmd: one adapter call. `max_data` is accepted and not used;
// `*data_length` is the caller's data length in, the answer length out.
int exec_cmd_entry(std::uint32_t cmd, std::int32_t p1, std::int32_t p2, std::int32_t p3,
                   std::uint32_t max_data, std::uint32_t* data_length, std::uint8_t* data);
int exec_cmd(std::uint32_t cmd, std::int32_t p1, std::int32_t p2, std::int32_t p3,
             std::uint32_t max_data, std::uint32_t* data_length, std::uint8_t* data);

int ExecServerCmd(std::uint32_t cmd, std::int32_t p1, std::int32_t p2, std::int32_t p3,
                  std::uint32_t* data_length, const CmdBuffer& buffer);
int ExecPassThruCmd(int adapter, std::uint8_t extra, std::uint8_t mode, int channel, int target,
                    std::uint8_t opcode, std::uint32_t* data_length, const CmdBuffer& buffer,
                    std::int32_t parameter);

// One mailbox command, one try; answers the status byte as the driver left it (0xAA when
// the command was not executed).
int IssueMailboxCmd(HANDLE device, std::uint8_t opcode, const std::uint8_t params[6],
                    std::uint32_t data_length, std::uint8_t* ioctl_buffer);

// Adapter discovery (run by the first exec_cmd).
void MR_Init();

// The change poll is not supported by this library.
int PollConfigChange();

// Closes every handle and sets the first-use flag again (tests; a service process keeps its
// handles until it ends).
void ResetLibrary();

// Worker results and drive-test state of one drive (adapter, channel x 16 + target).
struct WorkerEntry {
  std::uint8_t status = 153;
  std::uint8_t extra = 153;
  std::uint8_t test_progress = 255;
  std::uint8_t test_abort = 0;
};

}  // namespace monitor::ntrc
