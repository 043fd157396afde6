// The firmware's mailbox opcodes. Every answer is written into the first min(asked, record)
// bytes of the data area and the rest of the asked length is zeroed, so no stale memory
// travels back. Unknown opcodes and sub-opcodes answer kStatusInvalid without data.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "adapter/adapter_records.h"
#include "adapter/trc_opcodes.h"
#include "emulator/adapter_logic.h"
#include "emulator/block_store.h"
#include "emulator/passthru.h"

namespace rs::emu {
namespace {

bool is40(const Adapter& a) { return a.fw == FirmwareClass::Ld40; }

// When there is no data area, the status is still OK. For example, 16 bytes asked and a 10-byte
// record give 10 bytes copied and 6 zeroed; 4 bytes asked give only the first 4 bytes.
uint8_t answer(const Command& cmd, const std::vector<uint8_t>& record) {
  if (!cmd.data) return TRC_ST_OK;
  size_t n = std::min<size_t>(cmd.length, record.size());
  std::memcpy(cmd.data, record.data(), n);
  if (cmd.length > n) std::memset(cmd.data + n, 0, cmd.length - n);
  return TRC_ST_OK;
}

// The value is written in host byte order, and a shorter request receives only its leading bytes.
uint8_t answer_u32(const Command& cmd, uint32_t v) {
  std::vector<uint8_t> b(4);
  std::memcpy(b.data(), &v, 4);
  return answer(cmd, b);
}

uint8_t answer_byte(const Command& cmd, uint8_t v) { return answer(cmd, std::vector<uint8_t>{v}); }

// Returns 0 both for a real zero and for missing data, so callers that need the byte also check
// cmd.length.
uint8_t data_byte(const Command& cmd, size_t i) {
  return cmd.data && i < cmd.length ? cmd.data[i] : 0;
}

bool valid_ld(const Adapter& a, uint8_t ld) { return ld < a.lds.size(); }

// No operation means a refusal. Otherwise the percent is answered as four bytes, and the status is
// OK while the operation runs or its final status once finished, so a poller learns the outcome
// from the status byte.
uint8_t progress(const Command& cmd, Operation* op, int64_t now_ms) {
  if (!op) return kStatusRefused;
  uint32_t pct = op_percent(*op, now_ms);
  answer_u32(cmd, pct);
  return op->finished ? op->final_status : TRC_ST_OK;
}

// When both exist for the LD, the one started later wins, and a tie goes to the consistency check.
Operation* latest_chkcon_or_bgi(Adapter& a, int ld) {
  Operation* cc = latest_op(a, OpKind::ChkCon, ld);
  Operation* bgi = latest_op(a, OpKind::Bgi, ld);
  if (!cc) return bgi;
  if (!bgi) return cc;
  return cc->start_ms >= bgi->start_ms ? cc : bgi;
}

// p[0] and p[1] address the drive and p[2] is the wanted state. Only present disk peripherals are
// accepted.
uint8_t set_device_state_cmd(Adapter& a, const Command& cmd, int64_t now_ms) {
  int index = device_index(a, cmd.p[0], cmd.p[1]);
  Drive* d = drive_at(a, index);
  if (!d || d->peripheral != kPeripheralDisk) return kStatusRefused;
  switch (cmd.p[2]) {
    case TRC_DEV_ONLINE:
      // A rebuild onto the drive is aborted before the drive is forced online.
      if (Operation* op = running_op(a, OpKind::Rebuild, index)) abort_op(a, *op, now_ms);
      set_device_state(a, index, TRC_DEV_ONLINE, now_ms);
      return TRC_ST_OK;
    case TRC_DEV_FAILED:
      // Failing a hot spare turns it back into a ready drive.
      if (d->state == TRC_DEV_HOT_SPARE) {
        a.mark_changed();
        d->dedicated_ld = 0;
        set_device_state(a, index, TRC_DEV_READY, now_ms);
        return TRC_ST_OK;
      }
      // fail_drive records the failure and may put a hot spare in the drive's place and start a
      // rebuild.
      fail_drive(a, index, 5 /* fail by host */, now_ms);
      return TRC_ST_OK;
    case TRC_DEV_HOT_SPARE: {
      // p[3] is 0 for a global spare, or LD number + 1, the value fail_drive matches against. With
      // 3 LDs, values 0 to 3 are accepted.
      if (is_member(a, index) || d->state == TRC_DEV_FAILED) return kStatusRefused;
      uint8_t dedicated = cmd.p[3];
      if (dedicated > a.lds.size()) return kStatusRefused;
      a.mark_changed();
      d->dedicated_ld = dedicated;
      set_device_state(a, index, TRC_DEV_HOT_SPARE, now_ms);
      return TRC_ST_OK;
    }
    // Any other requested state is invalid.
    default:
      return kStatusInvalid;
  }
}

uint8_t reconstruct(Adapter& a, const Command& cmd, int64_t now_ms) {
  ReconstructionRecord40 r{};
  // The record form is chosen by length: at least sizeof(ReconstructionRecord40) reads the wide
  // record, otherwise the 8-drive record is widened with added_count capped at 8. write_back
  // answers in the same form the caller sent.
  const bool wide = cmd.length >= sizeof(ReconstructionRecord40);
  if (cmd.length < sizeof(ReconstructionRecord8) || !cmd.data) return kStatusInvalid;
  if (wide) {
    std::memcpy(&r, cmd.data, sizeof r);
  } else {
    ReconstructionRecord8 r8;
    std::memcpy(&r8, cmd.data, sizeof r8);
    r.mode = r8.mode;
    r.ld = r8.ld;
    r.added_count = std::min<uint8_t>(r8.added_count, 8);
    std::memcpy(r.added, r8.added, 8);
    r.stripe = r8.stripe;
    r.new_level = r8.new_level;
  }
  auto write_back = [&](const ReconstructionRecord40& rec) {
    if (wide) {
      std::memcpy(cmd.data, &rec, sizeof rec);
      return;
    }
    ReconstructionRecord8 r8{};
    r8.mode = rec.mode;
    r8.ld = rec.ld;
    r8.added_count = std::min<uint8_t>(rec.added_count, 8);
    std::memcpy(r8.added, rec.added, 8);
    r8.stripe = rec.stripe;
    r8.new_level = rec.new_level;
    std::memcpy(cmd.data, &r8, sizeof r8);
  };
  // A query returns the first unfinished migration whose stored record is complete, and fails when
  // none runs.
  if (r.mode == RECON_QUERY) {
    for (Operation& op : a.ops)
      if (op.kind == OpKind::Migration && !op.finished &&
          op.record.size() >= sizeof(ReconstructionRecord40)) {
        // The answer is the running migration's own record, its mode included: the console
        // names the mode in the details window and marks the added drives from it.
        ReconstructionRecord40 running;
        std::memcpy(&running, op.record.data(), sizeof running);
        write_back(running);
        return TRC_ST_OK;
      }
    return kStatusRefused;  // nothing runs: the query must fail
  }
  if (r.mode > RECON_ADD_ONE_DRIVE) return kStatusInvalid;
  int ld = cmd.p[0];
  // The LD in p[0] and the LD in the record must agree.
  if (!valid_ld(a, static_cast<uint8_t>(ld)) || r.ld != ld) return kStatusInvalid;
  // Any unfinished operation on the LD other than a rebuild blocks the start, the same rule init
  // and checks use.
  for (const Operation& op : a.ops)
    if (!op.finished && op.target == ld && op.kind != OpKind::Rebuild) return kStatusRefused;
  if (r.added_count > 32) return kStatusInvalid;
  // Each added drive must be present, in no logical drive, and ready.
  for (int i = 0; i < r.added_count; ++i) {
    Drive* d = drive_at(a, r.added[i]);
    if (!d || is_member(a, r.added[i]) || d->state != TRC_DEV_READY) return kStatusRefused;
  }
  if (a.lds[static_cast<size_t>(ld)].state != ALD_OPTIMAL) return kStatusRefused;
  // The record is stored with the operation so a later query can replay it, and it is also echoed
  // back to the caller.
  Operation& op = start_op(a, OpKind::Migration, ld, now_ms);
  op.record.assign(reinterpret_cast<uint8_t*>(&r), reinterpret_cast<uint8_t*>(&r) + sizeof r);
  notify_operation(a, ld, NOTIFY_OP_MIGRATION, NOTIFY_OP_STATUS_RUNNING);
  write_back(r);
  return TRC_ST_OK;
}

// p[0] selects the sub-command. Everything here answers only on 40-LD firmware.
uint8_t ext_cmd(Adapter& a, const Command& cmd, int64_t now_ms, int64_t wall_time) {
  if (!is40(a)) return kStatusInvalid;  // the 8-LD firmware knows no 0xA1
  switch (cmd.p[0]) {
    case TRC_EXT_READ_CONFIG40:
      return answer(cmd, render_config40(a));
    case TRC_EXT_WRITE_CONFIG40:
      return apply_config40(a, cmd.data, cmd.length, now_ms) ? TRC_ST_OK : kStatusRefused;
    case TRC_EXT_PRODUCT_INFO:
      return answer(cmd, render_product_info(a));
    case TRC_EXT_ENQUIRY3: {
      if (cmd.p[1] == TRC_ENQ3_FULL) return answer(cmd, render_enquiry3(a));
      if (cmd.p[1] != TRC_ENQ3_NOTIFY_ONLY) return kStatusInvalid;
      // The notify-only answer is the full record cut to ENQ3_NOTIFY_ANSWER_SIZE; answer then
      // zeroes the rest of the asked length.
      std::vector<uint8_t> full = render_enquiry3(a);
      full.resize(ENQ3_NOTIFY_ANSWER_SIZE);
      return answer(cmd, full);
    }
    case TRC_EXT_SET_CLOCK: {
      if (cmd.length < sizeof(AdapterClock) || !cmd.data) return kStatusInvalid;
      AdapterClock c;
      std::memcpy(&c, cmd.data, sizeof c);
      // Each field is range-checked, but the day is not checked against the month.
      if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > 31 || c.hour > 23 ||
          c.minute > 59 || c.second > 59)
        return kStatusInvalid;
      std::tm tm{};
      tm.tm_sec = c.second;
      tm.tm_min = c.minute;
      tm.tm_hour = c.hour;
      tm.tm_mday = c.day;
      tm.tm_mon = c.month - 1;
      // The year counts from 2000, and the time is read as UTC through timegm.
      tm.tm_year = c.year + 100;
      a.mark_changed();
      a.clock_set = true;
      // Storing an offset to host wall time keeps the adapter clock running with the host. For
      // example, setting 12:00:00 when the host reads 11:00:00 gives 3600, which add_sense_entry
      // adds back before gmtime_r.
      a.clock_offset_s = static_cast<int64_t>(timegm(&tm)) - wall_time;
      return TRC_ST_OK;
    }
    default:
      return kStatusInvalid;
  }
}

// Serves both firmware classes. MULTI_LUN and EXT_FEATURE are refused unless the adapter's flags
// are set; the rest answer fixed or rendered records.
uint8_t ext2_cmd(Adapter& a, const Command& cmd) {
  switch (cmd.p[0]) {
    case TRC_EXT2_BACKGROUND_STATE:
      return answer(cmd, render_background(a));
    case TRC_EXT2_BOOT_DRIVE:
      return answer(cmd, std::vector<uint8_t>(41, 0));
    case TRC_EXT2_DEVICE_FLAG_MAP:
      return answer(cmd, render_flag_map(a));
    case TRC_EXT2_BGI_MAP:
      return answer(cmd, render_bgi_map(a));
    case TRC_EXT2_MULTI_LUN:
      if (!a.multi_lun) return kStatusRefused;
      return answer_byte(cmd, 8);
    case TRC_EXT2_EXT_FEATURE:
      if (!a.ext_feature) return kStatusRefused;
      return answer(cmd, std::vector<uint8_t>(16, 0));
    case TRC_EXT2_SUB_1C:
    case TRC_EXT2_SUB_2A:
      return answer(cmd, std::vector<uint8_t>(4, 0));
    default:
      return kStatusInvalid;
  }
}

}  // namespace

uint8_t execute(Adapter& a, const Command& cmd, int64_t now_ms, int64_t wall_time) {
  // Advancing first finishes operations whose time is up before this command reads, starts or
  // aborts any.
  advance(a, now_ms);
  const uint8_t p1 = cmd.p[0];
  switch (cmd.opcode) {
    // --- identification and state ---
    case TRC_ENQUIRY:
      // These three identification opcodes answer only on 8-LD firmware.
      return is40(a) ? kStatusInvalid : answer(cmd, render_enquiry8(a));
    case TRC_ADP_INQUIRY:
      return is40(a) ? kStatusInvalid : answer(cmd, render_adapter_inquiry(a));
    case TRC_PRODUCT_INFO:
      return is40(a) ? kStatusInvalid : answer(cmd, render_product_info(a));
    case TRC_HOST_TARGET_ID:
      return answer_byte(cmd, a.host_id);
    case TRC_EXT_CMD:
      return ext_cmd(a, cmd, now_ms, wall_time);
    case TRC_EXT2_CMD:
      return ext2_cmd(a, cmd);

    // --- configuration ---
    case TRC_READ_CONFIG:
      // On 8-LD firmware the configuration opcodes follow span_format: 4 uses READ/WRITE_CONFIG, 8
      // uses CONFIG2, and the other pair is invalid. 40-LD firmware uses the ALT pair or the 0xA1
      // sub-commands.
      if (is40(a) || a.span_format != 4) return kStatusInvalid;
      return answer(cmd, render_config8(a, 4));
    case TRC_WRITE_CONFIG:
      if (is40(a) || a.span_format != 4) return kStatusInvalid;
      return apply_config8(a, cmd.data, cmd.length, 4, now_ms) ? TRC_ST_OK : kStatusRefused;
    case TRC_READ_CONFIG2:
      if (is40(a) || a.span_format != 8) return kStatusInvalid;
      return answer(cmd, render_config8(a, 8));
    case TRC_WRITE_CONFIG2:
      if (is40(a) || a.span_format != 8) return kStatusInvalid;
      return apply_config8(a, cmd.data, cmd.length, 8, now_ms) ? TRC_ST_OK : kStatusRefused;
    case TRC_READ_CONFIG40_ALT:
      return is40(a) ? answer(cmd, render_config40(a)) : kStatusInvalid;
    case TRC_WRITE_CONFIG40_ALT:
      if (!is40(a)) return kStatusInvalid;
      return apply_config40(a, cmd.data, cmd.length, now_ms) ? TRC_ST_OK : kStatusRefused;

    // --- drives ---
    case TRC_SET_DEVICE_STATE:
      return set_device_state_cmd(a, cmd, now_ms);
    case TRC_START_REBUILD:
      return start_rebuild(a, device_index(a, p1, cmd.p[1]), now_ms) ? TRC_ST_OK : kStatusRefused;
    case TRC_REBUILD_PROGRESS:
      // The latest rebuild is reported finished or not, so a completed or aborted rebuild still
      // returns its final status.
      return progress(cmd, latest_op(a, OpKind::Rebuild, device_index(a, p1, cmd.p[1])), now_ms);
    case TRC_ABORT_REBUILD: {
      Operation* op = running_op(a, OpKind::Rebuild, device_index(a, p1, cmd.p[1]));
      if (!op) return kStatusRefused;
      abort_op(a, *op, now_ms);
      return TRC_ST_OK;
    }
    // These are accepted only for present disk drives and change no state.
    case TRC_DEVICE_CMD_75:
    case TRC_DEVICE_CMD_76: {
      Drive* d = drive_at(a, device_index(a, p1, cmd.p[1]));
      return d && d->peripheral == kPeripheralDisk ? TRC_ST_OK : kStatusRefused;
    }
    case TRC_DEVICE_PREPARE_SIZE:
      return answer(cmd, std::vector<uint8_t>(cmd.length, 0));
    case TRC_RESET_ERROR_COUNT: {
      Drive* d = drive_at(a, device_index(a, p1, cmd.p[1]));
      if (!d) return kStatusRefused;
      a.mark_changed();
      d->media_errors = d->other_errors = 0;
      return TRC_ST_OK;
    }
    case TRC_GET_ERROR_COUNT: {
      Drive* d = drive_at(a, device_index(a, p1, cmd.p[1]));
      if (!d) return kStatusRefused;
      return answer(cmd, std::vector<uint8_t>{d->media_errors, d->other_errors});
    }

    // --- logical drives ---
    case TRC_START_INIT: {
      // The start is blocked by any unfinished non-rebuild operation on the LD. notify_ld_byte
      // follows so the LD's state byte shows the init bit while the init runs.
      if (!valid_ld(a, p1)) return kStatusInvalid;
      for (const Operation& op : a.ops)
        if (!op.finished && op.target == p1 && op.kind != OpKind::Rebuild) return kStatusRefused;
      start_op(a, OpKind::Init, p1, now_ms);
      notify_ld_byte(a, p1);
      return TRC_ST_OK;
    }
    case TRC_INIT_PROGRESS:
      return valid_ld(a, p1) ? progress(cmd, latest_op(a, OpKind::Init, p1), now_ms) : kStatusInvalid;
    case TRC_ABORT_INIT: {
      Operation* op = valid_ld(a, p1) ? running_op(a, OpKind::Init, p1) : nullptr;
      if (!op) return kStatusRefused;
      abort_op(a, *op, now_ms);
      return TRC_ST_OK;
    }
    case TRC_START_CHKCON: {
      if (!valid_ld(a, p1)) return kStatusInvalid;
      const LogicalDrive& ld = a.lds[p1];
      // A check needs a redundant level (nonzero low nibble) and an optimal LD.
      if ((ld.raid_level & 0x0F) == 0 || ld.state != ALD_OPTIMAL) return kStatusRefused;
      for (const Operation& op : a.ops)
        if (!op.finished && op.target == p1 && op.kind != OpKind::Rebuild) return kStatusRefused;
      // The busy check above leaves only finished BGI records for this LD to erase, so progress
      // queries then find the new check.
      std::erase_if(a.ops, [&](const Operation& op) { return op.kind == OpKind::Bgi && op.target == p1; });
      start_op(a, OpKind::ChkCon, p1, now_ms);
      a.background[p1] = BG_RUNNING;
      notify_ld_byte(a, p1);
      return TRC_ST_OK;
    }
    case TRC_CHKCON_PROGRESS:
      return valid_ld(a, p1) ? progress(cmd, latest_chkcon_or_bgi(a, p1), now_ms) : kStatusInvalid;
    // An abort prefers a running check over a running BGI.
    case TRC_ABORT_CHKCON: {
      if (!valid_ld(a, p1)) return kStatusInvalid;
      Operation* op = running_op(a, OpKind::ChkCon, p1);
      if (!op) op = running_op(a, OpKind::Bgi, p1);
      if (!op) return kStatusRefused;
      abort_op(a, *op, now_ms);
      return TRC_ST_OK;
    }
    case TRC_SET_LD_PROPERTY: {
      if (!valid_ld(a, p1)) return kStatusInvalid;
      LogicalDrive& ld = a.lds[p1];
      // p[1] selects the property: 1 is the write policy (any nonzero value becomes 1), 2 is the
      // cache policy and 3 is the read policy.
      switch (cmd.p[1]) {
        case 1: ld.write_policy = cmd.p[2] ? 1 : 0; break;
        case 2: ld.cache_policy = cmd.p[2]; break;
        case 3: ld.read_policy = cmd.p[2]; break;
        default: return kStatusInvalid;
      }
      a.mark_changed();
      return TRC_ST_OK;
    }
    case TRC_RECONSTRUCT:
      return reconstruct(a, cmd, now_ms);
    case TRC_RECONSTRUCT_PROGRESS: {
      Operation* op = valid_ld(a, p1) ? latest_op(a, OpKind::Migration, p1) : nullptr;
      if (!op) return kStatusRefused;
      // Migration progress is a single byte, unlike the four-byte percent that progress() answers.
      answer_byte(cmd, static_cast<uint8_t>(op_percent(*op, now_ms)));
      return op->finished ? op->final_status : TRC_ST_OK;
    }
    case TRC_VIRTUAL_SIZE_MAP: {
      // The map size depends on the firmware class. A read answers the first n stored bytes; a
      // write needs at least n bytes of data.
      const size_t n = is40(a) ? sizeof(VirtualSizeMap40) : sizeof(VirtualSizeMap8);
      if (p1 == VSIZE_READ) return answer(cmd, std::vector<uint8_t>(a.vsize_map.begin(), a.vsize_map.begin() + n));
      if (p1 != VSIZE_WRITE || cmd.length < n || !cmd.data) return kStatusInvalid;
      a.mark_changed();
      std::memcpy(a.vsize_map.data(), cmd.data, n);
      return TRC_ST_OK;
    }
    case TRC_CHANNEL_DEACTIVATE:
      if (p1 >= a.channels) return kStatusInvalid;
      a.mark_changed();
      // Channel bytes start at index 2, and the index is capped at 7, so channels 5 and above
      // share byte 7. Deactivate writes 1, and activate writes p[1].
      a.channel_info[2 + std::min<int>(p1, 5)] = 1;
      return TRC_ST_OK;
    case TRC_CHANNEL_ACTIVATE:
      if (p1 >= a.channels) return kStatusInvalid;
      a.mark_changed();
      a.channel_info[2 + std::min<int>(p1, 5)] = cmd.p[1];
      return TRC_ST_OK;

    // --- adapter settings and housekeeping ---
    case TRC_FLUSH_CACHE:
    case TRC_CACHE_SHUTDOWN:
    case TRC_CMD_B1:
      // These are accepted with no effect.
      return TRC_ST_OK;
    case TRC_GET_REBUILD_RATE:
      return answer_byte(cmd, a.rebuild_rate);
    case TRC_SET_REBUILD_RATE:
      // The rate comes from data byte 0 and must be 0 to 100; an empty data area is invalid, not
      // rate 0.
      if (data_byte(cmd, 0) > 100 || cmd.length < 1) return kStatusInvalid;
      set_rebuild_rate(a, data_byte(cmd, 0));
      return TRC_ST_OK;
    case TRC_ALARM: {
      uint8_t v = data_byte(cmd, 0);
      // Values up to ALARM_QUERY are valid. A query leaves the alarm unchanged, and every case
      // answers the current value.
      if (cmd.length < 1 || v > ALARM_QUERY) return kStatusInvalid;
      if (v != ALARM_QUERY) {
        a.mark_changed();
        a.alarm = v;
      }
      return answer_byte(cmd, a.alarm);
    }
    case TRC_RMW_SETTING:
      if (p1 == RMW_READ) return answer_byte(cmd, a.rmw);
      if (p1 != RMW_WRITE || cmd.length < 1) return kStatusInvalid;
      a.mark_changed();
      a.rmw = data_byte(cmd, 0) ? 1 : 0;
      return TRC_ST_OK;
    case TRC_CHANNEL_INFO:
      // Any valid channel answers the whole channel_info array.
      if (p1 >= a.channels) return kStatusInvalid;
      return answer(cmd, std::vector<uint8_t>(a.channel_info.begin(), a.channel_info.end()));
    case TRC_WRITE_CHANNEL_INFO:
      if (cmd.length < 8 || !cmd.data) return kStatusInvalid;
      a.mark_changed();
      std::memcpy(a.channel_info.data(), cmd.data, 8);
      return TRC_ST_OK;
    case TRC_RECOVERY_SUPPORT: {
      // p1 1 is accepted with no effect, and 0 reads the recovery flag.
      if (p1 == 1) return TRC_ST_OK;
      if (p1 != 0) return kStatusInvalid;
      RecoverySupport r{};
      r.flags = a.recovery_support ? 1 : 0;
      std::vector<uint8_t> b(sizeof r);
      std::memcpy(b.data(), &r, sizeof r);
      return answer(cmd, b);
    }
    case TRC_BATTERY_INFO:
      if (p1 == BATTERY_INFO_CHARGE_CYCLES) return answer_u32(cmd, a.charge_cycles);
      if (p1 == BATTERY_INFO_CAPABILITY) return answer_u32(cmd, a.battery_capability);
      return kStatusInvalid;

    // --- health and logs ---
    case TRC_SENSE_DUMP:
    case TRC_SENSE_DUMP2:
      // The rendered dump is sized by the asked length.
      return answer(cmd, render_sense_dump(a, cmd.length));
    case TRC_EXT_SENSE_LOG:
      return answer(cmd, render_ext_sense_log(a));
    case TRC_FAILURE_HISTORY:
      return answer(cmd, render_failure_history(a, false));
    case TRC_FAILURE_HISTORY40:
      return answer(cmd, render_failure_history(a, true));
    case TRC_DEFECTIVE_BLOCKS:
      // p1 5 answers a zeroed DefectiveBlocks record, and 3 is accepted with no data.
      if (p1 == 5) return answer(cmd, std::vector<uint8_t>(sizeof(DefectiveBlocks), 0));
      return p1 == 3 ? TRC_ST_OK : kStatusInvalid;
    case TRC_FW65:
      return p1 == 1 ? answer(cmd, render_fw65(a)) : kStatusInvalid;
    case TRC_IO_STATISTICS:
      return answer(cmd, render_io_statistics(a, now_ms));
    case TRC_READ_LD_SECTOR0: {
      if (!valid_ld(a, p1)) return kStatusInvalid;
      std::vector<uint8_t> sector(512);
      // A failure to read the LD's file answers a refusal rather than zeros.
      if (!read_data(ld_data_path(cmd.emulator_dir, cmd.port, p1), 0, sector.data(), 512)) return kStatusRefused;
      return answer(cmd, sector);
    }

    // --- accepted by the command tables, no meaning known: zero answers ---
    case TRC_DEVICE_CMD_31:
    case TRC_READ_WORD_32:
    case TRC_WRITE_WORD_33:
    case TRC_CMD_37:
    case TRC_CMD_41:
    case TRC_CMD_69:
    case TRC_CMD_A2:
    case TRC_CMD_A9:
    case 0x0E:
    case 0x17:
      // Each of these answers zeros over the whole asked length.
      return answer(cmd, std::vector<uint8_t>(cmd.length, 0));

    case TRC_PASSTHRU:
      // Passthrough is handled by passthru with the same machine and wall times.
      return passthru(a, cmd, now_ms, wall_time);

    default:
      return kStatusInvalid;
  }
}

}  // namespace rs::emu
