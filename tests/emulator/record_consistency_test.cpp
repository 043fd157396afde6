// One adapter state, many records: a failed drive and the degraded logical drive it leaves
// read alike in the enquiry of the adapter's class and in its configuration record, and so
// does a drive taken out of its target.
#include <functional>
#include <sstream>

#include "emulator/adapter_logic.h"
#include "emulator/cli.h"
#include "tests/emulator/emulator_fixture.h"

namespace rs::emu::test {
namespace {

// One adapter class and record layout: the opcode and parameters that read its configuration
// record, the record's length, the byte offset of its device table, and the opcode and parameters
// that write a record back.
struct ClassCase {
  const char* name;
  const char* topology;
  uint8_t read_opcode;
  std::array<uint8_t, 6> read_params;
  uint32_t record_size;
  size_t devices_at;      // AdapterDevice table in the configuration record
  uint8_t write_opcode;
  std::array<uint8_t, 6> write_params;
};
// Makes googletest print a case by its name instead of dumping its bytes.
void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }

class RecordConsistencyTest : public EmulatorTest, public ::testing::WithParamInterface<ClassCase> {
 protected:
  // Among the three instantiated cases, only the 40-LD one reads through TRC_EXT_CMD, so the read
  // opcode tells the classes apart.
  static bool Is40() { return GetParam().read_opcode == TRC_EXT_CMD; }
  // Reads the configuration record with the case's own opcode. EXPECT is used rather than ASSERT
  // because ASSERT can only return from a void function.
  static Reply Config(HANDLE h) {
    const ClassCase& c = GetParam();
    Reply cfg = mailbox(h, c.read_opcode, c.read_params, c.record_size);
    EXPECT_EQ(cfg.status, 0);
    return cfg;
  }
  // The entry of a drive in the record's device table (15 slots a channel on 8-LD adapters).
  static AdapterDevice DeviceOf(const Reply& cfg, int channel, int target) {
    const size_t slot = Is40() ? channel * 16 + target : channel * 15 + enq8_slot_of_target(target);
    AdapterDevice dev;
    std::memcpy(&dev, &cfg.data[GetParam().devices_at + slot * sizeof dev], sizeof dev);
    return dev;
  }
};

// The drive at channel 1, target 2 and its slot in each record.
constexpr int kChannel = 1, kTarget = 2;

TEST_P(RecordConsistencyTest, FailedDriveReadsAlikeInEnquiryAndConfiguration) {
  const ClassCase& c = GetParam();
  // Each class's topology puts a three-drive RAID 5 on channel 1, so kChannel:kTarget is its third
  // member, and LD 0 turns degraded when it fails.
  create(c.topology);
  HANDLE h = open(0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const bool is40 = Is40();
  // 40-LD adapters take the flattened address (p1 0, p2 = channel * 16 + target).
  std::array<uint8_t, 6> addr = is40 ? std::array<uint8_t, 6>{0, kChannel * 16 + kTarget, TRC_DEV_FAILED}
                                     : std::array<uint8_t, 6>{kChannel, kTarget, TRC_DEV_FAILED};
  // Sets the drive failed; the call carries no data, so the reply length is 0.
  ASSERT_EQ(mailbox(h, TRC_SET_DEVICE_STATE, addr, 0).status, 0);

  uint8_t enq_device = 0, enq_ld = 0, enq_count = 0;
  if (is40) {
    // The 40-LD enquiry lists devices by flattened address, here 1 * 16 + 2 = 18.
    auto e = record_of<TarvRAID_Enquiry3>(mailbox(h, TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL}, 1024));
    enq_device = e.device_state[kChannel * 16 + kTarget];
    enq_ld = e.ld_state[0];
    enq_count = e.ld_count;
  } else {
    // The 168-byte 8-LD enquiry lists ENQ8_SLOTS_PER_CHANNEL slots per channel, with the target
    // mapped to its slot.
    auto e = record_of<TarvRAID_Enquiry>(mailbox(h, TRC_ENQUIRY, {}, 168));
    enq_device = e.device_state[kChannel * ENQ8_SLOTS_PER_CHANNEL + enq8_slot_of_target(kTarget)];
    enq_ld = e.ld_state[0];
    enq_count = e.ld_count;
  }
  Reply cfg = Config(h);
  const AdapterDevice dev = DeviceOf(cfg, kChannel, kTarget);
  AdapterLdParams ld;
  // LD 0's parameters start at byte 4; byte 0 holds the logical-drive count, compared with the
  // enquiry's count below.
  std::memcpy(&ld, &cfg.data[4], sizeof ld);

  // An enquiry state byte carries the previous state in its high nibble and the current one in its
  // low nibble, so online-to-failed reads TRC_DEV_ONLINE << 4 | TRC_DEV_FAILED. The configuration
  // record holds only the current state.
  EXPECT_EQ(enq_device, TRC_DEV_ONLINE << 4 | TRC_DEV_FAILED);
  EXPECT_EQ(dev.state, TRC_DEV_FAILED);
  // Only the low nibble of the LD byte, its current state, is compared.
  EXPECT_EQ(enq_ld & 0x0F, ALD_DEGRADED);
  EXPECT_EQ(ld.state, ALD_DEGRADED);
  EXPECT_EQ(enq_count, cfg.data[0]);
  EXPECT_GT(dev.size_blocks, 0u);
  // The span names the failed drive in the record's own address form.
  const uint8_t* span = &cfg.data[4 + sizeof(AdapterLdParams)];
  if (is40) {
    EXPECT_EQ(span[8 + 2 * 2 + 1], kChannel * 16 + kTarget);
  } else {
    EXPECT_EQ((std::array<uint8_t, 2>{span[8 + 2 * 2], span[8 + 2 * 2 + 1]}),
              (std::array<uint8_t, 2>{kChannel, kTarget}));
  }
}

// A drive taken out of its target reads by what it was: a member vanished and failed (it keeps
// its place in its logical drive, failed, without a size), anything else leaves an empty target.
// No INQUIRY answers at the target. A configuration written without the removed member empties
// its slot.
TEST_P(RecordConsistencyTest, RemovedDrivesReadByWhatTheyWere) {
  const ClassCase& c = GetParam();
  // Keeps only the case's adapter line, up to its first newline, and adds its own machine: RAID 5
  // on 0:0 to 0:2, RAID 1 on 1:0 and 1:1, a spare at 0:3, a failed non-member at 0:4 and a ready
  // drive at 0:5.
  const std::string header(c.topology, std::strchr(c.topology, '\n'));
  create(header + " auto-rebuild=0\n"
         "disk 0 0\ndisk 0 1\ndisk 0 2\ndisk 0 3\ndisk 0 4 state=failed\ndisk 0 5\ndisk 1 0\ndisk 1 1\n"
         "ld raid=5 drives=0:0,0:1,0:2\nld raid=1 drives=1:0,1:1\nspare 0 3\n");
  HANDLE h = open(0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const bool is40 = Is40();
  // Runs the command-line emulator in this process on the same root, discards its output and
  // returns its exit code.
  const auto emu = [&](std::vector<std::string> args) {
    std::ostringstream out, err;
    return run_emulator_cli(root_.string(), args, out, err);
  };
  // Failing 1:1 first gives the table below a member that is already failed when removed.
  ASSERT_EQ(emu({"fail", "1", "1"}), 0);
  // Returns the packed state byte of one drive as the class's own enquiry reports it, read fresh
  // on each call.
  const auto enquiry_byte = [&](int channel, int target) {
    if (is40) {
      return record_of<TarvRAID_Enquiry3>(mailbox(h, TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL}, 1024))
          .device_state[channel * 16 + target];
    }
    return record_of<TarvRAID_Enquiry>(mailbox(h, TRC_ENQUIRY, {}, 168))
        .device_state[channel * ENQ8_SLOTS_PER_CHANNEL + enq8_slot_of_target(target)];
  };
  // Sends a pass-through SCSI INQUIRY (opcode 0x12, with 36 bytes asked for in CDB byte 4). The
  // input is the PassthruBlock followed by room for the 36-byte answer, and the mailbox status is
  // returned.
  const auto inquiry_status = [&](int channel, int target) {
    PassthruBlock b{};
    b.channel = static_cast<uint8_t>(channel);
    b.target = static_cast<uint8_t>(target);
    b.cdb[0] = 0x12;
    b.cdb[4] = 36;
    b.cdb_length = 6;
    b.data_length = 36;
    std::vector<uint8_t> in(sizeof b + 36);
    std::memcpy(in.data(), &b, sizeof b);
    return mailbox(h, TRC_PASSTHRU, {}, static_cast<uint32_t>(in.size()), in).status;
  };

  struct Removal {
    const char* what;
    int channel, target;
    uint8_t reads;  // device state once taken out
  };
  // Members read failed once removed, keeping their place in their LD. The spare, the failed
  // non-member and the ready drive all read ready, as an empty target.
  const Removal removals[] = {
      {"online member", 0, 1, TRC_DEV_FAILED},
      {"failed member", 1, 1, TRC_DEV_FAILED},
      {"hot spare", 0, 3, TRC_DEV_READY},
      {"failed drive", 0, 4, TRC_DEV_READY},
      {"ready drive", 0, 5, TRC_DEV_READY},
  };
  // Each drive must answer INQUIRY before its removal and not after; the test takes a status of 16
  // or more as no answer.
  for (const Removal& r : removals) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(inquiry_status(r.channel, r.target), 0);
    const uint8_t before = enquiry_byte(r.channel, r.target);
    ASSERT_EQ(emu({"remove", std::to_string(r.channel), std::to_string(r.target)}), 0);
    const uint8_t after = enquiry_byte(r.channel, r.target);
    EXPECT_EQ(after & 0x0F, r.reads);
    // A change shows as (old, new); a state that stays keeps its byte, so no poller sees a change.
    EXPECT_EQ(after, (before & 0x0F) == r.reads ? before : ((before & 0x0F) << 4 | r.reads));
    const AdapterDevice dev = DeviceOf(Config(h), r.channel, r.target);
    EXPECT_EQ(dev.state, r.reads);
    // The configuration record keeps no size for a removed drive, whatever state it reads as.
    EXPECT_EQ(dev.size_blocks, 0u);
    EXPECT_GE(inquiry_status(r.channel, r.target), 16) << "an empty target answers no INQUIRY";
  }
  // After all the removals, LD 0 has lost 0:1 and LD 1 has lost 1:1, so both read degraded.
  const Reply cfg = Config(h);
  // The logical-drive entries fill the record from byte 4 up to the device table.
  const size_t entry_size = (c.devices_at - 4) / (is40 ? CFG40_MAX_LD : CFG8_MAX_LD);
  for (int ld : {0, 1}) {
    AdapterLdParams params;
    std::memcpy(&params, &cfg.data[4 + ld * entry_size], sizeof params);
    EXPECT_EQ(params.state, ALD_DEGRADED) << "LD " << ld;
  }

  // The console's "clear configuration": no logical drive names the removed members any more.
  ASSERT_EQ(mailbox(h, c.write_opcode, c.write_params, c.record_size, std::vector<uint8_t>(c.record_size, 0)).status, 0);
  for (const auto& [channel, target] : {std::pair{0, 1}, std::pair{1, 1}}) {
    EXPECT_EQ(enquiry_byte(channel, target), TRC_DEV_FAILED << 4 | TRC_DEV_READY) << channel << ":" << target;
    EXPECT_EQ(DeviceOf(Config(h), channel, target).state, TRC_DEV_READY);
  }
}

// All three topologies put a three-drive RAID 5 on channel 1 and differ only in adapter class and
// span format.
const char* k40 =
    "adapter class=40 channels=2 auto-rebuild=0\n"
    "disk 1 0\ndisk 1 1\ndisk 1 2\nld raid=5 drives=1:0,1:1,1:2\n";
const char* k8span4 =
    "adapter class=8 channels=2 span-format=4\n"
    "disk 1 0\ndisk 1 1\ndisk 1 2\nld raid=5 drives=1:0,1:1,1:2\n";
const char* k8span8 =
    "adapter class=8 channels=2 span-format=8\n"
    "disk 1 0\ndisk 1 1\ndisk 1 2\nld raid=5 drives=1:0,1:1,1:2\n";

// The 40-LD case reads and writes through TRC_EXT_CMD subcommands. The 8-LD span-format-4 case
// uses the AdapterConfigRecord opcodes, and the span-format-8 case the AdapterConfigRecord2 ones.
// Each instance takes its name field.
INSTANTIATE_TEST_SUITE_P(
    Classes, RecordConsistencyTest,
    ::testing::Values(
        ClassCase{"ld40", k40, TRC_EXT_CMD, {TRC_EXT_READ_CONFIG40}, sizeof(AdapterConfigRecord40),
                  offsetof(AdapterConfigRecord40, device), TRC_EXT_CMD, {TRC_EXT_WRITE_CONFIG40}},
        ClassCase{"ld8_span4", k8span4, TRC_READ_CONFIG, {}, sizeof(AdapterConfigRecord),
                  offsetof(AdapterConfigRecord, device), TRC_WRITE_CONFIG, {}},
        ClassCase{"ld8_span8", k8span8, TRC_READ_CONFIG2, {}, sizeof(AdapterConfigRecord2),
                  offsetof(AdapterConfigRecord2, device), TRC_WRITE_CONFIG2, {}}),
    [](const ::testing::TestParamInfo<ClassCase>& info) { return std::string(info.param.name); });

// On an 8-LD adapter, target 15 takes enquiry slot 7 and target 6 keeps slot 6. Configuration
// device entries are 8 bytes here, so 7 * 8 is slot 7, and +1 is the state byte, the second
// AdapterDevice field.
TEST_F(EmulatorTest, EightLdSlotSevenHoldsTargetFifteen) {
  create("adapter class=8 channels=1\ndisk 0 15\ndisk 0 6\n");
  HANDLE h = open(0);
  ASSERT_EQ(mailbox(h, TRC_SET_DEVICE_STATE, {0, 15, TRC_DEV_HOT_SPARE}, 0).status, 0);
  auto e = record_of<TarvRAID_Enquiry>(mailbox(h, TRC_ENQUIRY, {}, 168));
  EXPECT_EQ(e.device_state[7] & 0x0F, TRC_DEV_HOT_SPARE);
  EXPECT_EQ(e.device_state[6] & 0x0F, TRC_DEV_READY);
  Reply cfg = mailbox(h, TRC_READ_CONFIG2, {}, sizeof(AdapterConfigRecord2));
  EXPECT_EQ(cfg.data[offsetof(AdapterConfigRecord2, device) + 7 * 8 + 1], TRC_DEV_HOT_SPARE);
}

TEST_F(EmulatorTest, ConfigurationWrittenInOneLayoutReadsBackAndClearsToNothing) {
  create("adapter class=8 channels=1 span-format=4\ndisk 0 0\ndisk 0 1\ndisk 0 2\ndisk 0 3\n");
  HANDLE h = open(0);
  // The span-format-4 adapter refuses the 2204-byte record.
  EXPECT_GE(mailbox(h, TRC_READ_CONFIG2, {}, sizeof(AdapterConfigRecord2)).status, 16);

  // The record is built by hand. Byte 0 is the LD count, the 8-byte AdapterLdParams follow at byte
  // 4, and the span after them has its block length at offset 4 and two-byte channel and target
  // drive entries from offset 8.
  std::vector<uint8_t> rec(sizeof(AdapterConfigRecord), 0);
  rec[0] = 1;
  AdapterLdParams p{1, 1, 0, 64, 2, 1, 0, 2};  // one span, RAID 1, two drives
  std::memcpy(&rec[4], &p, sizeof p);
  rec[4 + 8 + 8] = 0; rec[4 + 8 + 9] = 0;    // drive 0: channel 0, target 0
  rec[4 + 8 + 10] = 0; rec[4 + 8 + 11] = 1;  // drive 1: channel 0, target 1
  uint32_t len = 100000;
  std::memcpy(&rec[4 + 8 + 4], &len, 4);
  AdapterDevice spare{0, TRC_DEV_HOT_SPARE, 0, 0, 0};
  // The hot spare goes into device slot 3, which the enquiry below reports as target 3.
  std::memcpy(&rec[offsetof(AdapterConfigRecord, device) + 3 * 8], &spare, sizeof spare);
  ASSERT_EQ(mailbox(h, TRC_WRITE_CONFIG, {}, sizeof(AdapterConfigRecord), rec).status, 0);

  Reply back = mailbox(h, TRC_READ_CONFIG, {}, sizeof(AdapterConfigRecord));
  // Byte 5 is the second AdapterLdParams byte, written as 1 and read back unchanged.
  EXPECT_EQ(back.data[0], 1);
  EXPECT_EQ(back.data[4 + 1], 1);
  auto e = record_of<TarvRAID_Enquiry>(mailbox(h, TRC_ENQUIRY, {}, 168));
  EXPECT_EQ(e.ld_count, 1);
  EXPECT_EQ(e.raid_level[0], 1);
  EXPECT_EQ(e.ld_state[0], ALD_OPTIMAL);
  EXPECT_EQ(e.device_state[0] & 0x0F, TRC_DEV_ONLINE);
  EXPECT_EQ(e.device_state[3] & 0x0F, TRC_DEV_HOT_SPARE);
  EXPECT_EQ(e.device_state[2] & 0x0F, TRC_DEV_READY);

  // A record naming an absent drive is refused and changes nothing.
  std::vector<uint8_t> bad = rec;
  // Target 9 was never declared on this machine, which has only drives 0:0 to 0:3.
  bad[4 + 8 + 11] = 9;
  EXPECT_GE(mailbox(h, TRC_WRITE_CONFIG, {}, sizeof(AdapterConfigRecord), bad).status, 16);
  // The whole record must read back byte for byte as it was accepted before.
  EXPECT_EQ(mailbox(h, TRC_READ_CONFIG, {}, sizeof(AdapterConfigRecord)).data, back.data);

  // The console's "clear configuration" writes a zeroed record.
  ASSERT_EQ(mailbox(h, TRC_WRITE_CONFIG, {}, sizeof(AdapterConfigRecord),
                    std::vector<uint8_t>(sizeof(AdapterConfigRecord), 0)).status, 0);
  // Clearing leaves no logical drive, and both the former member at target 0 and the former spare
  // at target 3 read ready.
  e = record_of<TarvRAID_Enquiry>(mailbox(h, TRC_ENQUIRY, {}, 168));
  EXPECT_EQ(e.ld_count, 0);
  EXPECT_EQ(e.device_state[0] & 0x0F, TRC_DEV_READY);
  EXPECT_EQ(e.device_state[3] & 0x0F, TRC_DEV_READY);
}

// 8-LD adapters have no notify: the pollers compare the enquiry's counters instead.
TEST_F(EmulatorTest, EightLdCountersMoveWithTheirEvents) {
  create_preset("8ld");
  HANDLE h = open(0);
  struct Step {
    const char* name;
    std::function<void()> act;
    size_t counter;  // enquiry byte that must move
  };
  const Step steps[] = {
      {"a member fails: LD state change", [&] { mailbox(h, TRC_SET_DEVICE_STATE, {0, 1, TRC_DEV_FAILED}, 0); }, 20},
      {"a sense entry", [&] { edit([](Machine& m) { add_sense_entry(m.adapters[0], 0, 3, 0x11, 0, 0); }); }, 18},
      {"a predicted failure", [&] { edit([](Machine& m) { set_predicted_failure(m.adapters[0], 16, true, 0); }); }, 151},
      {"a configuration write", [&] {
         // Reads the current record and writes it back unchanged; the write alone must move its
         // counter.
         Reply cfg = mailbox(h, TRC_READ_CONFIG2, {}, sizeof(AdapterConfigRecord2));
         mailbox(h, TRC_WRITE_CONFIG2, {}, sizeof(AdapterConfigRecord2), cfg.data);
       }, 19},
  };
  // Each step runs one event, and the enquiry byte at its offset must rise by exactly one. The
  // cast wraps the expected value, so 255 going to 0 still counts.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    Reply before = mailbox(h, TRC_ENQUIRY, {}, 168);
    s.act();
    Reply after = mailbox(h, TRC_ENQUIRY, {}, 168);
    EXPECT_EQ(after.data[s.counter], static_cast<uint8_t>(before.data[s.counter] + 1));
  }
}

TEST_F(EmulatorTest, BatteryAndRebuildRateAgreeAcrossRecords) {
  // Preset both makes adapter 0 a 40-LD and adapter 1 an 8-LD; edit sets the same battery bits on
  // both directly in the machine.
  create_preset("both");
  edit([](Machine& m) {
    m.adapters[0].battery = m.adapters[1].battery = BATT_VOLTAGE_LOW | BATT_READ_CYCLES;
  });
  HANDLE h40 = open(0), h8 = open(1);
  // The rate is set through the 8-LD handle and must read 77 in the adapter inquiry, in the longer
  // 562-byte enquiry and through the get command.
  ASSERT_EQ(mailbox(h8, TRC_SET_REBUILD_RATE, {}, 1, {77}).status, 0);
  auto inq = record_of<TarvRAID_AdapterInquiry>(mailbox(h8, TRC_ADP_INQUIRY, {}, 152));
  auto enq = record_of<TarvRAID_Enquiry>(mailbox(h8, TRC_ENQUIRY, {}, 562));
  EXPECT_EQ(inq.rebuild_rate, 77);
  EXPECT_EQ(enq.rebuild_rate, 77);
  EXPECT_EQ(mailbox(h8, TRC_GET_REBUILD_RATE, {}, 1).data[0], 77);
  EXPECT_EQ(inq.battery_status, enq.battery_status);
  EXPECT_EQ(inq.channel_count, enq.channel_count);
  // The 40-LD side must report the battery bits in its Enquiry3 and two channels in its product
  // information; the charge-cycle query is expected to return 120 for this preset.
  auto e3 = record_of<TarvRAID_Enquiry3>(mailbox(h40, TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL}, 1024));
  auto info = record_of<TarvRAID_ProductInfo40>(mailbox(h40, TRC_EXT_CMD, {TRC_EXT_PRODUCT_INFO}, 1024));
  EXPECT_EQ(e3.battery_status, BATT_VOLTAGE_LOW | BATT_READ_CYCLES);
  EXPECT_EQ(info.channel_count, 2);
  EXPECT_EQ(mailbox(h40, TRC_BATTERY_INFO, {BATTERY_INFO_CHARGE_CYCLES}, 4).data[0], 120);
}

TEST_F(EmulatorTest, LogicalDrivesShareDrivesButNeverTheirBlocks) {
  create_preset("40ld");
  HANDLE h = open(0);
  Reply cfg = mailbox(h, TRC_EXT_CMD, {TRC_EXT_READ_CONFIG40}, sizeof(AdapterConfigRecord40));
  ASSERT_EQ(cfg.status, 0);
  AdapterConfigRecord40 record;
  std::memcpy(&record, cfg.data.data(), sizeof record);
  // A third logical drive on the RAID 1's drives, behind its span.
  record.ld[2] = record.ld[1];
  // LD 2 copies LD 1's drives and starts at LD 1's span length, 2048 blocks long, and is added as
  // the third logical drive.
  record.ld[2].span[0].start_block = record.ld[1].span[0].length_blocks;
  record.ld[2].span[0].length_blocks = 2048;
  record.ld_count = 3;
  struct Case {
    const char* name;
    std::function<void(AdapterConfigRecord40&)> change;
    uint8_t status;
  };
  // Each case changes a copy of the three-LD record. The unchanged copy is accepted, while moving
  // LD 2 one block back or naming one drive twice in its span is expected to give status 0x11.
  const Case cases[] = {
      {"disjoint blocks of the same drives", [](AdapterConfigRecord40&) {}, 0},
      {"overlapping blocks", [](AdapterConfigRecord40& r) { r.ld[2].span[0].start_block -= 1; }, 0x11},
      {"one drive twice in a span", [](AdapterConfigRecord40& r) { r.ld[2].span[0].drive[1] = r.ld[2].span[0].drive[0]; }, 0x11},
  };
  // The accepted write comes first, so the refused writes after it must leave a three-LD
  // configuration in place.
  for (const Case& c : cases) {
    AdapterConfigRecord40 changed = record;
    c.change(changed);
    std::vector<uint8_t> bytes(sizeof changed);
    std::memcpy(bytes.data(), &changed, sizeof changed);
    EXPECT_EQ(mailbox(h, TRC_EXT_CMD, {TRC_EXT_WRITE_CONFIG40}, sizeof changed, bytes).status, c.status) << c.name;
  }
  Reply again = mailbox(h, TRC_EXT_CMD, {TRC_EXT_READ_CONFIG40}, sizeof(AdapterConfigRecord40));
  EXPECT_EQ(again.data[0], 3) << "the refused writes left the accepted configuration";
}

}  // namespace
}  // namespace rs::emu::test
