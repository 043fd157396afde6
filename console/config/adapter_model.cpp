/*
 * Holds two configuration images and two array tables for the adapter: previous_ is the baseline
 * image and current_ the copy that edits change, and applied_ and working_ stand in the same
 * relation for arrays. Queries about which logical drive uses a drive read current_, array
 * membership reads applied_, and HoldsEdits compares each pair. ApplyArrayTable copies working_
 * into applied_ and, on commit, carries current_ into previous_. TakeStatesOf merges a fresh
 * read's device and logical drive states into both images. The query loops cap counts read from
 * the images at the fixed table limits.
 */
#include "console/config/adapter_model.h"

#include <algorithm>
#include <cstring>

#include "console/access/engine_globals.h"
#include "console/config/config_baseline.h"
#include "console/config/config_converters.h"

namespace {

// ChannelCount clamped to 0..MAX_CHANNELS, so channel loops stay within the image's channel range.
int channels() { return std::clamp<int>(ChannelCount, 0, MAX_CHANNELS); }

// The first logical drive, in index order, whose spans name the drive; -1 when there is none.
int first_ld_naming(const ConfigImage& image, int channel, int target) {
  for (int i = 0; i < image.ld_count && i < MAX_LOGICAL_DRIVES; ++i) {
    if (ld_names_drive(image.ld[i], channel, target)) return i;
  }
  return -1;
}

}  // namespace

AdapterModel::AdapterModel()
    : previous_(std::make_unique<ConfigImage>()),
      current_(std::make_unique<ConfigImage>()),
      applied_(std::make_unique<ArrayTable>()),
      working_(std::make_unique<ArrayTable>()) {
  make_fresh_image(*previous_);
  make_fresh_image(*current_);
  std::memset(applied_.get(), 0, sizeof *applied_);
  std::memset(working_.get(), 0, sizeof *working_);
}

// The counts come from the baseline image and the applied array table, not from current_ or
// working_; the result is always 0.
int AdapterModel::UpdateCounts() {
  ld_count_ = previous_->ld_count;
  array_count_ = static_cast<int>(applied_->count);
  return 0;
}

int AdapterModel::LdCountChanged() const { return previous_->ld_count != current_->ld_count ? 1 : 0; }

int AdapterModel::HasUnconfiguredDisks() const {
  // After a failed read, or once the baseline has any logical drive, the answer is 0; otherwise it
  // is 1 as soon as one ready disk is found.
  if (read_failed_ || previous_->ld_count != 0) return 0;
  for (int c = 0; c < channels(); ++c) {
    for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
      const DeviceRecord& d = device_of(*previous_, c, t);
      if (d.type == DEV_TYPE_DISK && d.state == DEV_STATE_READY) return 1;
    }
  }
  return 0;
}

int AdapterModel::LogicalDriveOfDevice(int channel, int target) const {
  return first_ld_naming(*current_, channel, target);
}

int AdapterModel::PreviousLogicalDriveOfDevice(int channel, int target) const {
  return first_ld_naming(*previous_, channel, target);
}

int AdapterModel::InFailedLogicalDrive(int channel, int target) const {
  for (int i = 0; i < current_->ld_count && i < MAX_LOGICAL_DRIVES; ++i) {
    const LdRecord& ld = current_->ld[i];
    if (ld.state == LD_STATE_FAILED && ld_names_drive(ld, channel, target)) return 1;
  }
  return 0;
}

// Counts span slots, not logical drives: a drive named in two spans of one logical drive counts 2.
int AdapterModel::CountDriveUses(int channel, int target) const {
  int count = 0;
  const std::uint8_t wanted = drive_byte(channel, target);
  for (int i = 0; i < current_->ld_count && i < MAX_LOGICAL_DRIVES; ++i) {
    const LdRecord& ld = current_->ld[i];
    for (int a = 0; a < ld.arms && a < MAX_ARMS; ++a) {
      for (int s = 0; s < ld.arm[a].span_count && s < MAX_SPANS; ++s) count += ld.arm[a].drive[s] == wanted;
    }
  }
  return count;
}

int AdapterModel::LogicalDrivesOfDevice(int channel, int target, int* count,
                                        int (&list)[MAX_LOGICAL_DRIVES]) const {
  // The list holds one entry per span that names the drive, so one index can repeat; it stops
  // growing at MAX_LOGICAL_DRIVES entries while the count keeps scanning.
  int n = 0;
  const std::uint8_t wanted = drive_byte(channel, target);
  for (int i = 0; i < current_->ld_count && i < MAX_LOGICAL_DRIVES; ++i) {
    const LdRecord& ld = current_->ld[i];
    for (int a = 0; a < ld.arms && a < MAX_ARMS; ++a) {
      for (int s = 0; s < ld.arm[a].span_count && s < MAX_SPANS; ++s) {
        if (ld.arm[a].drive[s] == wanted && n < MAX_LOGICAL_DRIVES) list[n++] = i;
      }
    }
  }
  *count = n;
  return n;
}

// Uses the first arm/span slot that names the drive. Start and length are indexed by span s and
// summed in 64 bits before truncating to MB (start 1000 + length 500 gives block 1500). On 0 (ld
// out of range, or the drive not in it) *mb is left unchanged.
int AdapterModel::DriveSegmentEndMb(int channel, int target, int ld, std::uint32_t* mb) const {
  if (ld < 0 || ld >= current_->ld_count || ld >= MAX_LOGICAL_DRIVES) return 0;
  const LdRecord& record = current_->ld[ld];
  const std::uint8_t wanted = drive_byte(channel, target);
  for (int a = 0; a < record.arms && a < MAX_ARMS; ++a) {
    for (int s = 0; s < record.arm[a].span_count && s < MAX_SPANS; ++s) {
      if (record.arm[a].drive[s] != wanted) continue;
      const std::uint64_t end = std::uint64_t{record.span_start[s]} + record.span_length[s];
      *mb = static_cast<std::uint32_t>(end / BLOCKS_PER_MB);
      return 1;
    }
  }
  return 0;
}

int AdapterModel::DriveLargeEnough(int ld, int channel, int target) const {
  if (ld < 0 || ld >= MAX_LOGICAL_DRIVES) return 0;
  // The drive's size is compared with the length of that logical drive's first span.
  return device_of(*current_, channel, target).size_blocks >= current_->ld[ld].span_length[0] ? 1 : 0;
}

// Searches applied_, not working_, so array edits not yet applied are not seen; the first array
// holding the drive wins.
int AdapterModel::ArrayOfDrive(int channel, int target) const {
  const int count = static_cast<int>(std::min<std::uint32_t>(applied_->count, MAX_ARRAYS));
  for (int a = 0; a < count; ++a) {
    const ArrayRecord& array = applied_->array[a];
    for (std::uint32_t m = 0; m < array.drive_count && m < MAX_ARMS; ++m) {
      if (array.channel[m] == static_cast<std::uint32_t>(channel) &&
          array.target[m] == static_cast<std::uint32_t>(target)) {
        return a;
      }
    }
  }
  return -1;
}

// Only a degraded logical drive qualifies; the result is the first rebuilding member as channel *
// TARGETS_PER_CHANNEL + target, so channel 1, target 2 gives TARGETS_PER_CHANNEL + 2.
int AdapterModel::RebuildingMemberOf(int ld) const {
  if (ld < 0 || ld >= current_->ld_count || ld >= MAX_LOGICAL_DRIVES) return -1;
  const LdRecord& record = current_->ld[ld];
  if (record.state != LD_STATE_DEGRADED) return -1;
  for (int a = 0; a < record.arms && a < MAX_ARMS; ++a) {
    for (int s = 0; s < record.arm[a].span_count && s < MAX_SPANS; ++s) {
      const std::uint8_t drive = record.arm[a].drive[s];
      if (device_of(*current_, drive_channel(drive), drive_target(drive)).state == DEV_STATE_REBUILDING) {
        return drive_channel(drive) * TARGETS_PER_CHANNEL + drive_target(drive);
      }
    }
  }
  return -1;
}

void AdapterModel::LdArrayRange(int ld, int* first, int* last) const {
  ::LdArrayRange(ld, first, last, *current_, *working_);
}

// Stops at the first working array whose first member belongs to no logical drive in current_,
// dropping that array and every later one: with three arrays and array 1 unused, array_count_
// becomes 1. working_->count itself is not changed.
void AdapterModel::TrimUnusedArrays() {
  for (int a = 0; a < array_count_ && a < MAX_ARRAYS; ++a) {
    const ArrayRecord& array = working_->array[a];
    if (LogicalDriveOfDevice(static_cast<int>(array.channel[0]), static_cast<int>(array.target[0])) < 0) {
      array_count_ = a;
      return;
    }
  }
}

void AdapterModel::ApplyArrayTable(bool commit) {
  *applied_ = *working_;
  // working_ replaces applied_ as a whole before any members are marked.
  const int count = static_cast<int>(std::min<std::uint32_t>(applied_->count, MAX_ARRAYS));
  for (int a = 0; a < count; ++a) {
    const ArrayRecord& array = applied_->array[a];
    for (std::uint32_t m = 0; m < array.drive_count && m < MAX_ARMS; ++m) {
      // Members come from configuration data: only positions the image can hold are marked.
      if (array.channel[m] >= MAX_CHANNELS || array.target[m] >= TARGETS_PER_CHANNEL) continue;
      const int c = static_cast<int>(array.channel[m]), t = static_cast<int>(array.target[m]);
      DeviceRecord& d = device_of(*current_, c, t);
      // Ready members become online; failed members keep their state but lose both of their
      // target's bits in DeviceFlagMap, bits 2t and 2t+1 (target 3: bits 6 and 7).
      if (d.state == DEV_STATE_READY) d.state = DEV_STATE_ONLINE;
      if (d.state == DEV_STATE_FAILED) {
        DeviceFlagMap[c] &= ~(3u << (2 * t));
      }
    }
  }
  if (!commit) return;
  // On commit everything in the image before the device records is copied into previous_; device
  // records are copied only for drives some logical drive uses and for hot spares, so other drives
  // keep their baseline record.
  std::memcpy(previous_.get(), current_.get(), offsetof(ConfigImage, device));
  for (int c = 0; c < channels(); ++c) {
    for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
      const DeviceRecord& d = device_of(*current_, c, t);
      if (LogicalDriveOfDevice(c, t) >= 0 || d.state == DEV_STATE_HOT_SPARE) device_of(*previous_, c, t) = d;
    }
  }
}

bool AdapterModel::HoldsEdits() const {
  return !same_roles(*current_, *previous_) || !same_arrays(*working_, *applied_);
}

// Every device's state and read_state come from the read into both images; logical drive states
// are taken only when the read's roles match the baseline, otherwise changed_on_adapter_ is set
// and false is returned.
bool AdapterModel::TakeStatesOf(const ConfigImage& read) {
  const bool same_places = same_roles(read, *previous_);
  for (int d = 0; d < DEVICE_RECORDS; ++d) {
    for (ConfigImage* image : {previous_.get(), current_.get()}) {
      image->device[d].state = read.device[d].state;
      image->device[d].read_state = read.device[d].read_state;
    }
  }
  if (same_places) {
    for (int ld = 0; ld < std::min<int>(read.ld_count, MAX_LOGICAL_DRIVES); ++ld) {
      previous_->ld[ld].state = current_->ld[ld].state = read.ld[ld].state;
    }
  } else {
    changed_on_adapter_ = true;
  }
  return same_places;
}

int AdapterModel::DeleteLogicalDrive(int ld) {
  ConfigImage& image = *current_;
  // Returns 0 for an index outside 0..ld_count-1 and changes nothing.
  if (ld < 0 || ld >= image.ld_count) return 0;
  const int last = image.ld_count - 1;
  for (int i = ld; i < last; ++i) image.ld[i] = image.ld[i + 1];
  for (int c = 0; c < channels(); ++c) {
    for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
      DeviceRecord& d = device_of(image, c, t);
      // Dedicated spares holding a value above ld + 1 drop by one: deleting ld 1 turns 3 into 2,
      // while a spare holding 2 keeps it.
      if (d.type == DEV_TYPE_DISK && d.state == DEV_STATE_HOT_SPARE && d.dedicated_ld > ld + 1) --d.dedicated_ld;
    }
  }
  // After the shift the last slot holds a duplicate, so it is zeroed before the counts shrink.
  std::memset(&image.ld[last], 0, sizeof image.ld[last]);
  image.ld_count = static_cast<std::uint8_t>(last);
  ld_count_ = last;
  return 1;
}
