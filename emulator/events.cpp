// State transitions of drives and logical drives with the notifications that pollers use:
// on 40-LD adapters each change moves the global counter and one group's sequence by one and
// writes the group, so that merging the notify gives exactly the full record's bytes.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "adapter/adapter_records.h"
#include "emulator/adapter_logic.h"

namespace rs::emu {
namespace {

TarvRAID_Notify& notify_of(Adapter& a) {
  static_assert(sizeof(TarvRAID_Notify) == sizeof(a.notify));
  return *reinterpret_cast<TarvRAID_Notify*>(a.notify.data());
}

bool is40(const Adapter& a) { return a.fw == FirmwareClass::Ld40; }

bool bad_member_state(uint8_t s) { return s != TRC_DEV_ONLINE; }

// An offline logical drive has lost what the rebuilds of its members read: they stop, and
// their drives read failed.
void stop_rebuilds_of_ld(Adapter& a, size_t ld, int64_t now_ms) {
  std::vector<int> rebuilding;
  for (const Span& s : a.lds[ld].spans)
    for (uint8_t dev : s.devices)
      if (running_op(a, OpKind::Rebuild, dev)) rebuilding.push_back(dev);
  for (int dev : rebuilding)
    if (Operation* op = running_op(a, OpKind::Rebuild, dev)) abort_op(a, *op, now_ms);
}

}  // namespace

int device_index(const Adapter& a, uint8_t p1, uint8_t p2) {
  int channel = p1, target = p2;
  if (is40(a) && p1 == 0) {
    channel = p2 / kTargetsPerChannel;
    target = p2 % kTargetsPerChannel;
  }
  if (channel >= a.channels || target >= kTargetsPerChannel) return -1;
  return channel * kTargetsPerChannel + target;
}

Drive* drive_at(Adapter& a, int index) {
  if (index < 0 || index >= static_cast<int>(a.drives.size())) return nullptr;
  Drive& d = a.drives[static_cast<size_t>(index)];
  return d.present ? &d : nullptr;
}

bool is_member(const Adapter& a, int index, int* ld_out) {
  for (size_t l = 0; l < a.lds.size(); ++l)
    for (const Span& s : a.lds[l].spans)
      for (uint8_t dev : s.devices)
        if (dev == index) {
          if (ld_out) *ld_out = static_cast<int>(l);
          return true;
        }
  return false;
}

bool can_rebuild(const Adapter& a, int index) {
  for (const LogicalDrive& ld : a.lds)
    for (const Span& s : ld.spans) {
      if (std::find(s.devices.begin(), s.devices.end(), index) == s.devices.end()) continue;
      if ((ld.raid_level & 0x0F) == 0) return false;
      for (uint8_t dev : s.devices) {
        const Drive* d = dev < a.drives.size() ? &a.drives[dev] : nullptr;
        if (dev != index && (!d || !d->present || bad_member_state(d->state))) return false;
      }
      return true;
    }
  return false;
}

void notify_param(Adapter& a, uint8_t id, uint16_t value) {
  if (!is40(a)) return;
  a.mark_changed();
  TarvRAID_Notify& n = notify_of(a);
  n.global_counter++;
  n.param_seq++;
  n.param_id = id;
  n.param_value = value;
}

void notify_operation(Adapter& a, int ld, uint8_t operation, uint8_t status) {
  if (!is40(a)) return;
  a.mark_changed();
  TarvRAID_Notify& n = notify_of(a);
  n.global_counter++;
  n.op_seq++;
  n.op_ld = static_cast<uint8_t>(ld);
  n.op_operation = operation;
  n.op_status = status;
}

uint8_t ld_state_byte(const Adapter& a, int ld) {
  uint8_t byte = a.lds[static_cast<size_t>(ld)].state & 0x0F;
  for (const Operation& op : a.ops) {
    if (op.finished || op.target != ld) continue;
    if (op.kind == OpKind::Init) byte |= ALD_BIT_INIT;
    if (op.kind == OpKind::ChkCon || op.kind == OpKind::Bgi) byte |= ALD_BIT_CHKCON;
  }
  return byte;
}

void notify_ld_byte(Adapter& a, int ld) {
  a.mark_changed();
  if (is40(a)) {
    uint8_t byte = ld_state_byte(a, ld);
    TarvRAID_Notify& n = notify_of(a);
    n.global_counter++;
    n.ld_seq++;
    n.ld_index = static_cast<uint8_t>(ld);
    n.ld_state = byte & 0x0F;
    n.ld_high = byte >> 4;
  }
  // No poller reports LD states by themselves: every console re-reads on this event.
  notify_adapter_event(a);
}

void notify_adapter_event(Adapter& a) {
  a.mark_changed();
  a.notify_counter++;
  notify_param(a, NOTIFY_PARAM_ADAPTER_EVENT, 0);
}

void notify_format(Adapter& a, int index, bool running) {
  if (!is40(a)) return;
  a.mark_changed();
  TarvRAID_Notify& n = notify_of(a);
  n.global_counter++;
  n.fmt_seq++;
  n.fmt_index = static_cast<uint8_t>(index);
  n.fmt_value = running ? 1 : 0;
}

void notify_config_written(Adapter& a) {
  a.mark_changed();
  a.view_only_counter++;
  a.notify_counter++;
  if (!is40(a)) return;
  TarvRAID_Notify& n = notify_of(a);
  n.global_counter++;
  n.view_only_seq++;
  // Counts, levels and sizes have no group: move a sequence by two so every poller reads
  // the whole record.
  n.param_seq += 2;
  n.param_id = 0;
  n.param_value = 0;
}

void set_device_state(Adapter& a, int index, uint8_t state, int64_t now_ms) {
  if (index < 0 || index >= static_cast<int>(a.drives.size())) return;
  Drive* d = &a.drives[static_cast<size_t>(index)];
  if (d->state == state) return;
  a.mark_changed();
  d->prev_state = d->state;
  d->state = state;
  if (is40(a)) {
    TarvRAID_Notify& n = notify_of(a);
    n.global_counter++;
    n.dev_seq++;
    n.dev_index = static_cast<uint8_t>(index);
    n.dev_new_state = state;
    n.dev_prev_state = d->prev_state;
  }
  recompute_ld_states(a, now_ms);
}

void recompute_ld_states(Adapter& a, int64_t now_ms) {
  for (size_t l = 0; l < a.lds.size(); ++l) {
    LogicalDrive& ld = a.lds[l];
    int worst_span_bad = 0, total = 0;
    for (const Span& s : ld.spans) {
      int bad = 0;
      for (uint8_t dev : s.devices) {
        ++total;
        const Drive* d = dev < a.drives.size() ? &a.drives[dev] : nullptr;
        if (!d || !d->present || bad_member_state(d->state)) ++bad;
      }
      worst_span_bad = std::max(worst_span_bad, bad);
    }
    uint8_t level = ld.raid_level & 0x0F;
    uint8_t state = ALD_OPTIMAL;
    if (total == 0)
      state = ALD_OFFLINE;
    else if (worst_span_bad > 0)
      state = (level == 0 || worst_span_bad > 1) ? ALD_OFFLINE : ALD_DEGRADED;
    if (state != ld.state) {
      settle_io_counters(a, now_ms);  // an offline drive stops its counters from now on
      ld.state = state;
      if (state != ALD_OPTIMAL) stop_checks_of_ld(a, static_cast<int>(l), now_ms);
      notify_ld_byte(a, static_cast<int>(l));
      if (state == ALD_OFFLINE) stop_rebuilds_of_ld(a, l, now_ms);
    }
  }
}

void set_battery(Adapter& a, uint8_t value) {
  if (a.battery == value) return;
  a.mark_changed();
  a.battery = value;
  notify_param(a, NOTIFY_PARAM_BATTERY, value);
}

void set_rebuild_rate(Adapter& a, uint8_t rate) {
  a.mark_changed();
  a.rebuild_rate = rate;
  notify_param(a, NOTIFY_PARAM_REBUILD_RATE, rate);
}

void add_sense_entry(Adapter& a, int index, uint8_t key, uint8_t asc, uint8_t ascq,
                     int64_t wall_time) {
  a.mark_changed();
  ExtSenseEntry e{};
  // Time stamps come from the adapter clock when it was set (kept as an offset to the host
  // clock and read as broken-down UTC), else from the host's local time.
  std::tm tm{};
  if (a.clock_set) {
    std::time_t t = static_cast<std::time_t>(wall_time + a.clock_offset_s);
    gmtime_r(&t, &tm);
  } else {
    std::time_t t = static_cast<std::time_t>(wall_time);
    localtime_r(&t, &tm);
  }
  e.second = static_cast<uint8_t>(tm.tm_sec);
  e.minute = static_cast<uint8_t>(tm.tm_min);
  e.hour = static_cast<uint8_t>(tm.tm_hour);
  e.day = static_cast<uint8_t>(tm.tm_mday);
  e.month = static_cast<uint8_t>(tm.tm_mon + 1);
  e.year = static_cast<uint8_t>(std::clamp(tm.tm_year - 100, 0, 255));  // year - 2000
  e.cdb_length = 10;
  e.channel = static_cast<uint8_t>(index / kTargetsPerChannel);
  e.target = static_cast<uint8_t>(index % kTargetsPerChannel);
  e.cdb[0] = 0x28;  // the READ(10) that met the condition
  e.sense.error_code = 0xF0;
  e.sense.key = key & 0x0F;
  e.sense.additional_length = 10;
  e.sense.asc = asc;
  e.sense.ascq = ascq;
  std::memcpy(a.sense[a.sense_next % 5].bytes.data(), &e, sizeof e);
  a.sense_next = static_cast<uint8_t>((a.sense_next + 1) % 5);
  a.sense_alert++;
  notify_param(a, NOTIFY_PARAM_SENSE_ALERT, 0);
}

void add_failure_history(Adapter& a, int index, uint8_t reason) {
  a.mark_changed();
  FailureHistoryAF h;
  std::memcpy(&h, a.failure_history.data(), sizeof h);
  uint8_t slot = h.next_index % FAILURE_RING_ENTRIES;
  int channel = index / kTargetsPerChannel, target = index % kTargetsPerChannel;
  h.ring[slot].address = static_cast<uint8_t>(0x80 | ((target & 0x0F) << 3) | (channel & 0x07));
  h.ring[slot].reason = reason;
  h.next_index = static_cast<uint8_t>((slot + 1) % FAILURE_RING_ENTRIES);
  if (channel < 4) {
    DriveErrorHistory& e = h.drive[channel][target];
    e.parity_timeouts = static_cast<uint8_t>((e.parity_timeouts & 0xF0) |
                                             std::min(15, (e.parity_timeouts & 0x0F) + 1));
  }
  std::memcpy(a.failure_history.data(), &h, sizeof h);
}

void set_predicted_failure(Adapter& a, int index, bool on, int64_t wall_time) {
  Drive* d = drive_at(a, index);
  if (!d || d->predicted_failure == on) return;
  a.mark_changed();
  d->predicted_failure = on;
  a.pfa_counter++;
  if (on) add_sense_entry(a, index, 0x06, SENSE_ASC_FAILURE_PREDICTED, 0x00, wall_time);
}

void fail_drive(Adapter& a, int index, uint8_t reason, int64_t now_ms) {
  Drive* d = drive_at(a, index);
  if (!d) return;
  // A rebuild running onto this drive ends with it.
  if (Operation* op = running_op(a, OpKind::Rebuild, index)) abort_op(a, *op, now_ms);
  int ld = -1;
  bool member = is_member(a, index, &ld);
  set_device_state(a, index, TRC_DEV_FAILED, now_ms);
  add_failure_history(a, index, reason);
  // Nothing rebuilds a member of RAID 0 or of a span that has lost another member too.
  if (!member || !a.auto_rebuild || !can_rebuild(a, index)) return;
  // A hot spare (dedicated to this LD first, then global) takes the failed drive's place.
  int spare = -1;
  for (int pass = 0; pass < 2 && spare < 0; ++pass)
    for (size_t i = 0; i < a.drives.size(); ++i) {
      const Drive& s = a.drives[i];
      if (!s.present || s.state != TRC_DEV_HOT_SPARE) continue;
      if (pass == 0 ? s.dedicated_ld == ld + 1 : s.dedicated_ld == 0) {
        spare = static_cast<int>(i);
        break;
      }
    }
  if (spare < 0) return;
  for (Span& s : a.lds[static_cast<size_t>(ld)].spans)
    for (uint8_t& dev : s.devices)
      if (dev == index) dev = static_cast<uint8_t>(spare);
  a.drives[static_cast<size_t>(spare)].dedicated_ld = 0;
  a.mark_changed();
  start_rebuild(a, spare, now_ms);
}

void remove_drive(Adapter& a, int index, int64_t now_ms) {
  Drive& d = a.drives[static_cast<size_t>(index)];
  if (is_member(a, index)) {
    // A member that vanishes has failed: a hot spare may take its place. Its slot keeps
    // reading failed until a drive is put in or a configuration is written without it.
    if (d.state != TRC_DEV_FAILED) fail_drive(a, index, kReasonSelectTimeout, now_ms);
  } else {
    set_device_state(a, index, TRC_DEV_READY, now_ms);  // an empty target reads 0
  }
  d.dedicated_ld = 0;
  d.present = false;
  recompute_ld_states(a, now_ms);
  notify_adapter_event(a);
}

}  // namespace rs::emu
