/*
 * Builds SCSI commands for a device behind an adapter and shapes their answers. Each command fills
 * the PassthruBlock at the start of the buffer's data area through PreparePassthru, checked first
 * by SendPassthru, and hands the buffer to the context's send. The SCSI data lies behind the block
 * at buffer offset 96, and the answer for the layer is written over that same area. Commands that
 * issue several SCSI commands copy each answer into a vector, since every send reuses that one
 * area. The device inquiry also reports processor enclosures through record_enclosure.
 */
#include "adapter/passthru_commands.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "adapter/trc_opcodes.h"

namespace {

constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kReadCapacity = 0x25;
constexpr std::uint8_t kSendDiagnostic = 0x1D;
constexpr std::uint8_t kReadBuffer = 0x3C;
constexpr std::uint8_t kWriteBuffer = 0x3B;
constexpr std::uint8_t kReceive = 0x08;
constexpr std::uint8_t kSend = 0x0A;

constexpr std::uint32_t kInquiryLength = 36;
constexpr std::uint32_t kCapacityLength = 8;
constexpr std::uint32_t kSectorLength = 512;
constexpr std::uint32_t kAlarmLength = 16;
// SAF-TE configuration reads ask for 64 bytes; status reads ask for ENCL_AREA_SIZE.
constexpr std::uint32_t kSafteConfigAsked = 64;
constexpr std::uint32_t kPageLength = 16;
constexpr std::uint32_t kWordPageLength = 32;
constexpr std::uint32_t kMaxEnclosureValues = 16;

// SAF-TE WRITE BUFFER commands (data byte 0).
constexpr std::uint8_t kSafteAlarm = 0x15;
constexpr std::uint8_t kSafteSlotOperation = 0x12;

std::uint8_t Byte(std::uint32_t v) { return static_cast<std::uint8_t>(v); }

void PutU32(std::uint8_t* at, std::uint32_t v) { std::memcpy(at, &v, sizeof v); }
void PutU16(std::uint8_t* at, std::uint16_t v) { std::memcpy(at, &v, sizeof v); }

// These are big-endian decodes: Be24 turns bytes 01 02 03 into 0x010203.
std::uint32_t Be24(const std::uint8_t* p) { return std::uint32_t{p[0]} << 16 | p[1] << 8 | p[2]; }
std::uint32_t Be16(const std::uint8_t* p) { return std::uint32_t{p[0]} << 8 | p[1]; }
std::uint32_t Be32(const std::uint8_t* p) { return std::uint32_t{p[0]} << 24 | Be24(p + 1); }

// Sends a command whose data is read into `keep` (cleared first, also on failure).
int ReadInto(PassthruContext& ctx, std::initializer_list<std::uint8_t> cdb, std::uint32_t transfer,
             std::vector<std::uint8_t>& keep) {
  // keep is sized and zeroed before sending, so later fixed-index reads of it stay in bounds and
  // see zeros after a failure. The mailbox data covers the block plus the transfer.
  keep.assign(transfer, 0);
  const int status = SendPassthru(ctx, cdb, transfer, PASSTHRU_BLOCK_SIZE + transfer);
  if (status == TRC_ST_OK) std::memcpy(keep.data(), PassthruData(ctx), transfer);
  return status;
}

// Places the LUN in bits 5-7 of CDB byte 1: LUN 1 gives 0x20.
std::uint8_t Lun(const PassthruContext& ctx) { return Byte(ctx.device.lun * 32); }

}  // namespace

std::uint8_t* PassthruData(PassthruContext& ctx) { return ctx.buffer->bytes() + PASSTHRU_DATA_OFFSET; }

std::uint32_t PassthruRoom(const PassthruContext& ctx) {
  const std::uint32_t size = ctx.buffer->size();
  // A buffer too small for the block gives 0; a 608-byte buffer leaves 512.
  return size > PASSTHRU_DATA_OFFSET ? size - PASSTHRU_DATA_OFFSET : 0;
}

void PreparePassthru(PassthruContext& ctx, std::initializer_list<std::uint8_t> cdb,
                     std::uint32_t transfer, std::uint8_t flags) {
  PassthruBlock* block = ctx.buffer->passthru();
  // Zeroing first keeps the sense bytes and fields of an earlier command out of this one.
  std::memset(block, 0, sizeof *block);
  const PassthruDevice& d = ctx.device;
  block->flags = flags;
  block->lun = Byte(d.lun);
  block->channel = d.flat ? 0 : Byte(d.channel);
  // Flat addressing folds the channel into the target: channel 2, target 5 becomes channel 0,
  // target 37.
  block->target = d.flat ? Byte(d.channel * 16 + d.target) : Byte(d.target);
  std::copy_n(cdb.begin(), std::min<std::size_t>(cdb.size(), sizeof block->cdb), block->cdb);
  block->cdb_length = Byte(cdb.size());
  block->sense_length = PASSTHRU_SENSE_LENGTH;
  block->scsi_status = PASSTHRU_SCSI_STATUS_PRESET;
  block->data_address = PASSTHRU_DATA_OFFSET;
  block->data_length = transfer;
}

int SendPassthru(PassthruContext& ctx, std::initializer_list<std::uint8_t> cdb,
                 std::uint32_t transfer, std::uint32_t mailbox_length, std::uint8_t flags) {
  // All checks come before the block is touched, so a refused command leaves the buffer as it was.
  // The mailbox length must cover at least the block and fit the data area.
  if (ctx.buffer == nullptr || ctx.buffer->size() < PASSTHRU_DATA_OFFSET ||
      transfer > PassthruRoom(ctx) || mailbox_length < PASSTHRU_BLOCK_SIZE ||
      mailbox_length > ctx.buffer->data_length()) {
    return TRC_ST_FAILED;
  }
  PreparePassthru(ctx, cdb, transfer, flags);
  return ctx.send(mailbox_length);
}

std::uint8_t EnclosureKindOf(const std::uint8_t* inquiry, std::uint32_t length) {
  auto at = [&](std::uint32_t offset, const char* text) {
    const std::size_t n = std::strlen(text);
    // A match needs the whole text inside `length`, so with 36 bytes the test at offset 44 always
    // fails.
    return offset + n <= length && std::memcmp(inquiry + offset, text, n) == 0;
  };
  // The tests run in this order and the first match wins.
  if (at(16, "Tarv") || at(16, "QORM") || at(16, "Processor")) return ENCL_KIND_ADAPTER;
  if (at(44, "SAF")) return ENCL_KIND_SAFTE;
  if (at(16, "CR6")) return ENCL_KIND_CR6;
  if (at(8, "CONNER  ")) return ENCL_KIND_CONNER;
  return ENCL_KIND_NONE;
}

int InquiryWithErrorCount(PassthruContext& ctx, std::uint32_t* datasz) {
  *datasz = 0;
  // Needs room for the 36 INQUIRY bytes and the 2 counters behind them.
  if (PassthruRoom(ctx) < kInquiryLength + 2) return TRC_ST_FAILED;
  int status = SendPassthru(ctx, {kInquiry, Lun(ctx), 0, 0, Byte(kInquiryLength), 0},
                            kInquiryLength, ctx.mailbox_length);
  if (status != TRC_ST_OK) return status;
  // error_count writes its 2 bytes at the start of the data area, over the block. They are copied
  // behind the INQUIRY bytes to form the 38-byte answer.
  status = ctx.error_count();
  if (status != TRC_ST_OK) return status;
  std::memcpy(PassthruData(ctx) + kInquiryLength, ctx.buffer->data(), 2);
  *datasz = kInquiryLength + 2;
  return status;
}

int ReadCapacity(PassthruContext& ctx, std::uint32_t* datasz) {
  // READ CAPACITY has a 10-byte CDB and answers 8 bytes on success, none otherwise.
  const int status = SendPassthru(ctx, {kReadCapacity, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                  kCapacityLength, ctx.mailbox_length);
  *datasz = status == TRC_ST_OK ? kCapacityLength : 0;
  return status;
}

int SendDiagnostic(PassthruContext& ctx, std::uint32_t* datasz) {
  *datasz = 0;
  // No data moves, and the flags are 8 + 1.
  const int status = SendPassthru(ctx, {kSendDiagnostic, 0, 0, 0, 0, 0}, 0, ctx.mailbox_length,
                                  PASSTHRU_FLAGS + PASSTHRU_FLAG_DIAGNOSTIC);
  // The fixed-format sense gives the sense key (low nibble of byte 2), ASC (byte 12) and ASCQ
  // (byte 13). Four bytes are written, but the answer size is 3.
  if (status == PASSTHRU_CHECK_CONDITION && PassthruRoom(ctx) >= 4) {
    const PassthruBlock* block = ctx.buffer->passthru();
    std::uint8_t* out = PassthruData(ctx);
    out[0] = block->sense[2] & 0x0F;
    out[1] = block->sense[12];
    out[2] = block->sense[13];
    out[3] = 0;
    *datasz = 3;
  }
  return status;
}

int ReadDriveConfig(PassthruContext& ctx, std::uint32_t length, std::uint32_t* datasz) {
  // The length goes big-endian into CDB bytes 6-8, so 0x012345 becomes 01 23 45. It is also the
  // transfer, so SendPassthru refuses a length beyond the room.
  const int status = SendPassthru(
      ctx, {kReadBuffer, 1, 0, 0, 0, 0, Byte(length >> 16), Byte(length >> 8), Byte(length), 0},
      length, ctx.mailbox_length);
  *datasz = status == TRC_ST_OK ? length : 0;
  return status;
}

int RecoverySector(PassthruContext& ctx, std::int32_t sub, std::uint32_t* datasz) {
  *datasz = 0;
  int status;
  switch (sub) {
    case 1:
      // The sector is cleared before the read, so bytes the device does not return stay 0.
      if (PassthruRoom(ctx) < kSectorLength) return TRC_ST_FAILED;
      std::memset(PassthruData(ctx), 0, kSectorLength);
      // CDB bytes 6-8 ask for 0x000200, the 512-byte sector. The write sends whatever 512 bytes
      // the caller left in the data area.
      status = SendPassthru(ctx, {kReadBuffer, 2, 5, 0, 0, 0, 0, 2, 0, 0}, kSectorLength,
                            ctx.mailbox_length);
      break;
    case 2:
      status = SendPassthru(ctx, {kWriteBuffer, 2, 5, 0, 0, 0, 0, 2, 0, 0}, kSectorLength,
                            ctx.mailbox_length);
      break;
    case 3:
      // An all-zero 6-byte CDB moves no data, and its answer size stays 0.
      return SendPassthru(ctx, {0, 0, 0, 0, 0, 0}, 0, ctx.mailbox_length);
    default:
      return TRC_ST_FAILED;
  }
  if (status == TRC_ST_OK) *datasz = kSectorLength;
  return status;
}

int DeviceInquiry(PassthruContext& ctx, std::uint32_t first_length, std::uint32_t second_length,
                  std::uint32_t* datasz) {
  *datasz = 0;
  const std::uint32_t room = PassthruRoom(ctx);
  // Room must cover both INQUIRY lengths and the 55-byte answer written afterwards.
  if (room < std::max({first_length, second_length, DEVICE_INQUIRY_ANSWER})) return TRC_ST_FAILED;
  int status = SendPassthru(ctx, {kInquiry, Lun(ctx), 0, 0, Byte(first_length), 0}, first_length,
                            ctx.mailbox_length);
  if (status != TRC_ST_OK) return status;

  std::uint8_t kind = DEVICE_KIND_NOT_PROCESSOR;
  // The peripheral device type is the low 5 bits of INQUIRY byte 0. Only type 3 gets an enclosure
  // kind, starting from 0xFF.
  if ((PassthruData(ctx)[0] & 0x1F) == PERIPHERAL_PROCESSOR) {
    kind = ENCL_KIND_NONE;
    std::uint32_t identified = first_length;
    if (second_length != 0) {
      identified = second_length;
      status = SendPassthru(ctx, {kInquiry, Lun(ctx), 0, 0, Byte(second_length), 0},
                            second_length, ctx.mailbox_length);
    }
    // After a failed second INQUIRY the kind stays 0xFF.
    if (status == TRC_ST_OK) kind = EnclosureKindOf(PassthruData(ctx), identified);
    // Only the kinds whose status the change poll compares are watched.
    if ((kind == ENCL_KIND_SAFTE || kind == ENCL_KIND_CONNER) && ctx.record_enclosure) {
      ctx.record_enclosure(kind);
    }
  }
  // The status answered is that of the error-count request. Bytes 36-37 are filled only when it
  // succeeds, while the kind at 38 and the 55-byte size are set either way.
  status = ctx.error_count();
  std::uint8_t* out = PassthruData(ctx);
  if (status == TRC_ST_OK) std::memcpy(out + kInquiryLength, ctx.buffer->data(), 2);
  out[38] = kind;
  *datasz = DEVICE_INQUIRY_ANSWER;
  return status;
}

void PrepareLongCommand(PassthruContext& ctx, std::uint8_t layer_opcode) {
  // Any other layer opcode maps to FORMAT UNIT. Only the block is filled, with flags 8 + 4 and no
  // data; sending is left to the caller.
  std::uint8_t scsi = 0x04;  // FORMAT UNIT
  if (layer_opcode == TRC_SCSI_ERASE) scsi = 0x19;
  if (layer_opcode == TRC_SCSI_REZERO) scsi = 0x01;
  if (layer_opcode == TRC_SCSI_START_STOP) scsi = 0x1B;
  PreparePassthru(ctx, {scsi, 0, 0, 0, 0, 0}, 0, PASSTHRU_FLAGS + PASSTHRU_FLAG_LONG);
}

int EnclosureAlarm(PassthruContext& ctx, std::uint8_t kind, bool on, std::uint32_t* datasz) {
  *datasz = 0;
  if (PassthruRoom(ctx) < kAlarmLength) return TRC_ST_FAILED;
  std::uint8_t* data = PassthruData(ctx);
  std::memset(data, 0, kAlarmLength);
  // CR6 and Conner get a SEND of the 4-byte pattern. Every other kind, 0xFF included, gets the
  // SAF-TE WRITE BUFFER with command 0x15 and an on/off byte.
  if (kind == ENCL_KIND_CR6 || kind == ENCL_KIND_CONNER) {
    const std::array<std::uint8_t, 4> pattern = on ? std::array<std::uint8_t, 4>{1, 50, 50, 5}
                                                   : std::array<std::uint8_t, 4>{1, 0, 0, 0};
    std::copy(pattern.begin(), pattern.end(), data);
    return SendPassthru(ctx, {kSend, 0, 0, 0, Byte(kAlarmLength), 0}, kAlarmLength,
                        ctx.mailbox_length);
  }
  data[0] = kSafteAlarm;
  data[1] = on ? 1 : 0;
  return SendPassthru(ctx, {kWriteBuffer, 1, 0, 0, 0, 0, 0, 0, Byte(kAlarmLength), 0},
                      kAlarmLength, ctx.mailbox_length);
}

int EnclosureRead(PassthruContext& ctx, std::uint8_t kind, bool status_area,
                  std::uint32_t* datasz) {
  *datasz = 0;
  if (PassthruRoom(ctx) < ENCL_AREA_SIZE) return TRC_ST_FAILED;
  // Clearing the 100 bytes means a shorter answer leaves zeros.
  std::memset(PassthruData(ctx), 0, ENCL_AREA_SIZE);
  const std::uint8_t which = status_area ? 1 : 0;
  int status;
  if (kind == ENCL_KIND_CONNER) {
    status = SendPassthru(ctx, {kReceive, 0, 0, 0, Byte(ENCL_AREA_SIZE), which}, ENCL_AREA_SIZE,
                          ctx.mailbox_length);
  } else {
    // SAF-TE asks for 100 status bytes or 64 configuration bytes, but the transfer is always 100.
    // `which` picks the Conner page or the buffer id, with 1 for status.
    const std::uint8_t asked = Byte(status_area ? ENCL_AREA_SIZE : kSafteConfigAsked);
    status = SendPassthru(ctx, {kReadBuffer, 1, which, 0, 0, 0, 0, 0, asked, 0}, ENCL_AREA_SIZE,
                          ctx.mailbox_length);
  }
  if (status == TRC_ST_OK) *datasz = ENCL_AREA_SIZE;
  return status;
}

int EnclosureProbe(PassthruContext& ctx, std::uint8_t kind, std::uint32_t record_size,
                   std::uint32_t* datasz) {
  *datasz = 0;
  // Room must hold both the final record and the largest read.
  if (PassthruRoom(ctx) < std::max(record_size, ENCL_AREA_SIZE)) return TRC_ST_FAILED;
  std::vector<std::uint8_t> r1, r2, r3, inquiry;
  bool r1_failed = false, r3_failed = false;
  int status;
  auto page = [&](std::uint8_t number, std::uint32_t length, std::vector<std::uint8_t>& keep) {
    return ReadInto(ctx, {kReceive, 0, 0, 0, Byte(length), number}, length, keep);
  };
  // Pages read are 1, 0, 2 of 16 bytes for CR6, and 2, 0 of 16 plus 3 of 32 for Conner. Each later
  // read runs only after the earlier ones succeed.
  if (kind == ENCL_KIND_CR6) {
    status = page(1, kPageLength, r1);
    if (status == TRC_ST_OK) status = page(0, kPageLength, r2);
    if (status == TRC_ST_OK) status = page(2, kPageLength, r3);
  } else if (kind == ENCL_KIND_CONNER) {
    status = page(2, kPageLength, r1);
    if (status == TRC_ST_OK) status = page(0, kPageLength, r2);
    if (status == TRC_ST_OK) status = page(3, kWordPageLength, r3);
  } else {
    // The power-on counters (buffer 2) and the insertion counts (buffer 3) are optional.
    r1_failed = ReadInto(ctx, {kReadBuffer, 1, 2, 0, 0, 0, 0, 0, Byte(kPageLength), 0},
                         kPageLength, r1) != TRC_ST_OK;
    // Only buffer 0 (64 bytes) decides the SAF-TE status. Failed optional reads leave their
    // vectors zeroed, so their fields come out 0.
    status = ReadInto(ctx, {kReadBuffer, 1, 0, 0, 0, 0, 0, 0, Byte(kSafteConfigAsked), 0},
                      kSafteConfigAsked, r2);
    if (status == TRC_ST_OK) {
      r3_failed = ReadInto(ctx, {kReadBuffer, 1, 3, 0, 0, 0, 0, 0, Byte(kWordPageLength), 0},
                           kWordPageLength, r3) != TRC_ST_OK;
    }
  }
  // The enclosure's own INQUIRY, with LUN 0, supplies the identification text.
  if (status == TRC_ST_OK) status = ReadInto(ctx, {kInquiry, 0, 0, 0, Byte(kInquiryLength), 0},
                                             kInquiryLength, inquiry);
  std::uint8_t* record = PassthruData(ctx);
  // The record is zeroed and its size reported even when a read failed.
  std::memset(record, 0, record_size);
  *datasz = record_size;
  if (status != TRC_ST_OK) return status;

  std::uint32_t values = 0;
  if (kind == ENCL_KIND_CR6 || kind == ENCL_KIND_CONNER) {
    // For CR6 and Conner, fields 0-7 take a 24-bit and a 16-bit big-endian value from page bytes
    // 0-2 and 3-4: 00 01 00 00 20 gives 256 and 32. SAF-TE takes two 32-bit values.
    PutU32(record, Be24(r1.data()));
    PutU32(record + 4, Be16(r1.data() + 3));
  } else {
    PutU32(record, Be32(r1.data()));
    PutU32(record + 4, Be32(r1.data() + 4));
  }
  if (kind == ENCL_KIND_CR6) {
    // Bits 0-5 of page byte 10 select which of bytes 1-6 are kept: 0x05 keeps bytes 1 and 3 and
    // zeroes the rest.
    for (int i = 0; i < 6; ++i) record[8 + i] = (r2[10] >> i & 1) ? r2[1 + i] : 0;
    record[14] = r2[0];
    record[15] = r2[7];
    record[16] = r2[8];
    values = 6;
  } else {
    record[14] = 2;
    // Otherwise the value count is byte 2 of r2, capped at 16; for SAF-TE that is the slot-count
    // byte of the configuration.
    values = std::min<std::uint32_t>(r2[2], kMaxEnclosureValues);
  }
  if (record_size == ENCL_RECORD_SIZE_SERVER) {
    record[17] = r3_failed ? 1 : 0;
    record[18] = r1_failed ? 1 : 0;
  }
  // These are the standard INQUIRY fields: product (bytes 16-31) goes to record 20, vendor (8-15)
  // to 36 and revision (32-35) to 44.
  std::memcpy(record + 20, inquiry.data() + 16, 16);
  std::memcpy(record + 36, inquiry.data() + 8, 8);
  std::memcpy(record + 44, inquiry.data() + 32, 4);
  record[48] = Byte(values);
  // Big-endian 16-bit values from r3 are stored from byte 52 and stop at the end of r3, so a
  // 16-byte CR6 page yields at most 8. Sixteen values end at byte 84, where the console record
  // keeps the kind.
  for (std::uint32_t i = 0; i < values && 2 * i + 1 < r3.size(); ++i) {
    PutU16(record + 52 + 2 * i, static_cast<std::uint16_t>(Be16(r3.data() + 2 * i)));
  }
  if (record_size == ENCL_RECORD_SIZE_CONSOLE) PutU32(record + 84, kind);
  return status;
}

int EnclosureSlotOperation(PassthruContext& ctx, std::int32_t p3, std::uint32_t* datasz) {
  *datasz = 0;
  std::vector<std::uint8_t> config, status_area;
  int status = ReadInto(ctx, {kReadBuffer, 1, 0, 0, 0, 0, 0, 0, Byte(kSafteConfigAsked), 0},
                        kSafteConfigAsked, config);
  if (status != TRC_ST_OK) return status;
  status = ReadInto(ctx, {kReadBuffer, 1, 1, 0, 0, 0, 0, 0, Byte(ENCL_AREA_SIZE), 0},
                    ENCL_AREA_SIZE, status_area);
  if (status != TRC_ST_OK) return status;
  const std::uint32_t fans = config[0], supplies = config[1], slots = config[2];
  // For example, p3 0x35 gives SCSI id 5 and operation 3.
  const std::uint8_t id = Byte(p3 & 0x0F), operation = Byte((p3 >> 4) & 0x0F);
  // Only the bytes the read brought are looked at, whatever the counts say.
  for (std::uint32_t k = 0; k < slots && fans + supplies + k < ENCL_AREA_SIZE; ++k) {
    // Slot bytes follow the fan and supply bytes in the status area. The first slot whose byte
    // equals the id is addressed by its index k.
    if (status_area[fans + supplies + k] != id) continue;
    std::uint8_t* data = PassthruData(ctx);
    std::memset(data, 0, kSafteConfigAsked);
    data[0] = kSafteSlotOperation;
    data[1] = Byte(k);
    data[2] = operation;
    // This write uses 60 + 64 as the mailbox length rather than the context's.
    return SendPassthru(ctx, {kWriteBuffer, 1, 0, 0, 0, 0, 0, 0, Byte(kSafteConfigAsked), 0},
                        kSafteConfigAsked, PASSTHRU_BLOCK_SIZE + kSafteConfigAsked);
  }
  return TRC_ST_FAILED;
}

int WithOneResend(const std::function<int()>& command) {
  const int status = command();
  // The second try's status is answered whatever it is. Any first status other than 2 is passed on
  // directly.
  return status == PASSTHRU_CHECK_CONDITION ? command() : status;
}
