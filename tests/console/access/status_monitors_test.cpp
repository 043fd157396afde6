// The adapter status monitors against scripted adapter answers: the flag map, the short and
// extended sense logs (with the registry's memory of the newest entry), the battery report
// and the enclosure report, each as RAID.LOG lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "console/access/activity_log.h"
#include "adapter/adapter_records.h"
#include "console/access/status_monitors.h"
#include "platform/system/file_io.h"
#include "tests/console/access/engine_fakes.h"
#include "tests/support/machine_root.h"

namespace enginetest {
namespace {

class StatusMonitorsTest : public testing::Test {
 protected:
  // The fixture resets the monitors, points the console log at a private machine root, supplies
  // the message strings, and answers adapter calls from the answers map.
  StatusMonitorsTest() {
    // Resetting first keeps the remembered indices and entries of an earlier test from hiding this
    // test's log lines.
    reset_status_monitors();
    set_console_directory(root.path());
    env.services.strings = {{400, "%s  %s"}, {301, "Sense %d:%d"}, {302, "Battery:"}, {303, " missing"},
                            {304, " low"}, {307, " charged"}, {308, " charging"}, {309, " discharging"},
                            {310, "Enclosure %d:"}, {311, "Fan"}, {312, "Supply"}, {886, "Temp"},
                            {172, "Changed"}, {637, "Predicted %d:%d"}};
    // Extended-2 sub-functions are keyed by 0x1000 + param1 so they never collide with plain
    // opcodes. For example, the flag-map read looks up 0x1000 + TRC_EXT2_DEVICE_FLAG_MAP. A
    // missing key answers TRC_ST_FAILED. Data is cut to call.maxdata, so a 201-byte log asked for
    // with maxdata 100 returns 100 bytes.
    env.routes.script = [this](AdapterCall& call) {
      const std::uint8_t opcode = TrcOpcode(call.cmd);
      const int key = opcode == TRC_EXT2_CMD ? 0x1000 + call.param1 : opcode;
      const auto it = answers.find(key);
      if (it == answers.end()) return Reply(call, TRC_ST_FAILED);
      return Reply(call, it->second.first, it->second.second.data(),
                   static_cast<std::uint32_t>(std::min<std::size_t>(it->second.second.size(), call.maxdata)));
    };
  }
  ~StatusMonitorsTest() override {
    set_console_directory("");
    reset_status_monitors();
  }
  // The log's lines without their time stamps.
  std::vector<std::string> LogLines() {
    std::string text;
    // The read is bounded at 1 << 26 bytes, which is 64 MiB.
    rs::sys::read_bounded_file(console_log_path(), 1u << 26, text);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The pattern matches a trailing stamp in the form two spaces, weekday, month, space-padded
      // day, hh:mm:ss, and a four-digit year.
      static const std::regex stamp("  [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4}$");
      lines.push_back(std::regex_replace(line, stamp, ""));
    }
    // Deleting the log means each call sees only the lines written since the previous call.
    std::filesystem::remove(console_log_path());
    return lines;
  }
  // Builds the 201-byte short log: byte 0 holds the next index, and 16-byte entries follow from
  // offset 1. The third entry therefore starts at 1 + 32 = 33, and unused bytes stay 0xFF.
  std::vector<std::uint8_t> ShortLog(std::uint8_t next, std::initializer_list<ShortSenseEntry16> entries) {
    std::vector<std::uint8_t> log(201, 0xFF);
    log[0] = next;
    int i = 0;
    for (const ShortSenseEntry16& e : entries) std::memcpy(&log[1 + 16 * i++], &e, sizeof e);
    return log;
  }

  EngineEnvironment env;
  rs::test::MachineRoot root{"monitors"};
  rs::test::ScopedSystemRoot entered{root.path()};
  // Each entry maps a key to the status and data bytes of its reply.
  std::map<int, std::pair<int, std::vector<std::uint8_t>>> answers;
};

TEST_F(StatusMonitorsTest, FlagMapForcedAndUnforced) {
  std::vector<std::uint8_t> bitmap(32, 0);
  bitmap[19 / 8] = 1 << (19 % 8);  // channel 1, target 3
  answers[0x1000 + TRC_EXT2_DEVICE_FLAG_MAP] = {0, bitmap};
  // 19 / 8 = 2 and 19 % 8 = 3, so bit 3 of byte 2 is set. The first read sees a change and returns
  // 1.
  EXPECT_EQ(read_device_flag_map(false), 1);
  EXPECT_EQ(DeviceFlagMap[1], 1u << 6);
  DeviceFlagMap[1] = 0;
  EXPECT_EQ(read_device_flag_map(false), 0) << "unchanged bitmap, not forced";
  EXPECT_EQ(DeviceFlagMap[1], 0u) << "the map is left alone";
  EXPECT_EQ(read_device_flag_map(true), 1);
  EXPECT_EQ(DeviceFlagMap[1], 1u << 6);
  answers.clear();
  // With the map emptied, the script answers TRC_ST_FAILED even for a forced read.
  EXPECT_EQ(read_device_flag_map(true), 0) << "a failed read finds nothing";
}

TEST_F(StatusMonitorsTest, ShortLogFirstPassReportsOnceAndMarksPredictedFailures) {
  ShortSenseEntry16 media{0, 2, {0x70, 0, 3}};
  ShortSenseEntry16 not_ready{0, 4, {0x70, 0, 2}};
  ShortSenseEntry16 predicted{1, 5, {0x70, 0, 1}};
  predicted.sense[12] = SENSE_ASC_FAILURE_PREDICTED;
  answers[TRC_SENSE_DUMP] = {0, ShortLog(3, {media, not_ready, predicted})};
  // The busy state is set so the test can check that the check hands the poll back as idle.
  PollState = POLL_BUSY;
  EXPECT_EQ(check_sense_log(true), 1);
  EXPECT_EQ(PollState, POLL_IDLE);
  EXPECT_EQ(DeviceFlagMap[1], 1u << 10);
  const std::vector<std::string> lines = LogLines();
  // Two logged entries of three lines each, plus the changed line for the predicted failure, make
  // 7 lines.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "Sense 0:2");
  EXPECT_EQ(lines[1], "\t70 00 03 00 00 00 00");
  EXPECT_EQ(lines[3], "Sense 1:5") << "the not-ready entry is not logged";
  EXPECT_EQ(lines[6], "Changed : Predicted 1:5");
  // The next first check of the same adapter only takes the index over.
  answers[TRC_SENSE_DUMP] = {0, ShortLog(4, {media, media, media, media})};
  // A new first check with index 4 only adopts the index, so the four media entries are never
  // logged.
  EXPECT_EQ(check_sense_log(true), 0);
  EXPECT_TRUE(LogLines().empty());
  EXPECT_EQ(check_sense_log(false), 0);
  EXPECT_TRUE(LogLines().empty()) << "the index was taken over: nothing new";
}

TEST_F(StatusMonitorsTest, ExtendedLogEntriesAreLoggedOnceAcrossConsoles) {
  std::vector<std::uint8_t> log(201, 0xFF);
  log[0] = 1;
  ExtSenseEntry entry{};
  entry.second = 5, entry.minute = 4, entry.hour = 3, entry.day = 2, entry.month = 13, entry.year = 26;
  entry.channel = 1, entry.target = 2;
  entry.cdb[0] = 0x28;
  entry.sense.key = 3;
  std::memcpy(&log[1], &entry, sizeof entry);
  // The short log answer is all zero bytes, so the expected lines come from the single extended
  // entry.
  answers[TRC_SENSE_DUMP] = {0, std::vector<std::uint8_t>(201, 0)};
  answers[TRC_EXT_SENSE_LOG] = {0, log};
  // The entry's month is 13 and its year byte is 26, which prints as 2026.
  check_sense_log(true);
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "Sense 1:2");
  EXPECT_EQ(lines[2], "Time Stamp Date =  On ???,2 2026 At 3:4:5 ") << "a month outside 1-12";
  EXPECT_EQ(lines[4], "The CDB = 28 00 00 00 00 00 00 00 00 00 ");
  check_sense_log(false);
  EXPECT_TRUE(LogLines().empty()) << "same stamp, command and sense: not again";
  // Only in-memory state is cleared here. The newest entry is remembered in the registry, so the
  // first check logs nothing.
  reset_status_monitors();  // a console started anew remembers through the registry
  check_sense_log(true);
  EXPECT_TRUE(LogLines().empty());
  log[1 + 22 + 12] = 0x11;  // same stamp, other sense data
  answers[TRC_EXT_SENSE_LOG] = {0, log};
  check_sense_log(false);
  EXPECT_EQ(LogLines().size(), 7u);
}

TEST(SenseStamps, OrderOfStamps) {
  EXPECT_EQ(compare_stamps("01~01~26~00~00~00~", "12~31~255~23~59~59~"), StampOrder::Newer) << "255 is the oldest year";
  EXPECT_EQ(compare_stamps("12~31~255~23~59~59~", "01~01~00~00~00~00~"), StampOrder::Earlier);
  EXPECT_EQ(compare_stamps("01~02~26~00~00~00~", "12~01~25~00~00~00~"), StampOrder::Newer);
  EXPECT_EQ(compare_stamps("03~04~26~10~00~01~", "03~04~26~10~00~02~"), StampOrder::Earlier);
  EXPECT_EQ(compare_stamps("03~04~26~10~00~01~", "03~04~26~10~00~01~"), StampOrder::Equal);
}

TEST_F(StatusMonitorsTest, BatteryReport) {
  struct Case {
    std::uint32_t status;
    bool from_poll;
    const char* line;  // nullptr: nothing logged
  };
  const Case cases[] = {
      {0x00, true, "Battery: charged"},    // the first report from a poll
      {0x00, true, nullptr},               // unchanged
      {0x20, true, "Battery: discharging"},
      {0x03, false, "Battery: missing"},   // bit 0 and bit 1: the pack only
      {0x10, false, "Battery: charging"},
      {0x12, false, "Battery: low charging"},
  };
  // The cases run in order on shared state, so the second 0x00 case is unchanged only because the
  // first case logged 0x00.
  for (const Case& c : cases) {
    PollState = POLL_BUSY;
    report_status_word(c.status, c.from_poll);
    EXPECT_EQ(PollState, POLL_IDLE);
    const std::vector<std::string> lines = LogLines();
    if (c.line == nullptr) {
      EXPECT_TRUE(lines.empty()) << c.status;
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.status;
    }
  }
  // The identity is set for a single report and then cleared, so later tests are unaffected.
  AdapterIdentity excluded{0x0601, FIRST_OEM_VENDOR_ID, 0};
  set_monitored_identity(&excluded);
  report_status_word(0x01, false);
  set_monitored_identity(nullptr);
  EXPECT_TRUE(LogLines().empty()) << "boards of the exclusion list report nothing";
}

TEST_F(StatusMonitorsTest, EnclosureMasksOneLinePerBit) {
  report_bit_masks(0x102, 0x5, 0x1, 0x0003);
  // Each set bit names its element as the Enclosure Status window numbers it: bit i is number
  // i + 1, fans, power supplies and temperatures alike.
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Enclosure 2:", "Fan 1", "Fan 3", "Supply 1"}));
  // The expectations show temperature bits logged only when bit 15 is set, and bit 15 itself names
  // no element: 0x0003 logs none, while 0xC000 logs only Temp 15.
  report_bit_masks(0, 0, 0, 0x8005);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Enclosure 0:", "Temp 1", "Temp 3"}));
  report_bit_masks(1, 0x80000000u, 0x80000000u, 0xC000);
  // Bit 31 of the fan and supply masks is element 32.
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Enclosure 1:", "Fan 32", "Supply 32", "Temp 15"}));
}

}  // namespace
}  // namespace enginetest
