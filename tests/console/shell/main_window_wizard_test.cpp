// The configuration wizard opened from the main window by each of its commands, on an emulated
// adapter with unconfigured drives reached on the local route: driven page by page to Finish,
// after which the main window's configuration commands write what it planned (or only its
// hot spares) to the adapter.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adapter/server_entry.h"
#include "console/access/engine_globals.h"
#include "console/wizard/config_wizard.h"
#include "console/commands/config_commands.h"
#include "console/shell/main_raid_window.h"
#include "console/ui/message_helpers.h"
#include "console/ui/server_list.h"
#include "console/shell/wizard_openers.h"
#include "console/views/adapter_view.h"
#include "platform/kit/event_manager.h"
#include "tests/console/access/engine_machine.h"
#include "tests/console/config/engine_setup.h"
#include "tests/console/ui/shell_fixture.h"
#include "tests/support/tool_run.h"

namespace {

// Four 2 GB disks on channel 0 and two 3 GB disks on channel 1, none configured.
constexpr char kUnconfigured[] =
    "adapter class=40 channels=2\n"
    "disk 0 0 size=2G\ndisk 0 1 size=2G\ndisk 0 2 size=2G\ndisk 0 3 size=2G\n"
    "disk 1 0 size=3G\ndisk 1 1 size=3G\n";

class MainWindowWizardTest : public ShellTest, protected configtest::EngineSetup {
 public:
  MainWindowWizardTest() : machine("WIZMAIN", rs::test::test_address("engine.WIZMAIN"), "8ld") {
    AdapterView::RefreshBusy = AdapterView::RefreshAgain = AdapterView::AdapterSwitching = 0;
    const std::string topology = machine.root() + "/unconfigured.txt";
    std::ofstream(topology) << kUnconfigured;
    EXPECT_EQ(machine.Emu({"create", "--topology", topology}), 0);
    main = std::make_unique<MainRaidWindow>(MAIN_WINDOW_NAME, new ServerEntry[1]());
    windows->Add(main.get());
    windows->SetMainWindow(main.get());
    EXPECT_TRUE(machine.Login(routes, main->Queue(), false));
    PollState = POLL_IDLE;
    main->SwitchServer("WIZMAIN");
    WizardWriteFlag = 0;
  }
  ~MainWindowWizardTest() override {
    if (windows->Contains(main.get())) windows->Subtract(main.get());
    windows->SetMainWindow(nullptr);
    main.reset();
    delete TheServerList;
    TheServerList = nullptr;
    WizardWriteFlag = 0;
  }

  // Dispatches every queued event, as the main loop does.
  void Run() {
    kit::KitEvent event;
    while (events->Get(event, kit::GetMode::NoWait) == 0) windows->Event(event);
  }
  void Send(int type) {
    kit::KitEvent event(type);
    event.target = main.get();
    events->Put(event);
    Run();
  }
  ConfigWizard* Wizard() const { return dynamic_cast<ConfigWizard*>(windows->First()); }
  // Presses a button of the wizard; `answers` answer the question windows it opens.
  void Press(const char* name, std::initializer_list<int> answers = {}) {
    ConfigWizard* wizard = Wizard();
    ASSERT_NE(wizard, nullptr) << "no wizard in front for " << name;
    kit::UI_WINDOW_OBJECT* object = wizard->Find(name);
    ASSERT_NE(object, nullptr) << name;
    ASSERT_TRUE(object->Selectable()) << name << " is disabled";
    object->Activate();
    for (int answer : answers) events->Put(kit::KitEvent(answer));
    Run();
  }
  void Walk(std::initializer_list<const char*> buttons) {
    for (const char* button : buttons) ASSERT_NO_FATAL_FAILURE(Press(button));
  }
  void Select(int channel, std::initializer_list<int> targets) {
    ASSERT_NE(Wizard(), nullptr);
    for (int t : targets) Wizard()->ChannelList(channel)->FindNode(t, 0)->SetSelected(true);
  }

  // The adapter as the emulator holds it: its drives' states and its logical drives.
  std::string Emulated() const { return rs::test::run_raidsuite(machine.root(), "emu show").out; }
  std::string LogicalDrives() const { return rs::test::emulated_logical_drives(machine.root()); }
  // The message numbers of the boxes shown, in order.
  std::vector<int> Messages() const {
    std::vector<int> numbers;
    for (const kit::MessageBoxRequest& box : backend.services.messageBoxes) {
      for (int n = 1; n < 900; ++n) {
        if (box.text.rfind(windows->String(n + 1), 0) == 0 && !windows->String(n + 1).empty()) {
          numbers.push_back(n);
          break;
        }
      }
    }
    return numbers;
  }

  enginetest::EngineMachine machine;
  std::unique_ptr<MainRaidWindow> main;
};

struct OpenerCase {
  const char* name;
  int command;
  // Answers to the question windows the command opens (WIZARD_OPTION), queued behind it.
  std::vector<int> windowAnswers;
  WizardMode mode;
  // The pages walked to the preview page (the wizard in front), then Finish.
  std::function<void(MainWindowWizardTest&)> walk;
  const char* logicalDrives;
  bool sparesOnly;
};

void PrintTo(const OpenerCase& c, std::ostream* out) { *out << c.name; }

class OpenerTest : public MainWindowWizardTest, public testing::WithParamInterface<OpenerCase> {};

constexpr char kAutomaticPlan[] =
    "LD 0  RAID 5  optimal  drives [0:0 0:1 0:2 0:3]\n    LD 1  RAID 1  optimal  drives [1:0 1:1]";

const OpenerCase kOpeners[] = {
    {"NewConfigurationAutomatic", EV_NEW_CONFIGURATION, {}, WIZARD_AUTOMATIC,
     [](MainWindowWizardTest& t) { t.Walk({"BTN_NEXT"}); }, kAutomaticPlan, false},
    {"OfferAfterConnectionAutomatic", EV_OFFER_CONFIGURATION_WIZARD, {ANSWER_OK}, WIZARD_AUTOMATIC,
     [](MainWindowWizardTest& t) { t.Walk({"BTN_NEXT"}); }, kAutomaticPlan, false},
    {"ExpressConfiguration", EV_EXPRESS_CONFIGURATION, {}, WIZARD_EXPRESS,
     [](MainWindowWizardTest& t) { t.Walk({"BTN_NEXT", "BTN_ADDLOGDRV", "BTN_ADDLOGDRV", "BTN_NEXT"}); },
     kAutomaticPlan, false},
    {"ChangeConfigurationCustom", EV_CHANGE_CONFIGURATION, {}, WIZARD_CUSTOM,
     [](MainWindowWizardTest& t) {
       t.Walk({"BTN_NEXT"});
       t.Select(0, {0, 1, 2});
       t.Walk({"BTN_ADDTOARRAY", "BTN_ENDARRAY", "BTN_NEXT", "BTN_ADDLOGDRV", "BTN_NEXT"});
     },
     "LD 0  RAID 5  optimal  drives [0:0 0:1 0:2]", false},
    {"ChangeConfigurationSparesOnly", EV_CHANGE_CONFIGURATION, {}, WIZARD_CUSTOM,
     [](MainWindowWizardTest& t) {
       t.Walk({"BTN_NEXT"});
       t.Select(1, {1});
       t.Press("BTN_ADDHOTSPARE", {ANSWER_OK});  // the target question: a global spare (its default)
       t.Press("BTN_NEXT");
     },
     "none", true},
};

TEST_P(OpenerTest, OpensTheWizardFromTheMainWindowAndFinishWritesToTheAdapter) {
  const OpenerCase& c = GetParam();
  ASSERT_EQ(LogicalDrives(), "logical drives:\n    none\n");
  kit::KitEvent command(c.command);
  command.target = main.get();
  events->Put(command);
  for (int answer : c.windowAnswers) events->Put(kit::KitEvent(answer));
  Run();
  ASSERT_NE(Wizard(), nullptr) << "the wizard opened";
  EXPECT_EQ(WizardWriteFlag, 1);
  EXPECT_EQ(Wizard()->Engine().state().mode, c.mode);
  ASSERT_NO_FATAL_FAILURE(c.walk(*this));
  ASSERT_NE(Wizard(), nullptr);
  ASSERT_EQ(Wizard()->CurrentPage(), PAGE_PREVIEW);

  // Finish: the question, the write, its report and the offer to initialise (declined).
  backend.services.messageBoxes.clear();
  backend.services.messageAnswers = {kit::MessageAnswer::Ok, kit::MessageAnswer::Ok, kit::MessageAnswer::Cancel};
  Press("BTN_NEXT");
  EXPECT_EQ(Wizard(), nullptr) << "the wizard closed";
  EXPECT_EQ(windows->First(), main.get());
  if (c.sparesOnly) {
    EXPECT_EQ(Messages(), std::vector<int>{135});
    EXPECT_NE(Emulated().find("1:1    hotspare"), std::string::npos) << Emulated();
  } else {
    EXPECT_EQ(Messages(), (std::vector<int>{135, 81, 79}));
    EXPECT_EQ(WizardWriteFlag, 0);
    EXPECT_EQ(main->saveOnExit, 0);
  }
  EXPECT_EQ(LogicalDrives(), std::string("logical drives:\n    ") + c.logicalDrives + "\n");
  // The view shows what the adapter holds.
  const std::string planned = c.logicalDrives;
  EXPECT_EQ(main->View()->model().LogicalDriveCount(), planned.find("LD 1") != std::string::npos ? 2 : planned.find("LD 0") != std::string::npos ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Openers, OpenerTest, testing::ValuesIn(kOpeners),
                         [](const auto& info) { return std::string(info.param.name); });

// The property windows the wizard opens show its working image: they go when the wizard goes.
TEST_F(MainWindowWizardTest, PropertyWindowsOfTheWorkingImageCloseWithTheWizard) {
  Send(EV_NEW_CONFIGURATION);
  ConfigWizard* wizard = Wizard();
  ASSERT_NE(wizard, nullptr);
  kit::KitEvent drive(21080);
  drive.record[0] = 0;
  drive.record[1] = 1;
  drive.record[2] = 0;
  drive.target = wizard;
  events->Put(drive);
  Run();
  ASSERT_NE(windows->First(), wizard) << "a drive's property window opened over the wizard";
  const std::size_t open = windows->Windows().size();
  EXPECT_EQ(open, 3u);
  // Cancel, confirmed.
  backend.services.messageAnswers = {kit::MessageAnswer::Ok};
  kit::KitEvent cancel(EV_WIZARD_CANCEL);
  cancel.target = wizard;
  events->Put(cancel);
  Run();
  EXPECT_EQ(windows->Windows().size(), 1u);
  EXPECT_EQ(windows->First(), main.get());
  EXPECT_EQ(WizardWriteFlag, 0);
}

}  // namespace
