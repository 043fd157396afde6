// Records derived from the adapter model at the moment they are read, and the configuration
// records parsed back into it. All views of one state agree: device states, LD states,
// counts and levels are the same in the enquiries and the configuration records.
#include <algorithm>
#include <cstring>
#include <memory>

#include "adapter/adapter_records.h"
#include "emulator/adapter_logic.h"

namespace rs::emu {
namespace {

// Copies the record's bytes as they lie in memory, so the layout of T is the layout handed out.
template <class T>
std::vector<uint8_t> bytes_of(const T& record) {
  std::vector<uint8_t> out(sizeof(T));
  std::memcpy(out.data(), &record, sizeof(T));
  return out;
}

// Empty targets keep their last transition (to 0, or to failed for a removed member), so a
// removal merged from the notify equals the full record.
uint8_t device_byte(const Drive& d) {
  // The previous state goes in the high nibble and the current state in the low nibble; previous 3
  // and current 4 give 0x34. Higher bits of either state are dropped.
  return static_cast<uint8_t>((d.prev_state & 0x0F) << 4 | (d.state & 0x0F));
}

// Span lengths are blocks per drive and are summed, and the widest span sets the drive count. RAID
// 1 halves it, and RAID 3 or 5 subtract one parity drive. Two spans of 1000 blocks on 4 drives at
// level 5 give 2000 × 3 = 6000. The result is clamped to 32 bits.
uint32_t ld_size_blocks(const LogicalDrive& ld) {
  uint64_t per_drive = 0;
  size_t drives = 0;
  for (const Span& s : ld.spans) {
    per_drive += s.length;
    drives = std::max(drives, s.devices.size());
  }
  size_t data_drives = drives;
  // Only the low nibble of raid_level selects the rule; any other level counts every drive.
  uint8_t level = ld.raid_level & 0x0F;
  if (level == 1) data_drives = std::max<size_t>(drives / 2, 1);
  if ((level == 3 || level == 5) && drives > 1) data_drives = drives - 1;
  return static_cast<uint32_t>(std::min<uint64_t>(per_drive * data_drives, 0xFFFFFFFFu));
}

bool migrating(const Adapter& a, int ld) {
  for (const Operation& op : a.ops)
    if (op.kind == OpKind::Migration && !op.finished && op.target == ld) return true;
  return false;
}

AdapterDevice adapter_device(const Drive& d) {
  AdapterDevice dev{};
  // An absent drive reports only its state, with zero size and no dedication.
  if (!d.present) {
    dev.state = d.state;  // a removed member: failed, with no size
    return dev;
  }
  // A dedication is reported only for hot spares.
  dev.dedicated_ld = d.state == TRC_DEV_HOT_SPARE ? d.dedicated_ld : 0;
  dev.state = d.state;
  dev.size_blocks = usable_blocks(d.blocks);
  return dev;
}

// span_count is cut to a byte; the other fields are copied as they are.
AdapterLdParams ld_params(const LogicalDrive& ld) {
  AdapterLdParams p{};
  p.span_count = static_cast<uint8_t>(ld.spans.size());
  p.raid_level = ld.raid_level;
  p.read_policy = ld.read_policy;
  p.stripe = ld.stripe;
  p.state = ld.state;
  p.write_policy = ld.write_policy;
  p.cache_policy = ld.cache_policy;
  p.drives_per_span = ld.drives_per_span;
  return p;
}

// Device states after a configuration write: members online (a failed or rebuilding member
// keeps its state), listed hot spares with their dedication, other present disks ready, empty
// targets 0.
void derive_device_states(Adapter& a, const std::vector<AdapterDevice>& listed, int64_t now_ms) {
  // This runs after a.lds has been replaced, so is_member judges membership by the configuration
  // just written.
  for (size_t i = 0; i < a.drives.size(); ++i) {
    Drive& d = a.drives[i];
    int index = static_cast<int>(i);
    if (!d.present) {
      // A removed member the written record no longer names leaves an empty target.
      set_device_state(a, index, TRC_DEV_READY, now_ms);
      continue;
    }
    uint8_t state = TRC_DEV_READY;
    // State is chosen in this order: a member keeps failed or rebuild and otherwise goes online. A
    // non-member listed as a hot spare takes its dedication from the record. A failed non-member
    // stays failed. Anything else is ready.
    if (is_member(a, index)) {
      state = (d.state == TRC_DEV_FAILED || d.state == TRC_DEV_REBUILD) ? d.state : TRC_DEV_ONLINE;
    } else if (i < listed.size() && listed[i].state == TRC_DEV_HOT_SPARE) {
      state = TRC_DEV_HOT_SPARE;
      d.dedicated_ld = listed[i].dedicated_ld;
    } else if (d.state == TRC_DEV_FAILED) {
      state = TRC_DEV_FAILED;  // a failed drive stays failed until it is replaced
    }
    // Clears stale dedications, so only hot spares keep one.
    if (state != TRC_DEV_HOT_SPARE) d.dedicated_ld = 0;
    set_device_state(a, index, state, now_ms);
  }
}

void finish_config_write(Adapter& a, std::vector<LogicalDrive> lds,
                         const std::vector<AdapterDevice>& listed, int64_t now_ms) {
  // Counters are settled first, because the growth since the last settle depends on the old
  // logical drives' states and rates.
  settle_io_counters(a, now_ms);
  a.lds = std::move(lds);
  // Operations on logical drives that no longer exist end with them.
  std::erase_if(a.ops, [&](const Operation& op) {
    return op.kind != OpKind::Rebuild && op.target >= a.lds.size();
  });
  for (size_t l = a.lds.size(); l < a.background.size(); ++l) a.background[l] = BG_NONE;
  // Every LD starts optimal; recompute_ld_states then derives the real state from the device
  // states just set.
  for (LogicalDrive& ld : a.lds) ld.state = ALD_OPTIMAL;
  derive_device_states(a, listed, now_ms);
  recompute_ld_states(a, now_ms);
  notify_config_written(a);
}

// Validates one span's drives: present, distinct, not in another span already.
// The block ranges of every drive already named by the record: several logical drives may
// share a drive (an array carries several), but never the same blocks of it.
using DriveExtents = std::vector<std::vector<std::pair<uint64_t, uint64_t>>>;

// Each drive is checked in turn: a valid index, present, a disk, not the host id target, not
// repeated in the span, and not overlapping a half-open range already used. [0,1000) and
// [1000,2000) do not overlap. Ranges are recorded only after the whole span passes.
bool valid_devices(const Adapter& a, const Span& span, DriveExtents& used) {
  const uint64_t begin = span.start, end = uint64_t{span.start} + span.length;
  for (size_t k = 0; k < span.devices.size(); ++k) {
    const uint8_t dev = span.devices[k];
    if (dev >= a.drives.size() || !a.drives[dev].present) return false;
    if (a.drives[dev].peripheral != kPeripheralDisk) return false;
    if (dev % kTargetsPerChannel == a.host_id) return false;
    for (size_t j = 0; j < k; ++j)
      if (span.devices[j] == dev) return false;
    for (const auto& [from, to] : used[dev])
      if (begin < to && from < end) return false;
  }
  for (uint8_t dev : span.devices) used[dev].emplace_back(begin, end);
  return true;
}

// The span count must be from 1 to max_spans, and drives per span from 1 to max_drives.
bool valid_params(const AdapterLdParams& p, int max_spans, int max_drives) {
  if (p.span_count == 0 || p.span_count > max_spans) return false;
  if (p.drives_per_span == 0 || p.drives_per_span > max_drives) return false;
  return true;
}

}  // namespace

uint32_t usable_blocks(uint32_t capacity_blocks) {
  // Capacity below 4200 reports nothing, which keeps the subtraction below from wrapping for small
  // drives.
  if (capacity_blocks < 4200) return 0;
  uint32_t last = capacity_blocks - 1;
  // The last block minus 32 is rounded down to a multiple of 2048, then 2048 more is taken off.
  // 10000 blocks: 9999 - 32 = 9967, rounded down to 8192, giving 6144.
  return ((last - 32) & ~0x7FFu) - 2048;
}

std::vector<uint8_t> render_enquiry8(const Adapter& a) {
  TarvRAID_Enquiry e{};
  e.rebuild_rate = a.rebuild_rate;
  e.channel_count = static_cast<uint8_t>(a.channels);
  e.param2_value = a.param2_value;
  e.sense_alert_counter = a.sense_alert;
  e.view_only_counter = a.view_only_counter;
  e.notify_counter = a.notify_counter;
  e.battery_status = a.battery;
  e.ld_count = static_cast<uint8_t>(a.lds.size());
  // Here ld_map has one bit per existing LD, while ld_count stays the full, unclamped count.
  for (size_t l = 0; l < a.lds.size() && l < ENQ8_MAX_LD; ++l) {
    e.ld_map |= static_cast<uint8_t>(1u << l);
    e.ld_size[l] = ld_size_blocks(a.lds[l]);
    e.raid_level[l] = a.lds[l].raid_level;
    e.ld_state[l] = ld_state_byte(a, static_cast<int>(l));
  }
  // Only the slots that enq8_target_of_slot maps are reported, per channel, so not every target
  // appears.
  for (int c = 0; c < a.channels && c < ENQ8_CHANNELS; ++c)
    for (int s = 0; s < ENQ8_SLOTS_PER_CHANNEL; ++s)
      e.device_state[c * ENQ8_SLOTS_PER_CHANNEL + s] =
          device_byte(a.drives[static_cast<size_t>(c * kTargetsPerChannel + enq8_target_of_slot(s))]);
  e.pfa_change_counter = a.pfa_counter;
  // Each unfinished format sets its target's bit in its channel's word.
  for (const Operation& op : a.ops)
    if (op.kind == OpKind::Format && !op.finished && op.target / kTargetsPerChannel < ENQ8_CHANNELS)
      e.format_bits[op.target / kTargetsPerChannel] |= static_cast<uint16_t>(1u << (op.target % kTargetsPerChannel));
  return bytes_of(e);
}

std::vector<uint8_t> render_enquiry3(const Adapter& a) {
  TarvRAID_Enquiry3 e{};
  e.size = sizeof e;
  std::memcpy(&e.notify, a.notify.data(), sizeof e.notify);
  e.param1_value = a.rebuild_rate;
  e.param2_value = a.param2_value;
  e.sense_alert_counter = a.sense_alert;
  e.notify_counter = a.notify_counter;
  e.battery_status = a.battery;
  e.ld_count = static_cast<uint8_t>(a.lds.size());
  for (size_t l = 0; l < a.lds.size() && l < ENQ40_MAX_LD; ++l) {
    // In this record ld_map marks migrating LDs, not existing ones.
    if (migrating(a, static_cast<int>(l))) e.ld_map[l / 8] |= static_cast<uint8_t>(1u << (l % 8));
    e.ld_value[l] = ld_size_blocks(a.lds[l]);
    e.raid_level[l] = a.lds[l].raid_level;
    e.ld_state[l] = ld_state_byte(a, static_cast<int>(l));
  }
  // Device states are indexed directly by the flat drive index.
  for (size_t i = 0; i < a.drives.size() && i < ENQ40_DEVICES; ++i)
    e.device_state[i] = device_byte(a.drives[i]);
  std::memcpy(e.device_value, a.device_value.data(), sizeof e.device_value);
  for (const Operation& op : a.ops)
    if (op.kind == OpKind::Format && !op.finished)
      e.format_bits[op.target / kTargetsPerChannel] |= static_cast<uint16_t>(1u << (op.target % kTargetsPerChannel));
  return bytes_of(e);
}

std::vector<uint8_t> render_adapter_inquiry(const Adapter& a) {
  TarvRAID_AdapterInquiry r{};
  r.rebuild_rate = a.rebuild_rate;
  r.channel_count = static_cast<uint8_t>(a.channels);
  std::memcpy(&r.firmware, a.firmware.data(), 4);
  std::memcpy(&r.bios, a.bios.data(), 4);
  // The byte field caps the cache size at 255 MB; the 40-form product record carries the full
  // value.
  r.cache_mb = static_cast<uint8_t>(std::min<uint16_t>(a.cache_mb, 255));
  r.battery_status = a.battery;
  return bytes_of(r);
}

std::vector<uint8_t> render_product_info(const Adapter& a) {
  // Ld8 firmware gets the short product record; every other firmware class gets the 40 form.
  if (a.fw == FirmwareClass::Ld8) {
    TarvRAID_ProductInfo8 p{};
    p.subsystem_id = a.subsystem_id;
    p.subsystem_vendor = a.subsystem_vendor;
    p.board_signature = a.board_signature;
    return bytes_of(p);
  }
  TarvRAID_ProductInfo40 p{};
  std::memcpy(&p.firmware, a.firmware.data(), 4);
  std::memcpy(&p.bios, a.bios.data(), 4);
  p.channel_count = static_cast<uint8_t>(a.channels);
  p.board_signature = a.board_signature;
  p.cache_mb = a.cache_mb;
  p.subsystem_id = a.subsystem_id;
  p.subsystem_vendor = a.subsystem_vendor;
  return bytes_of(p);
}

std::vector<uint8_t> render_config8(const Adapter& a, int spans) {
  // 4 spans selects the smaller record and entry; any other value selects the 8-span layout.
  std::vector<uint8_t> out(spans == 4 ? sizeof(AdapterConfigRecord) : sizeof(AdapterConfigRecord2));
  const size_t entry = spans == 4 ? sizeof(AdapterLdEntrySpan4) : sizeof(AdapterLdEntrySpan8);
  // Byte 0 is the LD count, bytes 1-3 the carried bytes, and LD entries of fixed stride start at
  // byte 4. The device table follows all CFG8_MAX_LD entries, used or not.
  const size_t devices_at = 4 + CFG8_MAX_LD * entry;
  out[0] = static_cast<uint8_t>(std::min<size_t>(a.lds.size(), CFG8_MAX_LD));
  // The three carried bytes are stored by the last configuration write and echoed back unchanged.
  std::memcpy(&out[1], a.config_carried.data(), 3);
  for (size_t l = 0; l < a.lds.size() && l < CFG8_MAX_LD; ++l) {
    uint8_t* at = &out[4 + l * entry];
    AdapterLdParams p = ld_params(a.lds[l]);
    std::memcpy(at, &p, sizeof p);
    // After the params, each span goes in as an AdapterSpan8, naming at most 8 drives as
    // channel/target pairs.
    for (size_t s = 0; s < a.lds[l].spans.size() && s < static_cast<size_t>(spans); ++s) {
      const Span& span = a.lds[l].spans[s];
      AdapterSpan8 block{};
      block.start_block = span.start;
      block.length_blocks = span.length;
      for (size_t k = 0; k < span.devices.size() && k < 8; ++k) {
        block.drive[k].channel = static_cast<uint8_t>(span.devices[k] / kTargetsPerChannel);
        block.drive[k].target = static_cast<uint8_t>(span.devices[k] % kTargetsPerChannel);
      }
      std::memcpy(at + sizeof p + s * sizeof block, &block, sizeof block);
    }
  }
  for (int c = 0; c < a.channels && c < ENQ8_CHANNELS; ++c)
    for (int s = 0; s < ENQ8_SLOTS_PER_CHANNEL; ++s) {
      // Device entries follow the slot order, the same mapping apply_config8 reads back.
      AdapterDevice dev = adapter_device(
          a.drives[static_cast<size_t>(c * kTargetsPerChannel + enq8_target_of_slot(s))]);
      std::memcpy(&out[devices_at + (c * ENQ8_SLOTS_PER_CHANNEL + s) * sizeof dev], &dev, sizeof dev);
    }
  return out;
}

std::vector<uint8_t> render_config40(const Adapter& a) {
  auto rec = std::make_unique<AdapterConfigRecord40>();
  // Zeroing the whole record also zeroes any padding, so bytes_of emits zeros in the gaps.
  std::memset(rec.get(), 0, sizeof *rec);
  rec->ld_count = static_cast<uint8_t>(std::min<size_t>(a.lds.size(), CFG40_MAX_LD));
  std::memcpy(rec->carried, a.config_carried.data(), 3);
  for (size_t l = 0; l < a.lds.size() && l < CFG40_MAX_LD; ++l) {
    rec->ld[l].params = ld_params(a.lds[l]);
    for (size_t s = 0; s < a.lds[l].spans.size() && s < 8; ++s) {
      const Span& span = a.lds[l].spans[s];
      rec->ld[l].span[s].start_block = span.start;
      rec->ld[l].span[s].length_blocks = span.length;
      for (size_t k = 0; k < span.devices.size() && k < 32; ++k)
        rec->ld[l].span[s].drive[k].device = span.devices[k];
    }
  }
  for (size_t i = 0; i < a.drives.size() && i < CFG40_DEVICES; ++i)
    rec->device[i] = adapter_device(a.drives[i]);
  return bytes_of(*rec);
}

// Everything is parsed and validated into a local list first. Any failure returns false with the
// adapter untouched; the state fields of the params are ignored, since LD states are recomputed.
bool apply_config8(Adapter& a, const uint8_t* data, uint32_t length, int spans, int64_t now_ms) {
  const size_t size = spans == 4 ? sizeof(AdapterConfigRecord) : sizeof(AdapterConfigRecord2);
  if (length < size) return false;
  const size_t entry = spans == 4 ? sizeof(AdapterLdEntrySpan4) : sizeof(AdapterLdEntrySpan8);
  const size_t devices_at = 4 + CFG8_MAX_LD * entry;
  if (data[0] > CFG8_MAX_LD) return false;
  DriveExtents used(a.drives.size());
  std::vector<LogicalDrive> lds;
  for (size_t l = 0; l < data[0]; ++l) {
    const uint8_t* at = data + 4 + l * entry;
    AdapterLdParams p;
    std::memcpy(&p, at, sizeof p);
    if (!valid_params(p, spans, 8)) return false;
    LogicalDrive ld;
    ld.raid_level = p.raid_level;
    ld.read_policy = p.read_policy;
    ld.stripe = p.stripe;
    // The write policy is normalised to 0 or 1.
    ld.write_policy = p.write_policy ? 1 : 0;
    ld.cache_policy = p.cache_policy;
    ld.drives_per_span = p.drives_per_span;
    for (size_t s = 0; s < p.span_count; ++s) {
      AdapterSpan8 block;
      std::memcpy(&block, at + sizeof p + s * sizeof block, sizeof block);
      Span span{block.start_block, block.length_blocks, {}};
      for (size_t k = 0; k < p.drives_per_span; ++k) {
        const SpanDrive8& d = block.drive[k];
        // Channel and target are checked against this adapter before they are turned into a flat
        // index.
        if (d.channel >= a.channels || d.target >= kTargetsPerChannel) return false;
        span.devices.push_back(static_cast<uint8_t>(d.channel * kTargetsPerChannel + d.target));
      }
      if (!valid_devices(a, span, used)) return false;
      ld.spans.push_back(std::move(span));
    }
    lds.push_back(std::move(ld));
  }
  // Targets outside the slot map stay zero-filled, so they cannot be listed as hot spares.
  std::vector<AdapterDevice> listed(a.drives.size());
  for (int c = 0; c < a.channels && c < ENQ8_CHANNELS; ++c)
    for (int s = 0; s < ENQ8_SLOTS_PER_CHANNEL; ++s)
      std::memcpy(&listed[static_cast<size_t>(c * kTargetsPerChannel + enq8_target_of_slot(s))],
                  data + devices_at + (c * ENQ8_SLOTS_PER_CHANNEL + s) * sizeof(AdapterDevice),
                  sizeof(AdapterDevice));
  std::memcpy(a.config_carried.data(), data + 1, 3);
  finish_config_write(a, std::move(lds), listed, now_ms);
  return true;
}

bool apply_config40(Adapter& a, const uint8_t* data, uint32_t length, int64_t now_ms) {
  if (length < sizeof(AdapterConfigRecord40)) return false;
  auto rec = std::make_unique<AdapterConfigRecord40>();
  // The record is copied out of the raw buffer before any field is read.
  std::memcpy(rec.get(), data, sizeof *rec);
  if (rec->ld_count > CFG40_MAX_LD) return false;
  DriveExtents used(a.drives.size());
  std::vector<LogicalDrive> lds;
  for (size_t l = 0; l < rec->ld_count; ++l) {
    const AdapterLdEntry40& entry = rec->ld[l];
    if (!valid_params(entry.params, 8, 32)) return false;
    LogicalDrive ld;
    ld.raid_level = entry.params.raid_level;
    ld.read_policy = entry.params.read_policy;
    ld.stripe = entry.params.stripe;
    ld.write_policy = entry.params.write_policy ? 1 : 0;
    ld.cache_policy = entry.params.cache_policy;
    ld.drives_per_span = entry.params.drives_per_span;
    for (size_t s = 0; s < entry.params.span_count; ++s) {
      Span span{entry.span[s].start_block, entry.span[s].length_blocks, {}};
      for (size_t k = 0; k < entry.params.drives_per_span; ++k)
        span.devices.push_back(entry.span[s].drive[k].device);
      if (!valid_devices(a, span, used)) return false;
      ld.spans.push_back(std::move(span));
    }
    lds.push_back(std::move(ld));
  }
  std::vector<AdapterDevice> listed(a.drives.size());
  for (size_t i = 0; i < a.drives.size() && i < CFG40_DEVICES; ++i) listed[i] = rec->device[i];
  std::memcpy(a.config_carried.data(), rec->carried, 3);
  finish_config_write(a, std::move(lds), listed, now_ms);
  return true;
}

std::vector<uint8_t> render_drive_config(const Adapter& a, int index) {
  const bool member = is_member(a, index);
  if (a.fw == FirmwareClass::Ld8) {
    // On Ld8 firmware the answer starts filled with 0xFF, which is all a non-member gets. A member
    // gets the LD entries of the 8-span record, without its 4-byte header.
    std::vector<uint8_t> out(DRIVE_CONFIG8_ANSWER_SIZE, 0xFF);
    if (!member) return out;
    std::vector<uint8_t> rec = render_config8(a, 8);
    const size_t n = a.lds.size() * sizeof(AdapterLdEntrySpan8);
    std::memcpy(out.data(), &rec[4], n);
    return out;
  }
  std::vector<uint8_t> out(DRIVE_CONFIG40_ANSWER_SIZE, 0);
  // The first byte of each unused LD entry is set to 0xFF; a member's existing LDs then overwrite
  // their entries.
  for (size_t l = 0; l < CFG40_MAX_LD; ++l) out[l * sizeof(DriveLdEntry40)] = 0xFF;
  if (!member) return out;
  for (size_t l = 0; l < a.lds.size() && l < CFG40_MAX_LD; ++l) {
    DriveLdEntry40 entry{};
    entry.params = ld_params(a.lds[l]);
    for (size_t s = 0; s < a.lds[l].spans.size() && s < 8; ++s) {
      const Span& span = a.lds[l].spans[s];
      entry.span[s].start_block = span.start;
      entry.span[s].length_blocks = span.length;
      for (size_t k = 0; k < span.devices.size() && k < 32; ++k) entry.span[s].device[k] = span.devices[k];
    }
    std::memcpy(&out[l * sizeof entry], &entry, sizeof entry);
  }
  // The answer is the drive record without its first 4 bytes, so the device table sits 4 bytes
  // earlier than in DriveConfigRecord40.
  const size_t devices_at = offsetof(DriveConfigRecord40, device) - 4;
  for (size_t i = 0; i < a.drives.size() && i < CFG40_DEVICES; ++i) {
    AdapterDevice dev = adapter_device(a.drives[i]);
    std::memcpy(&out[devices_at + i * sizeof dev], &dev, sizeof dev);
  }
  return out;
}

namespace {

// The counters now: reads, writes, blocks read, blocks written grow with the load of every
// LD that exists and is not offline; they wrap at 32 bits. Arrays 4 and 5 stay.
std::array<uint32_t, 240> io_counters_at(const Adapter& a, int64_t now_ms) {
  std::array<uint32_t, 240> io = a.io;
  // A negative elapsed time counts as 0. Growth is the rate times elapsed / 1000, so 200 reads/s
  // over 1500 ms adds 300 reads.
  const uint64_t elapsed_ms = static_cast<uint64_t>(std::max<int64_t>(now_ms - a.io_updated_ms, 0));
  for (size_t l = 0; l < a.lds.size() && l < a.reads_per_s.size(); ++l) {
    if (a.lds[l].state == ALD_OFFLINE) continue;
    const uint64_t reads = a.reads_per_s[l] * elapsed_ms / 1000;
    const uint64_t writes = a.writes_per_s[l] * elapsed_ms / 1000;
    const uint64_t growth[4] = {reads, writes, reads * kBlocksPerRequest, writes * kBlocksPerRequest};
    // Array k holds 40 per-LD counters at k*40. Block counts are requests times kBlocksPerRequest,
    // and the cast wraps them at 32 bits.
    for (size_t k = 0; k < 4; ++k) io[k * 40 + l] += static_cast<uint32_t>(growth[k]);
  }
  return io;
}

}  // namespace

std::vector<uint8_t> render_io_statistics(const Adapter& a, int64_t now_ms) {
  const int lds = a.max_lds();
  const std::array<uint32_t, 240> io = io_counters_at(a, now_ms);
  // Emits the first max_lds counters of each of the six arrays back to back; max_lds 8 gives 6 × 8
  // × 4 = 192 bytes.
  std::vector<uint8_t> out(static_cast<size_t>(6 * lds) * 4);
  for (int k = 0; k < 6; ++k)
    for (int l = 0; l < lds; ++l) std::memcpy(&out[static_cast<size_t>(k * lds + l) * 4], &io[static_cast<size_t>(k * 40 + l)], 4);
  return out;
}

void settle_io_counters(Adapter& a, int64_t now_ms) {
  // Folds the projected growth in and moves the base time to now, so later projections count only
  // from this point.
  a.io = io_counters_at(a, now_ms);
  a.io_updated_ms = now_ms;
  a.mark_changed();
}

std::vector<uint8_t> render_ext_sense_log(const Adapter& a) {
  ExtSenseLog log{};
  log.next_index = a.sense_next;
  for (size_t i = 0; i < a.sense.size(); ++i) {
    std::memcpy(&log.entry[i], a.sense[i].bytes.data(), sizeof log.entry[i]);
    // A zero in byte 6 marks an entry as never written; its second and minute fields become 0xFF.
    if (a.sense[i].bytes[6] == 0) {  // never written
      log.entry[i].second = 0xFF;
      log.entry[i].minute = 0xFF;
    }
  }
  return bytes_of(log);
}

std::vector<uint8_t> render_sense_dump(const Adapter& a, uint32_t length) {
  // Both forms come from the ring of the extended log and share its next index.
  // The two forms differ only in how many sense bytes an entry keeps.
  auto render = [&](auto d) {
    d.next_index = a.sense_next;
    for (size_t i = 0; i < a.sense.size(); ++i) {
      // Channel comes from byte 8, target from byte 9 and sense from byte 22. Empty entries get
      // 0xFF for channel and target and keep zero sense.
      const bool empty = a.sense[i].bytes[6] == 0;
      d.entry[i].channel = empty ? 0xFF : a.sense[i].bytes[8];
      d.entry[i].target = empty ? 0xFF : a.sense[i].bytes[9];
      if (!empty) std::memcpy(d.entry[i].sense, &a.sense[i].bytes[22], sizeof d.entry[i].sense);
    }
    return bytes_of(d);
  };
  // The 101 form is chosen whenever the caller's length can hold it.
  if (length >= sizeof(ShortSenseDump101)) return render(ShortSenseDump101{});
  return render(ShortSenseDump81{});
}

std::vector<uint8_t> render_failure_history(const Adapter& a, bool layout_af) {
  FailureHistoryAF af;
  // The history is stored in the AF layout; the 92 form copies only its drive, next-index and ring
  // fields.
  std::memcpy(&af, a.failure_history.data(), sizeof af);
  if (layout_af) return bytes_of(af);
  FailureHistory92 h{};
  std::memcpy(h.drive, af.drive, sizeof h.drive);
  h.next_index = af.next_index;
  std::memcpy(h.ring, af.ring, sizeof h.ring);
  return bytes_of(h);
}

std::vector<uint8_t> render_fw65(const Adapter& a) {
  Fw65Map m{};
  // Covers the first 3 channels only, with two bits per target. Only the lower bit of each pair is
  // set, for a present drive with a predicted failure.
  for (int c = 0; c < 3 && c < a.channels; ++c)
    for (int t = 0; t < kTargetsPerChannel; ++t)
      if (a.drives[static_cast<size_t>(c * kTargetsPerChannel + t)].present &&
          a.drives[static_cast<size_t>(c * kTargetsPerChannel + t)].predicted_failure)
        m.channel[c] |= 1u << (2 * t);
  return bytes_of(m);
}

std::vector<uint8_t> render_flag_map(const Adapter& a) {
  DeviceFlagBitmap m{};
  // One bit per flat drive index, for at most 256 drives.
  for (size_t i = 0; i < a.drives.size() && i < 256; ++i)
    if (a.drives[i].present && a.drives[i].predicted_failure)
      m.bits[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
  return bytes_of(m);
}

std::vector<uint8_t> render_bgi_map(const Adapter& a) {
  BgiBitmap m{};
  // Only unfinished background initialisations on LD targets below 40 set a bit.
  for (const Operation& op : a.ops)
    if (op.kind == OpKind::Bgi && !op.finished && op.target < 40)
      m.bits[op.target / 8] |= static_cast<uint8_t>(1u << (op.target % 8));
  return bytes_of(m);
}

std::vector<uint8_t> render_background(const Adapter& a) {
  BackgroundStateRecord r{};
  // The per-LD background states are copied byte for byte.
  std::memcpy(r.ld, a.background.data(), sizeof r.ld);
  return bytes_of(r);
}

}  // namespace rs::emu
