// Long operations: rebuild, initialisation, check consistency, background initialisation and
// reconstruction. They advance with the machine clock, can be aborted, and once finished keep
// answering 100 % until the next run of the same kind on the same target.
#include <algorithm>
#include <cstring>

#include "adapter/adapter_records.h"
#include "emulator/adapter_logic.h"

namespace rs::emu {
namespace {

// Rebuilds scale inversely with the rate, clamped to 1..100: rebuild_s 120 at rate 60 gives
// 120*1000*30/60 = 60000 ms, and rate 0 counts as 1, giving 3600000 ms. Every other kind takes its
// configured seconds times 1000.
int64_t duration_ms(const Adapter& a, OpKind kind) {
  uint32_t s = 0;
  switch (kind) {
    case OpKind::Rebuild: {
      // A higher rebuild rate shortens the rebuild; rate 30 takes the configured time.
      uint32_t rate = std::max<uint32_t>(a.rebuild_rate, 1);
      return static_cast<int64_t>(a.rebuild_s) * 1000 * 30 / std::min<uint32_t>(rate, 100);
    }
    case OpKind::Init: s = a.init_s; break;
    case OpKind::ChkCon: s = a.chkcon_s; break;
    case OpKind::Bgi: s = a.bgi_s; break;
    case OpKind::Migration: s = a.migration_s; break;
    case OpKind::Format: s = a.format_s; break;
    case OpKind::DeviceCmd: s = a.device_cmd_s; break;
  }
  return static_cast<int64_t>(s) * 1000;
}

// Does nothing when the LD index is out of range or the record is shorter than
// ReconstructionRecord40. Added devices go only into the first span; a device is skipped if no
// drive is there, if it is already a member, or if the span holds 32. Each added device is set
// online, and drives_per_span then equals the span's size.
void apply_migration(Adapter& a, const Operation& op, int64_t now_ms) {
  if (op.target >= a.lds.size() || op.record.size() < sizeof(ReconstructionRecord40)) return;
  ReconstructionRecord40 r;
  std::memcpy(&r, op.record.data(), sizeof r);
  LogicalDrive& ld = a.lds[op.target];
  if (r.new_level != RECON_LEVEL_UNCHANGED) ld.raid_level = r.new_level;
  if (r.mode == RECON_LEVEL_OR_STRIPE || r.stripe != 0) ld.stripe = r.stripe;
  if (!ld.spans.empty()) {
    Span& span = ld.spans.front();
    for (int i = 0; i < r.added_count && i < 32; ++i) {
      uint8_t dev = r.added[i];
      Drive* d = drive_at(a, dev);
      if (!d || is_member(a, dev) || span.devices.size() >= 32) continue;
      span.devices.push_back(dev);
      set_device_state(a, dev, TRC_DEV_ONLINE, now_ms);
    }
    ld.drives_per_span = static_cast<uint8_t>(span.devices.size());
  }
  recompute_ld_states(a, now_ms);
  notify_config_written(a);
}

// Runs on advance's copy of the operation and sets its final status per kind. Format and DeviceCmd
// keep the default status. A finished rebuild puts its target drive online.
void finish(Adapter& a, Operation& op, int64_t now_ms) {
  op.finished = true;
  switch (op.kind) {
    case OpKind::Rebuild:
      op.final_status = 0;
      set_device_state(a, op.target, TRC_DEV_ONLINE, now_ms);
      break;
    case OpKind::Init:
      op.final_status = 0;
      if (op.target < a.lds.size()) notify_ld_byte(a, op.target);
      break;
    case OpKind::ChkCon:
    case OpKind::Bgi:
      op.final_status = op.kind == OpKind::ChkCon ? a.chkcon_final_status : 0;
      if (op.target < a.lds.size()) {
        a.background[op.target] = BG_ENDED;
        notify_ld_byte(a, op.target);
      }
      break;
    case OpKind::Migration:
      op.final_status = 0;
      apply_migration(a, op, now_ms);
      notify_operation(a, op.target, NOTIFY_OP_MIGRATION, 0);
      break;
    case OpKind::Format:
      notify_format(a, op.target, false);
      break;
    case OpKind::DeviceCmd:
      break;
  }
}

}  // namespace

// Returns the first unfinished match. The pointer points into a.ops, so a later push_back or erase
// on that vector can leave it dangling.
Operation* running_op(Adapter& a, OpKind kind, int target) {
  for (Operation& op : a.ops)
    if (!op.finished && op.kind == kind && op.target == target) return &op;
  return nullptr;
}

// Returns the last match in list order, finished or not, or null when there is none.
Operation* latest_op(Adapter& a, OpKind kind, int target) {
  Operation* found = nullptr;
  for (Operation& op : a.ops)
    if (op.kind == kind && op.target == target) found = &op;
  return found;
}

// The duration is at least 1 ms, so op_percent never divides by zero. The returned reference lasts
// only until a.ops next changes.
Operation& start_op(Adapter& a, OpKind kind, int target, int64_t now_ms) {
  a.mark_changed();
  // Only the newest run of a kind on a target is kept.
  std::erase_if(a.ops, [&](const Operation& op) { return op.kind == kind && op.target == target; });
  Operation op;
  op.kind = kind;
  op.target = static_cast<uint8_t>(target);
  op.start_ms = now_ms;
  op.duration_ms = std::max<int64_t>(duration_ms(a, kind), 1);
  a.ops.push_back(op);
  return a.ops.back();
}

// A running operation stops at 99, so only a finished one answers 100 or its final_percent. For
// example, 30000 ms elapsed of 60000 gives 50. A clock before the start gives 0.
uint32_t op_percent(const Operation& op, int64_t now_ms) {
  if (op.finished) return op.final_percent;
  int64_t elapsed = std::max<int64_t>(now_ms - op.start_ms, 0);
  return static_cast<uint32_t>(std::min<int64_t>(elapsed * 100 / op.duration_ms, 99));
}

// finish receives a copy because it may add or remove entries of a.ops, which would invalidate a
// reference. The stored entry is marked finished first, so running_op inside finish no longer sees
// it. The time passed to finish is the due time, not now.
void advance(Adapter& a, int64_t now_ms) {
  // Finishing one operation can start another (a spare's rebuild), so index, not iterate.
  for (size_t i = 0; i < a.ops.size(); ++i) {
    if (a.ops[i].finished || now_ms < a.ops[i].start_ms + a.ops[i].duration_ms) continue;
    Operation op = a.ops[i];
    a.mark_changed();
    a.ops[i].finished = true;
    finish(a, op, std::min(now_ms, op.start_ms + op.duration_ms));
    // The stored entry is found again by kind, target and start, since its index may have moved.
    // If finish replaced it with a new run, nothing matches and nothing is written back.
    for (Operation& stored : a.ops)
      if (stored.kind == op.kind && stored.target == op.target && stored.start_ms == op.start_ms)
        stored = op;
  }
}

// The copy is taken before the erase because op refers into a.ops. The record is removed entirely,
// so latest_op finds nothing afterwards. An aborted rebuild leaves its drive failed.
void abort_op(Adapter& a, Operation& op, int64_t now_ms) {
  a.mark_changed();
  Operation copy = op;
  std::erase_if(a.ops, [&](const Operation& o) { return &o == &op; });
  switch (copy.kind) {
    case OpKind::Rebuild:
      set_device_state(a, copy.target, TRC_DEV_FAILED, now_ms);
      break;
    case OpKind::Init:
      if (copy.target < a.lds.size()) notify_ld_byte(a, copy.target);
      break;
    case OpKind::ChkCon:
    case OpKind::Bgi:
      if (copy.target < a.lds.size()) {
        a.background[copy.target] = BG_ENDED;
        notify_ld_byte(a, copy.target);
      }
      break;
    case OpKind::Migration:
      notify_operation(a, copy.target, NOTIFY_OP_MIGRATION, 0);
      break;
    case OpKind::Format:
      notify_format(a, copy.target, false);
      break;
    case OpKind::DeviceCmd:
      break;
  }
}

// The check stays listed as finished, with the percent it had reached and kStatusCheckStopped, so
// progress keeps answering the point where it stopped.
void stop_checks_of_ld(Adapter& a, int ld, int64_t now_ms) {
  for (Operation& op : a.ops) {
    if (op.finished || op.target != ld || (op.kind != OpKind::ChkCon && op.kind != OpKind::Bgi)) continue;
    a.mark_changed();
    op.final_percent = static_cast<uint8_t>(op_percent(op, now_ms));
    op.finished = true;
    op.final_status = kStatusCheckStopped;
    if (static_cast<size_t>(ld) < a.background.size()) a.background[static_cast<size_t>(ld)] = BG_ENDED;
  }
}

// A rebuild starts only on a failed, hot-spare or ready drive that can_rebuild accepts.
bool start_rebuild(Adapter& a, int index, int64_t now_ms) {
  Drive* d = drive_at(a, index);
  if (!d || !can_rebuild(a, index)) return false;
  if (d->state != TRC_DEV_FAILED && d->state != TRC_DEV_HOT_SPARE && d->state != TRC_DEV_READY)
    return false;
  start_op(a, OpKind::Rebuild, index, now_ms);
  set_device_state(a, index, TRC_DEV_REBUILD, now_ms);
  return true;
}

// Refused while a check, BGI or initialisation runs on the LD. Earlier finished check and BGI
// records of the LD are dropped, so progress reports only the new BGI.
bool start_bgi(Adapter& a, int ld, int64_t now_ms) {
  if (ld < 0 || ld >= static_cast<int>(a.lds.size())) return false;
  if (running_op(a, OpKind::ChkCon, ld) || running_op(a, OpKind::Bgi, ld) ||
      running_op(a, OpKind::Init, ld))
    return false;
  std::erase_if(a.ops, [&](const Operation& op) {
    return (op.kind == OpKind::ChkCon || op.kind == OpKind::Bgi) && op.target == ld;
  });
  start_op(a, OpKind::Bgi, ld, now_ms);
  a.background[static_cast<size_t>(ld)] = BG_RUNNING;
  notify_ld_byte(a, ld);
  return true;
}

// Shrinking the duration to the time already elapsed makes the operation due now. The advance time
// is at least start + 1, so a start at 1000 ended at 1000 gets duration 1 and advance(1001).
bool end_op(Adapter& a, OpKind kind, int target, int64_t now_ms) {
  Operation* op = running_op(a, kind, target);
  if (op == nullptr) return false;
  // Its time runs out now: the end is the one it would have reached by itself.
  op->duration_ms = std::max<int64_t>(now_ms - op->start_ms, 1);
  a.mark_changed();
  advance(a, std::max(now_ms, op->start_ms + 1));
  return true;
}

}  // namespace rs::emu
