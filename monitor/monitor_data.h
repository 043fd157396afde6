// The monitor's per-process data: the adapters as set-up found them, the current adapter
// that every command addresses, and the field offsets of the enquiry records of both classes.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>

#include "monitor/ntrc/library.h"

namespace monitor {

// The monitor keeps as many adapters as its command library finds.
using ntrc::kMaxAdapters;
inline constexpr int kMaxLogicalDrives = 40;
inline constexpr int kDeviceCacheEntries = 80;
inline constexpr int kDeviceEntrySize = 112;
inline constexpr int kEnquiryRecordSize = 1024;
inline constexpr std::uint8_t kNoDevice = 0x1F;

using DeviceEntry = std::array<std::uint8_t, kDeviceEntrySize>;
using EnquiryRecord = std::array<std::uint8_t, kEnquiryRecordSize>;

struct AdapterData {
  std::uint8_t fw_class = 8;  // 8 or 40 logical drives
  std::array<std::uint8_t, 1024> product_info{};
  std::uint8_t board_type = 0;
  std::uint8_t ext_feature = 0;
  std::uint8_t channel_count = 0;
  std::uint8_t host_target_id = 7;
  // INQUIRY answers by channel x 16 + target; bytes 100-103 a big-endian capacity.
  std::array<DeviceEntry, kDeviceCacheEntries> device_cache{};
  std::uint8_t first_pass = 1;
  std::time_t last_progress_report = 0;
  // Enquiry record (class 8: the 178-byte enquiry, class 40: the 1024-byte enquiry3).
  EnquiryRecord enquiry_current{};
  EnquiryRecord enquiry_previous{};
  std::uint32_t saved_charge_cycles = 0;
  // Drive health: the counts and sense-dump counter last seen per drive, the extended sense
  // log as last listed and as last polled for predicted failures, the last polled dump.
  std::array<std::uint8_t, kDeviceCacheEntries> saved_media_errors{};
  std::array<std::uint8_t, kDeviceCacheEntries> saved_other_errors{};
  std::array<std::uint8_t, kDeviceCacheEntries> saved_dump_counter{};
  std::array<std::uint8_t, 201> saved_log_errors{};
  std::array<std::uint8_t, 201> saved_log_smart{};
  std::array<std::uint8_t, 100> saved_dump_smart{};
  std::time_t last_smart_poll = 0;
  std::uint8_t saved_sense_alert = 0;
};

struct MonitorData {
  std::uint8_t current_adapter = 0;
  int adapter_count = 0;
  bool setup_pending = true;
  std::array<AdapterData, kMaxAdapters> adapters;
};

MonitorData& Data();
inline AdapterData& Current() { return Data().adapters[Data().current_adapter]; }
// Back to the state of a fresh process (tests).
void ResetMonitorData();

// Offsets in the enquiry record of an adapter's class.
struct EnquiryLayout {
  int battery;
  int ld_count;
  int raid_level;   // + logical drive
  int ld_state;     // + logical drive
  int format_bits;  // + 2 x channel
  int sense_alert;
  int device_state(int channel, int target) const;
  bool ld40;
};
const EnquiryLayout& LayoutOf(int fw_class);

// Logical-drive state byte: bits 0-3 the state, bit 4 initialisation, bit 5 check
// consistency or background initialisation.
inline constexpr std::uint8_t kLdStateMask = 0x0F;
inline constexpr std::uint8_t kLdInitBit = 0x10;
inline constexpr std::uint8_t kLdChkConBit = 0x20;
inline constexpr std::uint8_t kLdOffline = 0, kLdDegraded = 1, kLdOptimal = 2;

}  // namespace monitor
