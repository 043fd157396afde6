/*
 * Reads adapter, device, statistics and log data for the request codes. Each reader sends adapter
 * calls through the `call` wrapper and copies fields from the answer bytes into the record behind
 * the request block. Adapters flagged in Adapter8LdFlags use direct opcodes; the others use
 * TRC_EXT_CMD subcommands, with other buffer sizes and offsets. A failed read writes placeholder
 * values (language strings, "ERR", zeros, a default vendor id). Two file-level flags shape
 * repeated calls: LastVersionAdapter limits battery reports to a change of adapter, and
 * perf_failure_shown limits the sample-failure box to one per run of failures.
 */
#include "console/access/request_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "adapter/trc_opcodes.h"
#include "console/access/engine_globals.h"
#include "console/access/engine_services.h"
#include "console/access/front_door.h"
#include "platform/system/file_io.h"

// 255 matches no adapter, so the first read_adapter_versions after startup or
// forget_version_adapter always reports the battery.
std::int32_t LastVersionAdapter = 255;

namespace {

constexpr int kInquiryFailedVendor = 300;
constexpr int kInquiryFailedProduct = 337;
constexpr int kPerfSampleFailedCaption = 336;

// Shown once per outage: every sample of an open performance window would add a box.
bool perf_failure_shown = false;

// datasz is a by-value parameter, so the size the adapter answers is written into this copy and
// the caller never sees it.
int call(int adapter, std::uint8_t opcode, std::int32_t p1, std::int32_t p2, std::int32_t p3,
         std::uint32_t maxdata, void* data, std::uint32_t datasz = 0) {
  return issue_adapter_call(TrcCommandWord(opcode, static_cast<std::uint8_t>(adapter)), p1, p2,
                            p3, maxdata, &datasz, static_cast<std::uint8_t*>(data));
}

// Adapters outside 0..MAX_ADAPTERS-1, such as -1, take the extended-command path.
bool is_8ld(int adapter) {
  return adapter >= 0 && adapter < MAX_ADAPTERS && Adapter8LdFlags[adapter] != 0;
}

// memcpy reads fields at unaligned offsets such as 130 without needing alignment.
template <typename T>
T read_at(const std::uint8_t* bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

// Text of `length` characters and a terminator.
void copy_text(char* out, const void* from, std::size_t length) {
  // `out` needs length + 1 bytes; exactly `length` bytes are copied, and an embedded zero does not
  // stop the copy.
  std::memcpy(out, from, length);
  out[length] = '\0';
}

// Zero-fills length + 1 bytes, then copies at most `length`: an 11-character text into vendor
// (length 8) keeps 8 characters plus the terminator.
void copy_string(char* out, const std::string& text, std::size_t length) {
  std::memset(out, 0, length + 1);
  std::memcpy(out, text.data(), std::min(length, text.size()));
}

}  // namespace

void forget_version_adapter() { LastVersionAdapter = 255; }

// On the extended path a successful product read returns the status of the following ENQUIRY3
// call, whose answer is discarded, so the identity fields can be filled while the result is a
// failure.
int read_adapter_identity(RequestBlock* block, int adapter) {
  auto* identity = static_cast<AdapterIdentity*>(block->data);
  int status;
  if (is_8ld(adapter)) {
    std::uint8_t info[1024] = {};
    status = call(adapter, TRC_PRODUCT_INFO, 0, 0, 0, sizeof info, info);
    if (status == TRC_ST_OK) {
      identity->board_id = read_at<std::uint16_t>(info, 172);
      identity->vendor_id = read_at<std::uint16_t>(info, 174);
      identity->identity = read_at<std::uint32_t>(info, 176);
      return status;
    }
  } else {
    std::uint8_t info[1028] = {};
    status = call(adapter, TRC_EXT_CMD, TRC_EXT_PRODUCT_INFO, 0, 0, sizeof info, info);
    if (status == TRC_ST_OK) {
      identity->board_id = read_at<std::uint16_t>(info, 130);
      identity->vendor_id = read_at<std::uint16_t>(info, 132);
      identity->identity = read_at<std::uint32_t>(info, 124);
      std::uint8_t enquiry3[1028] = {};
      return call(adapter, TRC_EXT_CMD, TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL, 0, sizeof enquiry3,
                  enquiry3);
    }
  }
  // `identity` keeps whatever it held before; only board and vendor are set here.
  identity->board_id = 0;
  identity->vendor_id = FIRST_OEM_VENDOR_ID;
  return status;
}

void read_adapter_versions(RequestBlock* block, int adapter) {
  auto* record = static_cast<AdapterVersionRecord*>(block->data);
  std::uint8_t scratch[1028] = {};
  std::uint8_t enquiry3[1028] = {};
  int status;
  std::uint8_t battery = 0;
  if (is_8ld(adapter)) {
    // Asks for only 152 bytes, enough for offsets up to 22.
    status = call(adapter, TRC_ADP_INQUIRY, 0, 0, 0, 152, scratch);
    if (status == TRC_ST_OK) {
      std::memcpy(record->firmware, scratch + 4, 4);
      std::memcpy(record->bios, scratch + 13, 4);
      record->rebuild_rate = scratch[1];
      record->cache_size = scratch[11];
      battery = scratch[22];
    }
  } else {
    status = call(adapter, TRC_EXT_CMD, TRC_EXT_PRODUCT_INFO, 0, 0, sizeof scratch, scratch);
    if (status == TRC_ST_OK) {
      std::memcpy(record->firmware, scratch + 8, 4);
      std::memcpy(record->bios, scratch + 24, 4);
      record->cache_size = read_at<std::uint16_t>(scratch, 128);
      std::uint8_t rate = 0;
      record->rebuild_rate =
          call(adapter, TRC_GET_REBUILD_RATE, 0, 0, 0, 1, &rate) == TRC_ST_OK ? rate : 0;
      // This call's status is ignored; enquiry3 starts zeroed, so a failed call gives battery 0.
      call(adapter, TRC_EXT_CMD, TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL, 0, sizeof enquiry3, enquiry3);
      battery = enquiry3[136];
    }
  }
  if (status != TRC_ST_OK) {
    // "ERR" plus its terminator fills exactly the 4 bytes.
    std::memcpy(record->firmware, "ERR", 4);
    std::memcpy(record->bios, "ERR", 4);
    record->cache_size = 0;
    record->rebuild_rate = 0;
  }
  // Also runs after a failed read, reporting battery 0 and recording the adapter as read.
  if (LastVersionAdapter != adapter) {
    engine_services().ReportStatusWord(battery, false);
    LastVersionAdapter = adapter;
  }
}

int read_device_inquiry(RequestQueue& queue, int channel, int target_lun,
                        ArrayDriveRecord* record) {
  // The buffer is shared by every call and cleared first; the function returns 0 on success and on
  // failure alike.
  static std::uint8_t inquiry[56];
  std::memset(inquiry, 0, sizeof inquiry);
  if (call(CurrentAdapter, TRC_DEVICE_INQUIRY, channel, target_lun, queue.session,
           sizeof inquiry, inquiry) == TRC_ST_OK) {
    copy_text(record->vendor, inquiry + 8, 8);
    // Keeps the low three bits of inquiry byte 2.
    record->scsi_version = inquiry[2] & 7;
    record->inquiry7 = inquiry[7];
  } else {
    copy_string(record->vendor, engine_services().LanguageString(kInquiryFailedVendor), 8);
    record->scsi_version = 0;
    record->inquiry7 = 0;
  }
  return 0;
}

int read_device_inquiry_record(RequestQueue& queue, int channel, int target,
                               RequestBlock* block, int lun) {
  auto* record = static_cast<DeviceInquiryRecord*>(block->data);
  record->block_size = 512;
  std::uint8_t inquiry[56] = {};
  // Packs LUN above target: LUN 1, target 3 gives 259.
  const int status = call(CurrentAdapter, TRC_DEVICE_INQUIRY, channel, lun * 256 + target,
                          queue.session, sizeof inquiry, inquiry);
  constexpr std::uint8_t kNoDeviceAtLun = 0x7F;
  // An answer whose first byte is 0x7F is treated like a failed call.
  if (status == TRC_ST_OK && inquiry[0] != kNoDeviceAtLun) {
    copy_text(record->vendor, inquiry + 8, 8);
    copy_text(record->product, inquiry + 16, 16);
    copy_text(record->revision, inquiry + 32, 4);
    record->scsi_version = inquiry[2] & 7;
    record->flags = inquiry[2] & 2;
    record->value36 = inquiry[36];
    record->value37 = inquiry[37];
    const bool in_map = channel >= 0 && channel < MAX_CHANNELS && target >= 0 && target < 16;
    // Two bits per target: target 5 shifts by 10 and keeps bits 10–11. Limiting target to below 16
    // keeps the shift at most 30.
    record->predicted_failure =
        in_map ? static_cast<std::uint8_t>((DeviceFlagMap[channel] >> (2 * target)) & 3) : 0;
  } else {
    copy_string(record->vendor, engine_services().LanguageString(kInquiryFailedVendor), 8);
    copy_string(record->product, engine_services().LanguageString(kInquiryFailedProduct), 16);
    copy_text(record->revision, "    ", 4);
    record->scsi_version = 0;
    record->flags = record->value36 = record->value37 = record->predicted_failure = 0;
  }
  return 0;
}

void read_perf_sample(RequestBlock* block) {
  auto* sample = static_cast<PerfSample*>(block->data);
  int status;
  // On failure the sample keeps its previous counters.
  if (is_8ld(CurrentAdapter)) {
    IoStatistics8 counters{};
    status = call(CurrentAdapter, TRC_IO_STATISTICS, 0, 0, 0, sizeof counters, &counters);
    if (status == TRC_ST_OK) {
      for (int array = 0; array < 6; ++array) {
        std::memcpy(sample->counter[array], counters.counter[array], sizeof counters.counter[array]);
      }
    }
  } else {
    status = call(CurrentAdapter, TRC_IO_STATISTICS, 0, 0, 0, sizeof *sample, sample);
  }
  // Clearing the flag on success lets the next outage show the box again.
  if (status == TRC_ST_OK) {
    perf_failure_shown = false;
  } else if (!perf_failure_shown) {
    perf_failure_shown = true;
    engine_services().ShowStringBox(0, kPerfSampleFailedCaption, BoxStyle::InfoOk);
  }
}

// Nothing is terminated here; the caller's zero-filled 8001-byte buffer supplies the terminator.
int read_log_tail(const std::string& log_path, char* buffer) {
  // Not readable: a FIFO or a directory in its place, no access, a failing disk.
  const int fd = rs::sys::open_regular(log_path, O_RDONLY);
  if (fd < 0) return 1;
  struct stat status {};
  // If fstat fails, length is 0, so reading starts at offset 0 and runs up to LOG_TAIL_SIZE bytes
  // or end of file.
  const off_t length = ::fstat(fd, &status) == 0 ? status.st_size : 0;
  const bool longer = length > static_cast<off_t>(LOG_TAIL_SIZE);
  std::vector<char> tail(LOG_TAIL_SIZE);
  std::size_t size = 0;
  // For a 10000-byte file, reading starts at offset 2000. A short read loops until the tail is
  // full or pread returns 0.
  for (off_t at = longer ? length - static_cast<off_t>(LOG_TAIL_SIZE) : 0; size < tail.size();) {
    const ssize_t n = ::pread(fd, tail.data() + size, tail.size() - size, at + static_cast<off_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return 1;
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  ::close(fd);
  std::size_t from = 0;
  if (longer) {
    // Start after the first line break: the cut line would be a fragment.
    const void* newline = std::memchr(tail.data(), '\n', size);
    // If the tail has no line break, `from` equals `size` and nothing is copied.
    from = newline == nullptr ? size : static_cast<const char*>(newline) - tail.data() + 1;
  }
  std::memcpy(buffer, tail.data() + from, size - from);
  return 0;
}

// Posts request 98 with a stack block; a value other than REQUEST_PENDING means it ran during
// post_request.
int QueryLdFlag(RequestQueue& queue, int ld) {
  constexpr int kBitmapRequest = 98;
  std::uint8_t bits[5] = {};
  RequestBlock block;
  block.data = bits;
  block.status = REQUEST_PENDING;
  const int slot = queue.post_request(kBitmapRequest, TRC_EXT2_BGI_MAP, store_request_status, &block, ld);
  if (slot < 0) return 0;
  if (block.status == REQUEST_PENDING) {
    // Not carried out (no session yet): the slot must not keep a block that is about to go.
    if (queue.slots[slot].block == &block) queue.free_slot(slot);
    return 0;
  }
  // Five bytes cover drives 0–39, so a larger `ld` yields 0 even when the request succeeded.
  if (block.status != TRC_ST_OK || ld < 0 || ld >= 40) return 0;
  // Drive 10 reads bit 2 of bits[1].
  return (bits[ld / 8] >> (ld % 8)) & 1 ? 1 : 2;
}
