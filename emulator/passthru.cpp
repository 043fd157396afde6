// Pass-through: the emulator takes the direction from the CDB, never from the block's flags,
// and always takes the data at buffer offset 96, whatever the block's address field says.
#include "emulator/passthru.h"

#include <algorithm>
#include <cstring>

#include "console/access/ntrc/ioctl_buf.h"
#include "console/access/ntrc/trc_opcodes.h"

namespace rs::emu {
namespace {

constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kReadCapacity = 0x25;
constexpr uint8_t kTestUnitReady = 0x00;
constexpr uint8_t kRead10 = 0x28;
constexpr uint8_t kWrite10 = 0x2A;

void check_condition(PassthruBlock& b, uint8_t key, uint8_t asc, uint8_t ascq) {
  std::memset(b.sense, 0, sizeof b.sense);
  b.sense[0] = 0x70;
  b.sense[2] = key;
  b.sense[7] = 10;
  b.sense[12] = asc;
  b.sense[13] = ascq;
  b.scsi_status = 0x02;
}

void put_text(uint8_t* at, const std::string& s, size_t width) {
  std::memset(at, ' ', width);
  std::memcpy(at, s.data(), std::min(s.size(), width));
}

}  // namespace

uint8_t passthru(Adapter& a, const Command& cmd, int64_t) {
  if (!cmd.data || cmd.length < PASSTHRU_BLOCK_SIZE) return kStatusInvalid;
  PassthruBlock b;
  std::memcpy(&b, cmd.data, sizeof b);
  uint8_t* data = cmd.data + PASSTHRU_BLOCK_SIZE;
  const uint32_t room = cmd.length - PASSTHRU_BLOCK_SIZE;
  auto done = [&](uint8_t status) {
    std::memcpy(cmd.data, &b, sizeof b);
    return status;
  };

  int channel = b.channel, target = b.target;
  if (a.fw == FirmwareClass::Ld40 && b.channel == 0) {
    channel = b.target / kTargetsPerChannel;
    target = b.target % kTargetsPerChannel;
  }
  if (channel >= a.channels || target >= kTargetsPerChannel || target == a.host_id)
    return done(kStatusNoDevice);
  Drive* d = drive_at(a, channel * kTargetsPerChannel + target);
  if (!d) return done(kStatusNoDevice);

  const uint8_t op = b.cdb[0];
  const bool lun_present = b.lun == 0;
  if (op == kInquiry) {
    uint32_t alloc = b.cdb[4];
    uint32_t n = std::min({alloc, b.data_length, room});
    uint8_t inq[96] = {};
    inq[0] = lun_present ? d->peripheral : 0x7F;
    inq[2] = 2;
    inq[3] = 2;
    inq[4] = sizeof inq - 5;
    inq[7] = 0x32;
    put_text(inq + 8, d->vendor, 8);
    put_text(inq + 16, d->product, 16);
    put_text(inq + 32, d->revision, 4);
    std::memcpy(data, inq, std::min<uint32_t>(n, sizeof inq));
    if (n > sizeof inq) std::memset(data + sizeof inq, 0, n - sizeof inq);
    b.scsi_status = 0;
    return done(TRC_ST_OK);
  }
  if (!lun_present) {
    check_condition(b, 0x05, 0x25, 0x00);  // logical unit not supported
    return done(kStatusCheckCondition);
  }
  switch (op) {
    case kTestUnitReady:
      b.scsi_status = 0;
      return done(TRC_ST_OK);
    case kReadCapacity: {
      if (d->peripheral != kPeripheralDisk || room < 8) break;
      uint32_t last = d->blocks ? d->blocks - 1 : 0;
      uint8_t cap[8] = {static_cast<uint8_t>(last >> 24), static_cast<uint8_t>(last >> 16),
                        static_cast<uint8_t>(last >> 8), static_cast<uint8_t>(last), 0, 0, 2, 0};
      std::memcpy(data, cap, std::min<uint32_t>({8, b.data_length, room}));
      b.scsi_status = 0;
      return done(TRC_ST_OK);
    }
    case kRead10:
    case kWrite10: {
      if (d->peripheral != kPeripheralDisk) break;
      uint32_t blocks = static_cast<uint32_t>(b.cdb[7]) << 8 | b.cdb[8];
      uint32_t n = std::min({blocks * 512u, b.data_length, room});
      if (op == kRead10) std::memset(data, 0, n);
      b.scsi_status = 0;
      return done(TRC_ST_OK);
    }
    default:
      break;
  }
  check_condition(b, 0x05, 0x20, 0x00);  // invalid command operation code
  return done(kStatusCheckCondition);
}

}  // namespace rs::emu
