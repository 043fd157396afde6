// The request codes: which calls each sends and what its callback receives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "console/access/config_records.h"
#include "console/access/request_helpers.h"
#include "console/access/request_queue.h"
#include "tests/console/access/engine_fakes.h"

namespace enginetest {
namespace {

// A canned reply for one opcode. An opcode with no entry is answered TRC_ST_OK with no data.
struct Answer {
  int status = TRC_ST_OK;
  std::vector<std::uint8_t> data;
};

// Holds what the last completion callback received, and how many times it ran.
struct Completion {
  int status = -1;
  int param = -1;
  int calls = 0;
};
// Kept global because the callback is a plain function pointer with nowhere else to write. The
// fixture's constructor clears it for each test.
Completion completion;

void Complete(int status, int param, RequestBlock* block) {
  completion.status = status;
  completion.param = param;
  ++completion.calls;
  // Copying the status into the block lets tests read the result either from here or from the
  // block.
  block->status = status;
}

class RequestCodesTest : public testing::Test {
 protected:
  RequestCodesTest() {
    completion = {};
    SessionOpen = 1;
    // The fixture always works on adapter 1, with a session already open, so a request goes
    // straight to its calls.
    PollState = POLL_BUSY;  // no change poll in these runs
    CurrentAdapter = 1;
    // Looks up the reply by the call's opcode. The data sent back is cut to the larger of maxdata
    // and datasz, so a long canned answer never overruns the request's buffer.
    env.routes.script = [this](AdapterCall& call) {
      const auto found = answers.find(TrcOpcode(call.cmd));
      if (found == answers.end()) return Reply(call, TRC_ST_OK);
      const Answer& a = found->second;
      return Reply(call, a.status, a.data.data(),
                   std::min<std::uint32_t>(a.data.size(), std::max(call.maxdata, call.datasz)));
    };
  }
  // Posts the request with a data buffer and returns the calls it sent (keep-alive left out).
  std::vector<SeenCall> Run(int code, int param, int aux1 = 0, int aux2 = 0) {
    // Every request writes into and reads from the fixture's one 1024-byte buffer, so data a test
    // sets before Run is what the request reads.
    block.data = data;
    block.status = REQUEST_PENDING;
    queue.post_request(code, param, Complete, &block, aux1, aux2);
    // Posting alone does not run a deferred request, so the queue is run once here.
    if (is_deferred_request(code)) queue.run_requests();
    // The recorded calls are not cleared between runs. A test that makes several Runs clears
    // env.routes.calls first, or the result also holds the earlier calls.
    std::vector<SeenCall> calls;
    for (const SeenCall& c : env.routes.calls) {
      if (c.opcode() != TRC_KEEP_ALIVE) calls.push_back(c);
    }
    return calls;
  }
  // Reads the first four bytes of the buffer in host order, which is where the readers below leave
  // their single value.
  std::int32_t Word() const {
    std::int32_t w;
    std::memcpy(&w, data, 4);
    return w;
  }

  EngineEnvironment env;
  RequestQueue queue;
  RequestBlock block;
  std::map<std::uint8_t, Answer> answers;
  // Aligned so that records such as AdapterIdentity can be copied straight out of the buffer.
  alignas(8) std::uint8_t data[1024] = {};
};

// The parameter splits into a high nibble and a low nibble, and aux1 often becomes the high byte
// of p2. For example, request 26 with 0x23 and aux1 5 sends p1 2 and p2 5*256+3.
TEST_F(RequestCodesTest, DeviceAndLogicalDriveRequestsSendTheirParameters) {
  struct Case {
    int code, param, aux1;
    std::uint8_t opcode;
    std::int32_t p1, p2, p3;
  };
  const Case cases[] = {
      {16, 3, 0, TRC_START_INIT, 3, 0, 0},
      {18, 2, 0, TRC_START_CHKCON, 2, 0, 0},
      {20, 0x1F, 0, TRC_DEVICE_CMD_75, 1, 15, 1},
      {21, 0x12, 0, TRC_START_REBUILD, 1, 2, 0},
      {26, 0x23, 5, TRC_DRIVE_TEST_START, 2, 5 * 256 + 3, 2},
      {29, 0x05, 0, TRC_SET_DEVICE_STATE, 0, 5, 3},
      {30, 0x05, 0, TRC_SET_DEVICE_STATE, 0, 5, 4},
      {32, 0x14, 1, TRC_DEVICE_CMD_75, 1, 256 + 4, 2},
      {33, 0x14, 1, TRC_DEVICE_CMD_76, 1, 256 + 4, 0},
      {56, 4, 0, TRC_ABORT_CHKCON, 4, 0, 0},
      {74, 0x21, 3, TRC_ENCL_SLOT_OPERATION, 2, 1, 67},
      {75, 0x21, 3, TRC_ENCL_SLOT_OPERATION, 2, 1, 19},
      {78, 0x3A, 0, TRC_RESET_ERROR_COUNT, 3, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "request " << c.code);
    env.routes.calls.clear();
    const std::vector<SeenCall> calls = Run(c.code, c.param, c.aux1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].opcode(), c.opcode);
    EXPECT_EQ(TrcAdapter(calls[0].cmd), 1) << "the current adapter";
    EXPECT_EQ(calls[0].p1, c.p1);
    EXPECT_EQ(calls[0].p2, c.p2);
    EXPECT_EQ(calls[0].p3, c.p3);
    EXPECT_EQ(completion.status, 0);
    // The slot is freed once the request completes.
    EXPECT_EQ(queue.slots[0].code, 0);
  }
}

// Progress reads map to completion statuses: an answer of 100 gives 3, while 50 gives 0. The cases
// also track IgnoreNextDriveChange before and after each run.
TEST_F(RequestCodesTest, ProgressAndAbortStatuses) {
  struct Case {
    int code;
    Answer answer;
    int status;
    std::int32_t ignore_before, ignore_after;
  };
  const std::vector<std::uint8_t> done = {100, 0, 0, 0}, half = {50, 0, 0, 0};
  const Case cases[] = {
      {17, {0, done}, 3, 0, 0},
      {19, {0, half}, 0, 0, 0},
      {99, {0, done}, 3, 0, 0},
      {22, {0, done}, 3, 1, 1},
      {22, {TRC_ST_FAILED, {}}, 1, 1, 0},
      {55, {0, {}}, 3, 0, 0},
      {55, {TRC_ST_FAILED, {}}, TRC_ST_FAILED, 0, 0},  // a refused abort is reported
      {14, {5, {}}, 5, 0, 0},                          // the flush reports its status
      {21, {TRC_ST_FAILED, {}}, TRC_ST_FAILED, 0, 0},  // the flag is set only for its call
      {23, {0, {}}, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "request " << c.code);
    answers.clear();
    // The same answer goes to every progress, abort and rebuild opcode, so whichever one a request
    // sends receives it.
    for (std::uint8_t op : {TRC_INIT_PROGRESS, TRC_CHKCON_PROGRESS, TRC_REBUILD_PROGRESS,
                            TRC_ABORT_INIT, TRC_FLUSH_CACHE, TRC_START_REBUILD, TRC_ABORT_REBUILD}) {
      answers[op] = c.answer;
    }
    // Request 22 leaves the flag set when it succeeds. When its call fails it clears the flag and
    // reports 1, not the call's own status. Request 23 always clears it.
    IgnoreNextDriveChange = c.ignore_before;
    Run(c.code, 0x11);
    EXPECT_EQ(completion.status, c.status);
    EXPECT_EQ(IgnoreNextDriveChange, c.ignore_after);
  }
}

TEST_F(RequestCodesTest, ReadersFallBackToTheirDefaults) {
  // 57: nothing came back from the alarm: 3.
  answers[TRC_ALARM] = {TRC_ST_FAILED, {}};
  Run(57, 0);
  EXPECT_EQ(Word(), 3);
  EXPECT_EQ(completion.status, 0);
  // 84: a failed battery read leaves -1.
  answers[TRC_BATTERY_INFO] = {TRC_ST_FAILED, {}};
  Run(84, 0);
  EXPECT_EQ(Word(), -1);
  // 102 never succeeds.
  Run(102, 0);
  EXPECT_EQ(completion.status, 2);
  // 76 calls back with 1 in place of the poster's parameter; 8 bytes on a 40-LD adapter.
  env.routes.calls.clear();
  Run(76, 9);
  EXPECT_EQ(completion.param, 1);
  // The read asks for 8 bytes but sets maxdata to 1.
  EXPECT_EQ(env.routes.calls[0].datasz, 8u);
  EXPECT_EQ(env.routes.calls[0].maxdata, 1u);
}

// The capacity reply is the last block number, big-endian, followed by a block length of 512. The
// size drops 32 blocks, rounds down to a multiple of 2048 and takes off 2048 more. For 2080 this
// is 2048 - 2048 = 0. For 2079 it would come out negative, and the request reports 0 instead.
TEST_F(RequestCodesTest, DiskSizeFromReadCapacity) {
  struct Case {
    std::uint32_t last_block;
    std::int32_t size;
  };
  for (const Case c : {Case{0x00100000, ((0x00100000 - 32) & ~0x7FF) - 2048}, Case{2079, 0},
                       Case{2080, 0}}) {
    SCOPED_TRACE(c.last_block);
    const std::uint32_t l = c.last_block;
    answers[TRC_SCSI_READ_CAPACITY] = {0, {std::uint8_t(l >> 24), std::uint8_t(l >> 16),
                                           std::uint8_t(l >> 8), std::uint8_t(l), 0, 0, 2, 0}};
    Run(5, 0x13);
    EXPECT_EQ(Word(), c.size) << "a small disk reads as 0, never as huge";
  }
  answers[TRC_DEVICE_PREPARE_SIZE] = {TRC_ST_FAILED, {}};
  env.routes.calls.clear();
  // Request 90 stops after the prepare call fails, so nothing after it is sent.
  EXPECT_EQ(Run(90, 0x13).size(), 1u) << "a failed prepare ends the request";
  EXPECT_EQ(completion.status, TRC_ST_FAILED);
}

TEST_F(RequestCodesTest, EnclosureRequestsProbeTheKindFirst) {
  std::vector<std::uint8_t> inquiry(56, 0);
  // Byte 0 of the inquiry is the SCSI peripheral type. The request acts only on an enclosure, so
  // it sends the probe first.
  inquiry[0] = 3;  // processor
  inquiry[38] = 2;
  answers[TRC_DEVICE_INQUIRY] = {0, inquiry};
  const std::vector<SeenCall> on = Run(65, 0x25, 1);
  ASSERT_EQ(on.size(), 2u);
  EXPECT_EQ(on[0].p3, 0) << "the probe carries the session";
  EXPECT_EQ(on[1].opcode(), TRC_ENCL_ALARM_ON);
  // Target 5 comes from the parameter's low nibble and the LUN 1 from aux1.
  EXPECT_EQ(on[1].p2, 256 + 5);
  EXPECT_EQ(on[1].p3, 2);
  env.routes.calls.clear();
  const std::vector<SeenCall> off = Run(66, 0x25, 1);
  EXPECT_EQ(off[1].p2, 5) << "the alarm-off sends the target without the LUN";

  inquiry[0] = 0;  // a disk is no enclosure
  answers[TRC_DEVICE_INQUIRY] = {0, inquiry};
  env.routes.calls.clear();
  // Only the probe goes out before the request fails.
  EXPECT_EQ(Run(70, 0x25).size(), 1u);
  EXPECT_EQ(completion.status, TRC_ST_FAILED);
  // The probe itself returns -1 for a device that is not an enclosure.
  EXPECT_EQ(queue.probe_enclosure_kind(2, 5, 0), -1);
}

TEST_F(RequestCodesTest, SafteStatusCopyStaysInsideTheRecord) {
  std::vector<std::uint8_t> inquiry(56, 0);
  inquiry[0] = 3;
  inquiry[38] = 3;
  answers[TRC_DEVICE_INQUIRY] = {0, inquiry};
  // Counts from the enclosure that point past the 200-byte record.
  std::vector<std::uint8_t> config(100, 0);
  // The counts add up past the end of the record. The buffer is filled with 0xEE so that any write
  // past byte 199 shows.
  config[0] = 40, config[1] = 40, config[2] = 10, config[4] = 200;
  answers[TRC_ENCL_READ_CONFIG] = {0, config};
  answers[TRC_ENCL_READ_STATUS] = {0, std::vector<std::uint8_t>(100, 1)};
  std::memset(data, 0xEE, sizeof data);
  Run(70, 0x25);
  EXPECT_EQ(completion.status, 0);
  EXPECT_EQ(data[200], 0xEE) << "nothing written beyond byte 199";
}

TEST_F(RequestCodesTest, AdapterInformationReportsTwoChannelsOnFailureAndRefreshesMonitors) {
  // With the extended command failing, the request still fills the channel counts with 2 and
  // passes on the failure status.
  answers[TRC_EXT_CMD] = {TRC_ST_FAILED, {}};
  // The services report news in the flag map, so the request clears DeviceFlagMap, reads it again
  // and hands one notification to the main loop.
  env.services.flag_map_news = 1;
  DeviceFlagMap[1] = 0xFF;
  Run(64, 1);
  EXPECT_EQ(completion.status, TRC_ST_FAILED);
  EXPECT_EQ(data[0], 2);
  EXPECT_EQ(data[1], 2);
  EXPECT_EQ(DeviceFlagMap[1], 0u) << "the flag map is cleared before it is read again";
  EXPECT_EQ(env.Drain().size(), 1u);
}

TEST_F(RequestCodesTest, IdentityVersionsAndInquiryFallbacks) {
  // With the product-info read failing, the identity falls back to board 0 and the first OEM
  // vendor id.
  Adapter8LdFlags[1] = 1;
  answers[TRC_PRODUCT_INFO] = {TRC_ST_FAILED, {}};
  Run(80, 1);
  AdapterIdentity identity;
  std::memcpy(&identity, data, sizeof identity);
  EXPECT_EQ(identity.board_id, 0);
  EXPECT_EQ(identity.vendor_id, FIRST_OEM_VENDOR_ID);
  EXPECT_EQ(completion.status, TRC_ST_FAILED);

  // The battery state is reported once per adapter, and again after a session close.
  Run(50, 1);
  Run(50, 1);
  EXPECT_EQ(env.services.status_words.size(), 1u);
  // Request 35 closes the session, which resets the once-per-adapter battery report. The session
  // is then reopened by hand for the next run.
  Run(35, 0);
  SessionOpen = 1;
  Run(50, 1);
  EXPECT_EQ(env.services.status_words.size(), 2u);

  std::vector<std::uint8_t> empty_lun(56, 0);
  // 0x7F in byte 0 is the SCSI "no device at this LUN" answer. The record then gets a 512-byte
  // block size and a blank revision.
  empty_lun[0] = 0x7F;
  answers[TRC_DEVICE_INQUIRY] = {0, empty_lun};
  const SeenCall inquiry = Run(37, 0x12, 3).back();
  DeviceInquiryRecord record;
  std::memcpy(&record, data, sizeof record);
  EXPECT_EQ(record.block_size, 512u);
  EXPECT_STREQ(record.revision, "    ");
  // The last call is the inquiry, sent with the LUN from aux1 in the high byte and the target 2
  // from the parameter.
  EXPECT_EQ(inquiry.p2, 3 * 256 + 2);
}

TEST_F(RequestCodesTest, SessionRequestsSendAdapterZeroAndTheSession) {
  SessionOpen = 0;
  // Session requests are tested without the socket route.
  env.routes.socket = false;
  answers[TRC_OPEN_SESSION] = {0, {0, 0, 0, 0}};
  Run(34, 0);
  EXPECT_EQ(SessionOpen, 1);
  Run(71, 0);
  const std::vector<SeenCall> calls = Run(79, 1);
  // Open, keep-alive and password calls always name adapter 0, whatever CurrentAdapter is.
  for (const SeenCall& c : calls) EXPECT_EQ(TrcAdapter(c.cmd), 0) << int{c.opcode()};
  const SeenCall& password = calls.back();
  EXPECT_EQ(password.opcode(), TRC_CHECK_PASSWORD);
  EXPECT_EQ(password.p1, 1);
  // The password check carries the poster's parameter in p1 and a 128-byte record.
  EXPECT_EQ(password.datasz, 128u);
}

TEST(LogTail, WholeFileUpTo8000BytesElseFromTheFirstLineBreak) {
  // Named by the process: a suite running beside this one runs this test too.
  const std::string path = testing::TempDir() + "/engine-raid-" + std::to_string(::getpid()) + ".log";
  struct Case {
    std::string text;
    std::string tail;
  };
  const std::string exactly(8000, 'a');
  // The last 8000 bytes start at "123\n", so the tail begins after that line break: 7995 b's and
  // the final c.
  const std::string longer = "0123\n" + std::string(7995, 'b') + "c";  // 8001 bytes
  const Case cases[] = {
      {exactly, exactly},
      {longer, std::string(7995, 'b') + "c"},
      {std::string(9000, 'z'), ""},  // no line break in the tail
  };
  for (const Case& c : cases) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
    // One byte more than the tail size leaves room for the terminating zero.
    std::vector<char> buffer(LOG_TAIL_SIZE + 1, 0);
    EXPECT_EQ(read_log_tail(path, buffer.data()), 0);
    EXPECT_EQ(std::string(buffer.data()), c.tail);
  }
  std::filesystem::remove(path);
  std::vector<char> buffer(LOG_TAIL_SIZE + 1, 0);
  // A missing log returns 1, not an empty tail.
  EXPECT_EQ(read_log_tail(path, buffer.data()), 1);
  // A directory in its place opens but cannot be read: a failure, not an empty log.
  std::filesystem::create_directory(path);
  EXPECT_EQ(read_log_tail(path, buffer.data()), 1);
  std::filesystem::remove(path);
}

// A model stand-in that records the conversions.
class Converters : public ConfigRecordConverters {
 public:
  // Holds the span format that SetSpanFormat last set, so a test can check which format a request
  // chose.
  int format = 0;
  // Counts the adapter-record conversions of either record size.
  int to_config = 0;
  LdPolicies policies;
  // Stays -1 until a drive-record conversion runs.
  int drive_entries = -1;
  int SpanFormat(int) override { return format; }
  void SetSpanFormat(int, int f) override { format = f; }
  int AdapterRecordToConfig(int, void*, const std::uint8_t*) override { return ++to_config, 0; }
  int ConfigToAdapterRecord(int, const void*, std::uint8_t*) override { return 0; }
  int AdapterRecord40ToConfig(void*, const std::uint8_t*) override { return ++to_config, 0; }
  int ConfigToAdapterRecord40(std::uint8_t*, const void*) override { return 0; }
  int DriveRecordToConfig(int, void*, const std::uint8_t* record) override {
    // Stores the first byte of the record handed over. The drive test expects the request to have
    // put the entry count there.
    return drive_entries = record[0], 0;
  }
  int DriveRecord40ToConfig(void*, const std::uint8_t* record) override {
    return drive_entries = record[0], 0;
  }
  bool LdPoliciesOf(const void*, int ld, LdPolicies* out) override {
    *out = policies;
    // Succeeds only for logical drives 0 to 7.
    return ld < 8;
  }
  // Makes the stripe value easy to trace: code 3 becomes 48 in the reconstruction record.
  std::uint8_t StripeValue(int code) override { return static_cast<std::uint8_t>(code * 16); }
};

class ModelRequestsTest : public RequestCodesTest {
 protected:
  // Installs the converters for the whole test and removes them in the destructor, before the
  // object is destroyed.
  ModelRequestsTest() { set_config_converters(&converters); }
  ~ModelRequestsTest() override { set_config_converters(nullptr); }
  Converters converters;
};

TEST_F(ModelRequestsTest, LogicalDrivePropertiesStopAtTheFirstRefusal) {
  // aux1 is a mask of the properties to set. Mask 7 sends three calls, always in the order cache,
  // read, write, and each carries one byte.
  converters.policies = {0, 0x80, 0};  // read 0 -> 1, write bit 1, cache 0 -> 1
  std::vector<SeenCall> calls = Run(46, 2, 7);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].p2, 2);  // cache first
  EXPECT_EQ(calls[1].p2, 3);  // then read
  EXPECT_EQ(calls[2].p2, 1);  // then write
  for (const SeenCall& c : calls) {
    EXPECT_EQ(c.p3, 1);
    EXPECT_EQ(c.sent, std::vector<std::uint8_t>{1});
  }
  env.routes.calls.clear();
  answers[TRC_SET_LD_PROPERTY] = {7, {}};
  // A refusal with status 7 stops the run after the first call and becomes the completion status.
  EXPECT_EQ(Run(46, 2, 4 | 2).size(), 1u);
  EXPECT_EQ(completion.status, 7);
  env.routes.calls.clear();
  // With an empty mask nothing is sent and the request completes with 0.
  EXPECT_TRUE(Run(46, 2, 0).empty());
  EXPECT_EQ(completion.status, 0);
}

TEST_F(ModelRequestsTest, ReconstructionRecordFormsAndRestoreOnFailure) {
  data[0] = 3;  // stripe code
  data[1] = 2;  // drives
  data[2] = 0x12;
  data[3] = 0x13;
  // Sends stripe code 3 (stored as 48), the two drives and aux2 5 into ReconstructionRecord. The
  // block's extra pointer is set to that record, and the next drive change is marked to be
  // ignored.
  const SeenCall sent = Run(61, 5, 3, 5).back();
  ASSERT_EQ(block.extra, ReconstructionRecord);
  EXPECT_EQ(ReconstructionRecord[0], 1);
  EXPECT_EQ(ReconstructionRecord[1], 5);
  EXPECT_EQ(ReconstructionRecord[2], 2);
  EXPECT_EQ(ReconstructionRecord[4], 0x13);
  EXPECT_EQ(ReconstructionRecord[35], 48);
  EXPECT_EQ(ReconstructionRecord[36], 5);
  EXPECT_EQ(IgnoreNextDriveChange, 1);
  EXPECT_EQ(sent.opcode(), TRC_RECONSTRUCT);
  EXPECT_EQ(sent.datasz, 40u);

  // A refused migration leaves the record as it was before.
  IgnoreNextDriveChange = 0;
  answers[TRC_RECONSTRUCT] = {TRC_ST_FAILED, {}};
  // When the call fails, the record is restored and the ignore flag is cleared again.
  Run(61, 5, 2, 1);
  EXPECT_EQ(ReconstructionRecord[0], 1);
  EXPECT_EQ(IgnoreNextDriveChange, 0);

  // More drives than the record holds: refused before any call.
  data[1] = 33;
  env.routes.calls.clear();
  // 33 drives are refused before any call is made. The 40-LD form's limit comes from the request,
  // not from this test.
  EXPECT_TRUE(Run(61, 5, 3, 5).empty());
  EXPECT_EQ(completion.status, TRC_ST_FAILED);
  Adapter8LdFlags[1] = 1;
  data[1] = 9;
  EXPECT_TRUE(Run(61, 5, 3, 5).empty()) << "the 8-LD form carries 8 drives";
}

TEST_F(ModelRequestsTest, DriveStoredConfigurationCountsItsEntries) {
  std::vector<std::uint8_t> stored(DRIVE_CONFIG40_SIZE, 0);
  stored[0] = 1;
  stored[328] = 2;  // two entries, then an empty one
  answers[TRC_SCSI_READ_BUFFER] = {0, stored};
  // The read uses the high nibble of the parameter as p1, and asks for the whole 40-LD record.
  const SeenCall read = Run(72, 0x14).back();
  EXPECT_EQ(converters.drive_entries, 2);
  EXPECT_EQ(read.p1, 1);
  EXPECT_EQ(read.maxdata, DRIVE_CONFIG40_SIZE);

  Adapter8LdFlags[1] = 1;
  std::vector<std::uint8_t> stored8(DRIVE_CONFIG_SIZE_8, 0);
  // The 8-LD record is read as 200-byte entries. Marking entries 3 to 7 with 0xFF leaves three
  // counted.
  for (int i = 3; i < 8; ++i) stored8[i * 200] = 0xFF;
  answers[TRC_SCSI_READ_BUFFER] = {0, stored8};
  Run(72, 0x14);
  EXPECT_EQ(converters.drive_entries, 3);
}

TEST_F(RequestCodesTest, ConfigurationReadFindsTheSpanFormatAndHostIds) {
  Converters converters;
  set_config_converters(&converters);
  // Three channels means three host-target-id reads.
  ChannelCount = 3;
  // A remote console: the records travel in pieces.
  answers[TRC_READ_CONFIG2_PART] = {TRC_ST_FAILED, {}};
  // Channel 2 does not answer its host target id.
  env.routes.script = [base = env.routes.script](AdapterCall& call) {
    if (TrcOpcode(call.cmd) == TRC_HOST_TARGET_ID) {
      const std::uint8_t id = 6;
      // Channel 2's failure leaves its id at 7, while the channels that answer get 6.
      return call.param1 == 2 ? Reply(call, TRC_ST_FAILED) : Reply(call, 0, &id, 1);
    }
    return base(call);
  };
  const std::vector<SeenCall> calls = Run(1, 2);
  // Removed here because the converters live only in this test's scope.
  set_config_converters(nullptr);
  EXPECT_EQ(completion.status, 0);
  EXPECT_EQ(converters.format, 4) << "103 failed, 7 answered";
  EXPECT_EQ(converters.to_config, 1);
  EXPECT_EQ(HostTargetIds[0], 6);
  EXPECT_EQ(HostTargetIds[2], 7);
  std::vector<std::uint8_t> opcodes;
  for (const SeenCall& c : calls) {
    opcodes.push_back(c.opcode());
    EXPECT_EQ(TrcAdapter(c.cmd), 2) << "adapter = param";
  }
  // The host ids are read first, then the failed larger-record read, then the smaller record's two
  // parts, and last the firmware query.
  EXPECT_EQ(opcodes, (std::vector<std::uint8_t>{TRC_HOST_TARGET_ID, TRC_HOST_TARGET_ID,
                                                TRC_HOST_TARGET_ID, TRC_READ_CONFIG2_PART,
                                                TRC_READ_CONFIG_PART, TRC_READ_CONFIG_PART,
                                                TRC_FW65_QUERY}));
}

// With no converters installed, request 1 stays in its slot uncompleted and can run once a model
// is present.
TEST_F(RequestCodesTest, ConfigurationRequestsWaitWithoutAModel) {
  Run(1, 0);
  EXPECT_EQ(queue.slots[0].code, 1);
  EXPECT_EQ(completion.calls, 0);
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

TEST_F(ModelRequestsTest, ConfigurationWritesBySpanFormatAndFirmwareClass) {
  converters.format = 4;
  // Span format 4 writes the 1436-byte record as 1000 bytes and then 436, and marks the
  // configuration as written in the exit flags.
  std::vector<SeenCall> calls = Run(2, 1);
  ASSERT_EQ(calls.size(), 2u) << "1436 bytes in two pieces on a remote console";
  EXPECT_EQ(calls[0].opcode(), TRC_WRITE_CONFIG_PART);
  EXPECT_EQ(calls[1].datasz, 436u);
  EXPECT_EQ(ExitCodeFlags, EXIT_FLAG_CONFIG_WRITTEN);

  env.routes.calls.clear();
  // The cleared record is sent through the extended command, with all bytes zero.
  calls = Run(44, 0);  // a 40-LD adapter: the cleared 40-LD record
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].opcode(), TRC_EXT_CMD);
  EXPECT_EQ(calls[0].p1, TRC_EXT_WRITE_CONFIG40);
  EXPECT_EQ(calls[0].datasz, CONFIG_RECORD40_SIZE);
  EXPECT_EQ(calls[0].sent, std::vector<std::uint8_t>(CONFIG_RECORD40_SIZE, 0));

  env.routes.calls.clear();
  calls = Run(87, 0);
  ASSERT_EQ(calls.size(), 1u);
  // Request 87 sends its configuration write with p3 0.
  EXPECT_EQ(calls[0].p3, 0) << "the configuration-write parameter";
}

}  // namespace
}  // namespace enginetest
