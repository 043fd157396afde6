/*
 * Runs raidserver's commands for the devices behind its adapters. Each call is checked against the
 * adapter row's channel and target limits. It is then dispatched by opcode to a pass-through
 * helper through a PassthruContext built around the call's driver buffer. Device opcodes without a
 * case of their own become long commands: they run either on the call's handle or in a detached
 * worker thread that opens its own handle and posts its status into g_completed for a later poll.
 * Drive tests keep their state in g_drive_tests. Enclosure reads for the change poll go back
 * through exec_cmd as synchronous calls.
 */
#include "raidserver/ntrc/device_cmds.h"

#include <array>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "adapter/drive_test.h"
#include "adapter/enclosure_watch.h"
#include "adapter/passthru_commands.h"
#include "adapter/trc.h"
#include "platform/driver/device.h"
#include "raidserver/ntrc/adapter_table.h"
#include "raidserver/ntrc/opcode_table.h"
#include "raidserver/ntrc/sessions.h"

namespace {

// Per-device tables: channel and target each below 16, whatever the adapter's limits allow.
constexpr int kTableChannels = 16;
// Tables are indexed by target up to this bound, which is why IsValidDevice also caps the target
// here.
constexpr int kTableTargets = 16;
// A long command sends only the prepared pass-through block, with no data behind it.
constexpr std::uint32_t kLongCommandMailbox = PASSTHRU_BLOCK_SIZE;
// raidserver's device inquiry: 52 bytes, and 50 more for a processor's identification.
constexpr std::uint32_t kDeviceInquiryFirst = 52;
constexpr std::uint32_t kDeviceInquirySecond = 50;

// Both tables are sized adapters by channels by targets. g_completed receives Post calls from
// worker threads and is read by the poll through CompletedCommands.
DriveTestTable g_drive_tests(kMaxServerAdapters, kTableChannels, kTableTargets);
WorkerResultTable g_completed(kMaxServerAdapters, kTableChannels, kTableTargets);

// An unknown adapter gives a null row and is refused. The target must pass both the adapter's
// limit and kTableTargets: with a target_limit of 32, target 20 is still refused.
bool IsValidDevice(int adapter, int channel, int target) {
  const AdapterEntry* row = AdapterAt(adapter);
  return row != nullptr && channel >= 0 && channel < row->channel_limit && target >= 0 &&
         target < row->target_limit && target < kTableTargets;
}

// Every pass-through goes out as TRC_PASSTHRU with all mailbox parameters zero. The only thing
// that varies is how many bytes of the buffer the driver moves.
int Send(HANDLE handle, IoctlBuffer& buf, std::uint32_t mailbox_length) {
  return IssueMailboxCmd(handle, TRC_PASSTHRU, 0, 0, 0, 0, 0, 0, mailbox_length, buf.header());
}

// The mailbox length is the block plus the expected data, capped at the buffer's data length. With
// a 60-byte block and 100 data bytes that is 160, unless the data area is smaller.
PassthruContext ContextFor(int adapter, IoctlBuffer& buf, PassthruDevice device,
                           std::uint32_t data_length) {
  PassthruContext ctx;
  ctx.buffer = &buf;
  ctx.device = device;
  // The flat flag always comes from the adapter's firmware type, whatever the caller's device
  // carried.
  ctx.device.flat = AdapterType(adapter) == FW_TYPE_40LD;
  ctx.mailbox_length = std::min(PASSTHRU_BLOCK_SIZE + data_length, buf.data_length());
  const HANDLE handle = AdapterAt(adapter)->handle;
  // Both callbacks hold buf by reference, so the context must not be used after the call's buffer
  // is gone.
  ctx.send = [handle, &buf](std::uint32_t length) { return Send(handle, buf, length); };
  // The error count uses the same buffer as the command, so it overwrites the first bytes the
  // command left there.
  ctx.error_count = [handle, device, &buf] {
    return IssueMailboxCmd(handle, TRC_GET_ERROR_COUNT, static_cast<std::uint8_t>(device.channel),
                           static_cast<std::uint8_t>(device.target), 0, 0, 0, 0, 2, buf.header());
  };
  return ctx;
}

// A long command in a thread of its own, on a handle of its own; the full-access session's
// next poll reports its result.
void LongCommandWorker(int adapter, std::string path, PassthruDevice device, std::uint8_t slot,
                       std::shared_ptr<IoctlBuffer> buf) {
  // When the handle cannot be opened, a failed status is still posted, so the poll gets a result
  // for the slot.
  rs::driver::Device own(path.c_str());
  const int status = own.valid() ? Send(own.get(), *buf, kLongCommandMailbox) : TRC_ST_FAILED;
  // Only the status's low byte is kept in the table.
  g_completed.Post(adapter, device.channel, device.target, slot, static_cast<std::uint8_t>(status));
}

// Answers of long commands come only as a status, so datasz is always 0. In synchronous mode the
// command runs on the call's handle and returns its status directly.
int LongCommand(std::uint32_t cmd, PassthruContext& ctx, std::uint32_t* datasz) {
  *datasz = 0;
  PrepareLongCommand(ctx, TrcOpcode(cmd));
  if (TrcCallMode(cmd) == TRC_CALL_MODE_SYNC) return ctx.send(kLongCommandMailbox);
  const int adapter = TrcAdapter(cmd);
  // The worker gets the prepared block; the call's own buffer ends with the call.
  auto copy = std::make_shared<IoctlBuffer>(PASSTHRU_BLOCK_SIZE);
  // Only the block is copied, because the worker sends nothing beyond it.
  std::memcpy(copy->data(), ctx.buffer->data(), PASSTHRU_BLOCK_SIZE);
  try {
    std::thread(LongCommandWorker, adapter, AdapterAt(adapter)->device_path, ctx.device,
                TrcRequestSlot(cmd), copy)
        .detach();
  } catch (const std::system_error&) {
    // If the thread cannot be started, nothing is posted for the slot and the caller gets the
    // failure now.
    return TRC_ST_FAILED;
  }
  return TRC_ST_OK;
}

// The channel comes from p1, the target from p2's low byte and the third device field from p2's
// next byte. For TRC_RECOVERY_SECTOR, p3 is the channel and p1 the mode. For example, p1=2,
// p2=0x0103, p3=1 gives channel 2 and target 3 with mode 1; under recovery sector it gives channel
// 1 and mode 2.
int PassThru(std::uint32_t cmd, std::int32_t p1, std::int32_t p2, std::int32_t p3,
             std::uint32_t* datasz, IoctlBuffer& buf, const CallOrigin& origin) {
  const std::uint8_t opcode = TrcOpcode(cmd);
  const int adapter = TrcAdapter(cmd);
  PassthruDevice device{p1, p2 & 0xFF, (p2 >> 8) & 0xFF, false};
  std::int32_t mode = p3;
  if (opcode == TRC_RECOVERY_SECTOR) {
    device.channel = p3;
    mode = p1;
  }
  *datasz = 0;
  // datasz is already zero, so a refused device leaves no answer.
  if (!IsValidDevice(adapter, device.channel, device.target)) return TRC_ST_FAILED;
  // The sub-opcode for the length is the mode under recovery sector and p1 otherwise. A negative
  // length is clamped to 0 before the context is sized.
  const int length = DataLen(opcode, opcode == TRC_RECOVERY_SECTOR ? mode : p1, AdapterType(adapter));
  PassthruContext ctx = ContextFor(adapter, buf, device, static_cast<std::uint32_t>(std::max(length, 0)));
  // The callback captures locals by reference and uses the mode as the session id. It does nothing
  // when the calling connection does not own that session.
  ctx.record_enclosure = [&](std::uint8_t kind) {
    // Only into the session that the calling connection holds.
    if (!SessionOwnedBy(mode, origin.connection)) return;
    ClientSession* session = FindSession(mode);
    RecordEnclosure(session->enclosures[static_cast<std::size_t>(device.channel)], adapter,
                    device.target, kind);
  };
  // Enclosure commands take the kind from the mode's low byte.
  const auto kind = static_cast<std::uint8_t>(mode);
  switch (opcode) {
    case TRC_SCSI_INQUIRY: return InquiryWithErrorCount(ctx, datasz);
    case TRC_SCSI_READ_CAPACITY: return ReadCapacity(ctx, datasz);
    case TRC_DEVICE_INQUIRY:
      return DeviceInquiry(ctx, kDeviceInquiryFirst, kDeviceInquirySecond, datasz);
    case TRC_SCSI_SEND_DIAGNOSTIC: return SendDiagnostic(ctx, datasz);
    case TRC_SCSI_READ_BUFFER:
      return ReadDriveConfig(ctx, static_cast<std::uint32_t>(length), datasz);
    case TRC_RECOVERY_SECTOR: return RecoverySector(ctx, mode, datasz);
    case TRC_ENCL_ALARM_ON:
    case TRC_ENCL_ALARM_OFF: return EnclosureAlarm(ctx, kind, opcode == TRC_ENCL_ALARM_ON, datasz);
    case TRC_ENCL_READ_CONFIG:
    case TRC_ENCL_READ_STATUS:
      return EnclosureRead(ctx, kind, opcode == TRC_ENCL_READ_STATUS, datasz);
    case TRC_ENCL_PROBE: return EnclosureProbe(ctx, kind, ENCL_RECORD_SIZE_SERVER, datasz);
    case TRC_ENCL_SLOT_OPERATION: return EnclosureSlotOperation(ctx, mode, datasz);
    // Any device opcode not listed above is treated as a long command.
    default: return LongCommand(cmd, ctx, datasz);
  }
}

// The target is p2's low byte and the third device field is 0. The test mode is p3's low byte, and
// the test's failure messages are dropped.
int DriveTest(std::uint32_t cmd, std::int32_t p1, std::int32_t p2, std::int32_t p3,
              std::uint32_t* datasz, IoctlBuffer& buf) {
  const int adapter = TrcAdapter(cmd);
  DriveTestRun run;
  run.table = &g_drive_tests;
  run.adapter = adapter;
  run.mode = static_cast<std::uint8_t>(p3);
  // The test's blocks address the drive as every other pass-through command does.
  run.device = PassthruDevice{p1, p2 & 0xFF, 0, AdapterType(adapter) == FW_TYPE_40LD};
  *datasz = 0;
  if (!IsValidDevice(adapter, run.device.channel, run.device.target)) return TRC_ST_FAILED;
  const HANDLE handle = AdapterAt(adapter)->handle;
  run.send = [handle](IoctlBuffer& io, std::uint32_t length) { return Send(handle, io, length); };
  run.failed = [](const char*) {};
  // DriveTestCommand reads and writes the call's data area directly and sets datasz itself.
  return DriveTestCommand(TrcOpcode(cmd), run, buf.data(), datasz);
}

// An enclosure read of the change poll, through the layer as a console's would go.
int ReadEnclosure(int adapter, bool status, int channel, const EnclosureSlot& slot,
                  std::uint8_t* out) {
  // The area starts zeroed. A failed read leaves it unanswered, so out still receives the full
  // area.
  std::array<std::uint8_t, ENCL_AREA_SIZE> area{};
  std::uint32_t datasz = 0;
  const std::uint8_t opcode = status ? TRC_ENCL_READ_STATUS : TRC_ENCL_READ_CONFIG;
  // The command word asks for synchronous mode. The call carries no request data and an empty
  // origin, so it uses no connection and no staging area.
  const int answer = exec_cmd(TrcCommandWord(opcode, static_cast<std::uint8_t>(adapter), 0,
                                             TRC_CALL_MODE_SYNC),
                              channel, slot.target, slot.kind, area.size(), &datasz, area.data(),
                              CallOrigin{});
  std::memcpy(out, area.data(), ENCL_AREA_SIZE);
  return answer;
}

}  // namespace

// This list decides which opcodes ExecServerCmd sends to ExecDeviceCmd.
bool IsDeviceCmd(std::uint8_t opcode) {
  switch (opcode) {
    case 0xC4: case 0xC5: case 0xC6: case 0xC8: case 0xC9: case 0xCA: case 0xCB: case 0xCC:
    case 0xCD: case 0xCF: case 0xD5: case 0xD6: case 0xD7: case 0xD8: case 0xD9: case 0xDA:
    case 0xDF: case 0xE0: case 0xE5:
      return true;
    default:
      return false;
  }
}

// Drive-test opcodes are handled before any pass-through. Send diagnostic and recovery sector are
// sent once; every other device opcode goes through WithOneResend, so PassThru may run twice.
int ExecDeviceCmd(std::uint32_t cmd, std::int32_t param1, std::int32_t param2,
                  std::int32_t param3, std::uint32_t* datasz, IoctlBuffer& buf,
                  const CallOrigin& origin) {
  const std::uint8_t opcode = TrcOpcode(cmd);
  if (opcode == TRC_DRIVE_TEST_START || opcode == TRC_DRIVE_TEST_PROGRESS ||
      opcode == TRC_DRIVE_TEST_ABORT) {
    return DriveTest(cmd, param1, param2, param3, datasz, buf);
  }
  if (opcode == TRC_SCSI_SEND_DIAGNOSTIC || opcode == TRC_RECOVERY_SECTOR) {
    return PassThru(cmd, param1, param2, param3, datasz, buf, origin);
  }
  return WithOneResend([&] { return PassThru(cmd, param1, param2, param3, datasz, buf, origin); });
}

WorkerResultTable& CompletedCommands() { return g_completed; }

// Clears every drive's test state and every posted worker result.
void ResetDeviceTables() {
  g_drive_tests.Reset();
  g_completed.Reset();
}

// When event is null, a local ChangeEvent takes its place, so CheckEnclStatus always has somewhere
// to write.
bool WatchEnclosures(ClientSession& session, int adapter, bool snapshot, ChangeEvent* event) {
  ChangeEvent ignored{};
  return CheckEnclStatus(
      session.enclosures, adapter, snapshot,
      [adapter](bool status, int channel, const EnclosureSlot& slot, std::uint8_t* out) {
        return ReadEnclosure(adapter, status, channel, slot, out);
      },
      event != nullptr ? event : &ignored);
}
