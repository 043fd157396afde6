// raidserver's commands for the devices behind its adapters: pass-through commands with
// their worker threads, the drive test, and the enclosures a session watches.
#pragma once

#include <cstdint>

#include "adapter/ioctl_buf.h"
#include "adapter/worker_results.h"
#include "raidserver/ntrc/exec_cmd.h"

// The opcodes carried out here (0xC4-0xC6, 0xC8-0xCD, 0xCF, 0xD5-0xDA, 0xDF, 0xE0, 0xE5).
bool IsDeviceCmd(std::uint8_t opcode);
int ExecDeviceCmd(std::uint32_t cmd, std::int32_t param1, std::int32_t param2,
                  std::int32_t param3, std::uint32_t* datasz, IoctlBuffer& buf,
                  const CallOrigin& origin);

// Results of long commands finished by worker threads, for the full-access session's poll.
WorkerResultTable& CompletedCommands();
// Every drive: no test, no result (MR_Init).
void ResetDeviceTables();

// The enclosure step of a change poll of `session` on `adapter`: a new snapshot (event may
// be null) or the comparison.
bool WatchEnclosures(ClientSession& session, int adapter, bool snapshot, ChangeEvent* event);
