/*
 * Carries out the adapter steps of the configuration requests through reqcall::send, each
 * returning the adapter's status. Records travel through the shared buffers AdapterConfigBuffer,
 * AdapterConfigBuffer40 and ReconstructionRecord. Conversions between those records and the
 * request's configuration image are left to the installed ConfigRecordConverters.
 */
#include "console/access/config_requests.h"

#include <algorithm>
#include <cstring>

#include "adapter/trc_opcodes.h"
#include "console/access/engine_globals.h"
#include "console/access/request_calls.h"
#include "console/access/request_codes.h"

using reqcall::bytes;
using reqcall::send;

// Requests 1 and 86: the adapter's own target id on each channel, 7 when it does not answer.
void read_host_target_ids(int adapter) {
  // Bounded by MAX_CHANNELS as well, so HostTargetIds is never overrun.
  for (int c = 0; c < ChannelCount && c < MAX_CHANNELS; ++c) {
    std::uint8_t id = 0;
    std::uint32_t answered = 0;
    const int status = send({TRC_HOST_TARGET_ID, c, 0, 0, 1, &id, 0, adapter}, &answered);
    HostTargetIds[c] = status == TRC_ST_OK ? id : 7;
  }
}

// The predicted-failure map after a configuration read; only the bytes answered are taken.
void refresh_flag_map(int adapter) {
  std::uint8_t map[16] = {};
  std::uint32_t answered = 0;
  if (send({TRC_FW65_QUERY, 0, 0, 0, sizeof map, map, 0, adapter}, &answered) == TRC_ST_OK) {
    // With 10 bytes answered, 10 bytes are copied and the rest of DeviceFlagMap keeps its earlier
    // values.
    std::memcpy(DeviceFlagMap, map, std::min<std::uint32_t>(answered, sizeof DeviceFlagMap));
  }
}

// Request 1: the 8-LD configuration record by the adapter's span format; an unknown format
// is found by trying the 8-span record first.
int read_config8(ConfigRecordConverters& conv, int adapter, void* image) {
  int status;
  switch (conv.SpanFormat(adapter)) {
    case 4:
      status = send({TRC_READ_CONFIG, 0, 0, 0, CONFIG_RECORD_SIZE_4, AdapterConfigBuffer, 0, adapter});
      break;
    case 8:
      status = send({TRC_READ_CONFIG2, 0, 0, 0, CONFIG_RECORD_SIZE_8, AdapterConfigBuffer, 0, adapter});
      break;
    // An unknown format (0) is learned from whichever record the adapter answers.
    default:
      status = send({TRC_READ_CONFIG2, 0, 0, 0, CONFIG_RECORD_SIZE_8, AdapterConfigBuffer, 0, adapter});
      if (status == TRC_ST_OK) {
        conv.SetSpanFormat(adapter, 8);
        break;
      }
      status = send({TRC_READ_CONFIG, 0, 0, 0, CONFIG_RECORD_SIZE_4, AdapterConfigBuffer, 0, adapter});
      // The format stays unknown when neither record could be read.
      if (status == TRC_ST_OK) conv.SetSpanFormat(adapter, 4);
      break;
  }
  // The conversion's status replaces the read's; it is not run after a failed read.
  if (status == TRC_ST_OK) status = conv.AdapterRecordToConfig(adapter, image, AdapterConfigBuffer);
  return status;
}

// The record size follows the span format of the adapter the record was made for.
int write_config8(ConfigRecordConverters& conv, int record_adapter) {
  // Any format but 4, an unknown 0 included, writes the 2204-byte 8-span record.
  const bool four = conv.SpanFormat(record_adapter) == 4;
  const std::uint32_t size = four ? CONFIG_RECORD_SIZE_4 : CONFIG_RECORD_SIZE_8;
  return send({four ? TRC_WRITE_CONFIG : TRC_WRITE_CONFIG2, 0, 0, 0, size, AdapterConfigBuffer, size});
}

int write_config40() {
  return send({TRC_EXT_CMD, TRC_EXT_WRITE_CONFIG40, 0, WriteConfigParam(), CONFIG_RECORD40_SIZE,
               AdapterConfigBuffer40, CONFIG_RECORD40_SIZE});
}

// Request 46: up to three logical-drive properties, each only after the previous succeeded.
int set_ld_properties(ConfigRecordConverters& conv, const RequestSlot& slot) {
  LdPolicies p;
  // slot.param is the logical drive. When the image has no such drive, nothing is sent.
  if (!conv.LdPoliciesOf(bytes(slot), slot.param, &p)) return TRC_ST_FAILED;
  // 0 and 1 swap, and other values pass unchanged: 2 stays 2.
  std::uint8_t read = p.read_policy == 0 ? 1 : p.read_policy == 1 ? 0 : p.read_policy;
  // For example, a stripe byte of 0x85 gives write policy 1.
  std::uint8_t write = (p.stripe >> 7) & 1;
  std::uint8_t cache = p.cache_policy == 0 ? 1 : 0;
  int status = TRC_ST_OK;
  // aux1 bit 4 selects the cache property (2), bit 2 read (3), and bit 1 write (1). With aux1 = 6,
  // cache then read are sent, and the read is skipped if cache fails.
  if (slot.aux1 & 4) status = send({TRC_SET_LD_PROPERTY, slot.param, 2, cache, 1, &cache, 1});
  if (status == TRC_ST_OK && (slot.aux1 & 2)) {
    status = send({TRC_SET_LD_PROPERTY, slot.param, 3, read, 1, &read, 1});
  }
  if (status == TRC_ST_OK && (slot.aux1 & 1)) {
    status = send({TRC_SET_LD_PROPERTY, slot.param, 1, write, 1, &write, 1});
  }
  return status;
}

bool build_reconstruction(ConfigRecordConverters& conv, const RequestSlot& slot, bool eight) {
  const std::uint8_t* in = bytes(slot);
  std::uint8_t* r = ReconstructionRecord;
  // Byte offsets in the 40-byte record; drives 3 to 34 leave room for 32.
  constexpr int kOperation = 0, kLd = 1, kCount = 2, kDrives = 3, kStripe = 35, kLevel = 36;
  std::memset(r, 0, RECONSTRUCTION_RECORD_SIZE);
  // The status query needs no input bytes, so it is handled before the null check.
  if (slot.aux1 == 4) {
    r[kOperation] = 3;  // status query
    return true;
  }
  if (in == nullptr || slot.aux1 < 0 || slot.aux1 > 3) return false;
  r[kLd] = static_cast<std::uint8_t>(slot.param);
  switch (slot.aux1) {
    case 0:
      // Form 0 changes only the stripe; form 1 changes level and stripe, with the stripe code
      // taken from aux2.
      r[kLevel] = 0xFF;
      r[kStripe] = conv.StripeValue(in[0]);
      return true;
    case 1:
      r[kLevel] = in[0];
      r[kStripe] = conv.StripeValue(slot.aux2);
      return true;
    // Forms 2 and 3 continue below, where level, stripe and IgnoreNextDriveChange are set; forms 0
    // and 1 return without them.
    case 2:
      r[kOperation] = 2;
      r[kCount] = 1;
      r[kDrives] = in[1];
      break;
    default: {
      const int n = in[1];
      // The 16-byte form of 8-LD adapters carries 8 drives, the record 32.
      if (n > (eight ? 8 : 32)) return false;
      r[kOperation] = 1;
      r[kCount] = static_cast<std::uint8_t>(n);
      std::memcpy(r + kDrives, in + 2, n);
      break;
    }
  }
  r[kLevel] = static_cast<std::uint8_t>(slot.aux2);
  r[kStripe] = conv.StripeValue(in[0]);
  IgnoreNextDriveChange = 1;
  return true;
}

int send_reconstruction(int ld, bool eight) {
  std::uint8_t* r = ReconstructionRecord;
  if (!eight) return send({TRC_RECONSTRUCT, ld, 0, 0, 40, r, 40});
  // The 16-byte form holds bytes 0 to 10 (operation, drive, count, 8 drives), then the stripe and
  // the level.
  std::uint8_t form[16] = {};
  std::memcpy(form, r, 11);
  form[11] = r[35];
  form[12] = r[36];
  const int status = send({TRC_RECONSTRUCT, ld, 0, 0, sizeof form, form, sizeof form});
  // The answer is copied back, so the record kept for the next request holds what the adapter
  // returned.
  if (status == TRC_ST_OK) {
    std::memcpy(r, form, 11);
    r[35] = form[11];
    r[36] = form[12];
  }
  return status;
}

// Request 72: the configuration a drive keeps of the array it belongs to.
int read_drive_config(ConfigRecordConverters& conv, int ch, int tg, void* image, bool eight) {
  if (eight) {
    std::uint8_t record[4 + DRIVE_CONFIG_SIZE_8] = {};
    const int status = send({TRC_SCSI_READ_BUFFER, ch, tg, 0, DRIVE_CONFIG_SIZE_8, record + 4});
    if (status != TRC_ST_OK) return status;
    int entries = 0;
    while (entries < 8 && record[4 + entries * 200] != 0xFF) ++entries;
    record[0] = static_cast<std::uint8_t>(entries);
    // The current adapter's span format applies, not an adapter of the request.
    return conv.DriveRecordToConfig(CurrentAdapter, image, record);
  }
  std::uint8_t* record = AdapterConfigBuffer40 + 4;
  const int status = send({TRC_SCSI_READ_BUFFER, ch, tg, 0, DRIVE_CONFIG40_SIZE, record});
  if (status != TRC_ST_OK) return status;
  int entries = 0;
  while (entries < 40 && record[entries * 328] != 0 && record[entries * 328] != 0xFF) ++entries;
  AdapterConfigBuffer40[0] = static_cast<std::uint8_t>(entries);
  return conv.DriveRecord40ToConfig(image, AdapterConfigBuffer40);
}
