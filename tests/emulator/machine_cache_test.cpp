// The machine kept between commands: every change a command makes is marked (so it is written
// back), a command that changes nothing leaves the state file as it is, and every process of
// the machine sees the others' changes, injected faults and the end of long operations at
// its next command.
#include <sstream>
#include <tuple>
#include <utility>

#include "emulator/adapter_logic.h"
#include "emulator/emulator.h"
#include "emulator/state_codec.h"
#include "platform/system/file_io.h"
#include "tests/emulator/emulator_fixture.h"
#include "tests/support/tool_run.h"

namespace rs::emu::test {
namespace {

// Every kind of device and both firmware classes, so that commands reach every branch.
constexpr const char* kBusyMachine =
    "adapter class=40 channels=2 rebuild-seconds=100 chkcon-seconds=100\n"
    "disk 0 0\ndisk 0 1\ndisk 0 2\ndisk 1 0\ndisk 1 1\ndisk 1 2\ndisk 1 10\n"
    "device 0 3 type=tape\ndevice 0 4 type=recovery\ndevice 0 5 type=saf-te\n"
    "device 0 6 type=cr6\ndevice 0 8 type=conner\ndevice 0 9 type=processor\n"
    "ld raid=5 drives=0:0,0:1,0:2\nld raid=1 drives=1:0,1:1\nspare 1 2\n"
    "adapter class=8 channels=2\n"
    "disk 0 0 size=4G\ndisk 0 1 size=4G\ndisk 1 0 size=4G\ndisk 1 1 size=4G\ndisk 1 2 size=4G\n"
    "ld raid=1 drives=0:0,0:1\nld raid=0 drives=1:0,1:1\nspare 1 2\n";

std::string text_of(Adapter a) {
  Machine m;
  m.adapters.push_back(std::move(a));
  return encode_machine(m);
}

// Mailbox parameters that reach the commands which change something: drive addresses in
// both forms, device states, LD numbers and properties.
const std::vector<std::array<uint8_t, 6>> kParams = {
    {0, 0, 0},        {1, 0, 0},        {2, 0, 0},
    {0, 1, 0},        {0, 0x12, 0},     {1, 1, 0},
    {0, 1, TRC_DEV_FAILED},             {0, 1, TRC_DEV_ONLINE},
    {0, 0x12, TRC_DEV_HOT_SPARE, 1},    {0, 0x12, TRC_DEV_HOT_SPARE, 0},
    {0, 0x12, TRC_DEV_FAILED},          {1, 1, 1},        {1, 2, 2},
    {1, 3, 1},        {0, 0x1A, TRC_DEV_HOT_SPARE, 2},    {1, 10, TRC_DEV_FAILED}};

// One sweep: the commands of one kind on an adapter of the busy machine in one state.
enum class BaseState { Idle, Busy, Ended, Formatting, Faulty };
enum class Sweep { Mailbox, Passthru };
struct SweepCase {
  const char* name;
  BaseState state;
  Sweep sweep;
};
void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }
// The adapter of the busy machine: 0 the 40-LD one, 1 the 8-LD one.
constexpr size_t kAdapters[] = {0, 1};

// Each sweep is a case of its own: all of them are about two hundred thousand commands, each
// followed by a full encoding of the adapter, which the sanitizers slow tenfold.
class ChangeMark : public EmulatorTest, public ::testing::WithParamInterface<std::tuple<size_t, SweepCase>> {
 protected:
  // Runs one command on a copy of `base`; a change of the adapter's state text without the
  // mark is recorded in misses_.
  void probe(const Adapter& base, const std::string& base_text, uint8_t opcode,
             const std::array<uint8_t, 6>& p, std::vector<uint8_t> data, int64_t now) {
    Adapter a = base;
    Command cmd;
    cmd.opcode = opcode;
    std::memcpy(cmd.p, p.data(), 6);
    cmd.data = data.data();
    cmd.length = static_cast<uint32_t>(data.size());
    cmd.emulator_dir = root_.string() + "/emulator";
    execute(a, cmd, now, 1765700000);
    if (a.changed) {
      ++marked_;
      return;
    }
    if (text_of(std::move(a)) == base_text) return;
    std::ostringstream what;
    what << "opcode 0x" << std::hex << int(opcode) << " p=" << int(p[0]) << "," << int(p[1]) << ","
         << int(p[2]) << "," << int(p[3]) << " data[0]=" << int(data[0]);
    if (opcode == TRC_PASSTHRU) what << " target " << int(data[3]) << " cdb 0x" << int(data[6]);
    misses_.push_back(what.str());
  }

  void sweep_mailbox(const Adapter& base, int64_t now) {
    const std::string base_text = text_of(base);
    // The configuration as the adapter answers it, so that writing it back is accepted.
    const std::vector<uint8_t> config = base.fw == FirmwareClass::Ld40 ? render_config40(base)
                                                                  : render_config8(base, base.span_format);
    const std::vector<uint8_t> ones(64, 1);
    for (int op = 0; op < 256; ++op) {
      if (op == TRC_PASSTHRU) continue;
      std::vector<std::array<uint8_t, 6>> params = kParams;
      if (op == TRC_EXT_CMD || op == TRC_EXT2_CMD)
        for (int sub = 0; sub < 256; ++sub) params.push_back({static_cast<uint8_t>(sub), TRC_ENQ3_FULL});
      for (const auto& p : params)
        for (const auto* data : {&ones, &config}) probe(base, base_text, static_cast<uint8_t>(op), p, *data, now);
    }
  }

  void sweep_passthru(const Adapter& base, int64_t now) {
    const std::string base_text = text_of(base);
    for (size_t index = 0; index < base.drives.size(); ++index) {
      if (!base.drives[index].present) continue;
      for (int scsi_op = 0; scsi_op < 256; ++scsi_op)
        // READ / WRITE BUFFER mode 1 buffer 0 with the alarm request first, mode 2 buffer 5
        // (recovery sector) with SEND's alarm request first.
        for (const auto& [mode, buffer, first] : {std::tuple<uint8_t, uint8_t, uint8_t>{1, 0, 0x15},
                                                  std::tuple<uint8_t, uint8_t, uint8_t>{2, 5, 0x01}}) {
            std::vector<uint8_t> data(PASSTHRU_BLOCK_SIZE + 512, 0);
            PassthruBlock b{};
            // 40-LD adapters: channel 0 and target = channel * 16 + target.
            const bool wide = base.fw == FirmwareClass::Ld40;
            b.channel = static_cast<uint8_t>(wide ? 0 : index / kTargetsPerChannel);
            b.target = static_cast<uint8_t>(wide ? index : index % kTargetsPerChannel);
            b.cdb[0] = static_cast<uint8_t>(scsi_op);
            b.cdb[1] = mode;
            b.cdb[2] = buffer;
            b.cdb[4] = 16;
            b.cdb[8] = 16;
            b.cdb_length = 10;
            b.data_length = 512;
            std::memcpy(data.data(), &b, sizeof b);
            data[PASSTHRU_BLOCK_SIZE] = first;
            data[PASSTHRU_BLOCK_SIZE + 1] = 1;
            probe(base, base_text, TRC_PASSTHRU, {}, data, now);
          }
    }
  }

  std::vector<std::string> misses_;
  int marked_ = 0;
};

TEST_P(ChangeMark, EveryCommandThatChangesAnAdapterMarksIt) {
  const auto& [adapter, c] = GetParam();
  create(kBusyMachine);
  const Adapter idle = machine().adapters.at(adapter);
  const int64_t now = static_cast<int64_t>(clock_.tick_ms());
  const int64_t later = now + 3600 * 1000;
  Adapter base = idle;
  int64_t at = now;
  switch (c.state) {
    case BaseState::Idle:
      break;
    case BaseState::Busy:
    case BaseState::Ended:
      // A spare rebuilt for a failed member and a check consistency running, or both ended.
      fail_drive(base, 0x01, 1, now);
      start_op(base, OpKind::ChkCon, 1, now);
      if (c.state == BaseState::Ended) {
        base.changed = false;
        advance(base, later);
        at = later;
      }
      break;
    case BaseState::Formatting:
      // An operation whose end announces nothing (a format on an 8-LD adapter) ends a change too.
      start_op(base, OpKind::Format, 0x12, now);
      at = later;
      break;
    case BaseState::Faulty:
      // Drives with injected faults: one that stops answering, one with a bad block.
      base.drives[0x00].bad_block = 0;
      base.drives[0x02].unresponsive = true;
      break;
  }
  base.changed = false;
  if (c.sweep == Sweep::Mailbox) sweep_mailbox(base, at);
  else sweep_passthru(base, at);
  EXPECT_GT(marked_, 0) << "the sweep reaches the commands that change adapters";
  EXPECT_TRUE(misses_.empty()) << misses_.size() << " unmarked changes, the first: " << misses_.front();
}

INSTANTIATE_TEST_SUITE_P(
    Sweeps, ChangeMark,
    ::testing::Combine(::testing::ValuesIn(kAdapters),
                       ::testing::Values(SweepCase{"idle_mailbox", BaseState::Idle, Sweep::Mailbox},
                                         SweepCase{"idle_passthru", BaseState::Idle, Sweep::Passthru},
                                         SweepCase{"busy_mailbox", BaseState::Busy, Sweep::Mailbox},
                                         SweepCase{"busy_passthru", BaseState::Busy, Sweep::Passthru},
                                         SweepCase{"ended_mailbox", BaseState::Ended, Sweep::Mailbox},
                                         SweepCase{"formatting_mailbox", BaseState::Formatting, Sweep::Mailbox},
                                         SweepCase{"faulty_passthru", BaseState::Faulty, Sweep::Passthru})),
    [](const ::testing::TestParamInfo<std::tuple<size_t, SweepCase>>& info) {
      return std::string(std::get<1>(info.param).name) + (std::get<0>(info.param) == 0 ? "_40ld" : "_8ld");
    });

// The stamp of the state file: a new one for every version written.
rs::sys::FileStamp stamp(const std::filesystem::path& root) {
  return rs::sys::file_stamp(MachineStore(root.string()).state_path());
}

struct UnchangingCase {
  const char* what;
  uint8_t opcode;
  std::array<uint8_t, 6> p;
  uint32_t length;
  std::vector<uint8_t> data;
};

TEST_F(EmulatorTest, CommandsThatChangeNothingLeaveTheStateFileAsItIs) {
  create_preset("40ld");
  HANDLE h = open(0);
  const UnchangingCase cases[] = {
      {"enquiry3", TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL}, 1024, {}},
      {"configuration read", TRC_EXT_CMD, {TRC_EXT_READ_CONFIG40}, 25412, {}},
      {"alarm query", TRC_ALARM, {}, 1, {ALARM_QUERY}},
      {"rebuild progress with nothing running", TRC_REBUILD_PROGRESS, {0, 0x01}, 4, {}},
      {"rebuild of a drive that is no member", TRC_START_REBUILD, {0, 0x13}, 0, {}},
      {"abort with nothing running", TRC_ABORT_CHKCON, {0}, 0, {}},
      {"LD property of no LD", TRC_SET_LD_PROPERTY, {9, 1, 1}, 0, {}},
      {"device state of an empty target", TRC_SET_DEVICE_STATE, {0, 0x0E, TRC_DEV_FAILED}, 0, {}},
      {"rebuild rate out of range", TRC_SET_REBUILD_RATE, {}, 1, {101}},
      {"unknown opcode", 0xFE, {}, 4, {}},
  };
  mailbox(h, TRC_GET_REBUILD_RATE, {}, 1);  // the machine is in this process's cache
  const rs::sys::FileStamp before = stamp(root_);
  ASSERT_TRUE(before.exists);
  for (const UnchangingCase& c : cases) {
    mailbox(h, c.opcode, c.p, c.length, c.data);
    EXPECT_EQ(stamp(root_), before) << c.what;
  }
  // A command that changes the adapter writes a new version.
  ASSERT_EQ(mailbox(h, TRC_SET_REBUILD_RATE, {}, 1, {45}).status, 0);
  EXPECT_NE(stamp(root_), before);
}

std::string raidemu(const std::filesystem::path& root, const std::string& args) {
  rs::test::ToolRun run = rs::test::run_raidsuite(root.string(), "emu " + args);
  EXPECT_EQ(run.code, 0) << args << ": " << run.out;
  return run.out;
}

TEST_F(EmulatorTest, ProcessesTakingTurnsSeeEachOthersChanges) {
  create_preset("40ld");
  HANDLE h = open(0);
  // Each turn writes a state of the same size as the last one, within milliseconds of it.
  for (int turn = 0; turn < 6; ++turn) {
    const uint8_t rate = static_cast<uint8_t>(40 + turn);
    ASSERT_EQ(mailbox(h, TRC_SET_REBUILD_RATE, {}, 1, {rate}).status, 0);
    EXPECT_NE(raidemu(root_, "show").find("rebuild rate " + std::to_string(rate) + "%"), std::string::npos);
    raidemu(root_, "inject media 0 2");
    EXPECT_EQ(mailbox(h, TRC_GET_ERROR_COUNT, {0, 0x02}, 2).data[0], turn + 1) << "turn " << turn;
  }
}

TEST_F(EmulatorTest, AFaultInjectedFromOutsideMeetsTheNextCommand) {
  create_preset("40ld");
  HANDLE h = open(0);
  ASSERT_EQ(mailbox(h, TRC_GET_REBUILD_RATE, {}, 1).status, 0);
  raidemu(root_, "inject status 0x23 --count 2 --opcode 0x23");
  EXPECT_EQ(mailbox(h, TRC_GET_REBUILD_RATE, {}, 1).status, 0x23);
  // The fault's count as this process used it is what the other process sees.
  EXPECT_NE(raidemu(root_, "show").find("1 more"), std::string::npos);
  EXPECT_EQ(mailbox(h, TRC_GET_REBUILD_RATE, {}, 1).status, 0x23);
  EXPECT_EQ(mailbox(h, TRC_GET_REBUILD_RATE, {}, 1).status, 0);
  EXPECT_EQ(raidemu(root_, "show").find("fault"), std::string::npos);
}

TEST_F(EmulatorTest, LongOperationAdvancesForAReaderAndItsEndIsWrittenOnce) {
  create("adapter class=40 channels=2 chkcon-seconds=100\ndisk 0 0\ndisk 0 1\nld raid=1 drives=0:0,0:1\n");
  // Two emulators of one machine keep a cache each, as two processes do.
  Emulator starter(root_.string()), reader(root_.string());
  auto command = [](Emulator& e, uint8_t opcode, std::array<uint8_t, 6> p) {
    IoctlBuffer buf(4);
    FillMailboxRequest(buf.header(), 4, MAILBOX_TIMEOUT_INTERACTIVE, opcode, p.data());
    EXPECT_TRUE(e.miniport(0, buf.bytes(), static_cast<uint32_t>(buf.size())));
    uint32_t percent = 0;
    std::memcpy(&percent, buf.data(), 4);
    return std::make_pair(buf.mailbox().status, percent);
  };
  ASSERT_EQ(command(starter, TRC_START_CHKCON, {0}).first, 0);
  const rs::sys::FileStamp started = stamp(root_);
  uint32_t last = 0;
  for (int step = 1; step <= 4; ++step) {
    clock_.advance(20 * 1000);
    auto [status, percent] = command(reader, TRC_CHKCON_PROGRESS, {0});
    EXPECT_EQ(status, 0);
    EXPECT_GT(percent, last) << "step " << step;
    last = percent;
    EXPECT_EQ(stamp(root_), started) << "progress is read, not written";
  }
  clock_.advance(30 * 1000);
  EXPECT_EQ(command(reader, TRC_CHKCON_PROGRESS, {0}).second, 100u);
  const rs::sys::FileStamp ended = stamp(root_);
  EXPECT_NE(ended, started);
  // The other emulator finds the operation ended as the reader wrote it, without writing again.
  auto background = command(starter, TRC_EXT2_CMD, {TRC_EXT2_BACKGROUND_STATE});
  EXPECT_EQ(background.second & 0xFF, BG_ENDED);
  EXPECT_EQ(stamp(root_), ended);
}

}  // namespace
}  // namespace rs::emu::test
