/*
 * Runs one local adapter call. exec_cmd takes the recursive layer lock, installs the device
 * commands once, and calls run_call. run_call checks the opcode against the opcode table and the
 * full-access rule, sizes an ioctl buffer, stages the sent data, and passes the buffer to
 * ExecServerCmd. ExecServerCmd answers session commands and a few opcodes it builds itself, sends
 * firmware opcodes through the mailbox, and hands the rest to installed handlers. run_call then
 * copies the answer back, clipped to the caller's buffer and the data area. A failed allocation
 * anywhere below exec_cmd becomes TRC_ST_FAILED with a box.
 */
#include "console/access/ntrc/local_exec.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "adapter/adapter_call.h"
#include "adapter/config_parts.h"
#include "adapter/trc_opcodes.h"
#include "console/access/ntrc/adapter_table.h"
#include "console/access/ntrc/change_poll.h"
#include "console/access/ntrc/device_commands.h"
#include "console/access/ntrc/layer_hooks.h"
#include "console/access/ntrc/notifier.h"
#include "console/access/ntrc/opcode_table.h"
#include "console/access/ntrc/sessions.h"

namespace {

// Set once MR_Init has run. CloseLocalLayer clears it, so the next call finds the adapters again.
bool adapters_found = false;
std::once_flag device_commands_installed;
// exec_cmd may be entered again from inside a command (enclosure reads of the change poll)
// and from other threads of the console.
std::recursive_mutex layer_lock;

// The configuration staging buffer of the transfer in parts.
ConfigStaging staging;

// Keeps the low eight bits, because the mailbox takes byte parameters: 0x1FF and -1 both become
// 0xFF.
std::uint8_t byte_of(std::int32_t v) { return static_cast<std::uint8_t>(v); }

// Data area of the command's buffer: behind the pass-through block where there is one.
std::uint8_t* data_area(IoctlBuffer& buffer, std::uint8_t opcode) {
  return buffer.bytes() + (NeedsPassThruArea(opcode) ? PASSTHRU_DATA_OFFSET : MIOCTL_INFO_SIZE);
}

// The fourth byte p4 is nonzero only in the packed hot-spare form; every other caller passes 0.
int mailbox(int adapter, std::uint8_t opcode, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3,
            std::uint8_t p4, std::uint32_t length, IoctlBuffer& buffer) {
  return IssueMailboxCmd(AdapterHandle(adapter), opcode, p1, p2, p3, p4, 0, 0, length,
                         buffer.header(), -1);
}

// Lets TransferConfigPart drive the part transfer with the shared staging buffer. Whenever it
// needs the firmware, it calls back with the firmware opcode and a length, and the part number, p2
// and p3 go out as mailbox bytes.
int config_part(int adapter, std::uint8_t opcode, std::int32_t part, std::int32_t p2,
                std::int32_t p3, std::uint32_t* datasz, IoctlBuffer& buffer) {
  return TransferConfigPart(opcode, part, datasz, buffer.data(), staging,
                            [&](std::uint8_t firmware, std::uint32_t length) {
                              return mailbox(adapter, firmware, byte_of(part), byte_of(p2),
                                             byte_of(p3), 0, length, buffer);
                            });
}

int firmware_command(int adapter, std::uint8_t opcode, std::int32_t p1, std::int32_t p2,
                     std::int32_t p3, std::uint32_t* datasz, IoctlBuffer& buffer) {
  switch (opcode) {
    case TRC_EXT_CMD: {
      // Through the layer the enquiry3 is always read whole.
      const std::uint32_t length = DataLen(opcode, p1);
      // The second sub byte is TRC_ENQ3_FULL only for the enquiry3 sub-command; any other
      // sub-command sends 0, and p2 is not sent.
      const std::uint8_t sub2 = p1 == TRC_EXT_ENQUIRY3 ? TRC_ENQ3_FULL : 0;
      // A status below 16 counts as success and reports the table length as answer bytes; 16 and
      // above report none.
      const int status = mailbox(adapter, opcode, byte_of(p1), sub2, byte_of(p3), 0, length, buffer);
      *datasz = status < 16 ? length : 0;
      return status;
    }
    case TRC_VIRTUAL_SIZE_MAP:
    case TRC_RECONSTRUCT: {
      // DataLen is asked with the adapter number instead of p1, the same choice run_call makes for
      // these opcodes.
      const std::uint32_t length = DataLen(opcode, adapter);
      const int status = mailbox(adapter, opcode, byte_of(p1), byte_of(p2), byte_of(p3), 0, length,
                                 buffer);
      // TRC_RECONSTRUCT leaves *datasz as it came in, the count of bytes sent.
      if (opcode == TRC_VIRTUAL_SIZE_MAP) *datasz = status < 16 ? length : 0;
      return status;
    }
    default: {
      const std::uint32_t length = DataLen(opcode, p1);
      const int status = mailbox(adapter, opcode, byte_of(p1), byte_of(p2), byte_of(p3), 0, length,
                                 buffer);
      *datasz = status < 16 ? length : 0;
      return status;
    }
  }
}

// If no module installed a handler for the opcode, the call answers TRC_ST_FAILED with no data.
int run_handler(std::uint8_t opcode, LayerRequest& request) {
  const LayerCmdHandler& handler = LayerCmdHandlerFor(opcode);
  if (!handler) {
    *request.datasz = 0;
    return TRC_ST_FAILED;
  }
  return handler(request);
}

}  // namespace

// Decodes the opcode and the adapter from cmd. Only session commands may name an adapter at or
// past the count. While no session is open, only open and close run.
int ExecServerCmd(std::uint32_t cmd, std::int32_t p1, std::int32_t p2, std::int32_t p3,
                  std::uint32_t* datasz, std::unique_ptr<IoctlBuffer>& buffer, std::uint8_t* data) {
  const std::uint8_t opcode = TrcOpcode(cmd);
  const int adapter = TrcAdapter(cmd);
  // The session and password commands do not touch an adapter: they also serve a machine
  // without adapters.
  const bool session_cmd = opcode == TRC_OPEN_SESSION || opcode == TRC_CLOSE_SESSION ||
                           opcode == TRC_KEEP_ALIVE || opcode == TRC_POWER_STATE ||
                           opcode == TRC_CHECK_PASSWORD;
  if (!session_cmd && adapter >= AdapterCount()) {
    *datasz = 0;
    return TRC_ST_FAILED;
  }
  if (!AnySessionOpen() && opcode != TRC_OPEN_SESSION && opcode != TRC_CLOSE_SESSION) {
    *datasz = 0;
    return TRC_ST_FAILED;
  }

  switch (opcode) {
    case TRC_OPEN_SESSION: return OpenSession(p1, datasz, buffer->data());
    case TRC_CLOSE_SESSION: return CloseSession(p1, datasz);
    case TRC_KEEP_ALIVE:
    case TRC_POWER_STATE: return TouchSession(p1, datasz);
    case TRC_CHECK_PASSWORD: return CheckPasswordCmd(p1, buffer->data(), datasz);
    // A poll also watches idleness. An idle session is ended here and the poll fails; otherwise
    // the poll counts as activity. `data` is the caller's ChangeEvent buffer, which run_call has
    // already checked for size.
    case TRC_POLL_CHANGES: {
      *datasz = 0;
      ClientSession* session = SessionAt(p1);
      if (session == nullptr) return TRC_ST_FAILED;
      if (SessionIdle(*session)) {
        EndSession(p1);
        return TRC_ST_FAILED;
      }
      MarkActivity(*session);
      return PollConfigChange(adapter, p1, datasz, reinterpret_cast<ChangeEvent*>(data));
    }
    default: break;
  }

  std::uint8_t* out = buffer->data();
  switch (opcode) {
    case TRC_ADAPTER_COUNT:
      // The adapter count is answered as a single byte.
      out[0] = static_cast<std::uint8_t>(AdapterCount());
      *datasz = 1;
      return TRC_ST_OK;
    case TRC_GET_VERSION:
      // Copies the version's four bytes in host byte order.
      std::memcpy(out, &LOCAL_LAYER_VERSION, 4);
      *datasz = 4;
      return TRC_ST_OK;
    case TRC_IO_STATISTICS: {
      // Always asks the firmware for 960 bytes, but reports only 192 for an 8-LD adapter.
      const int status = mailbox(adapter, TRC_IO_STATISTICS, 0, 0, 0, 0, 960, *buffer);
      *datasz = status < 16 ? (AdapterIs8Ld(adapter) ? 192 : 960) : 0;
      return status;
    }
    case TRC_READ_LD_SECTOR0: {
      const int status = mailbox(adapter, TRC_READ_LD_SECTOR0, byte_of(p1), 0, 0, 0, 512, *buffer);
      *datasz = status < 16 ? 512 : 0;
      return status;
    }
    case TRC_FW65_QUERY: {
      // The query form sends TRC_FW65 with first byte 1 and reads 12 bytes.
      const int status = mailbox(adapter, TRC_FW65, 1, 0, 0, 0, 12, *buffer);
      *datasz = status < 16 ? 12 : 0;
      return status;
    }
    case TRC_MAKE_HOT_SPARE: {
      // The 4-byte p3 is the data sent with the device-state change. p1 and p2 go out as the first
      // two bytes, and the third byte is TRC_DEV_HOT_SPARE.
      std::memcpy(out, &p3, 4);
      *datasz = 0;
      return mailbox(adapter, TRC_SET_DEVICE_STATE, byte_of(p1), byte_of(p2), TRC_DEV_HOT_SPARE, 0,
                     4, *buffer);
    }
    case TRC_MAKE_HOT_SPARE_PACKED: {
      // Splits p1 into p1 / 16 and p1 % 16: p1 = 35 sends 2 and 3. p2 is the 4-byte data and p3
      // becomes the fourth byte.
      std::memcpy(out, &p2, 4);
      *datasz = 0;
      return mailbox(adapter, TRC_SET_DEVICE_STATE, byte_of(p1 / 16), byte_of(p1 % 16),
                     TRC_DEV_HOT_SPARE, byte_of(p3), 4, *buffer);
    }
    case TRC_READ_CONFIG_PART:
    case TRC_WRITE_CONFIG_PART:
    case TRC_READ_CONFIG2_PART:
    case TRC_WRITE_CONFIG2_PART:
      return config_part(adapter, opcode, p1, p2, p3, datasz, *buffer);
    default: break;
  }

  // Opcodes below TRC_FIRST_LAYER_OPCODE are firmware commands and go straight to the mailbox.
  if (opcode < TRC_FIRST_LAYER_OPCODE) {
    return firmware_command(adapter, opcode, p1, p2, p3, datasz, *buffer);
  }

  // Pass-through, drive-test and enclosure commands live in modules of their own.
  LayerRequest request{cmd, p1, p2, p3, 0, datasz, nullptr, &buffer};
  // The request holds a pointer to `buffer`, so a handler can move the buffer out to a worker
  // thread and leave it empty.
  return run_handler(opcode, request);
}

namespace {

int run_call(std::uint32_t cmd, std::int32_t p1, std::int32_t p2, std::int32_t p3,
             std::uint32_t maxdata, std::uint32_t* datasz, std::uint8_t* data) {
  // The adapters are found on the first call only; this runs under the layer lock that exec_cmd
  // holds.
  if (!adapters_found) {
    MR_Init();
    adapters_found = true;
  }
  const std::uint8_t opcode = TrcOpcode(cmd);
  const std::uint32_t sent = *datasz;

  // Host-side opcodes work directly on the caller's data: no ioctl buffer, no table check and no
  // access check.
  if (opcode == TRC_IS_DYNAMIC_DISK || opcode == TRC_MAP_PHYSICAL_DRIVES) {
    LayerRequest request{cmd, p1, p2, p3, maxdata, datasz, data, nullptr};
    return run_handler(opcode, request);
  }
  if (opcode == TRC_POLL_CHANGES) {
    // A poll writes one ChangeEvent into `data`, so a smaller buffer fails before any session
    // check.
    if (maxdata < sizeof(ChangeEvent)) {
      *datasz = 0;
      return TRC_ST_FAILED;
    }
    std::unique_ptr<IoctlBuffer> none;
    return ExecServerCmd(cmd, p1, p2, p3, datasz, none, data);
  }
  // An opcode missing from the table fails. So does an adapter-changing command unless the
  // full-access check has passed.
  if (!IsValidCmd(opcode) || (ChangesAdapter(opcode, p1) && !FullAccessChecked())) {
    *datasz = 0;
    return TRC_ST_FAILED;
  }

  const bool by_adapter = opcode == TRC_VIRTUAL_SIZE_MAP || opcode == TRC_RECONSTRUCT ||
                          opcode == TRC_SCSI_READ_BUFFER;
  // The opcode table bounds what may be sent. Sending more bytes than this length fails before any
  // buffer is allocated.
  const std::uint32_t length = DataLen(opcode, by_adapter ? TrcAdapter(cmd) : p1);
  if (sent > length) {
    *datasz = 0;
    return TRC_ST_FAILED;
  }

  // Pass-through opcodes get extra room for the pass-through block, so the data area behind it
  // still holds `length` bytes.
  auto buffer = std::make_unique<IoctlBuffer>(
      length + (NeedsPassThruArea(opcode) ? PASSTHRU_BLOCK_SIZE : 0));
  const int direction = DirectionForCmd(opcode, p1);
  // Sent bytes are copied into the data area only when the direction has the data-in bit.
  if ((direction & DIR_DATA_IN) && sent > 0) std::memcpy(data_area(*buffer, opcode), data, sent);

  int status = ExecServerCmd(cmd, p1, p2, p3, datasz, buffer, data);
  // The comparison is unsigned, so statuses of 16 and above and any negative status, such as -1,
  // count as failure.
  const bool failed = static_cast<std::uint32_t>(status) >= 16;
  if (failed) *datasz = 0;

  // If a handler moved the buffer to a worker, no answer is copied and *datasz becomes 0.
  if ((direction & DIR_DATA_OUT) && buffer) {
    // On success these three opcodes report the whole answer: *datasz becomes min(maxdata, length)
    // before the clip below.
    if (!failed && (opcode == TRC_DEVICE_INQUIRY || opcode == TRC_ENCL_READ_CONFIG ||
                    opcode == TRC_ENCL_READ_STATUS)) {
      *datasz = std::min(maxdata, length);
    }
    // Never more than the caller's buffer holds, nor than the data area.
    *datasz = std::min({*datasz, std::max(maxdata, sent), length});
    // Example: with maxdata 100, sent 0, length 168 and *datasz 168, the clip gives min(168, 100,
    // 168) = 100 bytes copied.
    if (*datasz > 0) std::memcpy(data, data_area(*buffer, opcode), *datasz);
  } else {
    *datasz = 0;
  }
  return status;
}

}  // namespace

// The recursive lock is held for the whole call, so a command can enter exec_cmd again on the same
// thread while other threads wait. The device commands are installed on the first call.
int exec_cmd(std::uint32_t cmd, std::int32_t p1, std::int32_t p2, std::int32_t p3,
             std::uint32_t maxdata, std::uint32_t* datasz, std::uint8_t* data) {
  std::lock_guard<std::recursive_mutex> hold(layer_lock);
  std::call_once(device_commands_installed, InstallDeviceCommands);
  try {
    return run_call(cmd, p1, p2, p3, maxdata, datasz, data);
  } catch (const std::bad_alloc&) {
    // No memory for a driver buffer or a session record.
    show_layer_box("Memory Error");
    *datasz = 0;
    return TRC_ST_FAILED;
  }
}

void CloseLocalLayer() {
  // The drive tests' workers send on the adapters' handles: they end before the handles close.
  EndDriveTests();
  // Sessions and adapters close under the layer lock, so no call can be running through them while
  // they close.
  std::lock_guard<std::recursive_mutex> hold(layer_lock);
  CloseAllSessions();
  CloseAdapters();
  // The next exec_cmd runs MR_Init again.
  adapters_found = false;
}
