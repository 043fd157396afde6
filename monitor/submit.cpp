/*
 * Runs each monitor command synchronously through a table of eight pending-command slots. mesg_cmd
 * clears every slot, and mesg_issuecmd fills the first free one, which after the clear is slot 0.
 * submit maps the command through Dispatch to one library call on the adapter
 * Data().current_adapter names, then hands the status to mesg_adpcallback. That callback finds the
 * slot by sub-opcode and marks it done, so mesg_wait returns at once and mesg_cmd reads slot 0's
 * status. The recursive mutex guards the table while slots are cleared, filled and polled.
 */
#include "monitor/submit.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "adapter/trc.h"
#include "monitor/event_report.h"
#include "monitor/monitor_data.h"
#include "monitor/ntrc/library.h"
#include "platform/system/clock.h"

namespace monitor {

namespace {

using Completion = void (*)(std::uint16_t status, std::uint8_t opcode, std::uint8_t sub, int);

// A slot is free while busy is 0; status stays 0xFFFF until a completion records one.
struct PendingCmd {
  std::uint32_t opcode = 0;
  std::uint32_t sub = 0;
  Completion completion = nullptr;
  void* data = nullptr;
  std::uint32_t p1 = 0;
  std::uint32_t p2 = 0;
  std::uint16_t status = 0xFFFF;
  std::uint8_t busy = 0;
  std::uint8_t done = 0;
};

std::array<PendingCmd, 8> g_pending;
std::recursive_mutex g_pending_lock;

// An open slot is busy and not yet done; with several open slots of one sub-opcode the first in
// table order wins.
PendingCmd* FindOpen(std::uint8_t sub) {
  for (PendingCmd& slot : g_pending) {
    if (slot.sub == sub && slot.busy == 1 && slot.done == 0) return &slot;
  }
  return nullptr;
}

// The library call on the current adapter; len is the in/out data length.
int Call(std::uint8_t opcode, std::int32_t p1, std::int32_t p2, std::int32_t p3,
         std::uint32_t len, void* data, std::uint8_t mode = 0, std::uint8_t extra = 0) {
  // The library receives the length both by value and through a pointer to the local copy.
  const std::uint32_t cmd = TrcCommandWord(opcode, Data().current_adapter, extra, mode);
  return ntrc::exec_cmd_entry(cmd, p1, p2, p3, len, &len, static_cast<std::uint8_t*>(data));
}

std::string BugText(std::uint8_t opcode, std::uint8_t sub, std::uint32_t p1, std::uint32_t p2) {
  return Format("Bug!!: Opcode: %.2x, Subop: %.2x. p1=%lx p2=%lx", opcode, sub,
                static_cast<unsigned long>(p1), static_cast<unsigned long>(p2));
}

void mesg_adpcallback(std::uint16_t status, std::uint8_t opcode, std::uint8_t sub, int) {
  PendingCmd* slot = FindOpen(sub);
  if (slot == nullptr) {
    Report(EV_SETUP_ERROR, " ",
           Format("mesg_adpcallback_errmsg: completed cmd info not found.\t opcode: %x, "
                  "sub_opcode: %x",
                  opcode, sub));
    return;
  }
  slot->status = status;
  slot->done = 1;
  // For MON_CAPACITY the four bytes Dispatch stored at offset 100 of the device cache entry are
  // read big-endian; 32 blocks come off and the rest is rounded down to a multiple of 2048, so
  // 1048576 blocks give 1046528.
  if (opcode == MON_CAPACITY && slot->data != nullptr) {
    const DeviceEntry& entry = Current().device_cache[sub % kDeviceCacheEntries];
    const std::uint32_t blocks = std::uint32_t{entry[100]} << 24 | std::uint32_t{entry[101]} << 16 |
                                 std::uint32_t{entry[102]} << 8 | entry[103];
    const std::uint32_t usable = (blocks - 32) & ~std::uint32_t{0x7FF};
    std::memcpy(slot->data, &usable, sizeof usable);
  }
}

// Extended commands map by sub-opcode to a buffer length; 0x0F, 0xC0 and 0xE0 also pass p1, and
// 0x0C sends 0 in place of the sub-opcode. Unknown sub-opcodes are reported and answer kNotMapped
// without a library call.
int MapExtCmd(std::uint8_t sub, std::uint8_t p1, std::uint8_t p2, void* data) {
  switch (sub) {
    case 0x04: return Call(TRC_EXT_CMD, sub, 0, 0, 25412, data);
    case 0x0A: return Call(TRC_EXT_CMD, sub, 0, 0, 512, data);
    case 0x0C: return Call(TRC_EXT_CMD, 0, 0, 0, 1, data);
    case 0x0E: return Call(TRC_EXT_CMD, sub, 0, 0, 1024, data);
    case 0x0F: return Call(TRC_EXT_CMD, sub, p1, 0, 1024, data);
    case 0xC0: case 0xE0: return Call(TRC_EXT_CMD, sub, p1, 0, 8, data);
    default:
      Report(EV_SERVICE_INFO, "submit(): Not fired.2", BugText(TRC_EXT_CMD, sub, p1, p2));
      return kNotMapped;
  }
}

// Maps a monitor command to its library call.
int Dispatch(std::uint8_t opcode, std::uint8_t sub, std::uint8_t p1, std::uint8_t p2, void* data) {
  // Each opcode fixes the library opcode, parameters and buffer length; several lengths depend on
  // whether the adapter has firmware class 40.
  const bool ld40 = Current().fw_class == 40;
  // For drive commands sub holds the channel in its high nibble and the target in its low one:
  // 0x23 is channel 2, target 3.
  const int ch = sub >> 4, tg = sub & 0x0F;
  switch (opcode) {
    case 0x04: return Call(opcode, 0, 0, 0, ld40 ? 562 : 178, data);
    case 0x05: return Call(opcode, 0, 0, 0, ld40 ? 526 : 152, data);
    case 0x06:
      // With p1 6 the command becomes a hot-spare call whose third parameter is the 32-bit value
      // read from data, sent without a data buffer.
      if (p1 == 6) {
        std::int32_t value = 0;
        if (data != nullptr) std::memcpy(&value, data, sizeof value);
        return Call(TRC_MAKE_HOT_SPARE, ch, tg, value, 0, nullptr);
      }
      return Call(opcode, ch, tg, p1, 0, data);
    case 0x07: case 0x20: return Call(opcode, 0, 0, 0, 1436, data);
    case 0x08: case 0x28: return Call(opcode, ch, tg, 0, 0, data);
    case 0x09: case 0x0B: case 0x29: case 0x2B: return Call(opcode, sub, 0, 0, 0, data);
    case 0x0C: return Call(opcode, 0, 0, 0, ld40 ? 2158 : 1024, data);
    case 0x0E: case 0x17: case 0x23: case 0x24: case 0x51: case 0x61: case 0x7D: case 0xC0:
      return Call(opcode, 0, 0, 0, 1, data);
    case 0x18: return Call(opcode, ch, tg, 0, 4, data);
    case 0x19: case 0x1B: return Call(opcode, sub, 0, 0, 4, data);
    case 0x26: return Call(opcode, sub, p1, p2, 0, data);
    case 0x31: return Call(opcode, ch, tg, p1, 1, data);
    case 0x32: case 0x33: return Call(opcode, 0, 0, 0, 2, data);
    case 0x40: return Call(opcode, sub, p1, 0, 16, data);
    case 0x53: case 0x93: return Call(opcode, ch, tg, 0, 101, data);
    case 0x55: case 0x56: return Call(opcode, p1, 0, 0, 1, data);
    case 0x60: return Call(opcode, 0, 0, 0, ld40 ? 40 : 16, data);
    case 0x64: return Call(opcode, p1, 0, 0, 4, data);
    case 0x67: case 0x68: return Call(opcode, 0, 0, 0, 2204, data);
    case 0x6A: return Call(opcode, ch, tg, 0, 0, data);
    case 0x77: return Call(opcode, ch, tg, 0, 2, data);
    case 0x71: case 0x72: return Call(opcode, sub, p1, 0, 8, data);
    case 0x73: case 0x74: return Call(opcode, sub, p1, 0, 0, data);
    case 0x75: return Call(opcode, ch, tg, p1, 0, data);
    case 0x92: return Call(opcode, p1, 0, 0, 118, data);
    case 0xAF: return Call(opcode, p1, 0, 0, 150, data);
    case TRC_EXT_CMD: return MapExtCmd(sub, p1, p2, data);
    case TRC_EXT2_CMD: {
      // Sub-opcode 0x02 takes 40 bytes, 0x13 takes 5, 0x26 takes 16, any other 0.
      const std::uint32_t len = sub == 0x02 ? 40 : sub == 0x13 ? 5 : sub == 0x26 ? 16 : 0;
      return Call(opcode, sub, 0, 0, len, data);
    }
    case 0xB2:
      if (sub != 0) return kNotMapped;
      return Call(opcode, 0, 0, 0, 201, data);
    case 0xC3: return Call(opcode, 0, 0, 0, 192, data);
    // These two succeed without reaching the library.
    case 0xD2: case 0xD3: return TRC_ST_OK;
    case MON_INQUIRY: case MON_INQUIRY2: return Call(TRC_SCSI_INQUIRY, ch, tg, 0, 56, data);
    case MON_CAPACITY: {
      // The capacity answer's first four bytes replace offset 100 of the drive's cache entry,
      // cleared first, where mesg_adpcallback turns them into a usable size.
      DeviceEntry& entry = Current().device_cache[sub % kDeviceCacheEntries];
      std::memset(entry.data() + 100, 0, 4);
      std::uint8_t answer[8] = {};
      const int status = Call(TRC_SCSI_READ_CAPACITY, ch, tg, 0, 8, answer);
      std::memcpy(entry.data() + 100, answer, 4);
      return status;
    }
    case MON_FORMAT:
      return Call(TRC_SCSI_FORMAT, ch, tg, 0, 0, data, TRC_CALL_MODE_ASYNC, sub);
    case MON_READ_BUFFER0: case MON_READ_BUFFER1:
      return Call(opcode == MON_READ_BUFFER0 ? TRC_ENCL_SLOT_OPERATION : TRC_MAKE_HOT_SPARE_PACKED,
                  ch, tg, 0, 100, data);
    default:
      Report(EV_SERVICE_INFO, "submit() not fired.1", BugText(opcode, sub, p1, p2));
      return kNotMapped;
  }
}

// Runs only for a command whose slot is open; the status is narrowed to 16 bits and completed at
// once, so nothing stays in flight after submit returns.
void submit(std::uint8_t opcode, std::uint8_t sub, std::uint8_t p1, std::uint8_t p2, void* data) {
  if (FindOpen(sub) == nullptr) {
    std::printf("\nmesg_submit_errmsg");
    std::fflush(stdout);
    return;
  }
  const int status = Dispatch(opcode, sub, p1, p2, data);
  mesg_adpcallback(static_cast<std::uint16_t>(status), opcode, sub, 0);
}

void mesg_clear() {
  std::lock_guard<std::recursive_mutex> lock(g_pending_lock);
  for (PendingCmd& slot : g_pending) slot.busy = slot.done = 0;
}

// The library call runs while the table lock is held; when all eight slots are busy nothing is
// sent and the failure is printed and reported.
void mesg_issuecmd(std::uint8_t opcode, std::uint8_t sub, void* data, std::uint8_t p1,
                   std::uint8_t p2) {
  std::lock_guard<std::recursive_mutex> lock(g_pending_lock);
  for (PendingCmd& slot : g_pending) {
    if (slot.busy != 0) continue;
    slot = PendingCmd{opcode, sub, mesg_adpcallback, data, p1, p2, 0xFFFF, 1, 0};
    submit(opcode, sub, p1, p2, data);
    return;
  }
  std::printf("\nmesg_issuecmd_errmsg");
  std::fflush(stdout);
  Report(EV_SETUP_ERROR, " ", "mesg_issuecmd_errmsg");
}

// Polls every 100 ms, releasing the lock between polls, until no slot is busy and undone.
void mesg_wait() {
  for (;;) {
    {
      std::lock_guard<std::recursive_mutex> lock(g_pending_lock);
      bool waiting = false;
      for (const PendingCmd& slot : g_pending) waiting = waiting || (slot.busy && !slot.done);
      if (!waiting) return;
    }
    Sleep(100);
  }
}

}  // namespace

std::uint16_t mesg_cmd(std::uint8_t opcode, std::uint8_t sub, std::uint8_t p1, std::uint8_t p2,
                       void* data) {
  // Clearing first makes slot 0 the slot that carries this command, so the status read below is
  // this command's.
  mesg_clear();
  mesg_issuecmd(opcode, sub, data, p1, p2);
  mesg_wait();
  std::lock_guard<std::recursive_mutex> lock(g_pending_lock);
  return g_pending[0].status;
}

}  // namespace monitor
