// Fault injection as the callers' retry rules meet it, and the journal of commands.
#include <fstream>
#include <sstream>

#include "emulator/cli.h"
#include "platform/system/last_error.h"
#include "tests/emulator/emulator_fixture.h"

namespace rs::emu::test {
namespace {

// Extends the emulator fixture with a runner for the emulator's command line on the fixture's
// root_, so that faults injected there meet the handles the tests open.
class FaultTest : public EmulatorTest {
 protected:
  // Runs one command line and returns its exit code; its output and errors overwrite last_out_ and
  // last_err_ so that failed assertions can print them.
  int cli(std::vector<std::string> args) {
    std::ostringstream out, err;
    int rc = run_emulator_cli(root_.string(), args, out, err);
    last_out_ = out.str();
    last_err_ = err.str();
    return rc;
  }
  Reply enquiry3(HANDLE h) { return mailbox(h, TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL}, 1024); }
  std::string last_out_, last_err_;
};

TEST_F(FaultTest, NotExecutedLeavesTheStatusAtAAForExactlyNCommands) {
  create_preset("40ld");
  HANDLE h = open(0);
  // Limits the fault to three commands with opcode 0xA1 and sub-opcode 15; the assertions expect
  // these to match enquiry3() and no other command.
  ASSERT_EQ(cli({"inject", "notexec", "--count", "3", "--opcode", "0xA1", "--sub", "15"}), 0) << last_err_;
  // Other opcodes and sub-opcodes are not touched by the fault.
  EXPECT_EQ(mailbox(h, TRC_EXT_CMD, {TRC_EXT_PRODUCT_INFO}, 1024).status, 0);
  // Commands the filter does not match must not use up the count of three.
  EXPECT_EQ(mailbox(h, TRC_GET_REBUILD_RATE, {}, 1).status, 0);
  for (int i = 0; i < 3; ++i) {
    Reply r = enquiry3(h);
    EXPECT_TRUE(r.call_ok);
    EXPECT_EQ(r.status, TRC_ST_NOT_EXECUTED);
    EXPECT_EQ(r.data[0], 0) << "no answer data";
  }
  // The count is used up after three matching commands, so the fourth read succeeds.
  EXPECT_EQ(enquiry3(h).status, 0);
}

TEST_F(FaultTest, FailingDriverCallsReturnFalseWithAnError) {
  create_preset("40ld");
  HANDLE h = open(0);
  // Has no opcode filter, so the next two commands fail at the driver call itself rather than in
  // the mailbox status.
  ASSERT_EQ(cli({"inject", "callfail", "--count", "2"}), 0);
  for (int i = 0; i < 2; ++i) {
    Reply r = enquiry3(h);
    EXPECT_FALSE(r.call_ok);
    EXPECT_EQ(r.status, TRC_ST_NOT_EXECUTED);
    // A false return must leave a nonzero last error, as a caller that checks GetLastError
    // expects.
    EXPECT_NE(GetLastError(), 0u);
  }
  EXPECT_TRUE(enquiry3(h).call_ok);
}

// Pairs one injected status with whether the answer data is still written: 5 is at most 15 and
// keeps the data, while 0x30 does not.
struct StatusCase {
  uint8_t status;
  bool data;  // statuses up to 15 come with the answer
};

TEST_F(FaultTest, GivenStatusForAnOpcodeWithOrWithoutData) {
  create_preset("40ld");
  HANDLE h = open(0);
  for (StatusCase c : {StatusCase{5, true}, StatusCase{0x30, false}}) {
    SCOPED_TRACE(int(c.status));
    ASSERT_EQ(cli({"inject", "status", std::to_string(c.status), "--opcode", "0x23", "--count", "1"}), 0);
    // Prefills the one-byte answer with 0xEE, so an untouched buffer can be told apart from the
    // rebuild rate 30 that the preset answers.
    Reply r = mailbox(h, TRC_GET_REBUILD_RATE, {}, 1, {0xEE});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.data[0], c.data ? 30 : 0xEE);
    // Each fault has a count of 1, so the next read is clean again and every pass of the loop
    // starts without a fault.
    EXPECT_EQ(mailbox(h, TRC_GET_REBUILD_RATE, {}, 1).status, 0);
  }
}

TEST_F(FaultTest, AnswersCutShortOrCorrupted) {
  create_preset("40ld");
  HANDLE h = open(0);
  ASSERT_EQ(cli({"inject", "short", "4", "--opcode", "0xA1", "--sub", "0x0E", "--count", "1"}), 0);
  // The test expects the first product-info read to meet only the 4-byte cut and the second read
  // to meet only the corruption of byte 121.
  ASSERT_EQ(cli({"inject", "corrupt", "121", "9", "--opcode", "0xA1", "--count", "1"}), 0);
  Reply cut = mailbox(h, TRC_EXT_CMD, {TRC_EXT_PRODUCT_INFO}, 1024, std::vector<uint8_t>(1024, 0xCC));
  EXPECT_EQ(cut.status, 0);
  // Byte 121 lies beyond the 4-byte cut, and it must read 0 rather than the 0xCC fill.
  EXPECT_EQ(cut.data[121], 0) << "nothing beyond the first 4 bytes";
  Reply bad = mailbox(h, TRC_EXT_CMD, {TRC_EXT_PRODUCT_INFO}, 1024);
  EXPECT_EQ(bad.data[121], 9) << "channel count corrupted";
  // Once both faults are used up, the real channel count, 2, comes back.
  EXPECT_EQ(mailbox(h, TRC_EXT_CMD, {TRC_EXT_PRODUCT_INFO}, 1024).data[121], 2);
}

TEST_F(FaultTest, CheckConditionOnceThenTheResendSucceeds) {
  create_preset("40ld");
  HANDLE h = open(0);
  ASSERT_EQ(cli({"inject", "check", "4", "0x44", "0", "--count", "1"}), 0);
  // A 60-byte pass-through block followed by room for a 36-byte INQUIRY answer; 60 + 36 = 96 is
  // the length given to the mailbox.
  std::vector<uint8_t> block(60 + 36, 0);
  block[3] = 0x00;                          // channel 0, target 0
  block[6] = 0x12; block[10] = 36;          // INQUIRY 36
  block[16] = 6; block[17] = 32; block[51] = 0xFF; block[56] = 36;
  Reply first = mailbox(h, TRC_PASSTHRU, {}, 96, block);
  // SCSI status 2 is CHECK CONDITION, and it is expected both in the mailbox status and at byte 51
  // of the block.
  EXPECT_EQ(first.status, 2);
  EXPECT_EQ(first.data[51], 2);
  // The sense data starts at byte 18; bytes 2 and 12 of it are the sense key and ASC in
  // fixed-format sense, here 4 and 0x44 as injected.
  EXPECT_EQ(first.data[18 + 2], 4);
  EXPECT_EQ(first.data[18 + 12], 0x44);
  Reply again = mailbox(h, TRC_PASSTHRU, {}, 96, block);
  EXPECT_EQ(again.status, 0);
  // Byte 8 of the INQUIRY answer starts the vendor identification field.
  EXPECT_EQ(again.data[60 + 8], 'T');
}

TEST_F(FaultTest, DelayHoldsTheAnswerBackOnTheMachineClock) {
  create_preset("40ld");
  HANDLE h = open(0);
  // The delay is measured on the fixture's clock_, so it must move that clock rather than wall
  // time.
  ASSERT_EQ(cli({"inject", "delay", "5000", "--count", "1", "--adapter", "0"}), 0);
  uint64_t before = clock_.tick_ms();
  EXPECT_EQ(enquiry3(h).status, 0);
  EXPECT_GE(clock_.tick_ms() - before, 5000u);
  before = clock_.tick_ms();
  EXPECT_EQ(enquiry3(h).status, 0);
  // After the one delayed command, the next one leaves the clock where it was.
  EXPECT_EQ(clock_.tick_ms(), before);
}

TEST_F(FaultTest, FaultsAreScopedToTheirAdapter) {
  create_preset("both");
  HANDLE h40 = open(0), h8 = open(1);
  // This fault has no --count, so the test relies on the clear command at the end to remove it.
  ASSERT_EQ(cli({"inject", "notexec", "--adapter", "1"}), 0);
  EXPECT_EQ(mailbox(h8, TRC_ENQUIRY, {}, 168).status, TRC_ST_NOT_EXECUTED);
  EXPECT_EQ(enquiry3(h40).status, 0);
  ASSERT_EQ(cli({"inject", "clear"}), 0);
  EXPECT_EQ(mailbox(h8, TRC_ENQUIRY, {}, 168).status, 0);
}

TEST_F(FaultTest, UnknownOpcodesFailAndEveryCommandIsJournalled) {
  create_preset("40ld");
  HANDLE h = open(0);
  ASSERT_EQ(cli({"journal", "on"}), 0);
  // Uses an unknown opcode with six parameter bytes and a buffer prefilled with 0x5A; the call
  // itself succeeds, but a status of 16 or more reports the failure.
  Reply r = mailbox(h, 0x3F, {1, 2, 3, 4, 5, 6}, 16, std::vector<uint8_t>(16, 0x5A));
  EXPECT_TRUE(r.call_ok);
  EXPECT_GE(r.status, 16);
  EXPECT_EQ(r.data, std::vector<uint8_t>(16, 0x5A)) << "no data written on a failure";
  EXPECT_GE(mailbox(h, TRC_EXT_CMD, {0x77}, 4).status, 16);
  ASSERT_EQ(cli({"inject", "notexec", "--count", "1"}), 0);
  mailbox(h, TRC_FLUSH_CACHE, {}, 0);
  ASSERT_EQ(cli({"journal", "show"}), 0);
  std::istringstream lines(last_out_);
  std::vector<std::string> journal;
  for (std::string l; std::getline(lines, l);) journal.push_back(l);
  // There is one line per command, and the first line's status=0x10 equals the 16 that the earlier
  // check allows.
  ASSERT_EQ(journal.size(), 3u) << last_out_;
  EXPECT_NE(journal[0].find("op=0x3f p=01,02,03,04,05,06 len=24 timeout=180 status=0x10"), std::string::npos)
      << journal[0];
  EXPECT_NE(journal[1].find("op=0xa1 p=77"), std::string::npos);
  EXPECT_NE(journal[2].find("op=0x0a"), std::string::npos);
  EXPECT_NE(journal[2].find("notexec=0xaa"), std::string::npos);
  ASSERT_EQ(cli({"journal", "off"}), 0);
  mailbox(h, TRC_FLUSH_CACHE, {}, 0);
  ASSERT_EQ(cli({"journal", "show"}), 0);
  // With the journal off, the flush adds no line, so the output still holds three newlines.
  EXPECT_EQ(std::count(last_out_.begin(), last_out_.end(), '\n'), 3);
}

TEST_F(FaultTest, DriveFaultsReachEveryRecordThatShowsThem) {
  create_preset("40ld");
  HANDLE h = open(0);
  Reply before = enquiry3(h);
  ASSERT_EQ(cli({"inject", "predict", "1", "1"}), 0);
  // Injects one drive fault per command, predict and then media; each adds one sense entry, which
  // is why the alert counter moves by 2 and both rings report next_index 2.
  ASSERT_EQ(cli({"inject", "media", "0", "2", "21"}), 0);
  Reply after = enquiry3(h);
  EXPECT_EQ(after.data[134], before.data[134] + 2) << "sense alert counter";
  // The map holds one bit per address channel*16+target: 0x11 falls in byte 0x11/8 = 2, at bit
  // 0x11%8 = 1.
  EXPECT_EQ(mailbox(h, TRC_EXT2_CMD, {TRC_EXT2_DEVICE_FLAG_MAP}, 32).data[0x11 / 8], 1 << (0x11 % 8));
  Fw65Map fw = record_of<Fw65Map>(mailbox(h, TRC_FW65, {1}, 12));
  EXPECT_EQ(fw.channel[1], 1u << 2);
  EXPECT_EQ(mailbox(h, TRC_GET_ERROR_COUNT, {0, 2}, 2).data[0], 21);
  ExtSenseLog log = record_of<ExtSenseLog>(mailbox(h, TRC_EXT_SENSE_LOG, {0}, 201));
  EXPECT_EQ(log.next_index, 2);
  EXPECT_EQ(log.entry[0].sense.asc, SENSE_ASC_FAILURE_PREDICTED);
  EXPECT_EQ(log.entry[1].target, 2);
  // Unused log entries read 0xFF.
  EXPECT_EQ(log.entry[2].second, 0xFF) << "empty entry";
  // Both short forms come from the same ring.
  auto d81 = record_of<ShortSenseDump81>(mailbox(h, TRC_SENSE_DUMP, {}, 81));
  auto d101 = record_of<ShortSenseDump101>(mailbox(h, TRC_SENSE_DUMP2, {0, 2}, 101));
  EXPECT_EQ(d81.next_index, 2);
  EXPECT_EQ(d101.next_index, 2);
  EXPECT_EQ(d81.entry[1].sense[12], 0x11);
  EXPECT_EQ(d101.entry[1].sense[12], 0x11);
  EXPECT_EQ(d81.entry[3].channel, 0xFF);
  // The reset clears the error counter of channel 0, target 2.
  ASSERT_EQ(mailbox(h, TRC_RESET_ERROR_COUNT, {0, 2}, 0).status, 0);
  EXPECT_EQ(mailbox(h, TRC_GET_ERROR_COUNT, {0, 2}, 2).data[0], 0);
}

TEST_F(FaultTest, RemoveAndInsertReplaceAMemberThatIsThenRebuilt) {
  create("adapter class=40 channels=1 rebuild-seconds=10\ndisk 0 0\ndisk 0 1\nld raid=1 drives=0:0,0:1\n");
  HANDLE h = open(0);
  ASSERT_EQ(cli({"remove", "0", "1"}), 0) << last_err_;
  auto e = record_of<TarvRAID_Enquiry3>(enquiry3(h));
  // Per the expression, the byte holds the online state times 16 plus the failed state in the low
  // nibble.
  EXPECT_EQ(e.device_state[1], TRC_DEV_ONLINE << 4 | TRC_DEV_FAILED);
  EXPECT_EQ(e.ld_state[0], ALD_DEGRADED);
  // Removing a drive that is already out is refused.
  EXPECT_NE(cli({"remove", "0", "1"}), 0);
  ASSERT_EQ(cli({"insert", "0", "1"}), 0) << last_err_;
  EXPECT_EQ(machine().adapters[0].drives[1].state, TRC_DEV_REBUILD);
  // Advancing 10000 ms matches rebuild-seconds=10, so the rebuild has ended by the time show
  // reports the LD as optimal.
  clock_.advance(10000);
  ASSERT_EQ(cli({"show"}), 0);
  EXPECT_NE(last_out_.find("LD 0  RAID 1  optimal"), std::string::npos) << last_out_;
}

}  // namespace
}  // namespace rs::emu::test
