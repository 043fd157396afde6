// Long operations advance with the machine clock, finish with their effects, and keep
// answering 100 % afterwards; aborts and refusals answer as the pollers expect.
#include <chrono>
#include <sstream>
#include <thread>

#include "emulator/adapter_logic.h"
#include "emulator/cli.h"
#include "tests/emulator/emulator_fixture.h"

namespace rs::emu::test {
namespace {

const char* kTopology =
    "adapter class=40 channels=2 rebuild-seconds=100 init-seconds=100 chkcon-seconds=100 "
    "bgi-seconds=100 migration-seconds=100 auto-rebuild=0\n"
    "disk 0 0\ndisk 0 1\ndisk 0 2\ndisk 0 3\ndisk 1 0\n"
    "ld raid=5 drives=0:0,0:1,0:2\nld raid=0 drives=0:3\n";

uint32_t percent(const Reply& r) {
  uint32_t v = 0;
  std::memcpy(&v, r.data.data(), 4);
  return v;
}

struct OpCase {
  const char* name;
  uint8_t start, progress, abort;
  std::array<uint8_t, 6> p;
  uint8_t ld_bit;  // bit of the LD state byte while running (0: a drive operation)
  std::vector<std::string> end;  // the emulator's words that end it: inject end ...
};
void PrintTo(const OpCase& c, std::ostream* os) { *os << c.name; }

// The emulator's command line on the machine of `root`: its exit code, and what it said on
// stderr.
int RunCli(const std::string& root, const std::vector<std::string>& words, std::string* said = nullptr) {
  std::ostringstream out, err;
  const int code = run_emulator_cli(root, words, out, err);
  if (said != nullptr) *said = err.str();
  return code;
}

class LongOperationTest : public EmulatorTest, public ::testing::WithParamInterface<OpCase> {
 protected:
  // The operation started on the handle's adapter.
  void Start(HANDLE h) {
    const OpCase& c = GetParam();
    if (c.start == TRC_START_REBUILD) {
      ASSERT_EQ(mailbox(h, TRC_SET_DEVICE_STATE, {0, 0x01, TRC_DEV_FAILED}, 0).status, 0);
    }
    ASSERT_EQ(mailbox(h, c.start, c.p, 0).status, 0);
  }
  // The LD state byte of LD 0, or the device state byte of drive 0:1 for a drive operation.
  uint8_t StateByte(HANDLE h) {
    auto e = record_of<TarvRAID_Enquiry3>(mailbox(h, TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL}, 1024));
    return GetParam().ld_bit ? e.ld_state[0] : e.device_state[1];
  }
  int Cli(const std::vector<std::string>& words, std::string* said = nullptr) { return RunCli(root_.string(), words, said); }
  // Finished: every progress read answers 100 % with status 0, later ones too; the state byte
  // no longer shows it running, the logical drive is optimal, and the abort is refused.
  void ExpectFinished(HANDLE h) {
    const OpCase& c = GetParam();
    for (int read = 0; read < 3; ++read) {
      Reply r = mailbox(h, c.progress, c.p, 4);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(percent(r), 100u);
      clock_.advance(60000);
    }
    if (c.ld_bit) {
      EXPECT_FALSE(StateByte(h) & c.ld_bit);
    } else {
      EXPECT_EQ(StateByte(h) & 0x0F, TRC_DEV_ONLINE);
    }
    EXPECT_EQ(machine().adapters[0].lds[0].state, ALD_OPTIMAL);
    EXPECT_GE(mailbox(h, c.abort, c.p, 0).status, 16);
  }
};

TEST_P(LongOperationTest, RisesFinishesAndStaysAtHundred) {
  const OpCase& c = GetParam();
  create(kTopology);
  HANDLE h = open(0);
  ASSERT_NO_FATAL_FAILURE(Start(h));
  if (c.ld_bit) {
    EXPECT_TRUE(StateByte(h) & c.ld_bit);
  } else {
    EXPECT_EQ(StateByte(h) & 0x0F, TRC_DEV_REBUILD);
  }
  // A second start while it runs is refused.
  if (c.start != TRC_START_REBUILD) {
    EXPECT_GE(mailbox(h, c.start, c.p, 0).status, 16);
  }

  uint32_t last = 0;
  for (int step = 0; step < 9; ++step) {
    clock_.advance(10000);
    Reply r = mailbox(h, c.progress, c.p, 4);
    ASSERT_EQ(r.status, 0);
    EXPECT_GE(percent(r), last);
    EXPECT_LT(percent(r), 100u);
    last = percent(r);
  }
  EXPECT_EQ(last, 90u);
  clock_.advance(10000);
  ExpectFinished(h);
}

// A test ends a run once a program follows it: it finishes as it would have by itself (100 %,
// status 0, its state left), nothing is left to end or abort, and the next start runs anew.
TEST_P(LongOperationTest, EndedByCommandFinishesAsByItsTime) {
  const OpCase& c = GetParam();
  create(kTopology);
  HANDLE h = open(0);
  ASSERT_NO_FATAL_FAILURE(Start(h));
  clock_.advance(30000);
  std::vector<std::string> end = {"inject", "end"};
  end.insert(end.end(), c.end.begin(), c.end.end());
  ASSERT_EQ(Cli(end), 0);
  ExpectFinished(h);
  std::string said;
  EXPECT_EQ(Cli(end, &said), 1);
  EXPECT_NE(said.find("raidemu: no " + c.end[0] + " runs on "), std::string::npos) << said;

  if (c.start != TRC_START_REBUILD) {
    ASSERT_EQ(mailbox(h, c.start, c.p, 0).status, 0);
    EXPECT_LT(percent(mailbox(h, c.progress, c.p, 4)), 100u) << "a new run starts from the beginning";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, LongOperationTest,
    ::testing::Values(
        OpCase{"rebuild", TRC_START_REBUILD, TRC_REBUILD_PROGRESS, TRC_ABORT_REBUILD, {0, 0x01}, 0, {"rebuild", "0", "1"}},
        OpCase{"init", TRC_START_INIT, TRC_INIT_PROGRESS, TRC_ABORT_INIT, {0}, ALD_BIT_INIT, {"init", "0"}},
        OpCase{"chkcon", TRC_START_CHKCON, TRC_CHKCON_PROGRESS, TRC_ABORT_CHKCON, {0}, ALD_BIT_CHKCON, {"chkcon", "0"}}),
    [](const ::testing::TestParamInfo<OpCase>& info) { return std::string(info.param.name); });

TEST_F(EmulatorTest, AbortsEndTheRunAndLeaveTheirState) {
  create(kTopology);
  HANDLE h = open(0);
  ASSERT_EQ(mailbox(h, TRC_SET_DEVICE_STATE, {0, 0x01, TRC_DEV_FAILED}, 0).status, 0);
  ASSERT_EQ(mailbox(h, TRC_START_REBUILD, {0, 0x01}, 0).status, 0);
  clock_.advance(30000);
  ASSERT_EQ(mailbox(h, TRC_ABORT_REBUILD, {0, 0x01}, 0).status, 0);
  EXPECT_EQ(machine().adapters[0].drives[1].state, TRC_DEV_FAILED);

  ASSERT_EQ(mailbox(h, TRC_START_INIT, {1}, 0).status, 0);
  ASSERT_EQ(mailbox(h, TRC_ABORT_INIT, {1}, 0).status, 0);
  auto e = record_of<TarvRAID_Enquiry3>(mailbox(h, TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL}, 1024));
  EXPECT_EQ(e.ld_state[1] & ALD_BIT_INIT, 0);
}

TEST_F(EmulatorTest, CheckConsistencyRefusedOnRaidZeroAndDegradedDrives) {
  create(kTopology);
  HANDLE h = open(0);
  EXPECT_GE(mailbox(h, TRC_START_CHKCON, {1}, 0).status, 16);  // RAID 0
  ASSERT_EQ(mailbox(h, TRC_SET_DEVICE_STATE, {0, 0x00, TRC_DEV_FAILED}, 0).status, 0);
  EXPECT_GE(mailbox(h, TRC_START_CHKCON, {0}, 0).status, 16);  // degraded
  EXPECT_GE(mailbox(h, TRC_START_CHKCON, {7}, 0).status, 16);  // no such LD
}

TEST_F(EmulatorTest, CheckConsistencyWithCorrectionsEndsAtHundredWithStatusOne) {
  create(kTopology);
  edit([](Machine& m) { m.adapters[0].chkcon_final_status = 1; });
  HANDLE h = open(0);
  ASSERT_EQ(mailbox(h, TRC_START_CHKCON, {0}, 0).status, 0);
  EXPECT_EQ(mailbox(h, TRC_EXT2_CMD, {TRC_EXT2_BACKGROUND_STATE}, 40).data[0], BG_RUNNING);
  EXPECT_EQ(mailbox(h, TRC_EXT2_CMD, {TRC_EXT2_BGI_MAP}, 5).data[0] & 1, 0);
  clock_.advance(100000);
  Reply r = mailbox(h, TRC_CHKCON_PROGRESS, {0}, 4);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(percent(r), 100u);
  EXPECT_EQ(mailbox(h, TRC_EXT2_CMD, {TRC_EXT2_BACKGROUND_STATE}, 40).data[0], BG_ENDED);
}

// A check consistency or background initialisation needs every member of its logical drive:
// when a member fails while it runs, it stops where it got to and from then on answers that per
// cent with a failure status, instead of going on to 100 %.
TEST_F(EmulatorTest, ChecksStopFailedWhenTheirLogicalDriveDegrades) {
  for (const bool bgi : {false, true}) {
    const std::string name = bgi ? "background initialisation" : "check consistency";
    SCOPED_TRACE(name);
    create(std::string(kTopology) + (bgi ? "bgi 0\n" : ""));
    HANDLE h = open(0);
    if (!bgi) {
      ASSERT_EQ(mailbox(h, TRC_START_CHKCON, {0}, 0).status, 0);
    }
    clock_.advance(40000);
    ASSERT_EQ(mailbox(h, TRC_SET_DEVICE_STATE, {0, 0x01, TRC_DEV_FAILED}, 0).status, 0);
    auto e = record_of<TarvRAID_Enquiry3>(mailbox(h, TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL}, 1024));
    EXPECT_EQ(e.ld_state[0], ALD_DEGRADED) << "no check runs on it any more";
    EXPECT_EQ(mailbox(h, TRC_EXT2_CMD, {TRC_EXT2_BACKGROUND_STATE}, 40).data[0], BG_ENDED);
    for (int read = 0; read < 2; ++read) {
      Reply r = mailbox(h, TRC_CHKCON_PROGRESS, {0}, 4);
      EXPECT_EQ(r.status, kStatusCheckStopped);
      EXPECT_EQ(percent(r), 40u);
      clock_.advance(100000);
    }
    EXPECT_GE(mailbox(h, TRC_ABORT_CHKCON, {0}, 0).status, 16) << "nothing runs to abort";
    std::ostringstream shown, err;
    ASSERT_EQ(run_emulator_cli(root_.string(), {"show"}, shown, err), 0);
    EXPECT_NE(shown.str().find("stopped operations:\n    " + name + " LD 0  40 %, status 4\n"), std::string::npos)
        << shown.str();
  }
}

TEST_F(EmulatorTest, BackgroundInitialisationShowsInTheBitmapAndAnswersOnChkconProgress) {
  create(std::string(kTopology) + "bgi 0\n");
  HANDLE h = open(0);
  EXPECT_EQ(mailbox(h, TRC_EXT2_CMD, {TRC_EXT2_BGI_MAP}, 5).data[0] & 1, 1);
  clock_.advance(50000);
  EXPECT_EQ(percent(mailbox(h, TRC_CHKCON_PROGRESS, {0}, 4)), 50u);
  ASSERT_EQ(mailbox(h, TRC_ABORT_CHKCON, {0}, 0).status, 0);
  EXPECT_EQ(mailbox(h, TRC_EXT2_CMD, {TRC_EXT2_BGI_MAP}, 5).data[0] & 1, 0);
}

// A test ends a background initialisation once a program follows it: it finishes as it would
// have by itself (100 %, status 0, ended in the map), and there is nothing left to end.
TEST_F(EmulatorTest, ABackgroundInitialisationEndedByCommandFinishesAsByItsTime) {
  create(std::string(kTopology) + "bgi 0\n");
  HANDLE h = open(0);
  clock_.advance(30000);
  ASSERT_EQ(RunCli(root_.string(), {"inject", "end", "bgi", "0"}), 0);
  Reply r = mailbox(h, TRC_CHKCON_PROGRESS, {0}, 4);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(percent(r), 100u);
  EXPECT_EQ(mailbox(h, TRC_EXT2_CMD, {TRC_EXT2_BACKGROUND_STATE}, 40).data[0], BG_ENDED);
  EXPECT_EQ(mailbox(h, TRC_EXT2_CMD, {TRC_EXT2_BGI_MAP}, 5).data[0] & 1, 0);

  std::string said;
  for (const char* ld : {"0", "1", "7"}) {
    EXPECT_EQ(RunCli(root_.string(), {"inject", "end", "bgi", ld}, &said), 1) << ld;
    EXPECT_EQ(said, std::string("raidemu: no bgi runs on LD ") + ld + "\n");
  }
  EXPECT_EQ(percent(mailbox(h, TRC_CHKCON_PROGRESS, {0}, 4)), 100u) << "the finished run is kept";
}

TEST_F(EmulatorTest, MigrationAddsTheDriveAndTheQueryFailsOnceItEnds) {
  create(kTopology);
  HANDLE h = open(0);
  std::vector<uint8_t> rec(40, 0);
  rec[0] = RECON_QUERY;
  EXPECT_GE(mailbox(h, TRC_RECONSTRUCT, {0}, 40, rec).status, 16);
  rec = std::vector<uint8_t>(40, 0);
  rec[0] = RECON_ADD_ONE_DRIVE;
  rec[1] = 0;
  rec[2] = 1;
  rec[3] = 0x10;  // channel 1, target 0
  rec[36] = RECON_LEVEL_UNCHANGED;
  ASSERT_EQ(mailbox(h, TRC_RECONSTRUCT, {0}, 40, rec).status, 0);
  std::vector<uint8_t> query(40, 0);
  query[0] = RECON_QUERY;
  Reply q = mailbox(h, TRC_RECONSTRUCT, {0}, 40, query);
  ASSERT_EQ(q.status, 0);
  EXPECT_EQ(q.data[0], RECON_ADD_ONE_DRIVE) << "the running migration's mode, not the query's";
  EXPECT_EQ(q.data[1], 0);
  EXPECT_EQ(q.data[2], 1);
  EXPECT_EQ(q.data[3], 0x10);
  auto e = record_of<TarvRAID_Enquiry3>(mailbox(h, TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL}, 1024));
  EXPECT_EQ(e.ld_map[0] & 1, 1);
  clock_.advance(100000);
  Reply p = mailbox(h, TRC_RECONSTRUCT_PROGRESS, {0}, 1);
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.data[0], 100);
  EXPECT_GE(mailbox(h, TRC_RECONSTRUCT, {0}, 40, query).status, 16);
  Machine m = machine();
  EXPECT_EQ(m.adapters[0].lds[0].spans[0].devices.size(), 4u);
  EXPECT_EQ(m.adapters[0].drives[0x10].state, TRC_DEV_ONLINE);
}

TEST_F(EmulatorTest, HotSpareTakesOverAFailedMemberAndIsRebuilt) {
  create(
      "adapter class=40 channels=1 rebuild-seconds=10\n"
      "disk 0 0\ndisk 0 1\ndisk 0 2\nld raid=1 drives=0:0,0:1\nspare 0 2 ld=0\n");
  HANDLE h = open(0);
  ASSERT_EQ(mailbox(h, TRC_SET_DEVICE_STATE, {0, 1, TRC_DEV_FAILED}, 0).status, 0);
  EXPECT_EQ(machine().adapters[0].drives[2].state, TRC_DEV_REBUILD);
  clock_.advance(10000);
  EXPECT_EQ(percent(mailbox(h, TRC_REBUILD_PROGRESS, {0, 2}, 4)), 100u);
  Machine m = machine();
  EXPECT_EQ(m.adapters[0].drives[2].state, TRC_DEV_ONLINE);
  EXPECT_EQ(m.adapters[0].drives[1].state, TRC_DEV_FAILED);
  EXPECT_EQ(m.adapters[0].lds[0].state, ALD_OPTIMAL);
}

// Members lost back to back: a logical drive that loses more members of a span than its level
// bears goes offline; a rebuild then neither starts, nor goes on, nor ends, and no spare takes
// a place it could not be rebuilt into. A rebuild takes 6 s; each row fails its drives in
// turn, lets 10 s pass and then asks a rebuild of `retry` by hand.
struct LossCase {
  const char* name;
  const char* lds;  // the logical drives and spares on disks 0:0 to 0:5
  std::vector<int> failed;
  uint8_t ld_state;
  std::vector<std::pair<int, uint8_t>> drives;  // drive states afterwards
  int retry;
  bool retry_starts;
};
void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class LostMembersTest : public EmulatorTest, public ::testing::WithParamInterface<LossCase> {};

TEST_P(LostMembersTest, OfflineBeyondWhatTheLevelBears) {
  const LossCase& c = GetParam();
  create(std::string("adapter class=40 channels=1 rebuild-seconds=6\n") +
         "disk 0 0\ndisk 0 1\ndisk 0 2\ndisk 0 3\ndisk 0 4\ndisk 0 5\n" + c.lds);
  HANDLE h = open(0);
  for (int drive : c.failed) {
    ASSERT_EQ(mailbox(h, TRC_SET_DEVICE_STATE, {0, static_cast<uint8_t>(drive), TRC_DEV_FAILED}, 0).status, 0);
  }
  clock_.advance(10000);
  auto enquiry = [&] { return record_of<TarvRAID_Enquiry3>(mailbox(h, TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL}, 1024)); };
  const TarvRAID_Enquiry3 e = enquiry();
  EXPECT_EQ(e.ld_state[0] & 0x0F, c.ld_state);
  for (const auto& [drive, state] : c.drives) EXPECT_EQ(e.device_state[drive] & 0x0F, state) << "drive 0:" << drive;
  // A spare's rebuild that was stopped does not read as finished.
  for (const auto& [drive, state] : c.drives) {
    if (state != TRC_DEV_FAILED) continue;
    EXPECT_GE(mailbox(h, TRC_REBUILD_PROGRESS, {0, static_cast<uint8_t>(drive)}, 4).status, 16) << "drive 0:" << drive;
  }
  const uint8_t started = mailbox(h, TRC_START_REBUILD, {0, static_cast<uint8_t>(c.retry)}, 0).status;
  EXPECT_EQ(started == 0, c.retry_starts) << "status " << int(started);
  clock_.advance(10000);
  const TarvRAID_Enquiry3 later = enquiry();
  if (c.retry_starts) {
    EXPECT_EQ(later.device_state[c.retry] & 0x0F, TRC_DEV_ONLINE) << "rebuilt";
  } else {
    EXPECT_EQ(later.ld_state[0] & 0x0F, c.ld_state) << "nothing finished later";
  }
}

constexpr uint8_t kFailed = TRC_DEV_FAILED, kOnline = TRC_DEV_ONLINE, kSpare = TRC_DEV_HOT_SPARE;

INSTANTIATE_TEST_SUITE_P(
    Levels, LostMembersTest,
    ::testing::Values(
        LossCase{"raid5_two_members_with_a_dedicated_spare", "ld raid=5 drives=0:0,0:1,0:2\nspare 0 3 ld=0\n",
                 {0, 1}, ALD_OFFLINE, {{1, kFailed}, {3, kFailed}}, 1, false},
        LossCase{"raid5_one_member_with_a_spare", "ld raid=5 drives=0:0,0:1,0:2\nspare 0 3 ld=0\n",
                 {0}, ALD_OPTIMAL, {{0, kFailed}, {3, kOnline}}, 0, false},
        LossCase{"raid5_two_members_without_a_spare", "ld raid=5 drives=0:0,0:1,0:2\n",
                 {2, 0}, ALD_OFFLINE, {{0, kFailed}, {2, kFailed}}, 0, false},
        LossCase{"raid1_pair_both_members_with_two_spares", "ld raid=1 drives=0:0,0:1\nspare 0 2\nspare 0 3\n",
                 {0, 1}, ALD_OFFLINE, {{1, kFailed}, {2, kFailed}, {3, kSpare}}, 1, false},
        LossCase{"raid1_pair_one_member", "ld raid=1 drives=0:0,0:1\n",
                 {1}, ALD_DEGRADED, {{0, kOnline}, {1, kFailed}}, 1, true},
        LossCase{"raid0_one_member_with_a_spare", "ld raid=0 drives=0:0,0:1\nspare 0 2\n",
                 {0}, ALD_OFFLINE, {{0, kFailed}, {2, kSpare}}, 0, false},
        LossCase{"raid3_two_members", "ld raid=3 drives=0:0,0:1,0:2\n",
                 {0, 1}, ALD_OFFLINE, {{0, kFailed}, {1, kFailed}}, 0, false},
        LossCase{"raid50_one_member_in_each_span", "ld raid=5 spans=2 drives=0:0,0:1,0:2,0:3,0:4,0:5\n",
                 {0, 3}, ALD_DEGRADED, {{0, kFailed}, {3, kFailed}}, 0, true},
        LossCase{"raid50_two_members_in_one_span", "ld raid=5 spans=2 drives=0:0,0:1,0:2,0:3,0:4,0:5\n",
                 {0, 1}, ALD_OFFLINE, {{0, kFailed}, {1, kFailed}, {3, kOnline}}, 0, false}),
    [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

// The root's clock scale drives the operations of every process: a two-minute rebuild at
// scale 2000 ends within a tenth of a real second and keeps answering 100 %.
TEST(ScaledClockTest, RebuildRunsToHundredOnTheScaledClockAndStaysThere) {
  rs::test::MachineRoot root("emu-scaled");
  rs::test::ScopedSystemRoot entered(root.path());
  ASSERT_TRUE(rs::sys::set_clock_scale(2000));
  std::string error;
  auto m = parse_topology(kTopology, static_cast<int64_t>(rs::sys::clock().tick_ms()), &error);
  ASSERT_TRUE(m) << error;
  m->adapters[0].rebuild_s = 120;
  ASSERT_TRUE(MachineStore(root.path()).replace(*m, &error)) << error;
  rs::driver::Device dev("\\\\.\\scsi0:");
  ASSERT_TRUE(dev.valid());
  ASSERT_EQ(mailbox(dev.get(), TRC_SET_DEVICE_STATE, {0, 0x02, TRC_DEV_FAILED}, 0).status, 0);
  ASSERT_EQ(mailbox(dev.get(), TRC_START_REBUILD, {0, 0x02}, 0).status, 0);
  uint32_t last = 0;
  for (int i = 0; i < 400 && last < 100; ++i) {
    Reply r = mailbox(dev.get(), TRC_REBUILD_PROGRESS, {0, 0x02}, 4);
    ASSERT_EQ(r.status, 0);
    ASSERT_GE(percent(r), last);
    last = percent(r);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(last, 100u);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(percent(mailbox(dev.get(), TRC_REBUILD_PROGRESS, {0, 0x02}, 4)), 100u);
  dev.reset();
}

}  // namespace
}  // namespace rs::emu::test
