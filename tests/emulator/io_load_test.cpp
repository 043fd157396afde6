// The I/O statistics grow with the load the host gives each logical drive, on the machine's
// clock, and keep what they counted when the load or a drive's state changes.
#include <sstream>

#include "emulator/cli.h"
#include "tests/emulator/emulator_fixture.h"

namespace rs::emu::test {
namespace {

class IoLoadTest : public EmulatorTest {
 protected:
  int cli(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int rc = run_emulator_cli(root_.string(), args, out, err);
    last_err_ = err.str();
    return rc;
  }
  // counter[array][ld] of a 40-LD adapter.
  PerfSample counters(HANDLE h) {
    const Reply r = mailbox(h, TRC_IO_STATISTICS, {}, sizeof(PerfSample));
    EXPECT_EQ(r.status, 0);
    return record_of<PerfSample>(r);
  }
  std::string last_err_;
};

TEST_F(IoLoadTest, CountersFollowTheLoadOfEachLogicalDrive) {
  create_preset("40ld");
  HANDLE h = open(0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  clock_.advance(10000);
  EXPECT_EQ(counters(h).counter[0][0], 0u) << "an idle adapter counts nothing";

  ASSERT_EQ(cli({"load", "100", "20", "--ld", "0"}), 0) << last_err_;
  clock_.advance(3000);
  PerfSample s = counters(h);
  EXPECT_EQ(s.counter[0][0], 300u);
  EXPECT_EQ(s.counter[1][0], 60u);
  EXPECT_EQ(s.counter[2][0], 300u * 16);
  EXPECT_EQ(s.counter[3][0], 60u * 16);
  EXPECT_EQ(s.counter[4][0], 0u);
  EXPECT_EQ(s.counter[0][1], 0u) << "only LD 0 carries the load";

  // A new load for every drive keeps what LD 0 counted so far.
  ASSERT_EQ(cli({"load", "50", "0"}), 0) << last_err_;
  clock_.advance(2000);
  s = counters(h);
  EXPECT_EQ(s.counter[0][0], 400u);
  EXPECT_EQ(s.counter[1][0], 60u);
  EXPECT_EQ(s.counter[0][1], 100u);
  EXPECT_EQ(s.counter[0][2], 0u) << "no LD 2 on this adapter";

  // An offline drive stops counting and keeps its count.
  ASSERT_EQ(cli({"inject", "ld", "1", "offline"}), 0) << last_err_;
  clock_.advance(2000);
  s = counters(h);
  EXPECT_EQ(s.counter[0][1], 100u);
  EXPECT_EQ(s.counter[0][0], 500u);
}

TEST_F(IoLoadTest, EightLdAdapterAnswersItsEightCountersAndRefusesOthers) {
  create_preset("8ld");
  HANDLE h = open(0);
  ASSERT_EQ(cli({"load", "10", "5", "--ld", "1"}), 0) << last_err_;
  clock_.advance(4000);
  const auto s = record_of<IoStatistics8>(mailbox(h, TRC_IO_STATISTICS, {}, sizeof(IoStatistics8)));
  EXPECT_EQ(s.counter[0][1], 40u);
  EXPECT_EQ(s.counter[3][1], 20u * 16);
  EXPECT_EQ(s.counter[0][0], 0u);

  const std::vector<std::vector<std::string>> refused = {
      {"load", "10", "5", "--ld", "8"}, {"load", "-1", "5"}, {"load", "10", "x"}, {"load", "10", "5", "--ld", "40"}};
  for (const auto& args : refused) EXPECT_EQ(cli(args), 1) << args.back();
  EXPECT_EQ(cli({"load", "10"}), 2) << "a word missing: the usage";
}

}  // namespace
}  // namespace rs::emu::test
