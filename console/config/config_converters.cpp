/*
 * Translates between the console's ConfigImage and three binary records: the 8-LD adapter record,
 * whose entry size and device offset follow the adapter's span format, the 40-LD adapter record
 * and the 40-LD drive-stored record. Writers run check_image against the record's limits before
 * laying out parameters, spans and device entries. Readers check each entry as they go and fill a
 * freshly zeroed image, which is copied into the caller's image only after the whole record
 * passed, so a refused record leaves that image as it was. The span-format table is shared
 * per-adapter state read by the 8-LD converters.
 */
#include "console/config/config_converters.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "console/access/engine_globals.h"
#include "adapter/adapter_records.h"

namespace {

// Zero-initialised, so an adapter that SetSpanFormat never set reads as format 0, and the 8-LD
// writer (and the reader unless lds_only) refuses it with UnknownSpanFormat.
int span_formats[MAX_ADAPTERS] = {};

// Where the logical drives and the devices of an 8-LD record lie, by span format.
struct Layout8 {
  // Spans one logical-drive entry holds.
  int spans;
  // Byte size of one logical-drive entry; entries are laid out from byte 4 at this stride.
  std::size_t entry;
  // Byte offset of the device part within the record.
  std::size_t devices_at;
};
constexpr Layout8 kLayout4{4, sizeof(AdapterLdEntrySpan4), offsetof(AdapterConfigRecord, device)};
constexpr Layout8 kLayout8{8, sizeof(AdapterLdEntrySpan8), offsetof(AdapterConfigRecord2, device)};

// Any format other than 4 or 8, including 0, leaves the layout untouched and returns false.
bool layout_of(int adapter, Layout8* layout) {
  switch (GetSpanFormat(adapter)) {
    case 4: *layout = kLayout4; return true;
    case 8: *layout = kLayout8; return true;
    default: return false;
  }
}

// The ChannelCount global is clamped to 0..MAX_CHANNELS, so the device loops never ask device_of
// for a channel beyond the image's, even when the global is negative or too large.
int channels_in_image() { return std::clamp<int>(ChannelCount, 0, MAX_CHANNELS); }

// The limits every writer checks before it touches its record.
ConvertResult check_image(const ConfigImage& image, int max_lds, int max_spans, int max_arms) {
  // The count is checked before any entry; for example, 9 logical drives against the 8-LD limit
  // give TooManyLogicalDrives without a single entry being examined.
  if (image.ld_count > max_lds) return ConvertResult::TooManyLogicalDrives;
  for (int i = 0; i < image.ld_count; ++i) {
    const ConvertResult checked = check_logical_drive(image.ld[i], max_spans, max_arms);
    if (checked != ConvertResult::Ok) return checked;
  }
  return ConvertResult::Ok;
}

ConvertResult check_params(const AdapterLdParams& p, int max_spans, int max_arms) {
  // Only the record's own counts are checked here; they then bound the readers' span and drive
  // loops.
  if (p.span_count > max_spans) return ConvertResult::TooManySpans;
  if (p.drives_per_span > max_arms) return ConvertResult::TooManyArms;
  return ConvertResult::Ok;
}

// The console's stripe byte packs the stripe code under STRIPE_CODE_MASK and the write policy in
// WRITE_POLICY_BIT; for example, code 5 goes out as 1 << 4 = 16. The span count is taken from arm
// 0 alone.
AdapterLdParams params_of(const LdRecord& ld, std::uint8_t cache) {
  AdapterLdParams p{};
  p.span_count = ld.arm[0].span_count;
  p.raid_level = ld.raid_level;
  p.read_policy = read_policy_to_adapter(ld.read_policy);
  p.stripe = stripe_value_of_code(ld.stripe & STRIPE_CODE_MASK);
  p.state = ld_state_to_adapter(ld.state);
  p.write_policy = (ld.stripe & WRITE_POLICY_BIT) != 0 ? 1 : 0;
  p.cache_policy = cache;
  p.drives_per_span = ld.arms;
  return p;
}

// The record holds one span count per logical drive, so every arm below drives_per_span receives
// that same count; arms beyond it keep what the zeroed image gave them.
void ld_from_params(LdRecord& ld, const AdapterLdParams& p, std::uint8_t cache) {
  ld.raid_level = p.raid_level;
  ld.stripe = static_cast<std::uint8_t>(StripeCodeFromAdapter(p.stripe) |
                                        (p.write_policy != 0 ? WRITE_POLICY_BIT : 0));
  ld.read_policy = read_policy_from_adapter(p.read_policy);
  ld.cache_policy = cache;
  ld.state = ld_state_from_adapter(p.state);
  ld.arms = p.drives_per_span;
  for (int k = 0; k < p.drives_per_span; ++k) ld.arm[k].span_count = p.span_count;
}

void device_from_adapter(DeviceRecord& d, const AdapterDevice& entry) {
  // The as-read state and the editable state both start from the adapter's code.
  d.read_state = d.state = device_state_from_adapter(entry.state);
  d.dedicated_ld = entry.dedicated_ld;
  d.size_blocks = entry.size_blocks;
}

// The 8-LD writer passes the device's own kept byte, and the 40-LD writer passes 0.
AdapterDevice device_to_adapter(const DeviceRecord& d, std::uint8_t kept) {
  AdapterDevice entry{};
  entry.dedicated_ld = d.dedicated_ld;
  entry.state = device_state_to_adapter(d.state);
  entry.kept = kept;
  entry.size_blocks = d.size_blocks;
  return entry;
}

// The readers fill a fresh image of their own and hand it over only when all of the record
// was accepted.
std::unique_ptr<ConfigImage> zeroed_image() {
  // The memset yields an all-zero image whatever ConfigImage's constructor does, so every field a
  // reader never writes stays zero.
  auto image = std::make_unique<ConfigImage>();
  std::memset(image.get(), 0, sizeof *image);
  return image;
}

}  // namespace

// The checks run in this order: arms first, then arm 0's span count, then each arm's own count.
// For example, 2 arms whose arm 1 holds 9 spans, against a limit of 8, give TooManySpans.
ConvertResult check_logical_drive(const LdRecord& ld, int max_spans, int max_arms) {
  if (ld.arms > max_arms) return ConvertResult::TooManyArms;
  // The span count is arm 0's even when the logical drive has no drives per span.
  if (ld.span_count() > max_spans) return ConvertResult::TooManySpans;
  for (int a = 0; a < ld.arms; ++a) {
    if (ld.arm[a].span_count > max_spans) return ConvertResult::TooManySpans;
  }
  return ConvertResult::Ok;
}

void SetSpanFormat(int adapter, int value) {
  // The value 255 clears every entry whatever adapter is named; any other value is stored only for
  // an adapter in range, and is ignored otherwise.
  if (value == SPAN_FORMAT_CLEAR_ALL) {
    std::fill(std::begin(span_formats), std::end(span_formats), 0);
    return;
  }
  if (adapter >= 0 && adapter < MAX_ADAPTERS) span_formats[adapter] = value;
}

int GetSpanFormat(int adapter) {
  // An adapter out of range reads as format 0, unknown.
  return adapter >= 0 && adapter < MAX_ADAPTERS ? span_formats[adapter] : 0;
}

// Adapter values that are powers of two from 1 to 128 map to codes 1..8, where the value is
// 2^(code-1); 0 maps to code 9, and anything else to 0. For example, 16 gives code 5, and
// stripe_value_of_code(5) gives 16 back.
std::uint8_t StripeCodeFromAdapter(std::uint8_t value) {
  switch (value) {
    case 0: return 9;
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    case 8: return 4;
    case 16: return 5;
    case 32: return 6;
    case 64: return 7;
    case 128: return 8;
    default: return 0;
  }
}

std::uint8_t stripe_value_of_code(int stripe_code) {
  if (stripe_code >= 1 && stripe_code <= 8) return static_cast<std::uint8_t>(1u << (stripe_code - 1));
  return 0;  // code 9 (128 KB) and anything unknown
}

// Swaps codes 0 and 1 and passes every other code through; being its own inverse, it also serves
// the reverse direction and the 40-LD cache policy. The 8-LD cache policy instead maps 0 to 1 and
// every other code to 0, in both directions.
std::uint8_t read_policy_to_adapter(std::uint8_t code) { return code == 0 ? 1 : code == 1 ? 0 : code; }
std::uint8_t read_policy_from_adapter(std::uint8_t code) { return read_policy_to_adapter(code); }
std::uint8_t cache_policy8_to_adapter(std::uint8_t code) { return code == 0 ? 1 : 0; }
std::uint8_t cache_policy8_from_adapter(std::uint8_t code) { return code == 0 ? 1 : 0; }
std::uint8_t cache_policy40_to_adapter(std::uint8_t code) { return read_policy_to_adapter(code); }
std::uint8_t cache_policy40_from_adapter(std::uint8_t code) { return read_policy_to_adapter(code); }

// Any console state other than optimal or degraded, failed included, is written as ALD_OFFLINE.
std::uint8_t ld_state_to_adapter(std::uint8_t state) {
  switch (state) {
    case LD_STATE_OPTIMAL: return ALD_OPTIMAL;
    case LD_STATE_DEGRADED: return ALD_DEGRADED;
    default: return ALD_OFFLINE;
  }
}

// Adapter code 3 is read as optimal, alongside ALD_OPTIMAL.
std::uint8_t ld_state_from_adapter(std::uint8_t state) {
  switch (state) {
    case ALD_DEGRADED: return LD_STATE_DEGRADED;
    case ALD_OPTIMAL:
    case 3: return LD_STATE_OPTIMAL;
    // An unknown code is shown failed: nothing is offered on a drive of doubtful state.
    default: return LD_STATE_FAILED;
  }
}

// States with no adapter code of their own, such as ready or none, are written as TRC_DEV_READY.
std::uint8_t device_state_to_adapter(std::uint8_t state) {
  switch (state) {
    case DEV_STATE_ONLINE: return TRC_DEV_ONLINE;
    case DEV_STATE_FAILED: return TRC_DEV_FAILED;
    case DEV_STATE_HOT_SPARE: return TRC_DEV_HOT_SPARE;
    case DEV_STATE_REBUILDING: return TRC_DEV_REBUILD;
    default: return TRC_DEV_READY;
  }
}

std::uint8_t device_state_from_adapter(std::uint8_t state) {
  switch (state) {
    // Codes 0, 1 and 2 all read as ready.
    case 0: case 1: case 2: return DEV_STATE_READY;
    case TRC_DEV_ONLINE: return DEV_STATE_ONLINE;
    case TRC_DEV_FAILED: return DEV_STATE_FAILED;
    case TRC_DEV_REBUILD: return DEV_STATE_REBUILDING;
    case TRC_DEV_HOT_SPARE: return DEV_STATE_HOT_SPARE;
    // 7 is "no device"; an unknown code is not offered as a ready drive either.
    default: return DEV_STATE_NONE;
  }
}

// Byte 0 holds the logical-drive count; entries start at byte 4, each holding its parameters
// followed by its spans, and the device part starts at layout.devices_at. The full
// AdapterConfigRecord2 size is cleared even in span format 4.
ConvertResult config_to_adapter_record(int adapter, const ConfigImage& image, std::uint8_t* record) {
  Layout8 layout;
  if (!layout_of(adapter, &layout)) return ConvertResult::UnknownSpanFormat;
  const ConvertResult checked = check_image(image, CFG8_MAX_LD, layout.spans, MAX_ARMS_8LD);
  if (checked != ConvertResult::Ok) return checked;
  std::memset(record, 0, sizeof(AdapterConfigRecord2));
  record[0] = image.ld_count;
  for (int i = 0; i < image.ld_count; ++i) {
    const LdRecord& ld = image.ld[i];
    // For example, in span format 4 logical drive 2 starts at byte 4 + 2 x
    // sizeof(AdapterLdEntrySpan4).
    std::uint8_t* entry = record + 4 + i * layout.entry;
    const AdapterLdParams p = params_of(ld, cache_policy8_to_adapter(ld.cache_policy));
    std::memcpy(entry, &p, sizeof p);
    // The span loop follows arm 0's count, already checked against layout.spans; the arm loop
    // follows ld.arms, checked against MAX_ARMS_8LD.
    for (int j = 0; j < p.span_count; ++j) {
      AdapterSpan8 span{};
      span.start_block = ld.span_start[j];
      span.length_blocks = ld.span_length[j];
      for (int k = 0; k < ld.arms; ++k) {
        span.drive[k].channel = static_cast<std::uint8_t>(drive_channel(ld.arm[k].drive[j]));
        span.drive[k].target = static_cast<std::uint8_t>(drive_target(ld.arm[k].drive[j]));
      }
      std::memcpy(entry + sizeof p + j * sizeof span, &span, sizeof span);
    }
  }
  // Only channels below both the clamped ChannelCount and ENQ8_CHANNELS are written, and a target
  // with no slot is left out. Each entry lies at devices_at + (channel x ENQ8_SLOTS_PER_CHANNEL +
  // slot) x entry size.
  for (int c = 0; c < channels_in_image() && c < ENQ8_CHANNELS; ++c) {
    for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
      const int slot = enq8_slot_of_target(t);
      if (slot < 0) continue;
      const DeviceRecord& d = device_of(image, c, t);
      const AdapterDevice entry = device_to_adapter(d, d.kept);
      std::memcpy(record + layout.devices_at + (c * ENQ8_SLOTS_PER_CHANNEL + slot) * sizeof entry,
                  &entry, sizeof entry);
    }
  }
  return ConvertResult::Ok;
}

ConvertResult adapter_record_to_config(int adapter, ConfigImage& image, const std::uint8_t* record,
                                       bool lds_only) {
  // With lds_only the 8-span layout is used without consulting the table, so a drive-stored record
  // reads even for an adapter whose format is unknown.
  Layout8 layout = kLayout8;
  if (!lds_only && !layout_of(adapter, &layout)) return ConvertResult::UnknownSpanFormat;
  if (record[0] > CFG8_MAX_LD) return ConvertResult::TooManyLogicalDrives;
  auto out = zeroed_image();
  // Every device on the image's channels starts ready, so targets without a slot, and every device
  // when lds_only, come out ready.
  for (int c = 0; c < channels_in_image(); ++c) {
    for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
      DeviceRecord& d = device_of(*out, c, t);
      d.read_state = d.state = DEV_STATE_READY;
    }
  }
  out->ld_count = record[0];
  for (int i = 0; i < record[0]; ++i) {
    const std::uint8_t* entry = record + 4 + i * layout.entry;
    AdapterLdParams p;
    std::memcpy(&p, entry, sizeof p);
    const ConvertResult checked = check_params(p, layout.spans, MAX_ARMS_8LD);
    if (checked != ConvertResult::Ok) return checked;
    LdRecord& ld = out->ld[i];
    ld_from_params(ld, p, cache_policy8_from_adapter(p.cache_policy));
    for (int j = 0; j < p.span_count; ++j) {
      AdapterSpan8 span;
      std::memcpy(&span, entry + sizeof p + j * sizeof span, sizeof span);
      ld.span_start[j] = span.start_block;
      ld.span_length[j] = span.length_blocks;
      for (int k = 0; k < p.drives_per_span; ++k) {
        const SpanDrive8& drive = span.drive[k];
        // A channel or target byte at or above TARGETS_PER_CHANNEL refuses the whole record; the
        // caller's image is not touched, since out is copied only at the end.
        if (drive.channel >= TARGETS_PER_CHANNEL || drive.target >= TARGETS_PER_CHANNEL) {
          return ConvertResult::DriveOutOfRange;
        }
        ld.arm[k].drive[j] = drive_byte(drive.channel, drive.target);
      }
    }
  }
  if (!lds_only) {
    for (int c = 0; c < channels_in_image() && c < ENQ8_CHANNELS; ++c) {
      for (int s = 0; s < ENQ8_SLOTS_PER_CHANNEL; ++s) {
        AdapterDevice entry;
        std::memcpy(&entry, record + layout.devices_at + (c * ENQ8_SLOTS_PER_CHANNEL + s) * sizeof entry,
                    sizeof entry);
        // Slot s is mapped back to its target, the reverse of the writer's enq8_slot_of_target.
        DeviceRecord& d = device_of(*out, c, enq8_target_of_slot(s));
        device_from_adapter(d, entry);
        d.kept = entry.kept;
      }
    }
  }
  // The caller's image is overwritten only here, after every check has passed.
  image = *out;
  return ConvertResult::Ok;
}

// The record is built in a zeroed heap AdapterConfigRecord40 and copied whole, so `record` needs
// room for sizeof(AdapterConfigRecord40) bytes.
ConvertResult config_to_adapter_record40(std::uint8_t* record, const ConfigImage& image) {
  const ConvertResult checked = check_image(image, CFG40_MAX_LD, MAX_SPANS, MAX_ARMS);
  if (checked != ConvertResult::Ok) return checked;
  auto out = std::make_unique<AdapterConfigRecord40>();
  std::memset(out.get(), 0, sizeof *out);
  out->ld_count = image.ld_count;
  // The carried bytes pass from the image into the record unchanged.
  std::memcpy(out->carried, image.carried, sizeof out->carried);
  for (int i = 0; i < image.ld_count; ++i) {
    const LdRecord& ld = image.ld[i];
    AdapterLdEntry40& entry = out->ld[i];
    entry.params = params_of(ld, cache_policy40_to_adapter(ld.cache_policy));
    for (int j = 0; j < entry.params.span_count; ++j) {
      entry.span[j].start_block = ld.span_start[j];
      entry.span[j].length_blocks = ld.span_length[j];
      for (int k = 0; k < ld.arms; ++k) {
        const std::uint8_t drive = ld.arm[k].drive[j];
        // Each span drive becomes a flat device number, channel x TARGETS_PER_CHANNEL + target;
        // for example, channel 1, target 3 gives TARGETS_PER_CHANNEL + 3.
        entry.span[j].drive[k].device =
            static_cast<std::uint8_t>(drive_channel(drive) * TARGETS_PER_CHANNEL + drive_target(drive));
      }
    }
  }
  for (int c = 0; c < channels_in_image(); ++c) {
    for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
      out->device[c * TARGETS_PER_CHANNEL + t] = device_to_adapter(device_of(image, c, t), 0);
    }
  }
  std::memcpy(record, out.get(), sizeof *out);
  return ConvertResult::Ok;
}

namespace {

// The 40-LD readers differ only in the entry layout: the span drives are one byte each in
// the drive-stored record and {0, byte} pairs in the adapter's.
template <typename Entry>
ConvertResult record40_to_config(ConfigImage& image, const std::uint8_t* record, std::size_t entry_size,
                                 std::size_t devices_at) {
  // The count byte is refused before anything is built; the positions readied next are capped at
  // DEVICE_RECORDS.
  if (record[0] > CFG40_MAX_LD) return ConvertResult::TooManyLogicalDrives;
  auto out = zeroed_image();
  const int positions = CFG40_DEVICES * LunsPerTarget;
  for (int i = 0; i < positions && i < DEVICE_RECORDS; ++i) {
    out->device[i].read_state = out->device[i].state = DEV_STATE_READY;
  }
  // The record's first four bytes, the count at byte 0 among them, go onto the start of the image
  // unchanged.
  std::memcpy(out.get(), record, 4);
  for (int c = 0; c < channels_in_image(); ++c) {
    for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
      AdapterDevice entry;
      // Devices are read before the logical-drive entries; a later refusal still discards them,
      // because out is never copied.
      std::memcpy(&entry, record + devices_at + (c * TARGETS_PER_CHANNEL + t) * sizeof entry, sizeof entry);
      device_from_adapter(device_of(*out, c, t), entry);
    }
  }
  for (int i = 0; i < record[0]; ++i) {
    Entry entry;
    // Each entry is read as sizeof(Entry) bytes at the caller's entry_size stride; the
    // static_asserts below make the two equal for both callers.
    std::memcpy(&entry, record + 4 + i * entry_size, sizeof entry);
    const ConvertResult checked = check_params(entry.params, MAX_SPANS, MAX_ARMS);
    if (checked != ConvertResult::Ok) return checked;
    LdRecord& ld = out->ld[i];
    ld_from_params(ld, entry.params, cache_policy40_from_adapter(entry.params.cache_policy));
    for (int j = 0; j < entry.params.span_count; ++j) {
      ld.span_start[j] = entry.span[j].start_block;
      ld.span_length[j] = entry.span[j].length_blocks;
      for (int k = 0; k < entry.params.drives_per_span; ++k) {
        // device_at is the only point where the two entry forms differ.
        const std::uint8_t device = Entry::device_at(entry.span[j], k);
        // The flat number is split back into channel and target; for example, TARGETS_PER_CHANNEL
        // + 3 gives channel 1, target 3.
        ld.arm[k].drive[j] = drive_byte(device / TARGETS_PER_CHANNEL, device % TARGETS_PER_CHANNEL);
      }
    }
  }
  image = *out;
  return ConvertResult::Ok;
}

// These wrappers add only a static accessor, and the asserts confirm they add no bytes, so
// sizeof(Entry) matches the record's entry size.
struct AdapterEntry40 : AdapterLdEntry40 {
  static std::uint8_t device_at(const AdapterSpan40& span, int k) { return span.drive[k].device; }
};
struct DriveEntry40 : DriveLdEntry40 {
  static std::uint8_t device_at(const DriveSpan40& span, int k) { return span.device[k]; }
};
static_assert(sizeof(AdapterEntry40) == sizeof(AdapterLdEntry40));
static_assert(sizeof(DriveEntry40) == sizeof(DriveLdEntry40));

}  // namespace

ConvertResult adapter_record40_to_config(ConfigImage& image, const std::uint8_t* record) {
  return record40_to_config<AdapterEntry40>(image, record, sizeof(AdapterLdEntry40),
                                            offsetof(AdapterConfigRecord40, device));
}

ConvertResult drive_record40_to_config(ConfigImage& image, const std::uint8_t* record) {
  return record40_to_config<DriveEntry40>(image, record, sizeof(DriveLdEntry40),
                                          offsetof(DriveConfigRecord40, device));
}

// Makes one array from each span of each logical drive, its members being that span's drive in
// every arm. A span with a drive that an earlier array already holds is skipped, and the table
// stops at MAX_ARRAYS. The size is arms x smallest member; for example, members of 1000, 1200 and
// 1100 blocks give 3000.
void build_array_table(ArrayTable& table, const ConfigImage& image) {
  std::memset(&table, 0, sizeof table);
  // Indexed by channel x TARGETS_PER_CHANNEL + target, and sized for channels below
  // TARGETS_PER_CHANNEL.
  bool assigned[TARGETS_PER_CHANNEL * TARGETS_PER_CHANNEL] = {};
  for (int i = 0; i < image.ld_count && i < MAX_LOGICAL_DRIVES; ++i) {
    const LdRecord& ld = image.ld[i];
    const int arms = std::min<int>(ld.arms, MAX_ARMS);
    for (int k = 0; k < ld.span_count() && k < MAX_SPANS; ++k) {
      // A full table ends the whole build, not just this logical drive.
      if (table.count >= MAX_ARRAYS) return;
      ArrayRecord& array = table.array[table.count];
      bool skipped = false;
      std::uint32_t smallest = 0;
      for (int n = 0; n < arms; ++n) {
        const std::uint8_t drive = ld.arm[n].drive[k];
        const int number = drive_channel(drive) * TARGETS_PER_CHANNEL + drive_target(drive);
        if (assigned[number]) {
          skipped = true;
          break;
        }
        assigned[number] = true;
        array.channel[n] = static_cast<std::uint32_t>(drive_channel(drive));
        array.target[n] = static_cast<std::uint32_t>(drive_target(drive));
        const std::uint32_t size = device_of(image, drive_channel(drive), drive_target(drive)).size_blocks;
        smallest = n == 0 ? size : std::min(smallest, size);
      }
      if (skipped) {
        // The record stays free for the next span; drives taken before the collision stay taken.
        array = ArrayRecord{};
        continue;
      }
      // Only a span with no collision is counted.
      array.drive_count = static_cast<std::uint32_t>(arms);
      array.size_blocks = static_cast<std::uint32_t>(arms) * smallest;
      ++table.count;
    }
  }
}
