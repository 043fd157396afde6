/*
 * Provides lookups and derived views over a ConfigImage. These cover device records by channel and
 * target, the current adapter's firmware-class limits, and which logical drives name a drive. With
 * an ArrayTable they also give each logical drive's run of arrays, each array's dedicated hot
 * spare, and each array's free segments. Arrays are tied to logical drives only through an array's
 * first member drive, so LdArrayRange, hot_spare_map and array_free_segments all depend on that
 * match. No state is kept here; the limits read the globals CurrentAdapter and Adapter8LdFlags on
 * every call.
 */
#include "console/config/config_model.h"

#include <algorithm>
#include <cstring>

#include "console/access/engine_globals.h"

int device_index(int channel, int target) {
  // Channel and target form the slot channel x 16 + target, scaled by LunsPerTarget to reach that
  // slot's LUN 0 record, so (1, 3) gives 19 x LunsPerTarget.
  return (channel * TARGETS_PER_CHANNEL + target) * LunsPerTarget;
}

DeviceRecord& device_of(ConfigImage& image, int channel, int target) {
  return image.device[device_index(channel, target)];
}

const DeviceRecord& device_of(const ConfigImage& image, int channel, int target) {
  return image.device[device_index(channel, target)];
}

void make_fresh_image(ConfigImage& image) {
  // Zeroing first clears the logical drives, ld_count and the carried bytes too, so only the two
  // device states differ from zero afterwards.
  std::memset(&image, 0, sizeof image);
  for (DeviceRecord& d : image.device) {
    d.read_state = DEV_STATE_READY;
    d.state = DEV_STATE_READY;
  }
}

namespace {
bool current_is_8ld() {
  // CurrentAdapter is range-checked before it indexes Adapter8LdFlags; an out-of-range adapter
  // gets the 40-LD limits.
  return CurrentAdapter >= 0 && CurrentAdapter < MAX_ADAPTERS && Adapter8LdFlags[CurrentAdapter] != 0;
}
}  // namespace

int max_drives_per_array() { return current_is_8ld() ? MAX_ARMS_8LD : MAX_ARMS; }

int max_logical_drives() { return current_is_8ld() ? MAX_LOGICAL_DRIVES_8LD : MAX_LOGICAL_DRIVES; }

int IsLdSpanned(const LdRecord& ld) {
  // A logical drive counts as spanned when any of its arms has more than one span, not only arm 0.
  for (int a = 0; a < ld.arms && a < MAX_ARMS; ++a) {
    if (ld.arm[a].span_count > 1) return 1;
  }
  return 0;
}

bool ld_names_drive(const LdRecord& ld, int channel, int target) {
  const std::uint8_t wanted = drive_byte(channel, target);
  for (int a = 0; a < ld.arms && a < MAX_ARMS; ++a) {
    for (int s = 0; s < ld.arm[a].span_count && s < MAX_SPANS; ++s) {
      if (ld.arm[a].drive[s] == wanted) return true;
    }
  }
  return false;
}

int IsDriveInLd(int channel, int target, const ConfigImage& image) {
  // ld_count is capped at MAX_LOGICAL_DRIVES so a damaged count never reads past the ld array.
  for (int i = 0; i < image.ld_count && i < MAX_LOGICAL_DRIVES; ++i) {
    if (ld_names_drive(image.ld[i], channel, target)) return 1;
  }
  return 0;
}

void LdArrayRange(int ld, int* first, int* last, const ConfigImage& image, const ArrayTable& table) {
  *first = -1;
  *last = -1;
  // An out-of-range ld leaves both outputs at -1, which is also the answer when no array matches.
  if (ld < 0 || ld >= image.ld_count || ld >= MAX_LOGICAL_DRIVES) return;
  const LdRecord& record = image.ld[ld];
  const int count = static_cast<int>(std::min<std::uint32_t>(table.count, MAX_ARRAYS));
  for (int a = 0; a < count; ++a) {
    const ArrayRecord& array = table.array[a];
    const bool match = array.drive_count > 0 &&
                       ld_names_drive(record, static_cast<int>(array.channel[0]),
                                      static_cast<int>(array.target[0]));
    // This expects a logical drive's arrays to sit next to each other in the table: the first
    // non-matching array after a match ends the scan. With arrays 1 and 2 matching and 3 not, the
    // result is first 1, last 2, and any later match is ignored.
    if (*first < 0) {
      if (match) *first = *last = a;
    } else if (match) {
      *last = a;
    } else {
      return;
    }
  }
}

void hot_spare_map(const ConfigImage& image, const ArrayTable& table, HotSpareMap* map) {
  // Every byte becomes 255, so each array starts with NO_SPARE in both channel and target.
  std::memset(map, NO_SPARE, sizeof *map);
  for (int c = 0; c < ChannelCount && c < MAX_CHANNELS; ++c) {
    for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
      const DeviceRecord& d = device_of(image, c, t);
      // Only disks in the hot-spare state that are dedicated to a logical drive count;
      // dedicated_ld 0 marks a global spare.
      if (d.type != DEV_TYPE_DISK || d.state != DEV_STATE_HOT_SPARE || d.dedicated_ld == 0) continue;
      int first = -1, last = -1;
      LdArrayRange(d.dedicated_ld - 1, &first, &last, image, table);
      if (first < 0) continue;
      // The spare is filed under the first array of its logical drive. The scan runs channel by
      // channel, then target by target, so a later spare for the same array overwrites an earlier
      // one.
      map->channel[first] = static_cast<std::uint8_t>(c);
      map->target[first] = static_cast<std::uint8_t>(t);
    }
  }
}

void array_free_segments(const ConfigImage& image, const ArrayTable& table, FreeSpaceTable& table_out) {
  std::memset(&table_out, 0, sizeof table_out);
  ArrayFreeSpace* space = table_out.array;
  const int count = static_cast<int>(std::min<std::uint32_t>(table.count, MAX_ARRAYS));
  for (int i = 0; i < count; ++i) {
    const ArrayRecord& array = table.array[i];
    ArrayFreeSpace& s = space[i];
    s.drive_count = array.drive_count;
    if (array.drive_count != 0) {
      // Per-drive size is the array size over its drive count. A drive-less array keeps all zeros
      // and is skipped.
      s.blocks_per_drive = array.size_blocks / array.drive_count;
      s.free_blocks = s.blocks_per_drive;
    }
    if (array.drive_count == 0) continue;
    const std::uint8_t first_drive =
        drive_byte(static_cast<int>(array.channel[0]), static_cast<int>(array.target[0]));
    for (int j = 0; j < image.ld_count && j < MAX_LOGICAL_DRIVES; ++j) {
      const LdRecord& ld = image.ld[j];
      for (int k = 0; k < ld.span_count() && k < MAX_SPANS; ++k) {
        // A logical drive uses this array when span k of its arm 0 is the array's first drive. The
        // break records at most one span per logical drive, so usage_count stays within the 40
        // usage slots.
        if (ld.arm[0].drive[k] != first_drive) continue;
        s.usage[s.usage_count++] = {static_cast<std::uint32_t>(j), ld.raid_level, ld.span_start[k],
                                    ld.span_length[k]};
        // Subtraction saturates at 0, so spans larger than the array cannot wrap free_blocks.
        s.free_blocks = ld.span_length[k] >= s.free_blocks ? 0 : s.free_blocks - ld.span_length[k];
        break;
      }
    }
  }
  for (int i = 0; i < count; ++i) {
    ArrayFreeSpace& s = space[i];
    // Arrays with no free blocks get no segments at all.
    if (s.free_blocks == 0) continue;
    std::sort(s.usage, s.usage + s.usage_count,
              [](const ArrayUsage& a, const ArrayUsage& b) { return a.start < b.start; });
    std::uint32_t cursor = 0;
    for (int u = 0; u < s.usage_count; ++u) {
      const ArrayUsage& usage = s.usage[u];
      // Overlapping spans (a damaged configuration) leave no gap rather than a wrapped one.
      if (usage.start > cursor && s.segment_count < MAX_ARRAYS) {
        // Gaps between sorted spans become segments. For blocks_per_drive 1000 with spans
        // (100,200) and (400,100), this yields (0,100), (300,100) and, after the loop, (500,500).
        s.segment[s.segment_count++] = {cursor, usage.start - cursor};
      }
      cursor = usage.start + usage.length;
    }
    if (cursor < s.blocks_per_drive && s.segment_count < MAX_ARRAYS) {
      s.segment[s.segment_count++] = {cursor, s.blocks_per_drive - cursor};
    }
  }
}

// Codes 2 to 9 give 1 << (code - 2): code 2 gives 1 KB and code 9 gives 128 KB.
int stripe_size_kb(int code) { return code >= 2 && code <= 9 ? 1 << (code - 2) : 0; }

std::uint32_t ld_capacity_mb(const LdRecord& ld) {
  if (ld.arms == 0) return 0;
  std::uint64_t blocks = 0;
  for (int a = 0; a < ld.arms && a < MAX_ARMS; ++a) {
    for (int s = 0; s < ld.arm[a].span_count && s < MAX_SPANS; ++s) blocks += ld.span_length[s];
  }
  // Blocks are divided down to MB before they are divided per drive. For example, 3 arms of one
  // 2048000-block span give 6144000 blocks, then 3000 MB, then 1000 MB per drive.
  const std::uint64_t per_drive_mb = blocks / BLOCKS_PER_MB / ld.arms;
  // RAID 0 counts every arm as data; every other level gives one arm to parity. The example above
  // at RAID 5 gives 2 x 1000 = 2000 MB.
  const int data_drives = ld.raid_level == 0 ? ld.arms : ld.arms - 1;
  return static_cast<std::uint32_t>(per_drive_mb * static_cast<std::uint64_t>(data_drives));
}
