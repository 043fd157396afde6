/*
 * Answers the yes-or-no and numeric questions that windows ask of a ConfigImage, an AdapterModel
 * and the array table before offering an operation. It also owns the process-wide list of pending
 * reconstruction devices. Device numbers here are channel x 16 + target throughout. The last two
 * functions send a request through post_and_wait and block until it completes.
 */
#include "console/config/model_queries.h"

#include <algorithm>
#include <memory>

#include "console/access/engine_globals.h"

std::list<PendingDevice>& pending_devices() {
  // A function-local static, built on first use and shared by every caller.
  static std::list<PendingDevice> list;
  return list;
}

std::uint32_t BitOfMask(std::uint32_t mask, int n) {
  if (n <= 0) return mask;
  // n counts from 1 and wraps modulo 32: n 1 reads bit 0, n 32 bit 31, n 33 bit 0 again.
  return (mask >> ((static_cast<unsigned>(n) - 1u) % 32u)) & 1u;
}

int RemovePendingDevicesOfLd(int ld) {
  std::list<PendingDevice>& list = pending_devices();
  const int before = static_cast<int>(list.size());
  list.remove_if([ld](const PendingDevice& p) { return p.ld == ld; });
  // Callers get the number removed as the returned value minus the list's new size.
  return before;
}

int IsDevicePending(int channel, int target) {
  const int device = channel * TARGETS_PER_CHANNEL + target;
  const std::list<PendingDevice>& list = pending_devices();
  return std::any_of(list.begin(), list.end(), [device](const PendingDevice& p) { return p.device == device; })
             ? 1
             : 0;
}

int IsLdAloneOnDrives(const ConfigImage& image, int ld) {
  if (ld < 0 || ld >= image.ld_count || ld >= MAX_LOGICAL_DRIVES) return 0;
  const LdRecord& record = image.ld[ld];
  // A spanned logical drive never counts as alone.
  if (IsLdSpanned(record)) return 0;
  for (int a = 0; a < record.arms && a < MAX_ARMS; ++a) {
    for (int s = 0; s < record.arm[a].span_count && s < MAX_SPANS; ++s) {
      const std::uint8_t drive = record.arm[a].drive[s];
      for (int other = 0; other < image.ld_count && other < MAX_LOGICAL_DRIVES; ++other) {
        // Any other logical drive naming one of this drive's members makes it share drives.
        if (other != ld && ld_names_drive(image.ld[other], drive_channel(drive), drive_target(drive))) return 0;
      }
    }
  }
  return 1;
}

int AnyDeviceBusy(const AdapterModel& model) {
  for (int c = 0; c < ChannelCount && c < MAX_CHANNELS; ++c) {
    for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
      if (model.flags(c, t).format_running != 0) return 1;
    }
  }
  return 0;
}

int NextRebuildingDevice(const AdapterModel& model, int start) {
  // ChannelCount is clamped to 0 to MAX_CHANNELS. Device 35 is channel 2, target 3.
  const int end = std::clamp<int>(ChannelCount, 0, MAX_CHANNELS) * TARGETS_PER_CHANNEL;
  for (int d = std::max(start, 0); d < end; ++d) {
    if (device_of(model.current(), d / TARGETS_PER_CHANNEL, d % TARGETS_PER_CHANNEL).state == DEV_STATE_REBUILDING) {
      return d;
    }
  }
  return -1;
}

std::uint32_t DeviceUsedMb(const AdapterModel& model, int channel, int target) {
  int count = 0;
  int lds[MAX_LOGICAL_DRIVES] = {};
  model.LogicalDrivesOfDevice(channel, target, &count, lds);
  if (count == 0) return 0;
  std::uint32_t mb = 0;
  // Only the highest-numbered logical drive on the device is asked for its end; mb stays 0 if that
  // call does not set it.
  model.DriveSegmentEndMb(channel, target, *std::max_element(lds, lds + count), &mb);
  return mb;
}

int LdOperationRunning(const AdapterModel& model, int initialization, int check, int reconstruction) {
  // All 40 marks are scanned whatever ld_count is. Initialisation counts only when its mark is
  // exactly 1; the other two count on any non-zero mark.
  for (int i = 0; i < MAX_LOGICAL_DRIVES; ++i) {
    const LdMarks& m = model.marks(i);
    if ((initialization != 0 && m.initialize_running == 1) || (check != 0 && m.check_running != 0) ||
        (reconstruction != 0 && m.migration_running != 0)) {
      return 1;
    }
  }
  return 0;
}

std::uint32_t round_to_cylinders(std::uint32_t mb) {
  // Small sizes use a 64-head, 32-sector geometry; 1000 MB and above use 255 heads and 63 sectors.
  const std::uint64_t heads = mb < 1000 ? 64 : 255;
  const std::uint64_t sectors = mb < 1000 ? 32 : 63;
  // 64-bit: m x 2048 wraps for sizes above 2 TB.
  const std::uint64_t cylinders = std::uint64_t{mb} * BLOCKS_PER_MB / sectors / heads;
  // Rounds down to whole cylinders, then to the nearest MB. For 1001 MB: 2050048 blocks, 32540
  // tracks, 127 cylinders, 2040255 blocks, 996.2 MB, returned as 996.
  const double rounded = static_cast<double>(cylinders * heads * sectors) / BLOCKS_PER_MB + 0.5;
  return static_cast<std::uint32_t>(rounded);
}

int FreeSpaceFlags(const ConfigImage& image, const ArrayTable& table, int last) {
  // The 39040-byte table is placed on the heap rather than the stack.
  const auto free_space = std::make_unique<FreeSpaceTable>();
  array_free_segments(image, table, *free_space);
  const ArrayFreeSpace* space = free_space->array;
  // `last` is a 1-based array count, and a negative value means every array. Only the tail of
  // array last - 1 counts as the end.
  if (last < 0) last = static_cast<int>(std::min<std::uint32_t>(table.count, MAX_ARRAYS));
  int flags = 0;
  const int count = static_cast<int>(std::min<std::uint32_t>(table.count, MAX_ARRAYS));
  for (int i = 0; i < count; ++i) {
    const ArrayFreeSpace& s = space[i];
    if (s.free_blocks == 0) continue;
    for (int g = 0; g < s.segment_count; ++g) {
      const FreeSegment& segment = s.segment[g];
      // A segment at block 0 is flagged only as free at the start, even when it also reaches the
      // array's end.
      if (segment.start == 0) {
        flags |= FREE_AT_START;
        continue;
      }
      const bool reaches_end = std::uint64_t{segment.start} + segment.length == s.blocks_per_drive;
      if (!reaches_end || i + 1 != last) {
        flags |= FREE_IN_MIDDLE;
      } else {
        flags |= FREE_AT_END;
      }
    }
  }
  return flags;
}

int IsOemIdentity(std::uint32_t identity) {
  return std::find(std::begin(OEM_IDENTITY_WORDS), std::end(OEM_IDENTITY_WORDS), identity) !=
                 std::end(OEM_IDENTITY_WORDS)
             ? 1
             : 0;
}

int ChannelHasProcessor(const ConfigImage& image, int channel) {
  if (channel < 0 || channel >= MAX_CHANNELS) return 0;
  for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
    if (device_of(image, channel, t).type == DEV_TYPE_PROCESSOR) return 1;
  }
  return 0;
}

void SendEnclosureSlotCommand(RequestQueue& queue, EventPump& pump, const ConfigImage& image,
                              int channel, int value, bool on) {
  if (channel < 0 || channel >= MAX_CHANNELS) return;
  for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
    if (device_of(image, channel, t).type != DEV_TYPE_PROCESSOR) continue;
    RequestBlock block;
    block.status = REQUEST_PENDING;
    // The request goes only to the channel's first processor target, and the call waits for it to
    // finish.
    post_and_wait(queue, pump, on ? 74 : 75, channel * TARGETS_PER_CHANNEL + t, store_request_status,
                  &block, value);
    return;
  }
}

void xfer_vsize_map(RequestQueue& queue, EventPump& pump, VirtualSizeMap& map, bool write) {
  // The request works on a copy. A read copies the result back only when post_and_wait returns 0;
  // a write sends the copy and never changes the map.
  VirtualSizeMap transfer = map;
  RequestBlock block;
  block.data = &transfer;
  block.status = REQUEST_PENDING;
  if (post_and_wait(queue, pump, write ? 77 : 76, 0, store_request_status, &block) == 0 && !write) map = transfer;
}
