/*
 * Finds the adapters and prepares each one for monitoring, with every step going through mesg_cmd.
 * FindAdapters records the adapter count, ScanBus fills the current adapter's device cache channel
 * by channel, IdentifyBoardType maps product information to a board type and then probes the
 * extended feature, and SetAdapterClock sends the local time. A failed query leaves a fallback
 * value: zero adapters, zero channels, host target 7, board type 0, or a fixed clock date.
 */
#include "monitor/adapter_setup.h"

#include <cstddef>

#include "adapter/adapter_records_enquiry.h"
#include "adapter/trc.h"
#include "monitor/event_report.h"
#include "monitor/monitor_data.h"
#include "monitor/submit.h"
#include "platform/system/clock.h"

namespace monitor {

namespace {

// The board identification table. Signatures and PCI ids are this installation's settings.
struct SignatureRow {
  std::uint32_t signature;
  std::uint8_t type;
};
struct SubsystemRow {
  std::uint16_t vendor;
  std::uint16_t subsystem_id;
  std::uint8_t type;
};

constexpr std::uint16_t kMakerVendor = 0x1C0D;
constexpr std::uint16_t kFirstOemVendor = 0x1C0E;
constexpr std::uint16_t kSecondOemVendor = 0x1C0F;

// BoardTypeOf checks these signatures first, then the subsystem table, then kLateSignatures. For
// example, signature 0x3A10B5F4 with vendor 0x1C0D and subsystem 0x0401 gives 1, not 4.
constexpr SignatureRow kSignatures[] = {
    {0x3A10B5E0, 5}, {0x3A10B5E1, 6}, {0x3A10B5E2, 7}, {0x3A10B5E3, 8}, {0x3A10B5E4, 9}};
constexpr SubsystemRow kSubsystems[] = {
    {kMakerVendor, 0x0401, 1},     {kMakerVendor, 0x0402, 2},     {kMakerVendor, 0x0403, 3},
    {kMakerVendor, 0x0404, 4},     {kMakerVendor, 0x0406, 6},     {kMakerVendor, 0x0408, 8},
    {kFirstOemVendor, 0x0510, 10}, {kFirstOemVendor, 0x0511, 11}, {kFirstOemVendor, 0x0512, 12},
    {kFirstOemVendor, 0x0513, 13}, {kSecondOemVendor, 0x0614, 14}, {kSecondOemVendor, 0x0615, 15},
    {kSecondOemVendor, 0x0616, 16}};
constexpr SignatureRow kLateSignatures[] = {{0x3A10B5F4, 4}, {0x3A10B5F3, 3}};

// Little-endian reads from a byte buffer, independent of host byte order and alignment.
std::uint16_t Word16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Word32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

// Makes at most three attempts and sleeps after each failed one, the third included. It returns
// the last status.
template <typename Fn>
int WithRetries(Fn fn) {
  int status = TRC_ST_FAILED;
  for (int attempt = 0; attempt < 3; ++attempt) {
    status = fn();
    if (status == TRC_ST_OK) break;
    Sleep(100);
  }
  return status;
}

}  // namespace

std::uint8_t BoardTypeOf(std::uint32_t signature, std::uint16_t subsystem_id,
                         std::uint16_t subsystem_vendor) {
  for (const SignatureRow& row : kSignatures) {
    if (row.signature == signature) return row.type;
  }
  if (subsystem_vendor == kMakerVendor || subsystem_vendor == kFirstOemVendor ||
      subsystem_vendor == kSecondOemVendor) {
    for (const SubsystemRow& row : kSubsystems) {
      if (row.vendor == subsystem_vendor && row.subsystem_id == subsystem_id) return row.type;
    }
  }
  for (const SignatureRow& row : kLateSignatures) {
    if (row.signature == signature) return row.type;
  }
  return 0;
}

// A failed count command reads as zero adapters.
int GetAdapterCount() {
  std::uint32_t count = 0;
  if (mesg_cmd(TRC_ADAPTER_COUNT, 0, 0, 0, &count) != TRC_ST_OK) return 0;
  return static_cast<int>(count);
}

bool FindAdapters() {
  // The count is clamped to kMaxAdapters; false means no adapter was found.
  Data().adapter_count = std::min(GetAdapterCount(), kMaxAdapters);
  return Data().adapter_count != 0;
}

void ScanBus() {
  AdapterData& a = Current();
  const bool ld40 = a.fw_class == 40;
  const int status = WithRetries([&] {
    return ld40 ? mesg_cmd(TRC_EXT_CMD, TRC_EXT_PRODUCT_INFO, 0, 0, a.product_info.data())
                : mesg_cmd(TRC_ENQUIRY, 0, 0, 0, a.enquiry_current.data());
  });
  // With channel_count zeroed, the device loop scans nothing and the cache keeps its earlier
  // contents.
  if (status != TRC_ST_OK) {
    Report(EV_SETUP_ERROR, "ScanBus(): AdpInquiry Failed", " ");
    a.channel_count = 0;
    return;
  }
  // Target id 7 is used when the query fails even after retries.
  std::uint8_t host_id = 7;
  if (WithRetries([&] { return mesg_cmd(TRC_HOST_TARGET_ID, 0, 0, 0, &host_id); }) != TRC_ST_OK) {
    host_id = 7;
  }
  a.host_target_id = host_id;
  // At most 4 channels of 16 targets are scanned. Target t on channel c uses cache entry and sub
  // byte c*16+t, so channel 2 target 5 is 37.
  a.channel_count = std::min<std::uint8_t>(
      ld40 ? a.product_info[offsetof(TarvRAID_ProductInfo40, channel_count)]
           : a.enquiry_current[offsetof(TarvRAID_Enquiry, channel_count)],
      4);
  for (int c = 0; c < a.channel_count; ++c) {
    for (int t = 0; t < 16; ++t) {
      DeviceEntry& entry = a.device_cache[c * 16 + t];
      entry.fill(0);
      entry[0] = kNoDevice;
      // The host's own target stays marked kNoDevice and is never inquired.
      if (t == a.host_target_id) continue;
      const auto sub = static_cast<std::uint8_t>(c * 16 + t);
      // Resets the entry, since a failed inquiry may have written part of it.
      if (mesg_cmd(MON_INQUIRY, sub, 0, 0, entry.data()) != TRC_ST_OK) {
        entry.fill(0);
        entry[0] = kNoDevice;
      }
    }
  }
}

std::uint8_t IdentifyBoardType(int adapter) {
  AdapterData& a = Data().adapters[adapter];
  a.board_type = 0;
  std::uint32_t signature = 0;
  std::uint16_t subsystem_id = 0, vendor = 0;
  bool read = false;
  if (a.fw_class == 40) {
    read = WithRetries([&] {
             return mesg_cmd(TRC_EXT_CMD, TRC_EXT_PRODUCT_INFO, 0, 0, a.product_info.data());
           }) == TRC_ST_OK;
    // These fields are read even when the command failed, but board_type is set only when `read`
    // is true.
    signature = Word32(&a.product_info[offsetof(TarvRAID_ProductInfo40, board_signature)]);
    subsystem_id = Word16(&a.product_info[offsetof(TarvRAID_ProductInfo40, subsystem_id)]);
    vendor = Word16(&a.product_info[offsetof(TarvRAID_ProductInfo40, subsystem_vendor)]);
  } else {
    std::uint8_t work[sizeof(TarvRAID_ProductInfo8)] = {};
    read = WithRetries([&] { return mesg_cmd(TRC_PRODUCT_INFO, 0, 0, 0, work); }) == TRC_ST_OK;
    subsystem_id = Word16(&work[offsetof(TarvRAID_ProductInfo8, subsystem_id)]);
    vendor = Word16(&work[offsetof(TarvRAID_ProductInfo8, subsystem_vendor)]);
    signature = Word32(&work[offsetof(TarvRAID_ProductInfo8, board_signature)]);
  }
  if (read) a.board_type = BoardTypeOf(signature, subsystem_id, vendor);
  // The extended feature is probed whether or not product information was read, and the result is
  // returned instead of the board type.
  a.ext_feature = ProbeExtFeature(adapter);
  return a.ext_feature;
}

std::uint8_t ProbeExtFeature(int adapter) {
  if (Data().adapters[adapter].fw_class != 40) return 0;
  std::uint8_t answer[16] = {};
  // Only the command's success matters; the answer bytes are not examined.
  return mesg_cmd(TRC_EXT2_CMD, TRC_EXT2_EXT_FEATURE, 0, 0, answer) == TRC_ST_OK ? 1 : 0;
}

int SetAdapterClock(std::time_t now) {
  std::tm tm{};
  ::localtime_r(&now, &tm);
  // The bytes are seconds, minutes, hours, day, month (1-12) and years since 2000. Before 2000 the
  // fixed 15 May 2000 at midnight is sent. For 2024-03-07 10:20:30 the bytes are
  // {30,20,10,7,3,24,0,0}.
  std::uint8_t clock[8] = {0, 0, 0, 15, 5, 0, 0, 0};
  if (tm.tm_year + 1900 >= 2000) {
    clock[0] = static_cast<std::uint8_t>(tm.tm_sec);
    clock[1] = static_cast<std::uint8_t>(tm.tm_min);
    clock[2] = static_cast<std::uint8_t>(tm.tm_hour);
    clock[3] = static_cast<std::uint8_t>(tm.tm_mday);
    clock[4] = static_cast<std::uint8_t>(tm.tm_mon + 1);
    clock[5] = static_cast<std::uint8_t>(tm.tm_year + 1900 - 2000);
  }
  return mesg_cmd(TRC_EXT_CMD, TRC_EXT_SET_CLOCK, 0, 0, clock) == TRC_ST_OK ? 1 : 0;
}

}  // namespace monitor
