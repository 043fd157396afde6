#include "raidserver/ntrc/exec_cmd.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "adapter/trc.h"
#include "adapter/host_disk_map.h"
#include "raidserver/gateway_plugins.h"
#include "raidserver/ntrc/adapter_table.h"
#include "raidserver/ntrc/opcode_table.h"
#include "raidserver/server_log.h"

namespace {

bool g_first_call = true;

// Where the request's data lies in the driver buffer.
std::uint32_t DataPosition(std::uint8_t opcode) {
  if (opcode == TRC_RAW_MAILBOX) return offsetof(ioctl_buf, mbox);
  return NeedsPassThruArea(opcode) ? PASSTHRU_DATA_OFFSET : MIOCTL_INFO_SIZE;
}

// raidserver probes its adapters with the enquiry3 up to the per-device values.
constexpr std::uint32_t kEnquiry3ProbeLength = 761;
// A device inquiry answers what the buffer holds behind the pass-through block, up to 88.
constexpr std::uint32_t kDeviceInquiryAnswerLimit = 88;

int Refuse(std::uint32_t* datasz) {
  *datasz = 0;
  return TRC_ST_FAILED;
}

// The host disk map in the caller's data (DiskMapWords(8) words); datasz stays as sent. A
// count the map cannot be completed to is refused before anything is written.
int MapDisks(std::int32_t adapter, std::int32_t ld_count, std::uint32_t* datasz,
             std::uint8_t* data) {
  if (!DiskMapCountValid(ld_count)) return Refuse(datasz);
  std::array<std::uint32_t, DiskMapWords(kMaxServerAdapters)> map{};
  std::vector<HANDLE> handles;
  for (int a = 0; a < AdapterCount(); ++a) handles.push_back(AdapterAt(a)->handle);
  const int status = MapPhysicalDrives(map.data(), {kMaxServerAdapters, kEnquiry3ProbeLength},
                                       handles, adapter, ld_count);
  std::memcpy(data, map.data(), sizeof map);
  return status;
}

}  // namespace

int exec_cmd(std::uint32_t cmd, std::int32_t param1, std::int32_t param2, std::int32_t param3,
             std::uint32_t maxdata, std::uint32_t* datasz, std::uint8_t* data,
             const CallOrigin& origin) {
  if (g_first_call) {
    g_first_call = false;
    const int kept = AdapterCount();
    const int found = RescanAdapters();
    if (found != kept) {
      PrintAndLogMessage(RS_EVENT_WARNING,
                         "Looking for the adapters again at the first command found " + std::to_string(found) +
                             " where the start found " + std::to_string(kept) + ": the " + std::to_string(kept) +
                             " found at the start stay in use",
                         1);
    }
    LoadGatewayPlugins();
  }
  const std::uint8_t opcode = TrcOpcode(cmd);
  const int adapter = TrcAdapter(cmd);

  // The adapter byte of a gateway command names a plug-in, not an adapter of this machine.
  if (opcode == TRC_GATEWAY_CMD) {
    return GatewayExecCmd(cmd, param1, param2, param3, maxdata, datasz, data, TRC_MAX_FRAME_DATA);
  }

  if (opcode == TRC_IS_DYNAMIC_DISK) return IsDynamicDisk(data, param1);
  if (opcode == TRC_MAP_PHYSICAL_DRIVES) return MapDisks(param1, param2, datasz, data);
  if (opcode == TRC_POLL_CHANGES) return ExecPollCmd(cmd, param1, datasz, data);
  // Adapters beyond the count are refused before the tables look at their firmware type.
  if (!IsValidCmd(opcode) || adapter >= AdapterCount()) return Refuse(datasz);
  const int direction = DirectionForCmd(opcode, param1);
  if (direction < 0) return Refuse(datasz);

  const int length = DataLen(opcode, param1, AdapterType(adapter));
  std::uint32_t limit;
  if (length == DATA_LEN_FROM_REQUEST) {
    if (maxdata > TRC_MAX_FRAME_DATA) return Refuse(datasz);
    limit = maxdata;
  } else {
    limit = static_cast<std::uint32_t>(length) + MIOCTL_INFO_SIZE;
  }
  if (*datasz > limit) return Refuse(datasz);

  IoctlBuffer buf(limit + (NeedsPassThruArea(opcode) ? PASSTHRU_BLOCK_SIZE : 0));
  const std::uint32_t position = DataPosition(opcode);
  if (direction & DIR_DATA_IN) std::memcpy(buf.bytes() + position, data, *datasz);

  const int status = ExecServerCmd(cmd, param1, param2, param3, datasz, buf, origin);
  if (!TrcStatusHasData(status)) *datasz = 0;
  // Only answers travel back; a command without answer data sends none.
  if (opcode == TRC_DEVICE_INQUIRY && TrcStatusHasData(status)) {
    *datasz = std::min({maxdata, kDeviceInquiryAnswerLimit, buf.size() - position});
  }
  if (direction & DIR_DATA_OUT) {
    std::memcpy(data, buf.bytes() + position, *datasz);
  } else {
    *datasz = 0;
  }
  return status;
}
