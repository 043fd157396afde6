// The main window's configuration commands against emulated adapters, on the local route and
// through raidserver, as the main window hands them their events: the wizard's finished
// configuration written, clearing with its two confirmations, a configuration saved, cleared
// and loaded back, policy changes that send only what differs, deleting a logical drive with
// the renumbering of the later ones, the wizard's hot-spare changes and the unsaved
// configuration at the exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "console/config/config_file.h"
#include "console/config/config_converters.h"
#include "console/config/model_queries.h"
#include "console/views/operation_flows.h"
#include "console/views/reconstruction_windows.h"
#include "platform/kit/button.h"
#include "tests/console/commands/config_host_fixture.h"
#include "tests/console/views/flow_fixture.h"
#include "tests/support/tool_run.h"
#include "tests/support/waits.h"

namespace {

using cfgtest::RouteCase;
using enginetest::EngineMachine;

constexpr RouteCase kAllRoutes[] = {{"local_40ld", "40ld", false},
                                    {"local_8ld", "8ld", false},
                                    {"raidserver_40ld", "40ld", true},
                                    {"raidserver_8ld", "8ld", true}};

class ConfigCommandsTest : public cfgtest::ConfigEngineTest {
 protected:
  bool QueueEmpty() {
    kit::KitEvent left;
    return events->Get(left, kit::GetMode::NoWait) != 0;
  }
  static int Count(const std::vector<std::string>& lines, const std::string& part) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.find(part) != std::string::npos; }));
  }
};

TEST_P(ConfigCommandsTest, ClearOnlyAfterBothConfirmations) {
  EngineMachine machine(RouteHost("CLR"), RouteAddress("CLR"),
                        GetParam().preset);
  ASSERT_NO_FATAL_FAILURE(Connect(machine));
  const std::string start = Show(machine);
  host.perf_on = true;
  // Read-modify-write does not change under logical drives.
  commands.Handle(kit::KitEvent(EV_RMW_ON));
  EXPECT_EQ(Boxes(), std::vector<std::string>{Box(819)});
  backend.services.messageBoxes.clear();
  struct Case {
    const char* name;
    std::initializer_list<int> answers;
  } kept[] = {
      {"cancel at the first", {ANSWER_CANCEL}},
      {"cancel at the second", {ANSWER_OK, ANSWER_CANCEL}},
      {"the second closed without an answer", {ANSWER_OK}},
  };
  for (const Case& c : kept) {
    AnswerWindows(c.answers);
    EXPECT_TRUE(commands.Handle(kit::KitEvent(EV_CLEAR_CONFIG))) << c.name;
    EXPECT_TRUE(QueueEmpty()) << c.name << ": each window asked once";
    EXPECT_EQ(Show(machine), start) << c.name;
    EXPECT_EQ(Model().LogicalDriveCount(), 2) << c.name;
    EXPECT_TRUE(Boxes().empty()) << c.name;
    EXPECT_EQ(windows->First(), nullptr) << c.name;
  }

  // A console-wide operation in progress refuses the command before any question.
  host.pending_operation = 14;
  AnswerWindows({ANSWER_OK, ANSWER_OK});
  commands.Handle(kit::KitEvent(EV_CLEAR_CONFIG));
  EXPECT_EQ(Boxes(), std::vector<std::string>{Box(45)});
  EXPECT_EQ(Model().LogicalDriveCount(), 2);
  host.pending_operation = 0;
  backend.services.messageBoxes.clear();

  services.strings[127] = windows->String(127);  // as the console's services read it from language.dll
  host.status_bar->SetText("Devices: 6", 1);
  host.status_bar->SetText("Logical drives: 2", 2);
  commands.Handle(kit::KitEvent(EV_CLEAR_CONFIG));
  EXPECT_EQ(Boxes(), std::vector<std::string>{Box(81)});
  EXPECT_EQ(Model().LogicalDriveCount(), 0);
  EXPECT_EQ(Model().ArrayCount(), 0);
  // The clear request's completion says so in the main window's status bar.
  EXPECT_EQ(host.status_bar->FirstText(), windows->String(127));
  EXPECT_EQ(host.status_bar->SecondText(), " ");
  ASSERT_EQ(host.put.size(), 1u);
  EXPECT_EQ(host.put[0].type, 15100) << "the performance monitor is closed";
  for (int c = 0; c < 2; ++c) {
    for (int t = 0; t < 16; ++t) {
      const DeviceRecord& d = device_of(Model().current(), c, t);
      if (d.type == DEV_TYPE_DISK) {
        EXPECT_EQ(d.state, DEV_STATE_READY) << c << ":" << t;
      }
    }
  }
  host.view->Refresh(REFRESH_FULL);
  EXPECT_EQ(Model().LogicalDriveCount(), 0) << "the adapter holds no configuration";
  EXPECT_NE(Show(machine), start);

  // Without logical drives it does, and the adapter keeps it; asking for the present setting
  // sends nothing.
  const std::uint8_t present = host.view->RmwSetting();
  for (const std::uint8_t wanted : {present, static_cast<std::uint8_t>(1 - present), present}) {
    commands.Handle(kit::KitEvent(wanted == 1 ? EV_RMW_ON : EV_RMW_OFF));
    EXPECT_EQ(host.view->RmwSetting(), wanted);
    host.view->Refresh(REFRESH_FULL);
    EXPECT_EQ(host.view->RmwSetting(), wanted) << "as read back";
  }
  EXPECT_NE(Log().find("Read Modify Write is enable in Adapter 0"), std::string::npos);
  EXPECT_NE(Log().find("Read Modify Write is disable in Adapter 0"), std::string::npos);
}

TEST_P(ConfigCommandsTest, SavedClearedAndLoadedBackIsTheStart) {
  EngineMachine machine(RouteHost("SCL"), RouteAddress("SCL"),
                        GetParam().preset);
  ASSERT_NO_FATAL_FAILURE(Connect(machine));
  const std::string start_configured = rs::test::configured_adapters(machine.root());
  const auto start_image = std::make_unique<ConfigImage>(Model().previous());

  host.chosen_file = (directory / "saved.cfg").string();
  commands.Handle(kit::KitEvent(EV_SAVE_CONFIG_FILE));
  EXPECT_EQ(std::filesystem::file_size(host.chosen_file), CONFIG_FILE_SIZE);
  AnswerWindows({ANSWER_OK, ANSWER_OK});
  commands.Handle(kit::KitEvent(EV_CLEAR_CONFIG));
  ASSERT_EQ(Model().LogicalDriveCount(), 0);
  EXPECT_NE(rs::test::configured_adapters(machine.root()), start_configured);

  // Without arrays no question about replacing them; the second confirmation still.
  backend.services.messageBoxes.clear();
  host.save_on_exit = 1;
  AnswerWindows({ANSWER_OK});
  services.strings[525] = "Channel %d, target %d is now %s";
  const std::size_t log_before = Log().size();
  commands.Handle(kit::KitEvent(EV_LOAD_CONFIG_FILE));
  // The activity log names each member, ready a moment ago, once, and no other position.
  std::vector<std::string> state_lines;
  std::istringstream loaded_log(Log().substr(log_before));
  for (std::string line; std::getline(loaded_log, line);) {
    if (line.find(" is now ") != std::string::npos) state_lines.push_back(line.substr(0, line.find(" is now ")));
  }
  const std::vector<std::string> members =
      Eight() ? std::vector<std::string>{"Channel 0, target 0", "Channel 0, target 1", "Channel 1, target 0", "Channel 1, target 15"}
              : std::vector<std::string>{"Channel 0, target 0", "Channel 0, target 1", "Channel 0, target 2",
                                         "Channel 1, target 0", "Channel 1, target 1"};
  EXPECT_EQ(state_lines, members) << Log().substr(log_before);
  EXPECT_TRUE(QueueEmpty());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(host.file_dialogs, (std::vector<int>{EV_SAVE_CONFIG_FILE, EV_LOAD_CONFIG_FILE}));
  EXPECT_EQ(rs::test::configured_adapters(machine.root()), start_configured);
  EXPECT_EQ(Model().LogicalDriveCount(), 2);
  EXPECT_EQ(Model().previous().ld_count, start_image->ld_count);
  EXPECT_EQ(std::memcmp(Model().previous().ld, start_image->ld, sizeof start_image->ld), 0);
  EXPECT_EQ(host.save_on_exit, 0);

  // A file that is no configuration is refused before anything is written, named in the box;
  // with arrays shown the replacement is asked first. The crafted file has the right length,
  // but its last logical drive claims 255 spans with no drives per span.
  const std::string short_file = (directory / "short.cfg").string();
  std::ofstream(short_file) << "not a configuration";
  for (const std::string& bad :
       {short_file, std::string(RAIDSUITE_SOURCE_DIR "/tests/console/config/hostile/arms0_spans255.cfg")}) {
    backend.services.messageBoxes.clear();
    host.chosen_file = bad;
    AnswerWindows({ANSWER_OK});
    commands.Handle(kit::KitEvent(EV_LOAD_CONFIG_FILE));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{Box(37), "|" + bad + " is not a configuration file: it holds no configuration."}))
        << bad;
    EXPECT_EQ(rs::test::configured_adapters(machine.root()), start_configured) << bad;
  }
  host.chosen_file = (directory / "missing.cfg").string();
  AnswerWindows({ANSWER_OK});
  commands.Handle(kit::KitEvent(EV_LOAD_CONFIG_FILE));
  EXPECT_EQ(Boxes().back(), "|" + host.chosen_file + " cannot be opened: No such file or directory.");
  EXPECT_EQ(rs::test::configured_adapters(machine.root()), start_configured);
  EXPECT_EQ(Model().LogicalDriveCount(), 2);
}

TEST_P(ConfigCommandsTest, PolicyChangesSendOnlyWhatDiffers) {
  EngineMachine machine(RouteHost("POL"), RouteAddress("POL"),
                        GetParam().preset);
  ASSERT_NO_FATAL_FAILURE(Connect(machine));
  ASSERT_EQ(machine.Emu({"journal", "on"}), 0);
  Journal(machine);
  const LdRecord& shown = Model().current().ld[0];
  const int read = shown.read_policy, cache = shown.cache_policy;
  const bool write_back = (shown.stripe & 0x80) != 0;

  // What is already set sends nothing: the direct code and the dialog left with OK alike.
  commands.Handle(kit::KitEvent(EV_LD_POLICIES, 0, POLICY_READ_FIRST + read));
  AnswerWindows({ANSWER_OK});
  commands.Handle(kit::KitEvent(EV_LD_POLICIES, 0, 0));
  EXPECT_EQ(Count(Journal(machine), "op=0x26"), 0);

  // One changed policy: one property command, the images and the adapter follow.
  commands.Handle(kit::KitEvent(EV_LD_POLICIES, 0, write_back ? POLICY_WRITE_THROUGH : POLICY_WRITE_BACK));
  std::vector<std::string> sent = Journal(machine);
  EXPECT_EQ(Count(sent, "op=0x26"), 1);
  EXPECT_EQ(Count(sent, "op=0x26 p=00,01,"), 1) << "the write policy of logical drive 0";
  EXPECT_EQ((Model().previous().ld[0].stripe & 0x80) != 0, !write_back);
  EXPECT_TRUE(Boxes().empty());
  host.view->Refresh(REFRESH_FULL);
  EXPECT_EQ((Model().current().ld[0].stripe & 0x80) != 0, !write_back) << "the adapter keeps it";
  EXPECT_EQ(Model().current().ld[0].read_policy, read);

  // A change the adapter refuses is taken back in both images.
  ASSERT_EQ(machine.Emu({"inject", "status", "16", "--opcode", "0x26", "--count", "1"}), 0);
  const int other_cache = cache == 0 ? POLICY_CACHE_LAST : POLICY_CACHE_FIRST;
  commands.Handle(kit::KitEvent(EV_LD_POLICIES, 0, other_cache));
  EXPECT_EQ(Boxes(), std::vector<std::string>{Box(14, 15)});
  EXPECT_EQ(Model().current().ld[0].cache_policy, cache);
  EXPECT_EQ(Model().previous().ld[0].cache_policy, cache);
  host.view->Refresh(REFRESH_FULL);
  EXPECT_EQ(Model().current().ld[0].cache_policy, cache);
}

INSTANTIATE_TEST_SUITE_P(Routes, ConfigCommandsTest, testing::ValuesIn(kAllRoutes), cfgtest::route_name);

// Three logical drives, a spare dedicated to the first and one to the last, a ready disk.
constexpr char kThreeLdTopology[] = R"(adapter class=40 channels=2
disk 0 0 size=8G
disk 0 1 size=8G
disk 0 2 size=8G
disk 0 3 size=8G
disk 1 0 size=8G
disk 1 1 size=8G
disk 1 2 size=8G
disk 1 3 size=8G
disk 1 4 size=8G
ld raid=1 drives=0:0,0:1
ld raid=1 drives=0:2,0:3
ld raid=1 drives=1:0,1:1
spare 1 2 ld=0
spare 1 3 ld=2
)";

class ThreeLdTest : public cfgtest::ConfigEngineTest {
 protected:
  void Create(EngineMachine& machine) {
    const std::string topology = (directory / "topology").string();
    std::ofstream(topology) << kThreeLdTopology;
    ASSERT_EQ(machine.Emu({"create", "--topology", topology}), 0);
    ASSERT_NO_FATAL_FAILURE(Connect(machine));
    ASSERT_EQ(Model().LogicalDriveCount(), 3);
  }
  const DeviceRecord& Device(int channel, int target) { return device_of(Model().current(), channel, target); }
};

TEST_P(ThreeLdTest, DeletingALogicalDriveRenumbersTheLaterOnesAndReleasesItsSpares) {
  EngineMachine machine(RouteHost("DEL"), RouteAddress("DEL"), "40ld");
  ASSERT_NO_FATAL_FAILURE(Create(machine));
  const LdRecord second = Model().current().ld[1];
  const std::string start = Show(machine);

  AnswerWindows({ANSWER_CANCEL});
  commands.Handle(kit::KitEvent(EV_DELETE_LOGICAL_DRIVE, 0));
  EXPECT_EQ(Show(machine), start);
  EXPECT_EQ(Model().LogicalDriveCount(), 3);

  AnswerWindows({ANSWER_OK});
  commands.Handle(kit::KitEvent(EV_DELETE_LOGICAL_DRIVE, 0));
  EXPECT_EQ(Boxes(), std::vector<std::string>{}) << "a write that succeeds says nothing";
  EXPECT_EQ(host.busy, 0);
  ASSERT_EQ(Model().LogicalDriveCount(), 2) << "as the adapter holds it after the re-read";
  EXPECT_EQ(Model().current().ld[0].arm[0].drive[0], second.arm[0].drive[0]) << "the second is now the first";
  EXPECT_EQ(Device(1, 3).state, DEV_STATE_HOT_SPARE);
  EXPECT_EQ(Device(1, 3).dedicated_ld, 2) << "the spare of the third serves it as the second";
  EXPECT_NE(Device(1, 2).state, DEV_STATE_HOT_SPARE) << "the deleted drive's spare serves no other";
  EXPECT_EQ(Device(0, 0).state, DEV_STATE_READY);
}

TEST_P(ThreeLdTest, TheWizardsHotSpareChangesAreSentAndReRead) {
  EngineMachine machine(RouteHost("SPR"), RouteAddress("SPR"), "40ld");
  ASSERT_NO_FATAL_FAILURE(Create(machine));
  // As the wizard leaves them: 1:4 a spare of the second logical drive, 1:3 ready again.
  DeviceRecord& made = device_of(Model().current(), 1, 4);
  made.state = DEV_STATE_HOT_SPARE;
  made.dedicated_ld = 2;
  device_of(Model().current(), 1, 3).state = DEV_STATE_READY;

  commands.Handle(kit::KitEvent(EV_WIZARD_SPARES_ONLY));
  ASSERT_EQ(host.put.size(), 1u);
  EXPECT_EQ(host.put[0].type, EV_REREAD_CONFIG);
  host.RunPutEvents(commands);
  EXPECT_EQ(Device(1, 4).state, DEV_STATE_HOT_SPARE);
  EXPECT_EQ(Device(1, 4).dedicated_ld, 2);
  EXPECT_NE(Device(1, 3).state, DEV_STATE_HOT_SPARE);
  EXPECT_EQ(Device(1, 2).state, DEV_STATE_HOT_SPARE) << "an unchanged spare is left alone";
}

INSTANTIATE_TEST_SUITE_P(Routes, ThreeLdTest,
                         testing::Values(RouteCase{"local", "40ld", false},
                                         RouteCase{"raidserver", "40ld", true}),
                         cfgtest::route_name);

class WizardFinishTest : public cfgtest::ConfigEngineTest {
 protected:
  // What the wizard leaves behind: the configuration of the file in the current image, its
  // arrays in the working table and the counts.
  void BuildAsTheWizard(const std::string& file) {
    ASSERT_EQ(load_config_file(Model().current(), file), CONFIG_FILE_OK);
    build_array_table(Model().working_arrays(), Model().current());
    Model().SetArrayCount(static_cast<int>(Model().working_arrays().count));
    Model().SetLdCount(Model().current().ld_count);
  }
  // The adapter's configuration saved to `file` and cleared, as before a new one is built.
  void SaveAndClear(enginetest::EngineMachine& machine, const std::string& file) {
    ASSERT_NO_FATAL_FAILURE(Connect(machine));
    start_configured = rs::test::configured_adapters(machine.root());
    ASSERT_EQ(save_config_file(Model(), file), CONFIG_FILE_OK);
    ConfigTransfer(host).ClearConfiguration();
    backend.services.messageBoxes.clear();
  }
  std::string start_configured;
};

TEST_P(WizardFinishTest, AFinishedConfigurationIsWrittenAndOffersInitialisation) {
  EngineMachine machine(RouteHost("WIZ"), RouteAddress("WIZ"),
                        GetParam().preset);
  const std::string file = (directory / "wizard.cfg").string();
  ASSERT_NO_FATAL_FAILURE(SaveAndClear(machine, file));

  // Cancelled, or finished without a write asked for: nothing is written.
  WizardWriteFlag = 1;
  commands.Handle(kit::KitEvent(EV_WIZARD_FINISHED, ANSWER_CANCEL));
  EXPECT_EQ(WizardWriteFlag, 0);
  BuildAsTheWizard(file);
  commands.Handle(kit::KitEvent(EV_WIZARD_FINISHED, ANSWER_OK));
  EXPECT_TRUE(host.put.empty());
  EXPECT_NE(rs::test::configured_adapters(machine.root()), start_configured);

  WizardWriteFlag = 1;
  commands.Handle(kit::KitEvent(EV_WIZARD_FINISHED, ANSWER_OK));
  host.RunPutEvents(commands);
  EXPECT_EQ(host.handled_put, (std::vector<int>{EV_CHECK_NEW_CONFIG, EV_WRITE_NEW_CONFIG}));
  EXPECT_EQ(rs::test::configured_adapters(machine.root()), start_configured);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Box(81), Box(79)}));
  EXPECT_EQ(host.sent, (std::vector<std::array<int, 3>>{{12003, 0, 1}, {12003, 1, 1}})) << "both new drives initialised";
  EXPECT_EQ(WizardWriteFlag, 0);
  EXPECT_EQ(host.save_on_exit, 0);
  EXPECT_EQ(Model().marks(1).initialize_running, -1);
  EXPECT_EQ(Model().LogicalDriveCount(), 2);
}

TEST_P(WizardFinishTest, AFailedWriteKeepsTheConfigurationUnsavedUntilTheExitWritesIt) {
  EngineMachine machine(RouteHost("WZF"), RouteAddress("WZF"),
                        GetParam().preset);
  const std::string file = (directory / "wizard.cfg").string();
  ASSERT_NO_FATAL_FAILURE(SaveAndClear(machine, file));
  const std::string cleared = Show(machine);

  BuildAsTheWizard(file);
  WizardWriteFlag = 1;
  ASSERT_EQ(machine.Emu({"inject", "status", "16", "--opcode", Eight() ? "0x68" : "0xA1", "--count", "1"}), 0);
  commands.Handle(kit::KitEvent(EV_WIZARD_FINISHED, ANSWER_OK));
  host.RunPutEvents(commands);
  EXPECT_EQ(Boxes(), std::vector<std::string>{Box(14, 15)});
  EXPECT_EQ(WizardWriteFlag, 1);
  EXPECT_EQ(host.save_on_exit, 1);
  EXPECT_EQ(Show(machine), cleared);
  EXPECT_EQ(Model().LogicalDriveCount(), 0) << "the views show what the adapter holds";

  // The exit offers the write; "write and exit" writes what the wizard built.
  BuildAsTheWizard(file);
  events->Put(kit::KitEvent(14005));
  EXPECT_EQ(ConfigTransfer(host).MayExit(), 1);
  EXPECT_EQ(windows->First(), nullptr);
  EXPECT_EQ(rs::test::configured_adapters(machine.root()), start_configured);
}

// The adapter read into the model again between the wizard's Finish and its write (a
// notification's refresh runs between the events): the plan is gone from the model. Nothing is
// written and the box says that the plan was not stored, rather than "written" over what was
// read again.
TEST_P(WizardFinishTest, APlanReadOverBeforeItsWriteIsNotWritten) {
  EngineMachine machine(RouteHost("WZR"), RouteAddress("WZR"), GetParam().preset);
  const std::string file = (directory / "wizard.cfg").string();
  ASSERT_NO_FATAL_FAILURE(SaveAndClear(machine, file));
  // The adapter holds the file's first logical drive; the plan adds the second.
  BuildAsTheWizard(file);
  Model().current().ld_count = 1;
  build_array_table(Model().working_arrays(), Model().current());
  Model().SetArrayCount(static_cast<int>(Model().working_arrays().count));
  Model().SetLdCount(1);
  WizardWriteFlag = 1;
  commands.Handle(kit::KitEvent(EV_WIZARD_FINISHED, ANSWER_OK));
  host.RunPutEvents(commands);
  ASSERT_EQ(Model().LogicalDriveCount(), 1);
  ASSERT_EQ(machine.Emu({"journal", "on"}), 0);
  const std::string one = Show(machine);
  backend.services.messageBoxes.clear();

  BuildAsTheWizard(file);
  WizardWriteFlag = 1;
  commands.Handle(kit::KitEvent(EV_WIZARD_FINISHED, ANSWER_OK));
  host.view->Refresh(REFRESH_MERGE);
  host.RunPutEvents(commands);
  EXPECT_EQ(Boxes(), std::vector<std::string>{Box(875, 15)});
  EXPECT_EQ(Show(machine), one);
  EXPECT_EQ(rs::test::read_file(machine.root() + "/emulator/journal.log").find(Eight() ? " op=0x68 " : " op=0xa1 p=0d,"),
            std::string::npos)
      << "no configuration written";
  EXPECT_EQ(WizardWriteFlag, 0);
  EXPECT_EQ(Model().LogicalDriveCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Routes, WizardFinishTest,
                         testing::Values(RouteCase{"local_40ld", "40ld", false},
                                         RouteCase{"raidserver_8ld", "8ld", true}),
                         cfgtest::route_name);

}  // namespace

namespace {

// The reconstruction entries on a model of three logical drives (no adapter behind it): the
// refusals, then the selected drive added to the logical drive alone on its drives.
class ReconstructionTest : public ShellTest {
 protected:
  ReconstructionTest() {
    reset_engine_globals();
    ChannelCount = 2;
    host.view = std::make_unique<AdapterView>(host);
    operations = std::make_unique<flowtest::RecordingOperationHost>(host.view.get());
    set_operation_host(operations.get());
    ConfigImage& image = Model().current();
    image.ld_count = 3;
    // Logical drives 0 and 1 share drive 0:0; logical drive 2 (RAID 1) is alone on 1:0, 1:1.
    SetLd(0, {{0, 0}, {0, 1}});
    SetLd(1, {{0, 0}, {0, 2}});
    SetLd(2, {{1, 0}, {1, 1}});
    for (auto [channel, target, blocks] : {std::tuple{1, 4, 4000u}, std::tuple{0, 5, 10u}}) {
      DeviceRecord& d = device_of(image, channel, target);
      d.type = DEV_TYPE_DISK;
      d.state = DEV_STATE_READY;
      d.size_blocks = blocks;
    }
    // The level window: RAID 5 chosen when it first handles an event.
    windows->seen = [](kit::UIW_WINDOW& front) {
      if (front.Name() != "RAIDTYPE_INPUT") return;
      if (auto* five = dynamic_cast<kit::UIW_BUTTON*>(front.Find("RAID_FIVE"))) five->SetSelected(true);
    };
  }
  ~ReconstructionTest() override {
    set_operation_host(nullptr);
    pending_devices().clear();
    reset_engine_globals();
  }
  void SetLd(int ld, std::initializer_list<std::pair<int, int>> drives) {
    LdRecord& record = Model().current().ld[ld];
    record.raid_level = 1;
    record.stripe = 3;
    record.arms = static_cast<std::uint8_t>(drives.size());
    int a = 0;
    for (auto [channel, target] : drives) {
      record.arm[a].span_count = 1;
      record.arm[a++].drive[0] = drive_byte(channel, target);
    }
    record.span_length[0] = 1000;
  }
  void Select(int channel, int target) {
    host.selected.resize(static_cast<std::size_t>(ChannelCount));
    host.selected[static_cast<std::size_t>(channel)].push_back(SelectedTreeItem{target, 0});
  }
  AdapterModel& Model() { return host.view->model(); }
  std::string Box(int message) const { return windows->String(160) + "|" + windows->String(message + 1); }
  std::string Box(int first, int second) const { return Box(first) + "\n" + windows->String(second + 1); }

  cfgtest::RecordingConfigHost host;
  ConfigCommands commands{host};
  std::unique_ptr<flowtest::RecordingOperationHost> operations;
};

TEST_F(ReconstructionTest, RefusalsBeforeAnythingIsSent) {
  const kit::KitEvent to_tree_ld(EV_ADD_DRIVES_TO_TREE_LD);
  const auto cancel = [this] { backend.services.messageAnswers.push_back(kit::MessageAnswer::Cancel); };
  struct Case {
    const char* name;
    kit::KitEvent event;
    std::function<void()> set;
    std::vector<std::string> boxes;
  } cases[] = {
      {"a format runs", kit::KitEvent(EV_ADD_SELECTED_DRIVES, 2), [this] {
         Model().flags(0, 3).format_running = 1;
       }, {Box(114)}},
      {"sharing its drives", kit::KitEvent(EV_ADD_SELECTED_DRIVES, 0), [] {}, {Box(111)}},
      {"cancelled", kit::KitEvent(EV_ADD_SELECTED_DRIVES, 2), cancel, {Box(117)}},
      {"a drive too small", kit::KitEvent(EV_ADD_SELECTED_DRIVES, 2), [this] { Select(0, 5); },
       {Box(117), Box(110)}},
      {"no drive selected", kit::KitEvent(EV_ADD_SELECTED_DRIVES, 2), [] {}, {Box(117)}},
      {"dropped, too small", kit::KitEvent(EV_DRIVE_DROPPED_ON_LD, 0 * 16 + 5, 2), [] {}, {Box(110)}},
      {"level on shared drives", kit::KitEvent(EV_MIGRATE_LD, 1), [] {}, {Box(111)}},
      {"not offered", kit::KitEvent(EV_RECONSTRUCTION_NOT_OFFERED_1), [] {}, {Box(142)}},
      // The drives of the channel trees added to the logical drive of the configuration tree.
      {"tree: a format runs", to_tree_ld, [this] { Model().flags(0, 3).format_running = 1; }, {Box(114)}},
      {"tree: no current item", to_tree_ld, [this] { host.tree_ld = TREE_NO_CURRENT_ITEM; }, {Box(139, 138)}},
      {"tree: not one logical drive", to_tree_ld, [this] { host.tree_ld = TREE_NOT_ONE_LOGICAL_DRIVE; },
       {Box(138)}},
      {"tree: a member among the selected", to_tree_ld, [this] { Select(1, 4), Select(1, 0); }, {Box(136)}},
      {"tree: a drive too small", to_tree_ld, [this] { Select(1, 4), Select(0, 5); }, {Box(110)}},
      {"tree: no drive selected", to_tree_ld, [] {}, {Box(136)}},
      {"tree: cancelled", to_tree_ld, [&] { Select(1, 4), cancel(); }, {Box(137)}},
  };
  for (const Case& c : cases) {
    backend.services.messageBoxes.clear();
    backend.services.messageAnswers.clear();
    host.selected.clear();
    host.tree_ld = 2;
    for (int t = 0; t < 16; ++t) Model().flags(0, t).format_running = 0;
    c.set();
    EXPECT_TRUE(commands.Handle(c.event)) << c.name;
    EXPECT_EQ(Boxes(), c.boxes) << c.name;
    EXPECT_TRUE(operations->posted.empty()) << c.name;
    EXPECT_EQ(windows->First(), nullptr) << c.name;
  }
}

// The level window itself, on logical drive 2 (RAID 1, 1:0 and 1:1, stripe code 3): which
// levels it offers for the drives it will have, the refusals before and inside it, and what
// its OK posts or returns.
TEST_F(ReconstructionTest, TheLevelWindowOffersChecksAndPosts) {
  constexpr const char* kButtons[] = {"RAID_ZERO", "RAID_ONE", "RAID_THREE", "RAID_FIVE"};
  const auto as_raid5 = [this](int stripe) {
    SetLd(2, {{1, 0}, {1, 1}, {1, 2}});
    Model().current().ld[2].raid_level = 5;
    Model().current().ld[2].stripe = static_cast<std::uint8_t>(stripe);
    Adapter8LdFlags[0] = 1;  // RAID 3 is offered on 8-LD adapters
  };
  struct Case {
    const char* name;
    std::function<void()> set;
    int channel, target, ld, single, added;
    const char* mark;             // the button the user marks, or none
    std::vector<int> answers;     // after the first look at the window
    std::string offered;          // the selectable buttons, by first letter of their level
    int result;
    std::vector<int> boxes;
    int sub_code;                 // request 61 posted with it, or 0 for none
    std::vector<int> data;
  } cases[] = {
      {"two drives and one added", [] {}, 1, 4, 2, 0, 1, "RAID_FIVE", {14005}, "05", 5, {}, RECONSTRUCT_ADD,
       {3, 1, 1 * 16 + 4}},
      {"one drive and one added", [this] { SetLd(2, {{1, 0}}); }, -1, -1, 2, 0, 1, "RAID_ONE", {14005}, "01", 1, {}, 0, {}},
      {"single drive", [] {}, 1, 0, -1, 1, 1, nullptr, {14005}, "0", 0, {}, RECONSTRUCT_ONE_DRIVE, {3, 1 * 16 + 0}},
      // OK with no level marked says that one must be chosen, and the window stays.
      {"nothing marked, then cancelled", [] {}, -1, -1, 2, 0, 1, nullptr, {14005, 14002}, "05", -1, {876}, 0, {}},
      {"sharing its drives", [] {}, -1, -1, 0, 0, 1, nullptr, {}, "", -1, {111}, 0, {}},
      {"31 and 2 on a 40-LD adapter", [this] {
         Model().current().ld[2].arms = 31;
         for (int a = 2; a < 31; ++a) Model().current().ld[2].arm[a].span_count = 0;
       }, -1, -1, 2, 0, 2, nullptr, {}, "", -1, {9}, 0, {}},
      {"7 and 2 on an 8-LD adapter", [this] {
         Adapter8LdFlags[0] = 1;
         Model().current().ld[2].arms = 7;
         for (int a = 2; a < 7; ++a) Model().current().ld[2].arm[a].span_count = 0;
       }, -1, -1, 2, 0, 2, nullptr, {}, "", -1, {9}, 0, {}},
      {"RAID 3 without the 64 KB stripe", [&] { as_raid5(5); }, -1, -1, 2, 0, 1, "RAID_THREE", {14005, 14002}, "035", -1,
       {108}, 0, {}},
      {"RAID 3 with it", [&] { as_raid5(8); }, -1, -1, 2, 0, 1, "RAID_THREE", {14005}, "035", 3, {}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.services.messageBoxes.clear();
    pending_devices().clear();
    Adapter8LdFlags[0] = 0;
    SetLd(2, {{1, 0}, {1, 1}});
    Model().marks(2).migration_running = 0;
    c.set();
    std::string offered;
    bool looked = false;
    windows->seen = [&](kit::UIW_WINDOW& front) {
      if (front.Name() != "RAIDTYPE_INPUT" || looked) return;
      looked = true;
      for (const char* name : kButtons) {
        auto* button = dynamic_cast<kit::UIW_BUTTON*>(front.Find(name));
        if (button != nullptr && button->Selectable()) offered += name[5] == 'Z' ? '0' : name[5] == 'O' ? '1' : name[5] == 'T' ? '3' : '5';
      }
      if (auto* marked = dynamic_cast<kit::UIW_BUTTON*>(c.mark != nullptr ? front.Find(c.mark) : nullptr)) marked->SetSelected(true);
    };
    events->Put(kit::KitEvent(kit::S_WAKE));  // the first look
    for (int answer : c.answers) events->Put(kit::KitEvent(answer));
    EXPECT_EQ(AskReconstructionLevel(*host.view, c.channel, c.target, c.ld, c.single, c.added), c.result);
    EXPECT_EQ(offered, c.offered);
    std::vector<std::string> boxes;
    for (int b : c.boxes) boxes.push_back(Box(b));
    EXPECT_EQ(Boxes(), boxes);
    EXPECT_EQ(windows->First(), nullptr) << "the window is gone";
    kit::KitEvent left;
    while (events->Get(left, kit::GetMode::NoWait) == 0) {
    }
    if (c.sub_code == 0) {
      EXPECT_TRUE(operations->posted.empty());
      EXPECT_TRUE(pending_devices().empty());
      continue;
    }
    ASSERT_EQ(operations->posted.size(), 1u);
    const flowtest::Posted posted = operations->posted[0];
    operations->posted.clear();
    EXPECT_EQ(posted.code, 61);
    EXPECT_EQ(posted.param, 2);
    EXPECT_EQ(posted.aux1, c.sub_code);
    EXPECT_EQ(posted.aux2, c.result) << "the level as the extra value";
    const auto* data = static_cast<const std::uint8_t*>(posted.block->data);
    EXPECT_EQ(std::vector<int>(data, data + c.data.size()), c.data);
    const int device = c.data.back();
    EXPECT_EQ(IsDevicePending(device / 16, device % 16), 1);
    EXPECT_EQ(Model().marks(2).migration_running, 1);
    posted.block->release(posted.block);
  }
  Adapter8LdFlags[0] = 0;
}

TEST_F(ReconstructionTest, TheSelectedDriveJoinsAtTheChosenLevel) {
  // Logical drive 2 named by the event, or as the configuration tree's selected item.
  for (auto [event, question] : {std::pair{kit::KitEvent(EV_ADD_SELECTED_DRIVES, 2), 117},
                                 std::pair{kit::KitEvent(EV_ADD_DRIVES_TO_TREE_LD), 137}}) {
    SCOPED_TRACE(event.type);
    backend.services.messageBoxes.clear();
    host.selected.clear();
    host.tree_ld = 2;
    Model().marks(2).migration_running = 0;
    pending_devices().clear();
    Select(1, 4);
    events->Put(kit::KitEvent(kit::S_WAKE));  // handled in front of the level window
    events->Put(kit::KitEvent(14005));        // its apply
    commands.Handle(event);
    EXPECT_EQ(Boxes(), std::vector<std::string>{Box(question)});
    ASSERT_EQ(operations->posted.size(), 1u);
    const flowtest::Posted posted = operations->posted[0];
    operations->posted.clear();
    EXPECT_EQ(posted.code, 61);
    EXPECT_EQ(posted.param, 2);
    EXPECT_EQ(posted.aux1, RECONSTRUCT_ADD);
    EXPECT_EQ(posted.aux2, 5);
    const auto* data = static_cast<const std::uint8_t*>(posted.block->data);
    EXPECT_EQ((std::vector<int>{data[0], data[1], data[2]}), (std::vector<int>{3, 1, 1 * 16 + 4}))
        << "stripe code, count, the drive";
    EXPECT_EQ(Model().marks(2).migration_running, 1);
    EXPECT_EQ(IsDevicePending(1, 4), 1);
    posted.block->release(posted.block);
  }
}

}  // namespace
