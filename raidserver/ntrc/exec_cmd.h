// The entry of raidserver's adapter command layer: one adapter call in, one status out.
#pragma once

#include <cstdint>

#include "adapter/config_parts.h"
#include "adapter/ioctl_buf.h"
#include "raidserver/ntrc/sessions.h"

// Layer version answered by TRC_GET_VERSION.
inline constexpr std::uint32_t kServerLayerVersion = 300;

// Who makes the call: the connection (sessions belong to it) and its staging area (each
// connection keeps its own, so that one console's parts never mix with another's).
struct CallOrigin {
  ConnectionId connection = 0;
  ConfigStaging* staging = nullptr;
  // The connection's peer address (network order), whatever console a relayed open names:
  // the view-only sessions it opens count against it.
  std::uint32_t address = 0;
  // The console it serves: the peer itself, or the console a relayed open names, trusted only
  // to share the peer's places among the consoles behind it.
  std::uint32_t console = 0;
};

// Carries out one adapter call. On entry *datasz is the length of the request's data in
// `data`; on return the length of the answer placed there. `data` must hold at least
// max(maxdata, *datasz, the opcode's answer length) bytes (the request server's data area),
// and TRC_MAX_FRAME_DATA bytes for a gateway command (0xFD), whose plug-in gets it directly.
int exec_cmd(std::uint32_t cmd, std::int32_t param1, std::int32_t param2, std::int32_t param3,
             std::uint32_t maxdata, std::uint32_t* datasz, std::uint8_t* data,
             const CallOrigin& origin);

// Carries out a command for exec_cmd in its driver buffer: the layer's own commands and
// every firmware opcode. For TRC_RAW_MAILBOX the request's data lies at the mailbox.
int ExecServerCmd(std::uint32_t cmd, std::int32_t param1, std::int32_t param2,
                  std::int32_t param3, std::uint32_t* datasz, IoctlBuffer& buf,
                  const CallOrigin& origin);

// The change poll, which works in the caller's own data (room for one ChangeEvent).
int ExecPollCmd(std::uint32_t cmd, std::int32_t session, std::uint32_t* datasz,
                std::uint8_t* data);
