// Pass-through: the emulator takes the direction from the CDB, never from the block's flags,
// and always takes the data at buffer offset 96, whatever the block's address field says.
// It moves min(the CDB's length, the block's transfer length, the room in the buffer) bytes.
#include "emulator/passthru.h"

#include <algorithm>
#include <cstring>

#include "adapter/adapter_records.h"
#include "adapter/ioctl_buf.h"
#include "adapter/trc_opcodes.h"
#include "emulator/block_store.h"

namespace rs::emu {
namespace {

// SCSI operation codes recognised in cdb[0]. Any other code, or a recognised one sent to a device
// kind it does not apply to, falls through to the invalid-operation check at the end of passthru.
constexpr uint8_t kTestUnitReady = 0x00;
constexpr uint8_t kRezeroUnit = 0x01;
constexpr uint8_t kRequestSense = 0x03;
constexpr uint8_t kFormatUnit = 0x04;
constexpr uint8_t kReceive = 0x08;
constexpr uint8_t kSend = 0x0A;
constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kErase = 0x19;
constexpr uint8_t kStartStop = 0x1B;
constexpr uint8_t kSendDiagnostic = 0x1D;
constexpr uint8_t kReadCapacity = 0x25;
constexpr uint8_t kRead10 = 0x28;
constexpr uint8_t kWrite10 = 0x2A;
constexpr uint8_t kVerify10 = 0x2F;
constexpr uint8_t kWriteBuffer = 0x3B;
constexpr uint8_t kReadBuffer = 0x3C;

// Peripheral device types for INQUIRY byte 0. kNoDeviceAtLun replaces the drive's own type when
// the addressed LUN is absent, so INQUIRY still succeeds on a missing LUN.
constexpr uint8_t kPeripheralTape = 0x01;
constexpr uint8_t kPeripheralProcessor = 0x03;
constexpr uint8_t kNoDeviceAtLun = 0x7F;

// Fills a fixed-width field with spaces, then copies s over it. A longer s is cut at width, and no
// terminator is written. For example, "TARV" in the 8-byte vendor field becomes "TARV" followed by
// four spaces.
void put_text(uint8_t* at, const std::string& s, size_t width) {
  std::memset(at, ' ', width);
  std::memcpy(at, s.data(), std::min(s.size(), width));
}

// Stores the low 16 bits of v, most significant byte first. Higher bits are dropped, so 0x12345 is
// written as 0x23 0x45.
void put_be16(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 8);
  at[1] = static_cast<uint8_t>(v);
}

// Only these three kinds answer the enclosure READ BUFFER pages; "cr6" and "conner" are also the
// only kinds that take RECEIVE and SEND.
bool is_enclosure(const Drive& d) { return d.kind == "saf-te" || d.kind == "cr6" || d.kind == "conner"; }

// Builds the 96-byte standard INQUIRY answer; byte 4 is the additional length, 96 - 5 = 91. When
// lun_present is false only byte 0 changes, so vendor, product and revision are still reported for
// an absent LUN.
std::vector<uint8_t> inquiry_data(const Drive& d, bool lun_present) {
  std::vector<uint8_t> inq(96, 0);
  inq[0] = lun_present ? d.peripheral : kNoDeviceAtLun;
  inq[1] = (d.peripheral == kPeripheralTape || d.peripheral == 0x05) ? 0x80 : 0;
  inq[2] = 2;
  inq[3] = 2;
  inq[4] = static_cast<uint8_t>(inq.size() - 5);
  inq[7] = 0x32;
  put_text(&inq[8], d.vendor, 8);
  put_text(&inq[16], d.product, 16);
  put_text(&inq[32], d.revision, 4);
  if (d.recovery) std::memcpy(&inq[43], "$DR-", 4);
  if (d.kind == "saf-te") std::memcpy(&inq[44], "SAF-TE", 6);
  return inq;
}

// SAF-TE-shaped configuration and status (also the kind-3 100-byte pages).
std::vector<uint8_t> enclosure_config(const EnclosureState& e) {
  // Counts of fans, supplies, slots, door locks and sensors sit in bytes 0-4; every other byte of
  // the 64 stays zero.
  std::vector<uint8_t> out(64, 0);
  out[0] = e.fans;
  out[1] = e.supplies;
  out[2] = e.slots;
  out[3] = 1;  // a door lock
  out[4] = e.sensors;
  return out;
}

std::vector<uint8_t> enclosure_status(const EnclosureState& e) {
  std::vector<uint8_t> out(100, 0);
  // The page is packed in order: one byte per fan, per supply and per slot, then door lock,
  // speaker, one byte per sensor, then the 16-bit temperature flags big-endian. For 2 fans, 1
  // supply, 4 slots and 1 sensor, the flags land at bytes 10-11.
  size_t at = 0;
  // put advances past the 100-byte end without writing, so large counts are truncated rather than
  // written out of bounds.
  auto put = [&](uint8_t v) {
    if (at < out.size()) out[at] = v;
    ++at;
  };
  // Only the first 8 fans, 8 supplies, 16 slots and 8 sensors read the state arrays. Any further
  // entries get the fillers 0x80, 0xFF or 0.
  for (int i = 0; i < e.fans; ++i) put(i < 8 ? e.fan_status[static_cast<size_t>(i)] : 0x80);
  for (int i = 0; i < e.supplies; ++i) put(i < 8 ? e.supply_status[static_cast<size_t>(i)] : 0x80);
  for (int i = 0; i < e.slots; ++i) put(i < 16 ? e.slot_ids[static_cast<size_t>(i)] : 0xFF);
  put(e.door_lock);
  put(e.speaker);
  for (int i = 0; i < e.sensors; ++i) put(i < 8 ? e.temperatures[static_cast<size_t>(i)] : 0);
  put(static_cast<uint8_t>(e.temperature_flags >> 8));
  put(static_cast<uint8_t>(e.temperature_flags));
  return out;
}

// With as_24_and_16, 70000 minutes (0x011170) become 01 11 70 in bytes 0-2, and the cycle count
// takes bytes 3-4. The other form writes both values as full 32-bit big-endian in bytes 0-3 and
// 4-7.
std::vector<uint8_t> power_counters(const EnclosureState& e, bool as_24_and_16) {
  std::vector<uint8_t> out(16, 0);
  if (as_24_and_16) {  // kind-1 page 1, kind-3 page 2
    out[0] = static_cast<uint8_t>(e.power_on_minutes >> 16);
    put_be16(&out[1], e.power_on_minutes);
    put_be16(&out[3], e.power_cycles);
  } else {  // SAF-TE buffer 2: two big-endian u32
    for (int i = 0; i < 4; ++i) {
      out[static_cast<size_t>(i)] = static_cast<uint8_t>(e.power_on_minutes >> (24 - 8 * i));
      out[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(e.power_cycles >> (24 - 8 * i));
    }
  }
  return out;
}

std::vector<uint8_t> insertion_counts(const EnclosureState& e, size_t count, size_t size) {
  std::vector<uint8_t> out(size, 0);
  // Stops at count, at 16 entries, or when the next two-byte pair would not fit in size. So cr6
  // gets 6 pairs in 16 bytes, and the other kinds get up to 16 pairs in 32 bytes.
  for (size_t i = 0; i < count && i < 16 && 2 * i + 1 < size; ++i) put_be16(&out[2 * i], e.insertions[i]);
  return out;
}

// Kind-1 page 0: byte 0 a code, bytes 1-6 values kept where byte 10 has their bit, byte 7
// fan malfunction bits, byte 8 power-supply malfunction bits.
std::vector<uint8_t> kind1_page0(const EnclosureState& e) {
  // Bytes 1-6 and byte 10 stay zero, so no value is marked as kept.
  std::vector<uint8_t> out(16, 0);
  out[0] = 1;
  // A fan bit is set only for a status of exactly 1. A supply bit is set when its status has 0x10.
  // Only 2 fans and 3 supplies are looked at.
  for (int i = 0; i < 2; ++i)
    if (e.fan_status[static_cast<size_t>(i)] == 1) out[7] |= static_cast<uint8_t>(1 << i);
  for (int i = 0; i < 3; ++i)
    if (e.supply_status[static_cast<size_t>(i)] & 0x10) out[8] |= static_cast<uint8_t>(1 << i);
  return out;
}

}  // namespace

// The block header is copied into b, edited, and written back by done. Every return after the copy
// goes through done, so the status, scsi_status and sense reach the caller.
uint8_t passthru(Adapter& a, const Command& cmd, int64_t now_ms, int64_t wall_time) {
  // A null or short buffer is rejected before anything is read or written.
  if (!cmd.data || cmd.length < PASSTHRU_BLOCK_SIZE) return kStatusInvalid;
  PassthruBlock b;
  std::memcpy(&b, cmd.data, sizeof b);
  uint8_t* data = cmd.data + PASSTHRU_BLOCK_SIZE;
  // Every transfer is capped by room. The check above guarantees that this subtraction cannot
  // wrap.
  const uint32_t room = cmd.length - PASSTHRU_BLOCK_SIZE;
  auto done = [&](uint8_t status) {
    std::memcpy(cmd.data, &b, sizeof b);
    return status;
  };
  auto good = [&] {
    b.scsi_status = 0;
    return done(TRC_ST_OK);
  };
  // Builds fixed-format sense: response code 0x70, key in byte 2, additional length 10 in byte 7,
  // ASC and ASCQ in bytes 12-13. The block's SCSI status becomes 0x02.
  auto check = [&](uint8_t key, uint8_t asc, uint8_t ascq) {
    std::memset(b.sense, 0, sizeof b.sense);
    b.sense[0] = 0x70;
    b.sense[2] = key;
    b.sense[7] = 10;
    b.sense[12] = asc;
    b.sense[13] = ascq;
    b.scsi_status = 0x02;
    return done(kStatusCheckCondition);
  };
  // Data in: the answer, cut to what the CDB and the block allow; the rest of that stays 0.
  auto answer = [&](const std::vector<uint8_t>& bytes, uint32_t alloc) {
    // With alloc 255 from cdb[4], data_length 64 and room 4096, n is 64, so a 96-byte INQUIRY
    // answer is cut to 64 bytes. An answer shorter than n is padded with zeros.
    uint32_t n = std::min({alloc, b.data_length, room});
    std::memset(data, 0, n);
    std::memcpy(data, bytes.data(), std::min<size_t>(n, bytes.size()));
    return good();
  };
  // For data-out commands: the number of bytes the host may actually have supplied.
  auto out_length = [&](uint32_t cdb_length) { return std::min({cdb_length, b.data_length, room}); };

  int channel = b.channel, target = b.target;
  // Ld40 firmware on channel 0 uses one flat target number. Target N+3, with N targets per
  // channel, becomes channel 1, target 3.
  if (a.fw == FirmwareClass::Ld40 && b.channel == 0) {
    channel = b.target / kTargetsPerChannel;
    target = b.target % kTargetsPerChannel;
  }
  // An address outside the adapter is answered as no device, not with sense.
  if (channel >= a.channels || target >= kTargetsPerChannel) return done(kStatusNoDevice);
  // This is checked before any drive lookup. The host id accepts only INQUIRY, and reports only
  // LUN 0 as present.
  if (target == a.host_id) {
    // The adapter itself answers at its own id on every channel, as a processor.
    if (b.cdb[0] != kInquiry) return check(0x05, 0x20, 0x00);
    Drive self;
    self.peripheral = kPeripheralProcessor;
    self.vendor = "TARV";
    self.product = "TarvRAID";
    return answer(inquiry_data(self, b.lun == 0), b.cdb[4]);
  }
  // This flat index is shared with drive_at, the operation targets and the drive data paths.
  const int index = channel * kTargetsPerChannel + target;
  Drive* d = drive_at(a, index);
  if (!d) return done(kStatusNoDevice);
  if (d->unresponsive) {
    // The adapter counts the time-out against the drive.
    if (d->other_errors < 255) {
      a.mark_changed();
      ++d->other_errors;
    }
    return done(kStatusNoDevice);
  }

  const uint8_t* cdb = b.cdb;
  const uint8_t op = cdb[0];
  // A LUN is present when it is below 8, its bit is set in lun_mask, and it is either LUN 0 or the
  // adapter has multi_lun. INQUIRY is answered either way; every other command on an absent LUN
  // gets sense.
  const bool lun_present = b.lun < 8 && (d->lun_mask >> b.lun & 1) && (b.lun == 0 || a.multi_lun);
  if (op == kInquiry) return answer(inquiry_data(*d, lun_present), cdb[4]);
  if (!lun_present) return check(0x05, 0x25, 0x00);  // logical unit not supported

  const bool disk = d->peripheral == kPeripheralDisk;
  const bool tape = d->peripheral == kPeripheralTape;
  // This 24-bit length from CDB bytes 6-8 is computed for every opcode, but only READ BUFFER and
  // WRITE BUFFER use it.
  const uint32_t alloc24 = static_cast<uint32_t>(cdb[6]) << 16 | cdb[7] << 8 | cdb[8];
  switch (op) {
    case kTestUnitReady:
      return good();

    case kRequestSense: {  // nothing pending: NO SENSE
      // With nothing pending, the answer is 18 bytes of fixed-format sense with key 0.
      std::vector<uint8_t> sense(18, 0);
      sense[0] = 0x70;
      sense[7] = 10;
      return answer(sense, cdb[4]);
    }

    case kReadCapacity: {
      if (!disk) break;
      // An empty drive also reports last block 0. The trailing bytes 0,0,2,0 give a block length
      // of 512, the size Read10/Write10 use.
      uint32_t last = d->blocks ? d->blocks - 1 : 0;
      std::vector<uint8_t> cap = {static_cast<uint8_t>(last >> 24), static_cast<uint8_t>(last >> 16),
                                  static_cast<uint8_t>(last >> 8), static_cast<uint8_t>(last), 0, 0, 2, 0};
      // The answer length is fixed at 8, whatever the CDB asks for.
      return answer(cap, 8);
    }

    case kRead10:
    case kWrite10:
    case kVerify10: {
      if (!disk) break;
      if (running_op(a, OpKind::Format, index)) return check(0x02, 0x04, 0x04);  // format in progress
      // The LBA is 32 bits from bytes 2-5, and the count is 16 bits from bytes 7-8. The 64-bit sum
      // cannot wrap. A count of 0 passes the range check and moves nothing.
      uint64_t lba = static_cast<uint64_t>(cdb[2]) << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5];
      uint32_t blocks = static_cast<uint32_t>(cdb[7]) << 8 | cdb[8];
      if (lba + blocks > d->blocks) return check(0x05, 0x21, 0x00);  // LBA out of range
      // A negative bad_block disables the fault. It hits when it falls in the half-open range
      // [lba, lba + blocks).
      if (d->bad_block >= 0 && static_cast<uint64_t>(d->bad_block) >= lba &&
          static_cast<uint64_t>(d->bad_block) < lba + blocks) {
        // A medium error, logged and counted by the adapter as a real one would be.
        const uint8_t asc = op == kWrite10 ? 0x0C : 0x11;  // write error / unrecovered read error
        if (d->media_errors < 255) ++d->media_errors;
        add_sense_entry(a, index, 0x03, asc, 0x00, wall_time);
        // check has already written b back. The sense edits below reach the caller only through
        // the second done.
        const uint8_t status = check(0x03, asc, 0x00);
        b.sense[0] |= 0x80;  // the information field holds the failing block
        for (int i = 0; i < 4; ++i) b.sense[3 + i] = static_cast<uint8_t>(d->bad_block >> (24 - 8 * i));
        return done(status);
      }
      // Verify checks the range and the bad block only, and touches no data.
      if (op == kVerify10) return good();
      // The byte count is capped by data_length and room, so a short buffer moves fewer bytes
      // without error. 65535 × 512 still fits in 32 bits.
      uint32_t n = std::min({blocks * 512u, b.data_length, room});
      const std::string path = drive_data_path(cmd.emulator_dir, cmd.port, index);
      bool ok = op == kRead10 ? read_data(path, lba * 512, data, n) : write_data(path, lba * 512, data, n);
      // A failed file access is reported with the same ASCs the bad-block case uses.
      if (!ok) return check(op == kRead10 ? 0x03 : 0x04, op == kRead10 ? 0x11 : 0x0C, 0x00);
      return good();
    }

    case kFormatUnit: {
      if (!disk) break;
      // A drive that is online or rebuilding cannot be formatted.
      if (d->state == TRC_DEV_ONLINE || d->state == TRC_DEV_REBUILD) return check(0x02, 0x04, 0x00);
      if (running_op(a, OpKind::Format, index)) return check(0x02, 0x04, 0x04);
      // The drive's data file is cleared right away. The hold fields pass the format's duration,
      // kind and target back through cmd.
      Operation& f = start_op(a, OpKind::Format, index, now_ms);
      notify_format(a, index, true);
      clear_data(drive_data_path(cmd.emulator_dir, cmd.port, index));
      cmd.hold_ms = f.duration_ms;
      cmd.hold_kind = OpKind::Format;
      cmd.hold_target = index;
      return good();
    }

    case kRezeroUnit:
    case kErase:
    case kStartStop: {
      // Rezero, erase and start/stop are accepted only for tape. Each starts a device operation
      // whose duration is handed back as a hold.
      if (!tape) break;
      cmd.hold_ms = start_op(a, OpKind::DeviceCmd, index, now_ms).duration_ms;
      cmd.hold_kind = OpKind::DeviceCmd;
      cmd.hold_target = index;
      return good();
    }

    case kReadBuffer: {
      // The mode is the low 5 bits of byte 1 and the buffer id is byte 2. The tests run in order:
      // drive configuration on a disk, recovery sector, then enclosure pages.
      const uint8_t mode = cdb[1] & 0x1F, buffer = cdb[2];
      if (mode == 1 && buffer == 0 && disk) return answer(render_drive_config(a, index), alloc24);
      if (mode == 2 && buffer == 5 && d->recovery) {
        std::vector<uint8_t> sector(512);
        // Reads the 512-byte sector at offset 0 of the recovery file. A failed read is answered as
        // a medium error.
        if (!read_data(recovery_sector_path(cmd.emulator_dir, cmd.port, index), 0, sector.data(), 512))
          return check(0x03, 0x11, 0x00);
        return answer(sector, alloc24);
      }
      if (mode == 1 && is_enclosure(*d)) {
        const EnclosureState& e = d->enclosure;
        // Kind-1 enclosures answer buffer 0 too, consistent with their fans and supplies.
        if (buffer == 0) return answer(enclosure_config(e), alloc24);
        // Beyond buffer 0, cr6 and conner take no READ BUFFER pages; the break leads to the
        // invalid-operation sense.
        if (d->kind == "cr6" || d->kind == "conner") break;
        if (buffer == 1) return answer(enclosure_status(e), alloc24);
        if (buffer == 2) return answer(power_counters(e, false), alloc24);
        if (buffer == 3) return answer(insertion_counts(e, e.slots, 32), alloc24);
      }
      break;
    }

    case kWriteBuffer: {
      const uint8_t mode = cdb[1] & 0x1F, buffer = cdb[2];
      // The length is the smallest of the CDB's 24-bit length, data_length and room.
      uint32_t n = out_length(alloc24);
      if (mode == 2 && buffer == 5 && d->recovery) {
        std::vector<uint8_t> sector(512, 0);
        // A short write is zero-padded to the full 512-byte sector, and anything beyond 512 bytes
        // is ignored.
        std::memcpy(sector.data(), data, std::min<uint32_t>(n, 512));
        if (!write_data(recovery_sector_path(cmd.emulator_dir, cmd.port, index), 0, sector.data(), 512))
          return check(0x04, 0x0C, 0x00);
        return good();
      }
      // Fewer than 2 bytes falls through to the break. Command byte 0x15 sets the speaker. 0x12
      // needs 3 bytes and is accepted without effect; shorter, or any other command byte, gets the
      // invalid-field sense.
      if (mode == 1 && buffer == 0 && d->kind == "saf-te" && n >= 2) {
        if (data[0] == 0x15) {  // alarm on / off
          a.mark_changed();
          d->enclosure.speaker = data[1] ? 1 : 0;
          return good();
        }
        if (data[0] == 0x12 && n >= 3) return good();  // slot operation
        return check(0x05, 0x26, 0x00);                 // invalid field in the parameter list
      }
      break;
    }

    case kReceive: {
      if (d->kind != "cr6" && d->kind != "conner") break;
      const EnclosureState& e = d->enclosure;
      // The page is CDB byte 5 and the allocation length is the 8-bit byte 4. cr6 answers pages
      // 0-2, conner answers pages 0-3.
      const uint8_t page = cdb[5];
      const uint32_t alloc = cdb[4];
      if (d->kind == "cr6") {
        if (page == 0) return answer(kind1_page0(e), alloc);
        if (page == 1) return answer(power_counters(e, true), alloc);
        if (page == 2) return answer(insertion_counts(e, 6, 16), alloc);
      } else {
        if (page == 0) return answer(enclosure_config(e), alloc);
        if (page == 1) return answer(enclosure_status(e), alloc);
        if (page == 2) return answer(power_counters(e, true), alloc);
        if (page == 3) return answer(insertion_counts(e, e.slots, 32), alloc);
      }
      // A page the device's kind does not have.
      return check(0x05, 0x24, 0x00);
    }

    case kSend: {
      if (d->kind != "cr6" && d->kind != "conner") break;
      uint32_t n = out_length(cdb[4]);
      // Command byte 0x01 sets the speaker. Any other content, or fewer than 2 bytes, is accepted
      // with no effect.
      if (n >= 2 && data[0] == 0x01) {
        a.mark_changed();
        d->enclosure.speaker = data[1] ? 1 : 0;
      }
      return good();
    }

    case kSendDiagnostic:
      // SEND DIAGNOSTIC succeeds, with no effect, only on processor devices.
      if (d->peripheral != kPeripheralProcessor) break;
      return good();

    default:
      break;
  }
  return check(0x05, 0x20, 0x00);  // invalid command operation code
}

}  // namespace rs::emu
