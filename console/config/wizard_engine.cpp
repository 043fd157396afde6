/*
 * Builds new arrays, hot spares and logical drives on a private working copy of an adapter's
 * configuration image and array table. The indices first_new_array_ and first_new_ld_, taken by
 * LoadFromModel, separate what already existed from what the wizard adds; the mutators touch only
 * later entries and the open array at index table_->count. EndArray, DeleteArray, the
 * logical-drive changes and Finalize recompute the free-space table, which HasFreeSpace,
 * LastSegment, Plan and Finalize read. The page methods drive the express and automatic builders,
 * and Finalize prepares the copy for writing.
 */
#include "console/config/wizard_engine.h"

#include <algorithm>
#include <cstring>

#include "console/access/engine_globals.h"
#include "console/config/config_converters.h"
#include "console/config/model_queries.h"

namespace {

// The clamp keeps the channel loops within the device table even when ChannelCount is out of
// range.
int channels() { return std::clamp<int>(ChannelCount, 0, MAX_CHANNELS); }

bool in_list(const std::uint16_t* list, std::size_t size, std::uint16_t value) {
  return std::find(list, list + size, value) != list + size;
}

// RAID 1 mirrors two drives, RAID 3 and 5 need three or more; anything else the adapter
// would refuse.
bool level_fits(int level, int drives) {
  switch (level) {
    case 0: return drives >= 1;
    case 1: return drives == 2;
    case 3:
    case 5: return drives >= 3;
    default: return false;
  }
}

// Level 0 stores data on every drive; the other levels give up one drive's worth. Example: RAID 5
// on 4 drives has 3 data drives, and RAID 1 on 2 drives has 1.
int data_drives(int level, int drives) { return level == 0 ? drives : drives - 1; }

}  // namespace

// Example: d = 2 while spanning offers only RAID 1. d = 1 while not spanning offers only RAID 0.
// RAID 3 also needs raid3_adapter.
LevelButtons raid_level_buttons(int d, bool spanning, bool raid3_adapter) {
  LevelButtons b;
  b.raid0 = !spanning;
  b.raid1 = d == 2;
  b.raid5 = d > 2;
  b.raid3 = raid3_adapter && d > 2;
  return b;
}

WizardEngine::WizardEngine(WizardMode mode)
    : image_(std::make_unique<ConfigImage>()),
      table_(std::make_unique<ArrayTable>()),
      free_(std::make_unique<FreeSpaceTable>()) {
  make_fresh_image(*image_);
  std::memset(table_.get(), 0, sizeof *table_);
  std::memset(free_.get(), 0, sizeof *free_);
  // memset fills every byte of the map, so every channel and target slot reads NO_SPARE, meaning
  // no dedicated spare.
  std::memset(&spares_, NO_SPARE, sizeof spares_);
  state_.mode = mode;
}

void WizardEngine::set_defaults(std::uint8_t read, std::uint8_t write, std::uint8_t cache, std::uint8_t stripe) {
  default_read_ = read, default_write_ = write, default_cache_ = cache, default_stripe_ = stripe;
}

void WizardEngine::LoadFromModel(const AdapterModel& model) {
  *image_ = model.current();
  *table_ = model.working_arrays();
  // Everything already in the model lies below these indices, and the mutators refuse to change
  // it.
  first_new_array_ = std::clamp(model.ArrayCount(), 0, MAX_ARRAYS);
  first_new_ld_ = std::clamp(model.LogicalDriveCount(), 0, MAX_LOGICAL_DRIVES);
  ld_limit_ = max_logical_drives();
  hot_spare_map(*image_, *table_, &spares_);
  spanning_ = false;

  const AdapterIdentity& id = model.identity();
  default_read_ = 2, default_write_ = 0, default_cache_ = 1, default_stripe_ = 5;
  // The vendor branch below runs afterwards, so for FIRST_OEM_VENDOR_ID it resets the cache
  // default to 1.
  if (IsOemIdentity(id.identity)) default_cache_ = 0;
  if (id.vendor_id == FIRST_OEM_VENDOR_ID) {
    // Example: board 0x0471 gets write default 1 and stripe 8; board 0x0475 gets write 0 and
    // stripe 8; any other board gets write 0 and stripe 5.
    const bool write_back = in_list(WIZARD_WRITE_BACK_BOARDS, 2, id.board_id);
    const bool write_through = in_list(WIZARD_WRITE_THROUGH_BOARDS, 4, id.board_id);
    default_write_ = write_back ? 1 : 0;
    default_stripe_ = write_back || write_through ? 8 : 5;
    default_read_ = 2;
    default_cache_ = 1;
  }
  // Placed last so an OEM identity gets stripe 8 whatever the board.
  if (IsOemIdentity(id.identity)) default_stripe_ = 8;
  RecomputeFreeSpace();
}

void WizardEngine::TrimVirtualSizeMap(RequestQueue& queue, EventPump& pump) {
  xfer_vsize_map(queue, pump, vsize_, false);
  // The bit for ld is bit ld % 32 of word ld / 32. Example: first_new_ld_ = 3 clears bits 3 to 31
  // of word 0 and every higher word.
  for (int ld = first_new_ld_; ld < MAX_LOGICAL_DRIVES; ++ld) vsize_.word[ld / 32] &= ~(1u << (ld % 32));
  xfer_vsize_map(queue, pump, vsize_, true);
}

void WizardEngine::WriteVirtualSizeMap(RequestQueue& queue, EventPump& pump) {
  xfer_vsize_map(queue, pump, vsize_, true);
}

// Counts the closed arrays plus the open one, capped at the logical-drive limit. Example: count 3
// and limit 8 give 4, so index 3 is the open array. At count == limit there is no open slot.
int WizardEngine::ArrayBound() const {
  return std::min<int>(static_cast<int>(table_->count) + 1, ld_limit_);
}

int WizardEngine::MaxSpans() const {
  // The 8-LD record of span format 4 holds four spans per logical drive.
  const bool eight = max_logical_drives() == MAX_LOGICAL_DRIVES_8LD;
  return eight && GetSpanFormat(CurrentAdapter) == 4 ? 4 : MAX_SPANS;
}

bool WizardEngine::IsMember(int array, int channel, int target) const {
  const ArrayRecord& a = table_->array[array];
  for (std::uint32_t m = 0; m < a.drive_count && m < MAX_ARMS; ++m) {
    if (a.channel[m] == static_cast<std::uint32_t>(channel) && a.target[m] == static_cast<std::uint32_t>(target)) {
      return true;
    }
  }
  return false;
}

void WizardEngine::RecomputeFreeSpace() { array_free_segments(*image_, *table_, *free_); }

// Both counts must be positive; LastSegment reads index segment_count - 1 and so needs this to be
// true first.
bool WizardEngine::HasFreeSpace(int array) const {
  const ArrayFreeSpace& s = free_->array[array];
  return s.free_blocks > 0 && s.segment_count > 0;
}

const FreeSegment& WizardEngine::LastSegment(int array) const {
  const ArrayFreeSpace& s = free_->array[array];
  return s.segment[s.segment_count - 1];
}

int WizardEngine::DriveInUse(int channel, int target) const { return IsDriveInLd(channel, target, *image_); }

// A drive is free only when it is a ready disk and not a member of any array, the open one
// included.
int WizardEngine::IsDriveFree(int channel, int target) const {
  if (channel < 0 || channel >= MAX_CHANNELS || target < 0 || target >= TARGETS_PER_CHANNEL) return 0;
  const DeviceRecord& d = device_of(*image_, channel, target);
  if (d.type != DEV_TYPE_DISK || d.state != DEV_STATE_READY) return 0;
  for (int a = 0; a < ArrayBound(); ++a) {
    if (IsMember(a, channel, target)) return 0;
  }
  return 1;
}

int WizardEngine::AddDriveToArray(int array, int channel, int target) {
  // Only a free drive joins, and only the open array or a new closed one.
  if (array >= ld_limit_ || array < first_new_array_ || array > static_cast<int>(table_->count)) return 0;
  if (DriveInUse(channel, target) || !IsDriveFree(channel, target)) return 0;
  ArrayRecord& a = table_->array[array];
  // The check against the member cap runs before the new member is written at index drive_count.
  if (MemberCount(array) >= max_drives_per_array()) return 0;
  const std::uint32_t size = device_of(*image_, channel, target).size_blocks;
  // The array's size is its member count times its smallest member. Example: members of 1000 and
  // 1200 blocks plus a new 900-block drive give 3 * 900 = 2700.
  std::uint32_t smallest = size;
  for (std::uint32_t m = 0; m < a.drive_count; ++m) {
    smallest = std::min(smallest, device_of(*image_, static_cast<int>(a.channel[m]), static_cast<int>(a.target[m])).size_blocks);
  }
  a.channel[a.drive_count] = static_cast<std::uint32_t>(channel);
  a.target[a.drive_count] = static_cast<std::uint32_t>(target);
  ++a.drive_count;
  a.size_blocks = a.drive_count * smallest;
  return 1;
}

int WizardEngine::AddHotSpare(int position, int channel, int target) {
  if (!IsDriveFree(channel, target)) return 0;
  // A global spare takes no map slot; only the device record changes. A dedicated spare needs an
  // array index up to the open one, and that array must have no spare yet.
  if (position != GLOBAL_SPARE) {
    if (position < 0 || position >= ld_limit_ || position > static_cast<int>(table_->count)) return 0;
    if (spares_.channel[position] != NO_SPARE) return 0;
    spares_.channel[position] = static_cast<std::uint8_t>(channel);
    spares_.target[position] = static_cast<std::uint8_t>(target);
  }
  DeviceRecord& d = device_of(*image_, channel, target);
  d.state = DEV_STATE_HOT_SPARE;
  // The logical drive is assigned later by Finalize once it is known.
  d.dedicated_ld = 0;
  return 1;
}

// Does nothing when the position holds no spare; otherwise the drive returns to ready and the slot
// is cleared.
void WizardEngine::ReleaseSpare(int position) {
  if (spares_.channel[position] == NO_SPARE) return;
  DeviceRecord& d = device_of(*image_, spares_.channel[position], spares_.target[position]);
  d.state = DEV_STATE_READY;
  d.dedicated_ld = 0;
  spares_.channel[position] = spares_.target[position] = NO_SPARE;
}

// Checks in order: drives in a logical drive are refused; then a dedicated spare; then a global
// hot spare; then a member of a new array. Returns 1 on the first case that applies.
int WizardEngine::RemoveDrive(int channel, int target) {
  if (DriveInUse(channel, target)) return 0;
  const int bound = ArrayBound();
  for (int p = 0; p < bound; ++p) {
    if (spares_.channel[p] != channel || spares_.target[p] != target) continue;
    ReleaseSpare(p);
    // Releasing a spare of an existing array, or a global spare below, lowers spare_changes_.
    if (p < first_new_array_) --spare_changes_;
    return 1;
  }
  DeviceRecord& d = device_of(*image_, channel, target);
  if (d.state == DEV_STATE_HOT_SPARE) {
    --spare_changes_;
    d.state = DEV_STATE_READY;
    d.dedicated_ld = 0;
    return 1;
  }
  for (int a = first_new_array_; a < bound; ++a) {
    ArrayRecord& array = table_->array[a];
    for (std::uint32_t m = 0; m < array.drive_count; ++m) {
      if (array.channel[m] != static_cast<std::uint32_t>(channel) || array.target[m] != static_cast<std::uint32_t>(target)) {
        continue;
      }
      // Later members move down so members stay contiguous from index 0, and the cleared last slot
      // reads empty.
      for (std::uint32_t k = m; k + 1 < array.drive_count; ++k) {
        array.channel[k] = array.channel[k + 1];
        array.target[k] = array.target[k + 1];
      }
      --array.drive_count;
      array.channel[array.drive_count] = array.target[array.drive_count] = 0;
      // The size follows the smallest of the remaining members.
      std::uint32_t smallest = 0;
      for (std::uint32_t k = 0; k < array.drive_count; ++k) {
        const std::uint32_t size =
            device_of(*image_, static_cast<int>(array.channel[k]), static_cast<int>(array.target[k])).size_blocks;
        smallest = k == 0 ? size : std::min(smallest, size);
      }
      array.size_blocks = array.drive_count * smallest;
      return 1;
    }
  }
  return 0;
}

int WizardEngine::EndArray() {
  // Refused when closing would leave no room for another array. Example: limit 8 and count 7 give
  // count 8, no new open slot is cleared, and 8 is returned.
  if (static_cast<int>(table_->count) + 1 > ld_limit_) return -1;
  ++table_->count;
  if (static_cast<int>(table_->count) < ld_limit_) table_->array[table_->count] = ArrayRecord{};
  RecomputeFreeSpace();
  return static_cast<int>(table_->count);
}

void WizardEngine::RemoveArrayEntry(int array, int bound) {
  // Later arrays move down one place, and their dedicated spares with them.
  for (int i = array; i + 1 < bound; ++i) {
    table_->array[i] = table_->array[i + 1];
    spares_.channel[i] = spares_.channel[i + 1];
    spares_.target[i] = spares_.target[i + 1];
  }
  table_->array[bound - 1] = ArrayRecord{};
  spares_.channel[bound - 1] = spares_.target[bound - 1] = NO_SPARE;
}

int WizardEngine::DeleteArray(int array) {
  const int bound = ArrayBound();
  if (array < first_new_array_ || array >= bound) return -1;
  ArrayRecord& a = table_->array[array];
  // Testing only the first member is enough to refuse an array whose drives hold a logical drive.
  if (a.drive_count > 0 && DriveInUse(static_cast<int>(a.channel[0]), static_cast<int>(a.target[0]))) return -1;
  // Each RemoveDrive shifts the members down, so index 0 always holds the next member to remove.
  for (int n = MemberCount(array); n > 0; --n) {
    if (!RemoveDrive(static_cast<int>(a.channel[0]), static_cast<int>(a.target[0]))) return -1;
  }
  if (spares_.channel[array] != NO_SPARE) RemoveDrive(spares_.channel[array], spares_.target[array]);
  RemoveArrayEntry(array, bound);
  // Deleting the open array at index count does not lower the count, because the open array was
  // never counted.
  if (array != static_cast<int>(table_->count)) --table_->count;
  RecomputeFreeSpace();
  return static_cast<int>(table_->count);
}

int WizardEngine::Plan(int* level, std::uint32_t* capacity_mb, int* first, int* last, bool may_span) {
  // No plan once the image already holds the limit's number of logical drives.
  if (static_cast<int>(table_->count) < first_new_array_ || image_->ld_count >= ld_limit_) return -1;
  RecomputeFreeSpace();
  *first = NO_ARRAY;
  *capacity_mb = 0;
  const int count = static_cast<int>(table_->count);
  int chosen = *level;
  int width = 0;
  // The scan starts at the last existing array so free space at its tail can hold a new logical
  // drive.
  for (int i = first_new_array_ > 0 ? first_new_array_ - 1 : 0; i < count; ++i) {
    if (!HasFreeSpace(i)) continue;
    const FreeSegment& segment = LastSegment(i);
    if (*first == NO_ARRAY) {
      // A hole in the last existing array is not offered.
      const bool hole = segment.start != 0 &&
                        std::uint64_t{segment.start} + segment.length != free_->array[i].blocks_per_drive;
      if (i == first_new_array_ - 1 && hole) continue;
      *first = i;
      width = static_cast<int>(free_->array[i].drive_count);
      if (chosen == CHOOSE_LEVEL) {
        if (width == 1 && spanning_) return -1;
        // CHOOSE_LEVEL picks by width: 1 drive gives RAID 0 (refused while spanning), 2 drives
        // give RAID 1, 3 or more give RAID 5.
        chosen = width == 1 ? 0 : width == 2 ? 1 : 5;
      }
      if (!level_fits(chosen, width)) return -1;
    }
    *capacity_mb += static_cast<std::uint32_t>(
        std::uint64_t{static_cast<std::uint32_t>(data_drives(chosen, width))} * segment.length / BLOCKS_PER_MB);
    *last = i;
    if (!spanning_ || !may_span) break;
    const int next = i + 1;
    // Spanning continues only into the next array of the same width that has free space, and only
    // while the span count stays within MaxSpans.
    if (next >= count || static_cast<int>(free_->array[next].drive_count) != width || !HasFreeSpace(next) ||
        next - *first + 1 > MaxSpans()) {
      break;
    }
  }
  if (*first == NO_ARRAY) return -1;
  *level = chosen;
  // The return value is the index the new logical drive would take.
  return image_->ld_count;
}

int WizardEngine::PlanLogicalDrive(int* level, std::uint32_t* capacity_mb, int* first, int* last) {
  return Plan(level, capacity_mb, first, last, true);
}

int WizardEngine::AddLogicalDrive(int level, std::uint32_t size_mb) {
  if (selected_.count <= 0 || image_->ld_count >= ld_limit_) return -1;
  RecomputeFreeSpace();
  const int first = selected_.array[0];
  if (first < 0 || first >= static_cast<int>(table_->count)) return -1;
  const int d = static_cast<int>(free_->array[first].drive_count);
  if (d <= 0 || d > max_drives_per_array() || !level_fits(level, d)) return -1;
  // Converts the size to raw blocks across all members. Example: 300 MB at RAID 5 on 4 drives
  // gives 300 / 3 * 4 = 400 MB of blocks. The division truncates, so 301 MB gives the same.
  const std::uint64_t target = std::uint64_t{size_mb} / static_cast<std::uint64_t>(data_drives(level, d)) *
                               static_cast<std::uint64_t>(d) * BLOCKS_PER_MB;
  LdRecord ld{};
  std::uint64_t sum = 0;
  int spans = 0;
  bool used[MAX_ARRAYS] = {};
  // Selected arrays are taken in order, each once, until the target is met or MaxSpans is reached.
  // The first array of a different width ends the scan.
  for (int s = 0; s < selected_.count && s < MAX_ARRAYS && sum < target && spans < MaxSpans(); ++s) {
    const int a = selected_.array[s];
    if (a < 0 || a >= static_cast<int>(table_->count) || used[a]) continue;
    if (static_cast<int>(free_->array[a].drive_count) != d) break;
    if (!HasFreeSpace(a)) continue;
    used[a] = true;
    // A span lies in one free segment: it never reaches into the blocks of another span.
    const FreeSegment& segment = LastSegment(a);
    const std::uint64_t available = std::uint64_t{segment.length} * static_cast<std::uint64_t>(d);
    // Each span takes the whole segment or only what is still missing, split evenly across the d
    // members.
    const std::uint64_t per_drive = std::min(available, target - sum) / static_cast<std::uint64_t>(d);
    if (per_drive == 0) continue;
    const ArrayRecord& array = table_->array[a];
    for (int k = 0; k < d; ++k) {
      // Arm k of this span is member k of the array, so all spans share the first array's width.
      ld.arm[k].drive[spans] = drive_byte(static_cast<int>(array.channel[k]), static_cast<int>(array.target[k]));
    }
    ld.span_start[spans] = segment.start;
    ld.span_length[spans] = static_cast<std::uint32_t>(per_drive);
    sum += per_drive * static_cast<std::uint64_t>(d);
    ++spans;
  }
  // Less than asked is not what the administrator chose: nothing is added then.
  if (spans == 0 || sum < target) return -1;
  ld.raid_level = static_cast<std::uint8_t>(level);
  ld.arms = static_cast<std::uint8_t>(d);
  for (int k = 0; k < d; ++k) ld.arm[k].span_count = static_cast<std::uint8_t>(spans);
  ld.read_policy = default_read_;
  ld.cache_policy = default_cache_;
  // The stripe byte packs the write-policy bit with the stripe code.
  ld.stripe = static_cast<std::uint8_t>((default_write_ != 0 ? WRITE_POLICY_BIT : 0) | (default_stripe_ & STRIPE_CODE_MASK));
  const int n = image_->ld_count;
  image_->ld[n] = ld;
  ++image_->ld_count;
  UpdateLdState(n);
  RecomputeFreeSpace();
  return 0;
}

int WizardEngine::TryAddLogicalDrive(int level, std::uint32_t size_mb) {
  if (selected_.count <= 0) return 0;
  const int kept = first_new_array_;
  std::uint64_t planned = 0;
  for (int s = 0; s < selected_.count && s < MAX_ARRAYS; ++s) {
    // Plan starts at first_new_array_ - 1, so this makes it plan from the selected array itself.
    // The real value is restored right after each call.
    first_new_array_ = selected_.array[s] + 1;
    int chosen = level, first = NO_ARRAY, last = 0;
    std::uint32_t capacity = 0;
    // Each selected array counts once: its own plan, without spanning on into the next.
    const int planned_ld = Plan(&chosen, &capacity, &first, &last, false);
    first_new_array_ = kept;
    if (planned_ld < 0) return 0;
    planned += capacity;
    // A level chosen on the first array is kept for the rest, so every span uses one level.
    if (level == CHOOSE_LEVEL) level = chosen;
  }
  // The selected arrays' planned capacities together must reach the request before anything is
  // added.
  if (planned < size_mb) return 0;
  return AddLogicalDrive(level, size_mb) == 0 ? 1 : 0;
}

int WizardEngine::DropLastLogicalDrive() {
  // Only logical drives added by the wizard can be dropped.
  if (image_->ld_count <= first_new_ld_) return 0;
  --image_->ld_count;
  image_->ld[image_->ld_count] = LdRecord{};
  RecomputeFreeSpace();
  return 1;
}

void WizardEngine::UpdateLdState(int ld) {
  LdRecord& record = image_->ld[ld];
  int failed = 0;
  // Counts failed drives over every arm and span. Example: one failure on RAID 1 or 5 gives
  // degraded, two give failed, and any failure on RAID 0 gives failed.
  for (int a = 0; a < record.arms && a < MAX_ARMS; ++a) {
    for (int s = 0; s < record.arm[a].span_count && s < MAX_SPANS; ++s) {
      const std::uint8_t drive = record.arm[a].drive[s];
      failed += device_of(*image_, drive_channel(drive), drive_target(drive)).state == DEV_STATE_FAILED;
    }
  }
  if (failed == 0) {
    record.state = LD_STATE_OPTIMAL;
  } else if (record.raid_level == 1 || record.raid_level == 5) {
    record.state = failed == 1 ? LD_STATE_DEGRADED : LD_STATE_FAILED;
  } else {
    record.state = record.raid_level == 0 ? LD_STATE_FAILED : LD_STATE_OPTIMAL;
  }
}

void WizardEngine::Finalize() {
  // A half-built open array is not written: its drives stay free, its spare is let go.
  const int open = static_cast<int>(table_->count);
  if (open < ld_limit_ && open >= first_new_array_) {
    ReleaseSpare(open);
    table_->array[open] = ArrayRecord{};
  }
  RecomputeFreeSpace();
  // An unused new array is removed, and i is not advanced because the next array moves into its
  // place.
  for (int i = first_new_array_; i < static_cast<int>(table_->count);) {
    if (free_->array[i].usage_count != 0) {
      ++i;
      continue;
    }
    ReleaseSpare(i);
    // The bound includes the open slot so it shifts down too.
    RemoveArrayEntry(i, std::min<int>(static_cast<int>(table_->count) + 1, ld_limit_));
    --table_->count;
    RecomputeFreeSpace();
  }
  for (int i = 0; i < static_cast<int>(table_->count); ++i) {
    if (spares_.channel[i] == NO_SPARE || free_->array[i].usage_count == 0) continue;
    // dedicated_ld stores the logical drive's index plus one. The first logical drive using the
    // array is the one chosen.
    const int ld = static_cast<int>(free_->array[i].usage[0].ld);
    DeviceRecord& spare = device_of(*image_, spares_.channel[i], spares_.target[i]);
    bool other = false, itself = false;
    for (int c = 0; c < channels(); ++c) {
      for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
        const DeviceRecord& d = device_of(*image_, c, t);
        if (d.type != DEV_TYPE_DISK || d.state != DEV_STATE_HOT_SPARE || d.dedicated_ld != ld + 1) continue;
        (&d == &spare ? itself : other) = true;
      }
    }
    // If another spare already serves that logical drive, this one is released. If none does, this
    // one is dedicated to it.
    if (other && !itself) {
      ReleaseSpare(i);
    } else if (!itself) {
      spare.dedicated_ld = static_cast<std::uint8_t>(ld + 1);
    }
  }
  for (int i = first_new_array_; i < static_cast<int>(table_->count); ++i) {
    const ArrayRecord& array = table_->array[i];
    for (std::uint32_t m = 0; m < array.drive_count; ++m) {
      // Members of the new arrays that survive become online in the image.
      device_of(*image_, static_cast<int>(array.channel[m]), static_cast<int>(array.target[m])).state = DEV_STATE_ONLINE;
    }
  }
}

void WizardEngine::BuildExpressArrays() {
  // Cleared first so the express arrays are built only once.
  state_.express_pending = false;
  for (int i = first_new_array_; i < ld_limit_; ++i) {
    int joined = 0;
    std::uint32_t size = 0;
    for (int c = 0; c < channels() && joined < EXPRESS_ARRAY_DRIVES; ++c) {
      for (int t = 0; t < TARGETS_PER_CHANNEL && joined < EXPRESS_ARRAY_DRIVES; ++t) {
        // Scans channel by channel, target by target. Each array takes up to 5 free drives of
        // exactly the first free drive's size.
        if (!IsDriveFree(c, t)) continue;
        const std::uint32_t blocks = device_of(*image_, c, t).size_blocks;
        if (joined == 0) size = blocks;
        if (blocks == size && AddDriveToArray(i, c, t)) ++joined;
      }
    }
    // Stops at the first slot that gets no drive, or when EndArray finds no room.
    if (joined == 0 || EndArray() < 0) return;
  }
}

void WizardEngine::BuildSpanCandidates() {
  candidates_ = SpanCandidateList{};
  selected_ = SelectedArrays{};
  const int kept = first_new_array_;
  const int count = static_cast<int>(table_->count);
  int first = NO_ARRAY, last = 0;
  for (int i = kept > 0 ? kept - 1 : 0; i < count; ++i) {
    first_new_array_ = i + 1;
    // Automatic mode without redundancy plans at RAID 0; otherwise Plan picks the level by width.
    int level = state_.mode == WIZARD_AUTOMATIC && !state_.automatic_redundancy ? 0 : CHOOSE_LEVEL;
    std::uint32_t capacity = 0;
    const bool planned = PlanLogicalDrive(&level, &capacity, &first, &last) >= 0;
    if (planned) {
      const int k = candidates_.count;
      // A start whose plan repeats the previous candidate's first array and capacity adds nothing
      // new.
      if (k > 0 && candidates_.first[k - 1] == first && candidates_.capacity[k - 1] == static_cast<std::int32_t>(capacity)) {
        continue;
      }
      if (k < MAX_ARRAYS) {
        candidates_.capacity[k] = static_cast<std::int32_t>(capacity);
        candidates_.level[k] = level;
        candidates_.drives[k] = static_cast<std::int32_t>(table_->array[first].drive_count);
        candidates_.first[k] = first;
        candidates_.last[k] = last;
        ++candidates_.count;
      }
    }
    // A spanning range: its arrays, each once, make the next logical drive.
    if (first != NO_ARRAY && first != last) {
      for (int a = first; a <= last && selected_.count < MAX_ARRAYS; ++a) {
        if (std::find(selected_.array, selected_.array + selected_.count, a) == selected_.array + selected_.count) {
          selected_.array[selected_.count++] = a;
        }
      }
    }
  }
  first_new_array_ = kept;
  // With no spanning range, the next logical drive goes on the first candidate's array.
  if (candidates_.count > 0 && selected_.count == 0) {
    selected_.count = 1;
    selected_.array[0] = candidates_.first[0];
  }
}

void WizardEngine::BuildAutoLogicalDrives() {
  if (!state_.automatic_first_run) {
    // Later runs drop every logical drive the wizard added, so the automatic result is rebuilt
    // from scratch.
    while (DropLastLogicalDrive()) {
    }
  }
  state_.automatic_first_run = false;
  spanning_ = false;
  const int count = static_cast<int>(table_->count);
  for (int i = first_new_array_ > 0 ? first_new_array_ - 1 : 0; i < count; ++i) {
    int level = state_.automatic_redundancy ? CHOOSE_LEVEL : 0;
    std::uint32_t capacity = 0;
    int first = NO_ARRAY, last = 0;
    if (PlanLogicalDrive(&level, &capacity, &first, &last) < 0) return;
    BuildSpanCandidates();
    // Each addition uses the selected array's last segment, so the next plan moves on to the next
    // free space.
    TryAddLogicalDrive(level, capacity);
  }
}

ArrayButtons WizardEngine::UpdateArrayButtons() {
  ArrayButtons b;
  const bool new_array = static_cast<int>(table_->count) != first_new_array_;
  // Next is enabled by a closed new array, a spare change, or FreeSpaceFlags with -1 returning
  // nonzero.
  b.next_enabled = new_array || spare_changes_ != 0 || FreeSpaceFlags(*image_, *table_, -1) != 0;
  const int open = static_cast<int>(table_->count);
  if (open >= ld_limit_) {
    state_.open_array = false;
    b.status_string = 273;
    b.end_array_enabled = false;
    return b;
  }
  // An open array that is already shown and holds a drive or spare stays as it is.
  const bool open_holds = table_->array[open].drive_count > 0 || spares_.channel[open] != NO_SPARE;
  if (state_.open_array && open_holds) {
    b.end_array_enabled = true;
    b.status_string = 272;
    return b;
  }
  if (!state_.open_array) {
    // An open array that is not shown is emptied before the free-drive check.
    table_->array[open] = ArrayRecord{};
    spares_.channel[open] = spares_.target[open] = NO_SPARE;
  }
  bool any_free = false;
  for (int c = 0; c < channels() && !any_free; ++c) {
    for (int t = 0; t < TARGETS_PER_CHANNEL && !any_free; ++t) any_free = IsDriveFree(c, t) != 0;
  }
  if (any_free) {
    b.add_open_node = !state_.open_array;
    state_.open_array = true;
    b.status_string = 272;
    b.end_array_enabled = true;
  } else {
    b.status_string = 273;
    b.end_array_enabled = false;
    b.remove_open_node = state_.open_array;
    state_.open_array = false;
  }
  return b;
}

int WizardEngine::NextPage(bool pending_is_new, int* message) {
  *message = 0;
  const int page = state_.page;
  if (page == PAGE_PREVIEW) return -1;
  switch (state_.mode) {
    case WIZARD_EXPRESS:
      if (page == PAGE_START) {
        if (state_.express_pending) BuildExpressArrays();
        return PAGE_LOGICAL_DRIVES;
      }
      return page == PAGE_LOGICAL_DRIVES ? PAGE_PREVIEW : -1;
    case WIZARD_AUTOMATIC:
      if (state_.express_pending) BuildExpressArrays();
      BuildAutoLogicalDrives();
      return PAGE_PREVIEW;
    case WIZARD_ASK:
    case WIZARD_CUSTOM: {
      const int open = static_cast<int>(table_->count);
      const bool open_holds = open < ld_limit_ && (table_->array[open].drive_count > 0 || spares_.channel[open] != NO_SPARE);
      // Leaving the arrays page is refused while the open array holds a drive or spare that is not
      // closed.
      if (page == PAGE_ARRAYS && state_.open_array && open_holds) {
        *message = 130;
        return page;
      }
      // Spare changes without any new array skip straight to the preview.
      if (page == PAGE_ARRAYS && spare_changes_ > 0 && open == first_new_array_) {
        state_.spares_only = true;
        return PAGE_PREVIEW;
      }
      // Leaving is refused while a planned logical drive has not been added.
      if (page == PAGE_LOGICAL_DRIVES && pending_is_new) {
        *message = 132;
        return page;
      }
      return page + 1;
    }
    default:
      return -1;
  }
}

int WizardEngine::PrevPage() const {
  const int page = state_.page;
  if (page == PAGE_START) return -1;
  switch (state_.mode) {
    case WIZARD_CUSTOM:
      // In the spares-only case the custom preview goes back two pages, past the logical-drive
      // page, to the arrays page.
      return state_.spares_only && static_cast<int>(table_->count) == first_new_array_ ? page - 2 : page - 1;
    case WIZARD_EXPRESS:
      return page == PAGE_LOGICAL_DRIVES ? PAGE_START : page == PAGE_PREVIEW ? PAGE_LOGICAL_DRIVES : -1;
    case WIZARD_AUTOMATIC:
      return PAGE_START;
    default:
      return -1;
  }
}

void WizardEngine::EnterPage(int page) {
  state_.page = page;
  if (page == PAGE_START && state_.mode == WIZARD_ASK) {
    // The start page offers automatic mode first: Next at once takes it.
    state_.mode = WIZARD_AUTOMATIC;
    state_.automatic_redundancy = true;
  }
  // The free-tail flag is not recomputed on the preview page.
  if (page != PAGE_PREVIEW) state_.free_tail = (FreeSpaceFlags(*image_, *table_, first_new_array_) & FREE_AT_END) != 0;
}
