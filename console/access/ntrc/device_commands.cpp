/*
 * Registers the local layer's handlers for pass-through device commands, drive tests, physical
 * drive mapping and dynamic disk checks, and installs the enclosure hooks that the change poll
 * calls. Each pass-through request is range-checked, given a context whose send and error-count
 * callbacks go through IssueMailboxCmd for the request's adapter, and dispatched by opcode.
 * Registered opcodes without a case run as long commands, either synchronously or in a detached
 * thread whose result is posted for the change poll. Enclosure slots are kept per session and
 * channel and are read back through exec_cmd.
 */
#include "console/access/ntrc/device_commands.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "adapter/adapter_call.h"
#include "console/access/ntrc/adapter_table.h"
#include "adapter/drive_test.h"
#include "adapter/enclosure_watch.h"
#include "adapter/host_disk_map.h"
#include "console/access/ntrc/layer_hooks.h"
#include "console/access/ntrc/local_exec.h"
#include "console/access/ntrc/notifier.h"
#include "console/access/ntrc/opcode_table.h"
#include "console/access/ntrc/sessions.h"
#include "adapter/trc_opcodes.h"
#include "console/access/ntrc/worker_results.h"
#include "platform/driver/device.h"

namespace {

constexpr int kChannels = WORKER_CHANNELS;  // the console shows 4 channels of 16 targets
constexpr int kTargets = WORKER_TARGETS;
constexpr std::uint32_t kLongCommandMailbox = PASSTHRU_BLOCK_SIZE;

// One table is shared by all local adapters; ResetDriveTests clears it on each MR_Init.
DriveTestTable drive_tests(MAX_LOCAL_ADAPTERS, kChannels, kTargets);
// Indexed by session, then by channel; only sessions that SessionAt finds open are written.
std::array<std::array<EnclosureSlot, kChannels>, SESSION_COUNT> enclosure_slots;

int Send(int adapter, HANDLE handle, IoctlBuffer& buffer, std::uint32_t mailbox_length) {
  return IssueMailboxCmd(handle, TRC_PASSTHRU, 0, 0, 0, 0, 0, 0, mailbox_length, buffer.header(),
                         static_cast<std::int8_t>(adapter));
}

PassthruContext ContextFor(int adapter, IoctlBuffer& buffer, PassthruDevice device,
                           std::uint32_t data_length) {
  PassthruContext ctx;
  ctx.buffer = &buffer;
  ctx.device = device;
  // flat is set for 40-LD adapters, whose firmware addresses a drive by one number.
  ctx.device.flat = !AdapterIs8Ld(adapter);
  // The mailbox length is the header block plus the data, capped at the buffer's data length.
  ctx.mailbox_length = std::min(PASSTHRU_BLOCK_SIZE + data_length, buffer.data_length());
  // The lambdas capture buffer by reference, so the context must not outlive the IoctlBuffer it
  // was built for.
  ctx.send = [adapter, &buffer](std::uint32_t length) {
    return Send(adapter, AdapterHandle(adapter), buffer, length);
  };
  // The error count is read into the same buffer as the command, with a data length of 2.
  ctx.error_count = [adapter, device, &buffer] {
    return IssueMailboxCmd(AdapterHandle(adapter), TRC_GET_ERROR_COUNT,
                           static_cast<std::uint8_t>(device.channel),
                           static_cast<std::uint8_t>(device.target), 0, 0, 0, 0, 2,
                           buffer.header(), static_cast<std::int8_t>(adapter));
  };
  return ctx;
}

// A long command in a thread of its own, on a handle of its own; its result waits for the
// change poll of the full-access session.
void LongCommandWorker(int adapter, PassthruDevice device, std::uint8_t slot,
                       std::unique_ptr<IoctlBuffer> buffer) {
  // own lives until the worker returns, and this thread owns the buffer it sends through the
  // unique_ptr.
  rs::driver::Device own(AdapterDeviceName(adapter).c_str());
  const int status = Send(adapter, own.get(), *buffer, kLongCommandMailbox);
  // A failed send still posts its status, so the change poll reports the failure as well.
  if (status >= 16) show_layer_box("Sync Thread Error");
  PostWorkerResult(adapter, device.channel, device.target, slot, static_cast<std::uint8_t>(status));
}

int LongCommand(LayerRequest& r, PassthruContext& ctx, std::uint8_t opcode) {
  *r.datasz = 0;
  PrepareLongCommand(ctx, opcode);
  const int adapter = TrcAdapter(r.cmd);
  // Synchronous calls send on the caller's thread and answer the firmware status directly.
  if (TrcCallMode(r.cmd) == TRC_CALL_MODE_SYNC) return ctx.send(kLongCommandMailbox);
  try {
    // The request's buffer is moved into the thread, so r.buffer must not be used after a detached
    // start.
    std::thread(LongCommandWorker, adapter, ctx.device, TrcRequestSlot(r.cmd), std::move(*r.buffer))
        .detach();
  } catch (const std::system_error&) {
    show_layer_box("Thread Error");
    return TRC_ST_FAILED;
  }
  return TRC_ST_OK;
}

int PassThru(LayerRequest& r) {
  const std::uint8_t opcode = TrcOpcode(r.cmd);
  const int adapter = TrcAdapter(r.cmd);
  // p2 holds the target in its low byte and the third device field in bits 8-15.
  PassthruDevice device{r.p1, r.p2 & 0xFF, (r.p2 >> 8) & 0xFF, false};
  // Recovery sector requests carry the channel in p3 and use the low byte of p1 as their own
  // argument.
  if (opcode == TRC_RECOVERY_SECTOR) device.channel = r.p3;
  *r.datasz = 0;
  // Channel and target are bounded before any slot index is built from them.
  if (device.channel < 0 || device.channel >= kChannels || device.target >= kTargets) {
    return TRC_ST_FAILED;
  }
  const bool by_adapter = opcode == TRC_SCSI_READ_BUFFER;
  const std::uint32_t length = DataLen(opcode, by_adapter ? adapter : r.p1);
  PassthruContext ctx = ContextFor(adapter, **r.buffer, device, length);
  // p3 serves as the session number here and, cut to a byte, as the enclosure kind.
  const std::int32_t session = r.p3;
  ctx.record_enclosure = [&](std::uint8_t kind) {
    // Only into an open session of this console.
    if (SessionAt(session) == nullptr) return;
    RecordEnclosure(enclosure_slots[static_cast<std::size_t>(session)][static_cast<std::size_t>(device.channel)],
                    adapter, device.target, kind);
  };
  const auto kind = static_cast<std::uint8_t>(r.p3);
  std::uint32_t* datasz = r.datasz;
  switch (opcode) {
    case TRC_SCSI_INQUIRY: return InquiryWithErrorCount(ctx, datasz);
    case TRC_SCSI_READ_CAPACITY: return ReadCapacity(ctx, datasz);
    case TRC_DEVICE_INQUIRY: return DeviceInquiry(ctx, length, 0, datasz);
    case TRC_SCSI_SEND_DIAGNOSTIC: return SendDiagnostic(ctx, datasz);
    case TRC_SCSI_READ_BUFFER: return ReadDriveConfig(ctx, length, datasz);
    case TRC_RECOVERY_SECTOR: return RecoverySector(ctx, r.p1 & 0xFF, datasz);
    case TRC_ENCL_ALARM_ON:
    case TRC_ENCL_ALARM_OFF: return EnclosureAlarm(ctx, kind, opcode == TRC_ENCL_ALARM_ON, datasz);
    case TRC_ENCL_READ_CONFIG:
    case TRC_ENCL_READ_STATUS: return EnclosureRead(ctx, kind, opcode == TRC_ENCL_READ_STATUS, datasz);
    case TRC_ENCL_PROBE: return EnclosureProbe(ctx, kind, ENCL_RECORD_SIZE_CONSOLE, datasz);
    case TRC_ENCL_SLOT_OPERATION: return EnclosureSlotOperation(ctx, r.p3, datasz);
    // Of the registered opcodes, format, erase, rezero and start/stop have no case and run as long
    // commands.
    default: return LongCommand(r, ctx, opcode);
  }
}

int PassThruCommand(LayerRequest& r) {
  const std::uint8_t opcode = TrcOpcode(r.cmd);
  // Send diagnostic and recovery sector run once; every other pass-through opcode gets one resend
  // through WithOneResend.
  if (opcode == TRC_SCSI_SEND_DIAGNOSTIC || opcode == TRC_RECOVERY_SECTOR) return PassThru(r);
  return WithOneResend([&] { return PassThru(r); });
}

int DriveTestLayerCommand(LayerRequest& r) {
  const int adapter = TrcAdapter(r.cmd);
  DriveTestRun run;
  run.table = &drive_tests;
  run.adapter = adapter;
  run.mode = static_cast<std::uint8_t>(r.p3);
  // The test's blocks address the drive as every other pass-through command does.
  run.device = PassthruDevice{r.p1, r.p2 & 0xFF, 0, !AdapterIs8Ld(adapter)};
  run.send = [adapter](IoctlBuffer& buffer, std::uint32_t length) {
    return Send(adapter, AdapterHandle(adapter), buffer, length);
  };
  run.failed = [](const char* caption) { show_layer_box(caption); };
  *r.datasz = 0;
  if (!drive_tests.InRange(adapter, run.device.channel, run.device.target)) return TRC_ST_FAILED;
  return DriveTestCommand(TrcOpcode(r.cmd), run, (*r.buffer)->data(), r.datasz);
}

int MapDisksCommand(LayerRequest& r) {
  std::array<std::uint32_t, DiskMapWords(MAX_LOCAL_ADAPTERS)> map{};
  // The caller's area must hold the whole map for all 12 adapters, and p2 must be a count that
  // DiskMapCountValid accepts.
  if (r.maxdata < sizeof map || !DiskMapCountValid(r.p2)) return TRC_ST_FAILED;
  std::vector<HANDLE> handles;
  for (int a = 0; a < AdapterCount(); ++a) handles.push_back(AdapterHandle(a));
  const int status = MapPhysicalDrives(map.data(), {MAX_LOCAL_ADAPTERS, ENQ3_RECORD_SIZE}, handles,
                                       r.p1, r.p2);
  std::memcpy(r.data, map.data(), sizeof map);
  return status;
}

int DynamicDiskCommand(LayerRequest& r) {
  if (r.maxdata < 1) return TRC_ST_FAILED;
  // Only an area of at least one byte is passed to IsDynamicDisk, whose answer becomes the status.
  return IsDynamicDisk(r.data, r.p1);
}

// Reads an enclosure's configuration or status through the layer, as a console would.
int ReadEnclosure(int adapter, bool status, int channel, const EnclosureSlot& slot,
                  std::uint8_t* out) {
  // A 1024-byte area receives the answer; only its first ENCL_AREA_SIZE bytes reach out, and they
  // are copied even when the call failed.
  std::array<std::uint8_t, 1024> area{};
  std::uint32_t datasz = 0;
  const std::uint8_t opcode = status ? TRC_ENCL_READ_STATUS : TRC_ENCL_READ_CONFIG;
  // The read goes through exec_cmd in sync mode, like a console request, with the slot's target
  // and kind.
  const int answer = exec_cmd(TrcCommandWord(opcode, static_cast<std::uint8_t>(adapter), 0,
                                             TRC_CALL_MODE_SYNC),
                              channel, slot.target, slot.kind, area.size(), &datasz, area.data());
  std::memcpy(out, area.data(), ENCL_AREA_SIZE);
  return answer;
}

std::span<EnclosureSlot> SlotsOf(int session) {
  return enclosure_slots[static_cast<std::size_t>(session)];
}

bool WatchEnclosures(int session, int adapter, bool snapshot, ChangeEvent* event) {
  // Sessions outside the table have no enclosure slots, so they report no change.
  if (session < 0 || session >= SESSION_COUNT) return false;
  // Snapshot calls pass no event, so a local placeholder takes whatever CheckEnclStatus writes.
  ChangeEvent ignored{};
  return CheckEnclStatus(
      SlotsOf(session), adapter, snapshot,
      [adapter](bool status, int channel, const EnclosureSlot& slot, std::uint8_t* out) {
        return ReadEnclosure(adapter, status, channel, slot, out);
      },
      event != nullptr ? event : &ignored);
}

}  // namespace

void ResetDriveTests() { drive_tests.Reset(); }

void EndDriveTests() { drive_tests.EndAll(); }

void InstallDeviceCommands() {
  // Sixteen opcodes share the pass-through handler.
  for (std::uint8_t opcode :
       {TRC_SCSI_INQUIRY, TRC_SCSI_READ_CAPACITY, TRC_SCSI_FORMAT, TRC_SCSI_ERASE, TRC_SCSI_REZERO,
        TRC_SCSI_START_STOP, TRC_DEVICE_INQUIRY, TRC_ENCL_ALARM_ON, TRC_ENCL_ALARM_OFF,
        TRC_SCSI_SEND_DIAGNOSTIC, TRC_ENCL_PROBE, TRC_ENCL_READ_CONFIG, TRC_ENCL_READ_STATUS,
        TRC_SCSI_READ_BUFFER, TRC_ENCL_SLOT_OPERATION, TRC_RECOVERY_SECTOR}) {
    SetLayerCmdHandler(opcode, PassThruCommand);
  }
  for (std::uint8_t opcode : {TRC_DRIVE_TEST_START, TRC_DRIVE_TEST_PROGRESS, TRC_DRIVE_TEST_ABORT}) {
    SetLayerCmdHandler(opcode, DriveTestLayerCommand);
  }
  SetLayerCmdHandler(TRC_MAP_PHYSICAL_DRIVES, MapDisksCommand);
  SetLayerCmdHandler(TRC_IS_DYNAMIC_DISK, DynamicDiskCommand);
  EnclosureHooks hooks;
  hooks.reset_slots = [](int session) {
    if (session >= 0 && session < SESSION_COUNT) ResetEnclosureSlots(SlotsOf(session));
  };
  hooks.release = hooks.reset_slots;
  hooks.snapshot = [](int session, int adapter) { WatchEnclosures(session, adapter, true, nullptr); };
  hooks.compare = [](int session, int adapter, ChangeEvent* event) {
    return WatchEnclosures(session, adapter, false, event);
  };
  SetEnclosureHooks(std::move(hooks));
}
