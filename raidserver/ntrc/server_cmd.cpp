/*
 * Dispatches a command after exec_cmd has staged it in a driver buffer. Until some session is
 * open, only opening and closing a session get through. Firmware opcodes below the layer's range
 * go straight to the adapter with their table length and are logged on success. Device opcodes go
 * to ExecDeviceCmd. The layer's own opcodes are handled in a switch: counts, version, statistics,
 * hot spares, passwords, sessions, configuration parts and the raw mailbox. ExecPollCmd closes an
 * idle session and otherwise keeps it alive before it polls.
 */
#include <cstring>

#include "adapter/config_parts.h"
#include "adapter/password_file.h"
#include "adapter/trc.h"
#include "raidserver/ntrc/adapter_table.h"
#include "raidserver/ntrc/change_poll.h"
#include "raidserver/ntrc/device_cmds.h"
#include "raidserver/ntrc/exec_cmd.h"
#include "raidserver/ntrc/layer_log.h"
#include "raidserver/ntrc/opcode_table.h"
#include "raidserver/ntrc/sessions.h"

namespace {

// 8-LD firmware answers only the first 192 bytes of the 960-byte statistics area.
constexpr std::uint32_t kIoStatistics8Length = 192;
constexpr std::uint32_t kIoStatisticsLength = 960;
constexpr std::uint32_t kSector0Length = 512;
constexpr std::uint32_t kFw65Length = 12;
constexpr std::uint8_t kFw65Param = 1;
constexpr std::uint32_t kHotSpareDataLength = 4;
constexpr std::uint32_t kRawMailboxOffset = 28;  // the mailbox inside the driver buffer

// Only the low byte is kept: 0x1FF becomes 0xFF.
std::uint8_t Byte(std::int32_t value) { return static_cast<std::uint8_t>(value); }

// Writes four bytes at the start of the data area in host byte order.
void PutWord(IoctlBuffer& buf, std::uint32_t value) {
  std::memcpy(buf.data(), &value, sizeof value);
}

// Sends a firmware opcode with the given data length in the buffer; on a status of 15 or
// less the answer is `answer_length` bytes.
int FirmwareQuery(int adapter, std::uint8_t opcode, std::uint8_t p1, std::uint8_t p2,
                  std::uint8_t p3, std::uint32_t length, std::uint32_t answer_length,
                  std::uint32_t* datasz, IoctlBuffer& buf) {
  const AdapterEntry* row = AdapterAt(adapter);
  const int status = IssueMailboxCmd(row->handle, opcode, p1, p2, p3, 0, 0, 0, length,
                                     buf.header());
  *datasz = TrcStatusHasData(status) ? answer_length : 0;
  return status;
}

int MakeHotSpare(int adapter, std::uint8_t channel, std::uint8_t target, std::uint8_t p4,
                 std::uint32_t word, std::uint32_t* datasz, IoctlBuffer& buf) {
  // The word is the command's 4-byte payload, and p4 goes out as the mailbox's fourth parameter.
  PutWord(buf, word);
  const AdapterEntry* row = AdapterAt(adapter);
  *datasz = 0;
  return IssueMailboxCmd(row->handle, TRC_SET_DEVICE_STATE, channel, target, TRC_DEV_HOT_SPARE,
                         p4, 0, 0, kHotSpareDataLength, buf.header());
}

// The request's bytes lie at the mailbox: opcode, status, p1..p6, then the data. The answer
// is the same area as the adapter left it, with the request's length. A pass-through is
// refused: a device command goes through the device opcodes, which run the long ones (a
// format takes hours) in a worker, where here it would run under the command lock.
int RawMailbox(int adapter, std::uint32_t* datasz, IoctlBuffer& buf) {
  // Anything shorter than a full mailbox is refused, as is a pass-through opcode.
  if (*datasz < sizeof(CmdMailbox) || buf.mailbox().opcode == TRC_PASSTHRU) {
    *datasz = 0;
    return TRC_ST_FAILED;
  }
  // A copy is taken because the adapter writes its answer into the same area.
  const CmdMailbox request = buf.mailbox();
  const AdapterEntry* row = AdapterAt(adapter);
  return IssueMailboxCmd(row->handle, request.opcode, request.p[0], request.p[1], request.p[2],
                         request.p[3], request.p[4], request.p[5],
                         *datasz - static_cast<std::uint32_t>(sizeof(CmdMailbox)), buf.header());
}

// The configuration transfer in parts, in the connection's own staging area. A record
// written to the adapter is reported to Log.dat.
int ConfigPart(int adapter, std::uint8_t opcode, std::int32_t part, std::int32_t param2,
               std::int32_t param3, std::uint32_t* datasz, IoctlBuffer& buf,
               ConfigStaging& staging) {
  const AdapterEntry* row = AdapterAt(adapter);
  return TransferConfigPart(
      opcode, part, datasz, buf.data(), staging,
      [&](std::uint8_t firmware, std::uint32_t length) {
        // TransferConfigPart chooses the firmware opcode and length. The part number and both
        // parameters go out truncated to bytes.
        const int status = IssueMailboxCmd(row->handle, firmware, Byte(part), Byte(param2),
                                           Byte(param3), 0, 0, 0, length, buf.header());
        // Only whole-record writes that succeeded are logged as configuration changes.
        const bool written = firmware == TRC_WRITE_CONFIG || firmware == TRC_WRITE_CONFIG2;
        if (written && TrcStatusHasData(status)) LogConfigurationChanged(adapter);
        return status;
      });
}

int FirmwareCommand(int adapter, std::uint8_t opcode, std::int32_t param1, std::int32_t param2,
                    std::int32_t param3, std::uint32_t* datasz, IoctlBuffer& buf) {
  const AdapterEntry* row = AdapterAt(adapter);
  // The length comes from the table for the adapter's firmware type. It is both the length sent
  // and the answer length.
  const int length = DataLen(opcode, param1, row->type);
  const int status = IssueMailboxCmd(row->handle, opcode, Byte(param1), Byte(param2),
                                     Byte(param3), 0, 0, 0, static_cast<std::uint32_t>(length),
                                     buf.header());
  if (!TrcStatusHasData(status)) {
    *datasz = 0;
    return status;
  }
  *datasz = static_cast<std::uint32_t>(length);
  // Log records are written only after a command that answered.
  LogFirmwareCommand(adapter, opcode, param1, param2, param3);
  return status;
}

}  // namespace

int ExecServerCmd(std::uint32_t cmd, std::int32_t param1, std::int32_t param2,
                  std::int32_t param3, std::uint32_t* datasz, IoctlBuffer& buf,
                  const CallOrigin& origin) {
  const std::uint8_t opcode = TrcOpcode(cmd);
  const int adapter = TrcAdapter(cmd);
  // Before any session exists, every command except open and close is refused.
  if (adapter >= AdapterCount() ||
      (!AnySessionOpen() && opcode != TRC_OPEN_SESSION && opcode != TRC_CLOSE_SESSION)) {
    *datasz = 0;
    return TRC_ST_FAILED;
  }

  // TRC_PASSTHRU is kept out of this direct firmware path.
  if (opcode < TRC_FIRST_LAYER_OPCODE && opcode != TRC_PASSTHRU) {
    return FirmwareCommand(adapter, opcode, param1, param2, param3, datasz, buf);
  }

  if (IsDeviceCmd(opcode)) return ExecDeviceCmd(cmd, param1, param2, param3, datasz, buf, origin);

  switch (opcode) {
    case TRC_ADAPTER_COUNT:
      // The count is reported as a single byte.
      buf.data()[0] = static_cast<std::uint8_t>(AdapterCount());
      *datasz = 1;
      return TRC_ST_OK;
    case TRC_GET_VERSION:
      PutWord(buf, kServerLayerVersion);
      *datasz = sizeof(std::uint32_t);
      return TRC_ST_OK;
    case TRC_IO_STATISTICS:
      // The full 960-byte length is always sent; only the answer length depends on the firmware
      // type.
      return FirmwareQuery(adapter, TRC_IO_STATISTICS, 0, 0, 0, kIoStatisticsLength,
                           AdapterType(adapter) == FW_TYPE_8LD ? kIoStatistics8Length
                                                               : kIoStatisticsLength,
                           datasz, buf);
    case TRC_READ_LD_SECTOR0:
      return FirmwareQuery(adapter, TRC_READ_LD_SECTOR0, Byte(param1), 0, 0, kSector0Length,
                           kSector0Length, datasz, buf);
    case TRC_FW65_QUERY:
      return FirmwareQuery(adapter, TRC_FW65, kFw65Param, 0, 0, kFw65Length, kFw65Length,
                           datasz, buf);
    case TRC_MAKE_HOT_SPARE:
      return MakeHotSpare(adapter, Byte(param1), Byte(param2), 0,
                          static_cast<std::uint32_t>(param3), datasz, buf);
    case TRC_MAKE_HOT_SPARE_PACKED:
      // param1 packs channel times 16 plus target: 0x23 gives channel 2 and target 3. param2 is
      // the word and param3 the fourth parameter.
      return MakeHotSpare(adapter, Byte(param1 / 16), Byte(param1 % 16), Byte(param3),
                          static_cast<std::uint32_t>(param2), datasz, buf);
    case TRC_CHECK_PASSWORD: {
      PasswordRecord record;
      // The record is read from the start of the data area. Only param1's low byte goes to the
      // check.
      std::memcpy(&record, buf.data(), sizeof record);
      *datasz = 0;
      RaidpassState state = RaidpassState::usable;
      const int status = VerifyPasswordCmd(record, static_cast<std::uint32_t>(param1) & 0xFF, &state);
      // The state is logged even when the check fails, and LogPasswordFileState ignores a busy
      // state.
      LogPasswordFileState(state);
      return status;
    }
    case TRC_OPEN_SESSION:
      return OpenSession(param1, origin.connection, origin.address, origin.console, datasz, buf.data());
    case TRC_CLOSE_SESSION:
      *datasz = 0;
      return CloseSession(param1) ? TRC_ST_OK : TRC_ST_FAILED;
    case TRC_KEEP_ALIVE:
    case TRC_POWER_STATE:
      *datasz = 0;
      return TouchSession(param1) ? TRC_ST_OK : TRC_ST_FAILED;
    case TRC_READ_CONFIG_PART:
    case TRC_READ_CONFIG2_PART:
    case TRC_WRITE_CONFIG_PART:
    case TRC_WRITE_CONFIG2_PART:
      // Without a staging area the command falls through to the failure at the end.
      if (origin.staging == nullptr) break;
      return ConfigPart(adapter, opcode, param1, param2, param3, datasz, buf, *origin.staging);
    case TRC_RAW_MAILBOX:
      return RawMailbox(adapter, datasz, buf);
    default:
      break;
  }
  *datasz = 0;
  return TRC_ST_FAILED;
}

int ExecPollCmd(std::uint32_t cmd, std::int32_t session, std::uint32_t* datasz,
                std::uint8_t* data) {
  *datasz = 0;
  const int adapter = TrcAdapter(cmd);
  if (adapter >= AdapterCount() || !AnySessionOpen()) return TRC_ST_FAILED;
  ClientSession* entry = FindSession(session);
  if (entry == nullptr) return TRC_ST_FAILED;
  // An idle session is closed here and the poll is refused. Otherwise the poll itself keeps the
  // session alive.
  if (SessionIdle(*entry)) {
    CloseSession(session);
    return TRC_ST_FAILED;
  }
  TouchSession(session);
  return PollConfigChange(adapter, session, datasz, data);
}
