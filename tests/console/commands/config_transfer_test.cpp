// The configuration moved between the console and the adapter through the request engine,
// on the local route and through raidserver, against the emulated adapters: a write whose
// last piece the adapter refuses leaves the adapter and, after the re-read, the console as
// they were; the recovery sectors found by the scan and written after configuration writes.
// And the exit test's questions on the headless kit.
#include <gtest/gtest.h>

#include <functional>

#include "adapter/trc_opcodes.h"
#include "console/config/model_queries.h"
#include "platform/kit/format.h"
#include "tests/console/commands/config_host_fixture.h"
#include "tests/console/config/recovery_sector_reader.h"

namespace {

using cfgtest::RouteCase;
using enginetest::EngineMachine;

class ConfigTransferTest : public cfgtest::ConfigEngineTest {};

bool SameLogicalDrives(const ConfigImage& a, const ConfigImage& b) {
  return a.ld_count == b.ld_count && std::memcmp(a.ld, b.ld, sizeof a.ld) == 0;
}

TEST_P(ConfigTransferTest, AWriteTheAdapterRefusesChangesNothing) {
  EngineMachine machine(RouteHost("XFERA"), RouteAddress("XFERA"),
                        GetParam().preset);
  ASSERT_NO_FATAL_FAILURE(Connect(machine));
  const auto start = std::make_unique<ConfigImage>(Model().previous());
  const std::string shown = Show(machine);
  ConfigTransfer transfer(host);

  // Through raidserver the 8-LD record of 2204 bytes goes in three pieces; the adapter
  // refuses the write that the third one completes.
  Model().DeleteLogicalDrive(1);
  Model().ApplyArrayTable(true);
  const std::vector<std::string> fault =
      Eight() ? std::vector<std::string>{"inject", "status", "16", "--opcode", "0x68", "--count", "1"}
              : std::vector<std::string>{"inject", "status", "16", "--opcode", "0xA1", "--sub", "0x0D", "--count", "1"};
  ASSERT_EQ(machine.Emu(fault), 0);
  host.polled_waits = 0;
  EXPECT_EQ(transfer.WriteConfiguration(), 1);
  EXPECT_EQ(host.polled_waits, 1) << "the poll device keeps the session alive during the write";
  EXPECT_EQ(Boxes(), std::vector<std::string>{Box(14, 15)});
  EXPECT_EQ(windows->First(), nullptr) << "the notice is taken away";
  EXPECT_EQ(Log().find(windows->String(666)), std::string::npos);
  EXPECT_EQ(Show(machine), shown);

  host.view->Refresh(REFRESH_FULL);
  EXPECT_TRUE(SameLogicalDrives(Model().previous(), *start));
  EXPECT_TRUE(SameLogicalDrives(Model().current(), *start));
  EXPECT_EQ(Model().LogicalDriveCount(), 2);

  // The same write goes through when the adapter takes it, and is logged with its report.
  Model().DeleteLogicalDrive(1);
  Model().ApplyArrayTable(true);
  EXPECT_EQ(transfer.WriteConfiguration(), 0);
  EXPECT_NE(Log().find(windows->String(666)), std::string::npos);
  host.view->Refresh(REFRESH_FULL);
  EXPECT_EQ(Model().LogicalDriveCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Routes, ConfigTransferTest,
                         testing::Values(RouteCase{"local_40ld", "40ld", false},
                                         RouteCase{"local_8ld", "8ld", false},
                                         RouteCase{"raidserver_40ld", "40ld", true},
                                         RouteCase{"raidserver_8ld", "8ld", true}),
                         cfgtest::route_name);

// Two 40-LD adapters; the second is a recovery board carrying two recovery devices.
constexpr char kRecoveryTopology[] = R"(adapter class=40 channels=2
disk 0 0 size=8G
disk 0 1 size=8G
disk 0 2 size=8G
ld raid=5 drives=0:0,0:1,0:2
adapter class=40 channels=2 recovery=1 subsystem-id=)";
constexpr char kRecoveryDevices[] = R"(
disk 0 0 size=8G
disk 0 1 size=8G
ld raid=1 drives=0:0,0:1
device 0 5 type=recovery
device 1 2 type=recovery
)";

class RecoveryTest : public cfgtest::ConfigEngineTest {
 protected:
  std::vector<RecoveryEntry> ReadSector(int channel, int target) {
    std::uint8_t sector[RECOVERY_SECTOR_SIZE] = {};
    std::uint32_t size = 0;
    std::vector<RecoveryEntry> entries;
    EXPECT_EQ(issue_adapter_call(1 * 256 + TRC_RECOVERY_SECTOR, 1, target, channel, sizeof sector, &size, sector), 0);
    EXPECT_TRUE(parse_recovery_sector(sector, &entries));
    return entries;
  }
};

TEST_P(RecoveryTest, SectorsFoundByTheScanWrittenAfterConfigurationWrites) {
  EngineMachine machine(RouteHost("DR"), RouteAddress("DR"), "40ld");
  const std::string topology = (directory / "topology").string();
  // Locally a board of kind 1 whose firmware keeps recovery devices; raidserver does not pass
  // the firmware's recovery-support query, so there a board of kind 0.
  std::ofstream(topology) << kRecoveryTopology << (GetParam().tcp ? RECOVERY_BOARD_IDS[2] : RECOVERY_BOARD_IDS[0])
                          << kRecoveryDevices;
  ASSERT_EQ(machine.Emu({"create", "--topology", topology}), 0);
  ASSERT_NO_FATAL_FAILURE(Connect(machine));

  kit::UI_WINDOW_OBJECT* item = host.window.Find("DISASTER_RECOVERY");
  ASSERT_NE(item, nullptr);
  DisasterRecovery& recovery = host.recovery;
  recovery.Scan(2);
  EXPECT_EQ(recovery.Table().adapter, 1);
  EXPECT_EQ(recovery.Table().member_count, 2);
  EXPECT_EQ(recovery.Table().member[0 * 16 + 5][0], 1);
  EXPECT_EQ(recovery.Table().member[1 * 16 + 2][0], 1);
  EXPECT_EQ(item->ObjectFlags() & kit::WOF_NON_SELECTABLE, 0u);

  host.status[0] = host.status[1] = "";
  host.device_count = 3;
  EXPECT_EQ(recovery.WriteSectors(false), RECOVERY_WRITTEN);
  EXPECT_TRUE(Boxes().empty()) << "successes are only logged when not asked for";
  EXPECT_EQ(host.status[0], kit::Sprintf(windows->String(170), {3})) << "the status bar's texts come back";
  EXPECT_EQ(host.status[1], kit::Sprintf(windows->String(171), {1}));
  EXPECT_EQ(host.busy, 0);
  for (auto [channel, target] : {std::pair{0, 5}, std::pair{1, 2}}) {
    const std::vector<RecoveryEntry> entries = ReadSector(channel, target);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].adapter, 0);
    EXPECT_EQ(entries[0].raid_level, 5);
    EXPECT_EQ(entries[1].adapter, 1);
    EXPECT_EQ(entries[1].raid_level, 1);
  }
  EXPECT_NE(Log().find("Disaster recovery written to Adapter 1, channel 1, target 2, LUN 0"), std::string::npos);

  // A configuration write rewrites them: adapter 0 without its logical drive.
  Model().DeleteLogicalDrive(0);
  Model().ApplyArrayTable(true);
  ASSERT_EQ(ConfigTransfer(host).WriteConfiguration(), 0);
  const std::vector<RecoveryEntry> entries = ReadSector(0, 5);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].adapter, 1);

  // By hand (15021) every written device is said; in view-only mode there is nothing to do.
  commands.Handle(kit::KitEvent(EV_WRITE_RECOVERY_SECTORS));
  EXPECT_EQ(Boxes().size(), 2u);
  backend.services.messageBoxes.clear();
  AccessMode = 1;
  commands.Handle(kit::KitEvent(EV_WRITE_RECOVERY_SECTORS));
  EXPECT_EQ(Boxes(), std::vector<std::string>{windows->String(160) + "|" + windows->String(874)});
}

INSTANTIATE_TEST_SUITE_P(Routes, RecoveryTest,
                         testing::Values(RouteCase{"local", "40ld", false},
                                         RouteCase{"raidserver", "40ld", true}),
                         cfgtest::route_name);

// The exit test: nothing is sent to an adapter, so the queue has no session.
class ExitTest : public ShellTest {
 protected:
  ExitTest() {
    reset_engine_globals(), ChannelCount = 2;
    host.view = std::make_unique<AdapterView>(host);
  }
  ~ExitTest() override { reset_engine_globals(); }
  void Answer(kit::MessageAnswer answer) { backend.services.messageAnswers.push_back(answer); }
  std::string Box(int message) { return windows->String(160) + "|" + windows->String(message + 1); }
  AdapterModel& Model() { return host.view->model(); }

  cfgtest::RecordingConfigHost host;
  ConfigTransfer transfer{host};
};

TEST_F(ExitTest, NewLogicalDrivesAskOnceEachUntilACancel) {
  for (int ld : {0, 3, 5}) Model().marks(ld).initialize_running = -1;
  Answer(kit::MessageAnswer::Ok);
  Answer(kit::MessageAnswer::Cancel);
  EXPECT_EQ(transfer.MayExit(), 0);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Box(77), Box(77)}));

  Answer(kit::MessageAnswer::Ok), Answer(kit::MessageAnswer::Ok), Answer(kit::MessageAnswer::Ok);
  Answer(kit::MessageAnswer::Ok);
  EXPECT_EQ(transfer.MayExit(), 1);
  EXPECT_EQ(Boxes().back(), Box(1)) << "then the exit question";
}

TEST_F(ExitTest, RunningOperationsRefuseTheEndButReconstructionsAreWeighedBySaveAndExit) {
  struct Case {
    const char* name;
    std::function<void(AdapterModel&)> set;
    std::uint8_t access;
    int may_exit;
    std::vector<int> messages;
  } cases[] = {
      {"format", [](AdapterModel& m) { m.flags(1, 3).format_running = 1; }, 0, 0, {34}},
      {"rebuild", [](AdapterModel& m) {
         device_of(m.current(), 0, 2).type = DEV_TYPE_DISK;
         device_of(m.current(), 0, 2).state = DEV_STATE_REBUILDING;
       }, 0, 0, {34}},
      {"check", [](AdapterModel& m) { m.marks(7).check_running = 1; }, 0, 0, {34}},
      {"rebuild seen by a view-only console", [](AdapterModel& m) { m.flags(0, 0).diagnostic_running = 1; }, 1, 1, {}},
      {"reconstruction with an unsaved configuration", [](AdapterModel& m) { m.marks(2).migration_running = 1; }, 0, 1, {1}},
  };
  for (const Case& c : cases) {
    host.view = std::make_unique<AdapterView>(host);
    host.save_on_exit = 1;
    c.set(Model());
    AccessMode = c.access;
    backend.services.messageBoxes.clear();
    backend.services.messageAnswers.clear();
    Answer(kit::MessageAnswer::Ok);
    EXPECT_EQ(transfer.MayExit(), c.may_exit) << c.name;
    std::vector<std::string> expected;
    for (int m : c.messages) expected.push_back(Box(m));
    EXPECT_EQ(Boxes(), expected) << c.name;
    EXPECT_EQ(windows->First(), nullptr) << c.name;
  }
}

TEST_F(ExitTest, SaveAndExitWindowAnswers) {
  host.save_on_exit = 1;
  EXPECT_EQ(transfer.OperationRunning(0), 0);
  struct Case {
    int event;
    int expected;
  } cases[] = {{14006, 2}, {ANSWER_CANCEL, 0}};
  for (const Case& c : cases) {
    events->Put(kit::KitEvent(29001));  // another event: the window waits on
    events->Put(kit::KitEvent(c.event));
    EXPECT_EQ(transfer.SaveAndExit(), c.expected) << c.event;
    EXPECT_EQ(windows->First(), nullptr) << "the window is taken out";
  }
  EXPECT_TRUE(Boxes().empty());

  AccessMode = 1;  // view only: no window, no question
  EXPECT_EQ(transfer.SaveAndExit(), 2);
  host.save_on_exit = 0;
  AccessMode = 0;
  EXPECT_EQ(transfer.SaveAndExit(), 2);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ExitTest, QueriesOfRunningOperationsAndDriveUse) {
  EXPECT_EQ(LdOperationRunning(Model(), 1, 1, 1), 0);
  Model().marks(4).check_running = 1;
  Model().marks(6).migration_running = 1;
  struct Case {
    int i, c, r, expected;
  } cases[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
  for (const Case& c : cases) EXPECT_EQ(LdOperationRunning(Model(), c.i, c.c, c.r), c.expected) << c.i << c.c << c.r;

  // Drive 0:1 in logical drives 0 and 1: where the higher one ends on it.
  ConfigImage& image = Model().current();
  image.ld_count = 2;
  for (int ld : {0, 1}) {
    image.ld[ld].arms = 2;
    image.ld[ld].arm[0].span_count = image.ld[ld].arm[1].span_count = 1;
    image.ld[ld].arm[0].drive[0] = 0x00;
    image.ld[ld].arm[1].drive[0] = 0x10;  // channel 0, target 1
  }
  image.ld[0].span_start[0] = 0, image.ld[0].span_length[0] = 2048 * 100;
  image.ld[1].span_start[0] = 2048 * 100, image.ld[1].span_length[0] = 2048 * 50;
  EXPECT_EQ(DeviceUsedMb(Model(), 0, 1), 150u);
  EXPECT_EQ(DeviceUsedMb(Model(), 0, 2), 0u) << "a drive of no logical drive";
}

}  // namespace
