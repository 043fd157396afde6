// The configuration moved between the console and the adapter through the request engine,
// on the local route and through raidserver, against the emulated adapters: a write whose
// last piece the adapter refuses leaves the adapter and, after the re-read, the console as
// they were; a configuration saved to a file, cleared and loaded back is what the adapter held.
// And the exit test's questions on the headless kit.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "console/access/activity_log.h"
#include "console/access/config_records.h"
#include "console/access/console_routes.h"
#include "console/access/engine_globals.h"
#include "console/access/ntrc/local_exec.h"
#include "console/config/config_converters.h"
#include "console/config/config_file.h"
#include "adapter/trc_opcodes.h"
#include "console/access/front_door.h"
#include "console/shell/config_transfer.h"
#include "console/shell/disaster_recovery.h"
#include "console/shell/message_helpers.h"
#include "emulator/cli.h"
#include "tests/console/access/engine_fakes.h"
#include "tests/console/access/engine_machine.h"
#include "tests/console/shell/shell_fixture.h"

namespace {

using enginetest::EngineMachine;

// Runs the queue while a poster waits, as the console's timer does.
class QueuePump : public EventPump {
 public:
  // Keeps a reference to the queue, which must outlive the pump.
  explicit QueuePump(RequestQueue& queue) : queue_(queue) {}
  // Each pump runs the queued requests and always reports true, so a poster waiting on it keeps
  // pumping until its request is done.
  bool PumpOnce() override {
    queue_.run_requests();
    return true;
  }

 private:
  RequestQueue& queue_;
};

// `tcp` sends the login through raidserver instead of the local route. `address` names the
// emulated machine. With the 4 added in the save test, every address across the instantiations
// differs.
struct RouteCase {
  const char* name;
  const char* preset;
  bool tcp;
  int address;
};

class ConfigTransferTest : public ShellTest, public testing::WithParamInterface<RouteCase> {
 protected:
  // Globals are reset first, so converters, services and routes are installed on a clean engine.
  // The destructor uninstalls them and resets again.
  ConfigTransferTest() {
    reset_engine_globals();
    install_config_converters();
    SetSpanFormat(0, SPAN_FORMAT_CLEAR_ALL);
    set_engine_services(&services);
    set_route_selector(&routes);
    set_console_directory(directory.string());
    // Only the log line's time stamp format is given a string here.
    services.strings[400] = "%s %s";  // the log line's time stamp format
  }
  ~ConfigTransferTest() override {
    CloseLocalLayer();
    set_route_selector(nullptr);
    set_engine_services(nullptr);
    set_config_converters(nullptr);
    reset_engine_globals();
    std::filesystem::remove_all(directory);
  }

  // The poll state, channel count and 8-LD flag are set after a successful login.
  void Login(EngineMachine& machine, bool eight) {
    ASSERT_TRUE(machine.Login(routes, queue, GetParam().tcp));
    PollState = POLL_BUSY;  // the change notifications are not what these tests follow
    ChannelCount = 2;
    Adapter8LdFlags[0] = eight ? 1 : 0;
  }

  // The emulator's own listing of the adapter, used to compare its state before and after.
  std::string Show(EngineMachine& machine) {
    std::ostringstream out, err;
    EXPECT_EQ(rs::emu::run_emulator_cli(machine.root(), {"show"}, out, err), 0) << err.str();
    return out.str();
  }

  std::string Log() {
    std::ifstream in(console_log_path());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The process id in the name keeps concurrent test processes out of each other's directory.
  std::filesystem::path directory = std::filesystem::temp_directory_path() /
                                    ("config-transfer-" + std::to_string(::getpid()));
  enginetest::RecordingServices services;
  ConsoleRoutes routes;
  RequestQueue queue;
  QueuePump pump{queue};
  AdapterModel model;
};

// The whole `ld` array is compared, including records past ld_count, so stale unused slots must
// match too.
bool SameLogicalDrives(const ConfigImage& a, const ConfigImage& b) {
  return a.ld_count == b.ld_count && std::memcmp(a.ld, b.ld, sizeof a.ld) == 0;
}

TEST_P(ConfigTransferTest, AWriteTheAdapterRefusesChangesNothing) {
  std::filesystem::create_directories(directory);
  const bool eight = std::string(GetParam().preset) == "8ld";
  EngineMachine machine(std::string("XFERA") + std::to_string(GetParam().address), GetParam().address,
                        GetParam().preset);
  Login(machine, eight);
  ConfigTransfer transfer(model, queue, pump, windows.get());
  ASSERT_EQ(transfer.Reread(), 0);
  // The configuration read at the start is copied before the model is changed.
  const auto start = std::make_unique<ConfigImage>(model.previous());
  const std::string shown = Show(machine);

  // Through raidserver the 8-LD record of 2204 bytes goes in three pieces; the adapter
  // refuses the write that the third one completes.
  model.DeleteLogicalDrive(1);
  model.ApplyArrayTable(true);
  // One write on the opcode for this adapter class is answered with status 16, and only once.
  const std::vector<std::string> fault =
      eight ? std::vector<std::string>{"inject", "status", "16", "--opcode", "0x68", "--count", "1"}
            : std::vector<std::string>{"inject", "status", "16", "--opcode", "0xA1", "--sub", "0x0D", "--count", "1"};
  ASSERT_EQ(machine.Emu(fault), 0);
  // A refused write returns 1 and shows one box. The log gets no line with string 666, and the
  // adapter's listing is unchanged.
  EXPECT_EQ(transfer.WriteConfiguration(), 1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{windows->String(160) + "|" + windows->String(15) + "\n" + windows->String(16)});
  EXPECT_EQ(windows->First(), nullptr) << "the notice is taken away";
  EXPECT_EQ(Log().find(windows->String(666)), std::string::npos);
  EXPECT_EQ(Show(machine), shown);

  // After the re-read, both the previous and the current image equal the start again, with both
  // logical drives.
  ASSERT_EQ(transfer.Reread(), 0);
  EXPECT_TRUE(SameLogicalDrives(model.previous(), *start));
  EXPECT_TRUE(SameLogicalDrives(model.current(), *start));
  EXPECT_EQ(model.LogicalDriveCount(), 2);
}

TEST_P(ConfigTransferTest, SavedClearedAndLoadedBackIsTheStart) {
  std::filesystem::create_directories(directory);
  const bool eight = std::string(GetParam().preset) == "8ld";
  EngineMachine machine(std::string("XFERB") + std::to_string(GetParam().address), GetParam().address + 4,
                        GetParam().preset);
  Login(machine, eight);
  ConfigTransfer transfer(model, queue, pump, windows.get());
  ASSERT_EQ(transfer.Reread(), 0);
  const auto start = std::make_unique<ConfigImage>(model.previous());
  ASSERT_EQ(start->ld_count, 2);
  const std::string file = (directory / "saved.cfg").string();
  ASSERT_EQ(save_config_file(model, file), CONFIG_FILE_OK);

  // Clearing empties the model and the adapter, shows a single box with message 82 and leaves
  // nothing to re-read.
  transfer.ClearConfiguration();
  EXPECT_EQ(model.LogicalDriveCount(), 0);
  EXPECT_EQ(model.ArrayCount(), 0);
  EXPECT_EQ(Show(machine).find("LD 0"), std::string::npos);
  EXPECT_EQ(Boxes(), std::vector<std::string>{windows->String(160) + "|" + windows->String(82)});
  ASSERT_EQ(transfer.Reread(), 0);
  EXPECT_EQ(model.previous().ld_count, 0);

  // Loading: the file's image becomes the configuration written.
  ASSERT_EQ(load_config_file(model, file), CONFIG_FILE_OK);
  // Setting previous to the loaded image makes the transfer write that image. The write opcode is
  // again 2 on 8-LD and 87 on 40-LD.
  model.previous() = model.current();
  ASSERT_EQ(transfer.RunConfigTransfer(eight ? 2 : 87, store_request_status), 0);
  ASSERT_EQ(transfer.Reread(), 0);
  EXPECT_TRUE(SameLogicalDrives(model.previous(), *start));
  EXPECT_EQ(model.ArrayCount(), 2);

  // A write of what is shown is logged with the report.
  EXPECT_EQ(transfer.WriteConfiguration(), 0);
  EXPECT_NE(Log().find(windows->String(666)), std::string::npos);
  EXPECT_EQ(Boxes().size(), 1u);
}

// Two 40-LD adapters; the second is a recovery board carrying two recovery devices.
constexpr char kRecoveryTopology[] = R"(adapter class=40 channels=2
disk 0 0 size=8G
disk 0 1 size=8G
disk 0 2 size=8G
ld raid=5 drives=0:0,0:1,0:2
adapter class=40 channels=2 recovery=1 subsystem-id=)";
// Appended after the second adapter's subsystem id, this gives the recovery board a RAID 1 logical
// drive and two recovery devices, at 0:5 and 1:2.
constexpr char kRecoveryDevices[] = R"(
disk 0 0 size=8G
disk 0 1 size=8G
ld raid=1 drives=0:0,0:1
device 0 5 type=recovery
device 1 2 type=recovery
)";

class RecoveryTest : public ConfigTransferTest {
 protected:
  // Reads one recovery device's sector, given by channel and target, through the adapter call and
  // parses it. The expectations do not stop the test, so a failed read or parse gives an empty
  // list.
  std::vector<RecoveryEntry> ReadSector(int channel, int target) {
    std::uint8_t sector[RECOVERY_SECTOR_SIZE] = {};
    std::uint32_t size = 0;
    std::vector<RecoveryEntry> entries;
    EXPECT_EQ(issue_adapter_call(1 * 256 + TRC_RECOVERY_SECTOR, 1, target, channel, sizeof sector, &size, sector), 0);
    EXPECT_TRUE(parse_recovery_sector(sector, &entries));
    return entries;
  }
};

// The scan finds adapter 1 as the recovery board, with its two members stored at channel × 16 +
// target. The disaster recovery menu item stays selectable.
TEST_P(RecoveryTest, SectorsFoundByTheScanWrittenAfterConfigurationWrites) {
  std::filesystem::create_directories(directory);
  EngineMachine machine(std::string("DR") + std::to_string(GetParam().address), GetParam().address, "40ld");
  const std::string topology = (directory / "topology").string();
  // Locally a board of kind 1 whose firmware keeps recovery devices; raidserver does not pass
  // the firmware's recovery-support query, so there a board of kind 0.
  std::ofstream(topology) << kRecoveryTopology << (GetParam().tcp ? RECOVERY_BOARD_IDS[2] : RECOVERY_BOARD_IDS[0])
                          << kRecoveryDevices;
  ASSERT_EQ(machine.Emu({"create", "--topology", topology}), 0);
  Login(machine, false);

  kit::UIW_WINDOW main_window("MAIN_RAID_WINDOW_KX");
  kit::UI_WINDOW_OBJECT* item = main_window.Find("DISASTER_RECOVERY");
  ASSERT_NE(item, nullptr);
  DisasterRecovery recovery(queue, pump, windows.get());
  recovery.Scan(&main_window, 2);
  EXPECT_EQ(recovery.Table().adapter, 1);
  EXPECT_EQ(recovery.Table().member_count, 2);
  EXPECT_EQ(recovery.Table().member[0 * 16 + 5][0], 1);
  EXPECT_EQ(recovery.Table().member[1 * 16 + 2][0], 1);
  EXPECT_EQ(item->ObjectFlags() & kit::WOF_NON_SELECTABLE, 0u);

  // Each sector lists both adapters in order: adapter 0's RAID 5 and adapter 1's RAID 1.
  EXPECT_EQ(recovery.WriteSectors(false), RECOVERY_WRITTEN);
  EXPECT_TRUE(Boxes().empty()) << "successes are only logged when not asked for";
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
  ConfigTransfer transfer(model, queue, pump, windows.get(), &recovery);
  ASSERT_EQ(transfer.Reread(), 0);
  model.DeleteLogicalDrive(0);
  model.ApplyArrayTable(true);
  ASSERT_EQ(transfer.WriteConfiguration(), 0);
  const std::vector<RecoveryEntry> entries = ReadSector(0, 5);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].adapter, 1);

  // With access mode 1, an asked-for write reports nothing to do.
  AccessMode = 1;
  EXPECT_EQ(recovery.WriteSectors(true), RECOVERY_NOTHING_TO_DO);
}

INSTANTIATE_TEST_SUITE_P(Routes, RecoveryTest,
                         testing::Values(RouteCase{"local", "40ld", false, 140},
                                         RouteCase{"raidserver", "40ld", true, 141}),
                         [](const testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

// The exit test: nothing is sent to an adapter, so the queue has no session.
class ExitTest : public ShellTest {
 protected:
  // Never runs anything, since these tests post no requests.
  class NoPump : public EventPump {
   public:
    bool PumpOnce() override { return false; }
  };
  ExitTest() { reset_engine_globals(), ChannelCount = 2; }
  ~ExitTest() override { reset_engine_globals(); }
  // Answers are queued and consumed in order by the message boxes that follow.
  void Answer(kit::MessageAnswer answer) { backend.services.messageAnswers.push_back(answer); }
  // The expected box for a message: title string 160 and text string message + 1, so Box(77) shows
  // string 78.
  std::string Box(int message) { return windows->String(160) + "|" + windows->String(message + 1); }

  RequestQueue queue;
  NoPump pump;
  AdapterModel model;
  ConfigTransfer transfer{model, queue, pump, windows.get()};
};

// Three new logical drives each ask. Ok then Cancel stops after the second box and refuses the
// exit. The next run answers all three and then the exit question itself.
TEST_F(ExitTest, NewLogicalDrivesAskOnceEachUntilACancel) {
  for (int ld : {0, 3, 5}) model.marks(ld).initialize_running = -1;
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
  // Each case gets a fresh model and transfer, with save on exit set and a single Ok queued.
  // Format, rebuild and check running refuse the end with box 34. A view-only console gets no box
  // and may exit. A migration goes on to the exit question.
  for (const Case& c : cases) {
    AdapterModel fresh;
    ConfigTransfer exit(fresh, queue, pump, windows.get());
    exit.save_on_exit = 1;
    c.set(fresh);
    AccessMode = c.access;
    backend.services.messageBoxes.clear();
    backend.services.messageAnswers.clear();
    Answer(kit::MessageAnswer::Ok);
    EXPECT_EQ(exit.MayExit(), c.may_exit) << c.name;
    std::vector<std::string> expected;
    for (int m : c.messages) expected.push_back(Box(m));
    EXPECT_EQ(Boxes(), expected) << c.name;
    EXPECT_EQ(windows->First(), nullptr) << c.name;
  }
}

TEST_F(ExitTest, SaveAndExitWindowAnswers) {
  transfer.save_on_exit = 1;
  EXPECT_EQ(transfer.OperationRunning(0), 0);
  struct Case {
    int event;
    int expected;
  } cases[] = {{14006, 2}, {ANSWER_CANCEL, 0}};
  for (const Case& c : cases) {
    // The unrelated event comes first, so the window has to pass over it to reach the answer.
    // Event 14006 gives 2 and a cancel gives 0.
    events->Put(kit::KitEvent(29001));  // another event: the window waits on
    events->Put(kit::KitEvent(c.event));
    EXPECT_EQ(transfer.SaveAndExit(), c.expected) << c.event;
    EXPECT_EQ(windows->First(), nullptr) << "the window is taken out";
  }
  EXPECT_TRUE(Boxes().empty());

  // Both view-only access and save-on-exit off give 2 at once, with no window and no box.
  AccessMode = 1;  // view only: no window, no question
  EXPECT_EQ(transfer.SaveAndExit(), 2);
  transfer.save_on_exit = 0;
  AccessMode = 0;
  EXPECT_EQ(transfer.SaveAndExit(), 2);
  EXPECT_TRUE(Boxes().empty());
}

// Every combination of route and adapter class, each with its own machine address.
INSTANTIATE_TEST_SUITE_P(Routes, ConfigTransferTest,
                         testing::Values(RouteCase{"local_40ld", "40ld", false, 130},
                                         RouteCase{"local_8ld", "8ld", false, 131},
                                         RouteCase{"raidserver_40ld", "40ld", true, 132},
                                         RouteCase{"raidserver_8ld", "8ld", true, 133}),
                         [](const testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

}  // namespace
