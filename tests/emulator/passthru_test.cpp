// SCSI commands through pass-through blocks: what each device personality answers, the drive
// test's data coming back, format, the drive-stored configuration, the recovery sector and
// the enclosures' pages.
#include "emulator/passthru.h"
#include "tests/emulator/emulator_fixture.h"

namespace rs::emu::test {
namespace {

// A pass-through command as the layers build it: the block, then room for `transfer` bytes.
struct Scsi {
  uint8_t channel = 0, target = 0, lun = 0;
  std::vector<uint8_t> cdb;
  uint32_t transfer = 0;
  std::vector<uint8_t> out;  // data to the device
};

struct ScsiReply {
  uint8_t status = 0;
  uint8_t scsi_status = 0;
  std::array<uint8_t, 3> sense{};  // key, ASC, ASCQ
  std::vector<uint8_t> data;
};

ScsiReply scsi(HANDLE h, const Scsi& s) {
  std::vector<uint8_t> in(PASSTHRU_BLOCK_SIZE + s.transfer, 0);
  PassthruBlock b{};
  b.flags = 8;
  b.lun = s.lun;
  b.channel = s.channel;
  b.target = s.target;
  std::memcpy(b.cdb, s.cdb.data(), std::min<size_t>(s.cdb.size(), 10));
  b.cdb_length = static_cast<uint8_t>(s.cdb.size());
  b.sense_length = 32;
  b.scsi_status = PASSTHRU_SCSI_STATUS_PRESET;
  b.data_length = s.transfer;
  std::memcpy(in.data(), &b, sizeof b);
  std::copy(s.out.begin(), s.out.end(), in.begin() + PASSTHRU_BLOCK_SIZE);
  Reply r = mailbox(h, TRC_PASSTHRU, {}, static_cast<uint32_t>(in.size()), in);
  ScsiReply out;
  out.status = r.status;
  PassthruBlock back;
  std::memcpy(&back, r.data.data(), sizeof back);
  out.scsi_status = back.scsi_status;
  out.sense = {static_cast<uint8_t>(back.sense[2] & 0x0F), back.sense[12], back.sense[13]};
  out.data.assign(r.data.begin() + PASSTHRU_BLOCK_SIZE, r.data.end());
  return out;
}

std::vector<uint8_t> inquiry_cdb(uint8_t lun, uint8_t length) { return {0x12, static_cast<uint8_t>(lun << 5), 0, 0, length, 0}; }

const char* kDevices =
    "adapter class=40 channels=2 format-seconds=20 device-seconds=5\n"
    "disk 0 0 size=64M\ndisk 0 1\ndisk 0 2\nld raid=1 drives=0:1,0:2\n"
    "device 0 3 type=tape\ndevice 0 4 type=recovery\ndevice 0 5 type=cdrom\n"
    "device 0 6 type=changer luns=0,2\ndevice 0 8 type=processor\ndevice 0 9 type=other-processor\n"
    "device 1 0 type=saf-te\ndevice 1 1 type=cr6\ndevice 1 2 type=conner\n";

TEST_F(EmulatorTest, InquiryAnswersEveryPersonalityAndLun) {
  create(kDevices);
  HANDLE h = open(0);
  struct Case {
    uint8_t channel, target, lun;
    int byte0;           // -1: no answer at all (empty target)
    const char* text;    // expected at `text_at`, or null
    size_t text_at;
  };
  const Case cases[] = {
      {0, 0, 0, 0x00, "TARVDISK", 8},
      {0, 3, 0, 0x01, "EMU-TAPE", 16},
      {0, 4, 0, 0x01, "$DR-", 43},
      {0, 5, 0, 0x05, nullptr, 0},
      {0, 6, 0, 0x08, nullptr, 0},
      {0, 6, 1, 0x7F, nullptr, 0},
      {0, 6, 2, 0x08, nullptr, 0},
      {0, 8, 0, 0x03, "Processor", 16},
      {0, 9, 0, 0x03, "MYSTERY BOX", 16},
      {1, 0, 0, 0x03, "SAF", 44},
      {1, 1, 0, 0x03, "CR6", 16},
      {1, 2, 0, 0x03, "CONNER  ", 8},
      {0, 7, 0, 0x03, "TarvRAID", 16},  // the adapter's own id
      {1, 7, 0, 0x03, "TARV    ", 8},
      {0, 10, 0, -1, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channel) + ":" + std::to_string(c.target) + "/" + std::to_string(c.lun));
    // 40-LD form: byte 2 = 0, byte 3 = channel * 16 + target.
    ScsiReply r = scsi(h, {0, static_cast<uint8_t>(c.channel * 16 + c.target), c.lun, inquiry_cdb(c.lun, 255), 255, {}});
    if (c.byte0 < 0) {
      EXPECT_GE(r.status, 16);
      continue;
    }
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.scsi_status, 0);
    EXPECT_EQ(r.data[0], c.byte0);
    if (c.text) {
      EXPECT_EQ(std::string(r.data.begin() + c.text_at, r.data.begin() + c.text_at + std::strlen(c.text)), c.text);
    }
  }
  // The transfer is cut to the CDB's allocation length: the rest of the area stays zero.
  ScsiReply r = scsi(h, {0, 0, 0, inquiry_cdb(0, 36), 100, {}});
  EXPECT_NE(r.data[8], 0);
  EXPECT_EQ(r.data[36], 0);
}

TEST_F(EmulatorTest, DriveTestDataReadsBackAndStaysInBounds) {
  create(kDevices);
  HANDLE h = open(0);
  ScsiReply cap = scsi(h, {0, 0, 0, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8, {}});
  ASSERT_EQ(cap.status, 0);
  uint32_t last = static_cast<uint32_t>(cap.data[0]) << 24 | cap.data[1] << 16 | cap.data[2] << 8 | cap.data[3];
  EXPECT_EQ(last, 64u * 2048 - 1);
  for (uint32_t block : {0u, 1u, 4095u}) {
    std::vector<uint8_t> words(4096);
    for (uint32_t k = 0; k < 1024; ++k) {
      uint32_t w = block + k;
      std::memcpy(&words[k * 4], &w, 4);
    }
    uint32_t lba = block * 8;
    std::vector<uint8_t> rw = {0, 0, static_cast<uint8_t>(lba >> 24), static_cast<uint8_t>(lba >> 16),
                               static_cast<uint8_t>(lba >> 8), static_cast<uint8_t>(lba), 0, 0, 8, 0};
    rw[0] = 0x2A;
    ASSERT_EQ(scsi(h, {0, 0, 0, rw, 4096, words}).status, 0);
    rw[0] = 0x28;
    ScsiReply back = scsi(h, {0, 0, 0, rw, 4096, {}});
    ASSERT_EQ(back.status, 0);
    EXPECT_EQ(back.data, words) << "block " << block;
  }
  // Beyond the last block: CHECK CONDITION, ILLEGAL REQUEST / LBA out of range.
  uint32_t lba = last;
  ScsiReply beyond = scsi(h, {0, 0, 0, {0x28, 0, static_cast<uint8_t>(lba >> 24), static_cast<uint8_t>(lba >> 16),
                                        static_cast<uint8_t>(lba >> 8), static_cast<uint8_t>(lba), 0, 0, 8, 0}, 4096, {}});
  EXPECT_EQ(beyond.status, 2);
  EXPECT_EQ(beyond.scsi_status, 2);
  EXPECT_EQ(beyond.sense, (std::array<uint8_t, 3>{5, 0x21, 0}));
  // Unsupported commands and devices: CHECK CONDITION, invalid operation code.
  EXPECT_EQ(scsi(h, {0, 3, 0, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8, {}}).sense, (std::array<uint8_t, 3>{5, 0x20, 0}));
  EXPECT_EQ(scsi(h, {0, 6, 1, {0x00, 0, 0, 0, 0, 0}, 0, {}}).sense, (std::array<uint8_t, 3>{5, 0x25, 0}));
}

// An injected bad block fails the commands that touch it with a medium error that names the
// block, and the adapter counts and logs it; a hung drive answers nothing at all.
TEST_F(EmulatorTest, BadBlockAndUnresponsiveDriveFailAsRealOnesDo) {
  create(kDevices);
  edit([](Machine& m) {
    m.adapters[0].drives[0].bad_block = 17;
    m.adapters[0].drives[1].unresponsive = true;
  });
  HANDLE h = open(0);
  auto rw10 = [](uint8_t op, uint32_t lba) {
    return std::vector<uint8_t>{op, 0, static_cast<uint8_t>(lba >> 24), static_cast<uint8_t>(lba >> 16),
                                static_cast<uint8_t>(lba >> 8), static_cast<uint8_t>(lba), 0, 0, 8, 0};
  };
  struct Case {
    std::vector<uint8_t> cdb;
    uint32_t transfer;
    uint8_t status;
    std::array<uint8_t, 3> sense;
  };
  const Case cases[] = {
      {rw10(0x28, 16), 4096, 2, {3, 0x11, 0}},  // READ over block 17
      {rw10(0x2A, 16), 4096, 2, {3, 0x0C, 0}},  // WRITE over it
      {rw10(0x2F, 10), 0, 2, {3, 0x11, 0}},     // VERIFY 10..17
      {rw10(0x2F, 18), 0, 0, {0, 0, 0}},        // VERIFY behind it
      {rw10(0x28, 0), 4096, 0, {0, 0, 0}},      // READ before it
      {{0x03, 0, 0, 0, 18, 0}, 18, 0, {0, 0, 0}},  // REQUEST SENSE: nothing pending
  };
  for (const Case& c : cases) {
    ScsiReply r = scsi(h, {0, 0, 0, c.cdb, c.transfer, std::vector<uint8_t>(c.transfer, 0)});
    EXPECT_EQ(r.status, c.status) << std::hex << int(c.cdb[0]) << " at " << int(c.cdb[5]);
    EXPECT_EQ(r.sense, c.sense) << std::hex << int(c.cdb[0]) << " at " << int(c.cdb[5]);
  }
  Machine m = machine();
  EXPECT_EQ(m.adapters[0].drives[0].media_errors, 3);
  EXPECT_EQ(m.adapters[0].sense_alert, 3);

  ScsiReply hung = scsi(h, {0, 1, 0, inquiry_cdb(0, 36), 36, {}});
  EXPECT_EQ(hung.status, kStatusNoDevice);
  EXPECT_EQ(machine().adapters[0].drives[1].other_errors, 1);
}

TEST_F(EmulatorTest, FormatSetsTheFormatBitWhileItRunsAndClearsTheData) {
  create(kDevices);
  HANDLE h = open(0);
  std::vector<uint8_t> block(512, 0xAB);
  ASSERT_EQ(scsi(h, {0, 0, 0, {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 512, block}).status, 0);
  // An online member is not formatted.
  EXPECT_EQ(scsi(h, {0, 1, 0, {0x04, 0, 0, 0, 0, 0}, 0, {}}).status, 2);

  auto format_word = [&] {
    auto e = record_of<TarvRAID_Enquiry3>(mailbox(h, TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL}, 1024));
    return e.format_bits[0];
  };
  // The format's answer comes when it has run (20 s on the manual clock, which a sleep advances).
  // Watch the bit from another thread meanwhile.
  uint64_t start = clock_.tick_ms();
  ScsiReply formatted = scsi(h, {0, 0, 0, {0x04, 0, 0, 0, 0, 0}, 0, {}});
  EXPECT_EQ(formatted.status, 0);
  EXPECT_GE(clock_.tick_ms() - start, 20000u);
  EXPECT_EQ(format_word(), 0);
  ScsiReply back = scsi(h, {0, 0, 0, {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 512, {}});
  EXPECT_EQ(back.data, std::vector<uint8_t>(512, 0));
  // The bit was set while it ran: the notify shows a start and an end of the format group.
  auto n = record_of<TarvRAID_Notify>([&] {
    Reply r = mailbox(h, TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_NOTIFY_ONLY}, 44);
    r.data.erase(r.data.begin(), r.data.begin() + 4);
    return r;
  }());
  EXPECT_EQ(n.fmt_seq, 2);
  EXPECT_EQ(n.fmt_index, 0);
  EXPECT_EQ(n.fmt_value, 0);
}

TEST_F(EmulatorTest, FormatBitIsVisibleToOthersWhileTheFormatRuns) {
  create(kDevices);
  edit([](Machine& m) {
    Operation op;
    op.kind = OpKind::Format;
    op.target = 0x00;
    op.start_ms = 0;
    op.duration_ms = 1LL << 40;
    m.adapters[0].ops.push_back(op);
  });
  HANDLE h = open(0);
  auto e = record_of<TarvRAID_Enquiry3>(mailbox(h, TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL}, 1024));
  const uint16_t word = e.format_bits[0];
  EXPECT_EQ(word, 1);
  EXPECT_EQ(scsi(h, {0, 0, 0, {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 512, {}}).sense, (std::array<uint8_t, 3>{2, 4, 4}));
}

TEST_F(EmulatorTest, MembersStoreTheConfigurationOthersHoldNone) {
  create(kDevices);
  HANDLE h = open(0);
  std::vector<uint8_t> cdb = {0x3C, 0x01, 0x00, 0, 0, 0, 0x00, 0x5B, 0x40, 0};  // 23360
  ScsiReply member = scsi(h, {0, 1, 0, cdb, DRIVE_CONFIG40_ANSWER_SIZE, {}});
  ASSERT_EQ(member.status, 0);
  EXPECT_EQ(member.data[0], 1) << "one span";
  EXPECT_EQ(member.data[1], 1) << "RAID 1";
  EXPECT_EQ(member.data[8 + 8], 0x01) << "first drive of the span";
  EXPECT_EQ(member.data[sizeof(DriveLdEntry40)], 0xFF) << "the list ends";
  AdapterDevice dev;
  std::memcpy(&dev, &member.data[13120 + 2 * sizeof dev], sizeof dev);
  EXPECT_EQ(dev.state, TRC_DEV_ONLINE);
  ScsiReply other = scsi(h, {0, 0, 0, cdb, DRIVE_CONFIG40_ANSWER_SIZE, {}});
  EXPECT_EQ(other.data[0], 0xFF);
  // raidserver asks 832 bytes: the answer is cut there.
  ScsiReply short_read = scsi(h, {0, 1, 0, {0x3C, 0x01, 0x00, 0, 0, 0, 0x00, 0x03, 0x40, 0}, 832, {}});
  EXPECT_EQ(short_read.status, 0);
  EXPECT_EQ(short_read.data.size(), 832u);
}

TEST_F(EmulatorTest, RecoverySectorIsStoredOnRecoveryDevicesOnly) {
  create(kDevices);
  HANDLE h = open(0);
  std::vector<uint8_t> sector(512);
  for (size_t i = 0; i < 512; ++i) sector[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> write = {0x3B, 0x02, 0x05, 0, 0, 0, 0, 0x02, 0x00, 0};
  std::vector<uint8_t> read = {0x3C, 0x02, 0x05, 0, 0, 0, 0, 0x02, 0x00, 0};
  ASSERT_EQ(scsi(h, {0, 4, 0, write, 512, sector}).status, 0);
  EXPECT_EQ(scsi(h, {0, 4, 0, read, 512, {}}).data, sector);
  EXPECT_EQ(scsi(h, {0, 3, 0, write, 512, sector}).status, 2) << "a plain tape";
  // Long tape commands answer once done.
  uint64_t start = clock_.tick_ms();
  EXPECT_EQ(scsi(h, {0, 3, 0, {0x01, 0, 0, 0, 0, 0}, 0, {}}).status, 0);
  EXPECT_GE(clock_.tick_ms() - start, 5000u);
}

TEST_F(EmulatorTest, EnclosuresReportFansSuppliesAndTemperatures) {
  create(kDevices);
  edit([](Machine& m) {
    for (int t : {0, 1, 2}) {
      EnclosureState& e = m.adapters[0].drives[static_cast<size_t>(16 + t)].enclosure;
      e.fan_status[1] = 1;
      e.supply_status[0] = 0x10;
      e.temperature_flags = 0x8001;
      e.insertions[0] = 0x0102;
      e.power_cycles = 9;
    }
  });
  HANDLE h = open(0);
  // SAF-TE: configuration, then status at F + P + S + T + 2 the flags, high byte first.
  ScsiReply cfg = scsi(h, {1, 0, 0, {0x3C, 0x01, 0x00, 0, 0, 0, 0, 0, 0x40, 0}, 100, {}});
  ASSERT_EQ(cfg.status, 0);
  const int F = cfg.data[0], P = cfg.data[1], S = cfg.data[2], T = cfg.data[4];
  EXPECT_EQ(cfg.data[64], 0) << "only the 64 bytes the CDB asks";
  ScsiReply st = scsi(h, {1, 0, 0, {0x3C, 0x01, 0x01, 0, 0, 0, 0, 0, 0x64, 0}, 100, {}});
  EXPECT_EQ(st.data[1], 1);
  EXPECT_EQ(st.data[F], 0x10);
  EXPECT_EQ(st.data[F + P + S + T + 2], 0x80);
  EXPECT_EQ(st.data[F + P + S + T + 3], 0x01);
  EXPECT_EQ(scsi(h, {1, 0, 0, {0x3C, 0x01, 0x02, 0, 0, 0, 0, 0, 0x10, 0}, 16, {}}).data[7], 9);
  EXPECT_EQ(scsi(h, {1, 0, 0, {0x3C, 0x01, 0x03, 0, 0, 0, 0, 0, 0x20, 0}, 32, {}}).data[1], 0x02);
  std::vector<uint8_t> alarm(16, 0);
  alarm[0] = 0x15;
  alarm[1] = 1;
  EXPECT_EQ(scsi(h, {1, 0, 0, {0x3B, 0x01, 0x00, 0, 0, 0, 0, 0, 0x10, 0}, 16, alarm}).status, 0);
  EXPECT_EQ(machine().adapters[0].drives[16].enclosure.speaker, 1);
  EXPECT_EQ(scsi(h, {1, 0, 0, {0x1D, 0, 0, 0, 0, 0}, 0, {}}).status, 0);
  // Kind 1: page 0 carries the fan and supply malfunction bits; buffer 0 answers too.
  ScsiReply p0 = scsi(h, {1, 1, 0, {0x08, 0, 0, 0, 0x10, 0x00}, 16, {}});
  EXPECT_EQ(p0.data[7], 0x02);
  EXPECT_EQ(p0.data[8], 0x01);
  EXPECT_EQ(scsi(h, {1, 1, 0, {0x3C, 0x01, 0x00, 0, 0, 0, 0, 0, 0x40, 0}, 100, {}}).data[1], 3);
  EXPECT_EQ(scsi(h, {1, 1, 0, {0x08, 0, 0, 0, 0x10, 0x02}, 16, {}}).data[1], 0x02);
  // Kind 3: the 100-byte status page, and page 3 with n words.
  ScsiReply k3 = scsi(h, {1, 2, 0, {0x08, 0, 0, 0, 0x64, 0x01}, 100, {}});
  EXPECT_EQ(k3.data[1], 1);
  EXPECT_EQ(scsi(h, {1, 2, 0, {0x08, 0, 0, 0, 0x20, 0x03}, 32, {}}).data[0], 0x01);
  EXPECT_EQ(scsi(h, {1, 2, 0, {0x3C, 0x01, 0x01, 0, 0, 0, 0, 0, 0x64, 0}, 100, {}}).status, 2);
}

}  // namespace
}  // namespace rs::emu::test
