// The drive commands on an emulated adapter through the real request engine and adapter view:
// each command's question, its request and the adapter's state afterwards as the emulator
// shows it.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "adapter/trc_opcodes.h"
#include "console/access/activity_log.h"
#include "console/commands/drive_commands.h"
#include "console/commands/tool_windows.h"
#include "platform/kit/format.h"
#include "platform/kit/window.h"
#include "console/ui/message_helpers.h"
#include "console/views/completion_callbacks.h"
#include "emulator/cli.h"
#include "tests/console/access/engine_machine.h"
#include "tests/console/config/engine_setup.h"
#include "tests/console/ui/shell_fixture.h"
#include "tests/console/views/flow_fixture.h"
#include "tests/console/views/view_fixture.h"
#include "tests/support/tool_run.h"
#include "tests/support/waits.h"

namespace {

// The drive lines of the channel trees, by line.
class Lines : public DriveTextList {
 public:
  std::string GetItemText(int line) override { return text[line]; }
  void SetItemText(int line, const std::string& value) override { text[line] = value; }
  std::map<int, std::string> text;
};

class ViewCommandHost : public DriveCommandHost {
 public:
  ViewCommandHost(AdapterView& view, viewtest::RecordingHost& host) : view_(view), host_(host) {}
  void Attach(DriveCommands* commands) { commands_ = commands; }

  const AdapterModel& Model() override { return view_.model(); }
  AdapterModel& EditModel() override { return view_.model(); }
  std::vector<std::vector<SelectedTreeItem>> SelectedDrives() override { return drives; }
  std::vector<int> SelectedLogicalDrives() override { return {}; }
  void ShowMessage(int, int message) override {
    messages.push_back(message);
    busy.push_back("message " + std::to_string(message));
  }
  int Confirm(const std::string& text) override {
    questions.push_back(text);
    return ANSWER_OK;
  }
  int AskHotSpareTarget() override { return -1; }
  void Send(const kit::KitEvent& event) override { commands_->Handle(event); }
  RequestQueue& Queue() override { return host_.queue; }
  EventPump& Pump() override { return host_.pump; }
  DeviceItem* DeviceAt(int channel, int target, int lun) override { return view_.DeviceAt(channel, target, lun); }
  DriveTextList* DriveLines(int channel) override { return &lines[channel]; }
  int QueryDevice(int channel, int target, int lun) override {
    int raw = 0;
    return view_.QueryDevice(&raw, channel, target, lun);
  }
  void Refresh(int kind) override { view_.Refresh(kind); }
  int AskWindow(const char* name) override {
    windows_asked.push_back(name);
    return window_answer;
  }
  int LdOperationRunning(int, int, int) override { return 0; }
  std::uint32_t DeviceUsedMb(int, int) override { return used_mb; }
  void ShowConfiguration(const ConfigImage& image, const std::string&, const std::string& subject) override {
    shown.push_back(subject + ": " + std::to_string(image.ld_count));
  }
  void BeginBusy() override { busy.push_back("begin"); }
  void EndBusy() override { busy.push_back("end"); }
  void HideBalloon() override {}
  void UpdateChannelButtons(int) override {}
  void PutEvent(const kit::KitEvent& event) override { put.push_back(event.type); }

  std::vector<std::vector<SelectedTreeItem>> drives{{}, {}};
  std::vector<int> messages;
  std::vector<std::string> questions;
  std::vector<std::string> windows_asked;
  std::vector<std::string> shown;
  std::vector<int> put;
  std::vector<std::string> busy;  // the busy bracket and the messages, in order
  int window_answer = ANSWER_OK;
  std::uint32_t used_mb = 0;
  Lines lines[MAX_CHANNELS];

 private:
  AdapterView& view_;
  viewtest::RecordingHost& host_;
  DriveCommands* commands_ = nullptr;
};

// The long-operation flows' host, posting to the console's real queue.
class QueueOperationHost : public flowtest::RecordingOperationHost {
 public:
  QueueOperationHost(AdapterView* view, RequestQueue& queue) : RecordingOperationHost(view), queue_(queue) {}
  int Post(int code, int param, RequestCallback callback, RequestBlock* block, int aux1, int aux2) override {
    journal.push_back(kit::Sprintf("post %d", {code}));
    return queue_.post_request(code, param, callback, block, aux1, aux2);
  }

 private:
  RequestQueue& queue_;
};

class DriveCommandsTest : public ShellTest, protected configtest::EngineSetup {
 protected:
  DriveCommandsTest() : machine("DRIVES", rs::test::test_address("engine.DRIVES"), "40ld") {
    AdapterView::RefreshBusy = AdapterView::RefreshAgain = AdapterView::AdapterSwitching = 0;
    EXPECT_EQ(machine.Emu({"insert", "0", "3"}), 0);
    EXPECT_EQ(machine.Emu({"insert", "1", "3"}), 0);
    EXPECT_TRUE(machine.Login(routes, view_host.queue, false));
    PollState = POLL_BUSY;
    ChannelCount = 2;
    view = std::make_unique<AdapterView>(view_host);
    view->ProbeAdapterFeatures();
    view->Refresh(REFRESH_FULL);
    host = std::make_unique<ViewCommandHost>(*view, view_host);
    commands = std::make_unique<DriveCommands>(*host);
    host->Attach(commands.get());
    operations = std::make_unique<QueueOperationHost>(view.get(), view_host.queue);
    set_operation_host(operations.get());
  }
  ~DriveCommandsTest() override {
    set_operation_host(nullptr);
    for (MdiWindow* mdi : {RebuildMdi, InitializeMdi, CheckMdi, DiagnosticsMdi, ReconstructionMdi}) {
      if (mdi != nullptr && TheWindowManager != nullptr) TheWindowManager->Subtract(mdi);
      delete mdi;
    }
    forget_progress_hosts();
  }
  // Runs the queue (the deferred requests too) until the emulator shows `text`.
  bool Eventually(const std::string& text) {
    return rs::test::eventually(
        [&] {
          view_host.queue.run_requests();
          return Show().find(text) != std::string::npos;
        },
        std::chrono::minutes(1), std::chrono::milliseconds(30));
  }

  std::string Emulated(const std::string& drive) { return rs::test::emulated_drive_state(machine.root(), drive); }
  std::string Show() {
    std::ostringstream out, err;
    rs::emu::run_emulator_cli(machine.root(), {"show"}, out, err);
    return out.str();
  }
  void Command(int code, int a, int b, int lun = 0) {
    kit::KitEvent event(code, a, b);
    event.record = {a, b, lun, -1};
    EXPECT_TRUE(commands->Handle(event)) << code;
    view_host.queue.run_requests();
  }

  enginetest::EngineMachine machine;
  viewtest::RecordingHost view_host;
  std::unique_ptr<AdapterView> view;
  std::unique_ptr<ViewCommandHost> host;
  std::unique_ptr<DriveCommands> commands;
  std::unique_ptr<QueueOperationHost> operations;
};

TEST_F(DriveCommandsTest, RebuildOfAFailedMemberRunsOnTheAdapter) {
  Command(21043, 1, 2);  // the spare made ready, so that the failed member waits for its rebuild
  ASSERT_EQ(machine.Emu({"fail", "0", "1"}), 0);
  view->Refresh(REFRESH_FULL);
  ASSERT_EQ(device_of(view->model().current(), 0, 1).state, DEV_STATE_FAILED);
  Command(21010, 0, 1);
  EXPECT_TRUE(Eventually("rebuild drive 0:1")) << Show();
  EXPECT_EQ(view->model().flags(0, 1).rebuild_running, 1);
}

TEST_F(DriveCommandsTest, ARebuildRunningAtConnectOpensItsProgressWindowOnce) {
  // The spare 1:2 takes the failed member's place and is rebuilt; the console then connects.
  ASSERT_EQ(machine.Emu({"fail", "0", "1"}), 0);
  view->Refresh(REFRESH_FULL);
  ASSERT_EQ(device_of(view->model().current(), 1, 2).state, DEV_STATE_REBUILDING);
  constexpr int kSpare = 1 * TARGETS_PER_CHANNEL + 2;
  for (int connect = 0; connect < 2; ++connect) Command(21013, 1, 2);
  ASSERT_NE(RebuildMdi, nullptr);
  EXPECT_NE(progress_window_of(RebuildMdi, kSpare), nullptr);
  EXPECT_EQ(RebuildMdi->CountOf<ProgressWindow>(), 1);
  EXPECT_EQ(view->model().flags(1, 2).rebuild_running, 1);
  EXPECT_NE(std::find(operations->journal.begin(), operations->journal.end(), "post 22"), operations->journal.end())
      << "the rebuild is polled";
}

TEST_F(DriveCommandsTest, InitialisingAsksForADriveTheAdapterHasAndACheckNeedsRedundancy) {
  // Logical drive 1 is on the adapter: cancelled, nothing runs; then asked again and started.
  backend.services.messageAnswers.push_back(kit::MessageAnswer::Cancel);
  Command(12003, 1, 0);
  EXPECT_EQ(Show().find("initialisation"), std::string::npos);
  Command(12003, 1, 0);
  EXPECT_EQ(Boxes().size(), 2u);
  EXPECT_TRUE(Eventually("initialisation LD 1")) << Show();
  // From the selection's fan-out (B = 1) the question was asked already.
  Command(12003, 0, 1);
  EXPECT_EQ(Boxes().size(), 2u);
  EXPECT_TRUE(Eventually("initialisation LD 0")) << Show();
  // A logical drive the adapter does not have yet holds no data: not asked.
  ASSERT_EQ(view->model().previous().ld_count, 2);
  Command(12003, 2, 0);
  EXPECT_EQ(Boxes().size(), 2u);

  view->model().current().ld[0].state = LD_STATE_DEGRADED;
  Command(12004, 0, 0);
  EXPECT_EQ(Boxes().size(), 3u) << "a degraded drive cannot be checked";
  EXPECT_EQ(Show().find("check consistency"), std::string::npos);
}

// Initialise and check of the selected logical drives: without a logical drive on the adapter
// the console says so; otherwise the fan-out runs busy (here it finds nothing selected).
TEST_F(DriveCommandsTest, LogicalDriveFanOutsSayWhenTheAdapterHasNone) {
  for (const int code : {18030, 18040}) {
    SCOPED_TRACE(code);
    host->busy.clear();
    view->model().previous().ld_count = 2;
    Command(code, 0, 0);
    EXPECT_EQ(host->busy, (std::vector<std::string>{"begin", "message 609", "end"}));
    host->busy.clear();
    view->model().previous().ld_count = 0;
    Command(code, 0, 0);
    EXPECT_EQ(host->busy, std::vector<std::string>{"message 62"});
  }
}

TEST_F(DriveCommandsTest, DiagnosticsAskedThenRunOnTheDrive) {
  // The drive test sends its commands to the drive through the pass-through.
  ASSERT_EQ(machine.Emu({"journal", "on"}), 0);
  events->Put(kit::KitEvent(ANSWER_OK));
  Command(21060, 0, 3);
  EXPECT_EQ(view->model().flags(0, 3).diagnostic_running, 1);
  std::string journal;
  rs::test::eventually(
      [&] {
        view_host.queue.run_requests();
        std::ostringstream out, err;
        rs::emu::run_emulator_cli(machine.root(), {"journal", "show"}, out, err);
        journal = out.str();
        return journal.find("ch=0 tg=3") != std::string::npos;
      },
      std::chrono::minutes(1), std::chrono::milliseconds(30));
  EXPECT_NE(journal.find("ch=0 tg=3"), std::string::npos) << journal.substr(0, 2000);
}

TEST_F(DriveCommandsTest, HotSpareMadeReadyAgainAndFanOutOverTwoDrives) {
  Command(21042, 0 * 16 + 3, -1);
  EXPECT_EQ(Emulated("0:3"), "hotspare");
  EXPECT_EQ(device_of(view->model().current(), 0, 3).state, DEV_STATE_HOT_SPARE);

  // Failing a spare makes it a ready drive again at once: no logical drive loses a member.
  Command(21043, 0, 3);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(host->windows_asked.empty());
  EXPECT_EQ(Emulated("0:3"), "ready");

  // The fan-out: both ready drives selected, one question, both global spares.
  host->drives = {{{3, 0}}, {{3, 0}}};
  Command(16042, 0, 0);
  EXPECT_EQ(host->questions.size(), 1u);
  EXPECT_EQ(Emulated("0:3"), "hotspare");
  EXPECT_EQ(Emulated("1:3"), "hotspare");
  EXPECT_TRUE(host->messages.empty());
}

TEST_F(DriveCommandsTest, FailAMemberThenMakeItOnline) {
  // Without a spare the failed member stays failed.
  Command(21043, 1, 2);
  ASSERT_EQ(Emulated("1:2"), "ready");

  host->window_answer = ANSWER_CANCEL;
  Command(21043, 0, 1);
  EXPECT_EQ(host->windows_asked, std::vector<std::string>{"OFFLINE_CONFIRM_WINDOW_NEW"});
  EXPECT_EQ(Emulated("0:1"), "online");

  host->window_answer = ANSWER_OK;
  Command(21043, 0, 1);
  EXPECT_EQ(Emulated("0:1"), "failed");
  EXPECT_EQ(device_of(view->model().current(), 0, 1).state, DEV_STATE_FAILED) << "the view refreshed";

  // A drive smaller than its span: refused with messages 802 and 804.
  host->used_mb = 1'000'000;
  Command(21041, 0, 1);
  EXPECT_EQ(Emulated("0:1"), "failed");
  host->used_mb = 100;
  Command(21041, 0, 1);
  EXPECT_EQ(host->windows_asked.back(), "ONLINE_CONFIRM_WINDOW");
  EXPECT_EQ(Emulated("0:1"), "online");
}

// Format from the Physical menu: the selected ready and failed drives, a failed member
// included (its replacement is formatted before its rebuild); never an online one.
TEST_F(DriveCommandsTest, FormatTakesTheSelectedReadyAndFailedDrives) {
  Command(21043, 1, 2);  // the spare made ready, so that a failed member stays in its place
  ASSERT_EQ(machine.Emu({"fail", "0", "2"}), 0);
  view->Refresh(REFRESH_FULL);
  ASSERT_EQ(device_of(view->model().current(), 0, 2).state, DEV_STATE_FAILED);
  host->drives = {{{1, 0}, {2, 0}, {3, 0}}, {}};
  Command(16030, 0, 0);
  EXPECT_EQ(host->questions.size(), 1u) << "asked once for the selection";
  // The local layer's worker threads send the formats, one a drive, in no fixed order.
  const auto both_formatting = [](const std::string& shown) {
    return shown.find("format drive 0:2") != std::string::npos &&
           shown.find("format drive 0:3") != std::string::npos;
  };
  std::string shown;
  rs::test::eventually(
      [&] {
        shown = Show();
        return both_formatting(shown);
      },
      std::chrono::minutes(1), std::chrono::milliseconds(50));
  EXPECT_NE(shown.find("format drive 0:2"), std::string::npos) << shown;
  EXPECT_NE(shown.find("format drive 0:3"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("format drive 0:1"), std::string::npos) << shown;
  EXPECT_EQ(view->model().flags(0, 3).format_running, 1);
  EXPECT_EQ(device_of(view->model().current(), 0, 3).state, DEV_STATE_FORMATTING);
  EXPECT_EQ(view->model().flags(0, 1).format_running, 0);
}

}  // namespace

namespace {

TEST(DefectiveBlockTextTest, EntriesBetweenDashLines) {
  std::uint8_t answer[512] = {};
  const std::string dashes(120, '-');
  const std::string empty = defective_block_text(answer);
  EXPECT_EQ(std::count(empty.begin(), empty.end(), '-'), 120) << "no entry: the heading and one dash line";
  const std::uint32_t entries[] = {0x12F, 0x123, 0xFF, 0x5000042};
  std::memcpy(answer, entries, sizeof entries);
  const std::string text = defective_block_text(answer);
  EXPECT_EQ(text.substr(text.find(dashes) + dashes.size()),
            "\r\n3\t\t\t2\t\t\t1\r\n2\t\t\t4\t\t\t327680\r\n" + dashes + "\r\n");
}

TEST_F(DriveCommandsTest, DiagnosticsWindowNamesTheDriveAndAnswersTheChoice) {
  const std::uint32_t blocks = device_of(view->model().current(), 0, 3).size_blocks;
  // Start: the options selected by default answered.
  events->Put(kit::KitEvent(ANSWER_OK));
  int category = -1, type = -1;
  EXPECT_EQ(AskDiagnostics(view_host.queue, 0, 3, 0, blocks, &category, &type), ANSWER_OK);
  EXPECT_EQ(category, 0);
  EXPECT_EQ(type, 0);
  // The test type hidden (surface verification chosen), then Start: no type is chosen.
  events->Put(kit::KitEvent(27010));
  events->Put(kit::KitEvent(ANSWER_OK));
  category = type = -1;
  EXPECT_EQ(AskDiagnostics(view_host.queue, 0, 3, 0, blocks, &category, &type), ANSWER_OK);
  EXPECT_EQ(category, 0);
  EXPECT_EQ(type, -1);

  std::unique_ptr<kit::UIW_WINDOW> window = make_diagnostics_window(0, 3, "TARVDISK EMU-DISK", blocks);
  EXPECT_EQ(window->Find("DEVICE_ADDRESS")->Text(), kit::Sprintf(windows->String(195), {0, 3}));
  EXPECT_EQ(window->Find("DRIVE_ID")->Text(), "TARVDISK EMU-DISK");
  EXPECT_EQ(window->Find("SIZE")->Text(), kit::Sprintf(windows->String(239), {static_cast<int>(blocks / 2048)}));
  events->Put(kit::KitEvent(ANSWER_CANCEL));
  EXPECT_EQ(AskDiagnostics(view_host.queue, 0, 3, 0, blocks, &category, &type), ANSWER_CANCEL);
}

// On a logged-in console, whose queue runs requests.
class LogWindowTest : public DriveCommandsTest {
 protected:
  LogWindowTest() { std::ofstream(console_log_path(), std::ios::binary) << "xxxx first line\r\nsecond line\r\n"; }
  RequestQueue& queue = view_host.queue;
};

TEST_F(LogWindowTest, TheLogTailReachesTheWindowWhichPrintsAndClearsIt) {
  // Request 10 answers with event 15031 carrying the text.
  std::int32_t running = 10;
  auto* block = new RequestBlock();
  block->data = new char[8001]();
  block->item = &running;
  queue.post_request(10, 0, OnLogTailDone, block);
  queue.run_requests();
  kit::KitEvent read;
  ASSERT_EQ(events->Get(read, kit::GetMode::NoWait), 0);
  ASSERT_EQ(read.type, 15031);
  EXPECT_EQ(read.text, "xxxx first line\r\nsecond line\r\n");

  std::unique_ptr<kit::UIW_WINDOW> window = make_log_window(read.text, "SERVER1", "Adapter 0");
  EXPECT_EQ(window->Find("LOGTEXT")->Text(), "     first line\r\nsecond line\r\n");
  EXPECT_EQ(window->Find("SERVER")->Text(), "SERVER1");
  EXPECT_TRUE(window->Find("CLEAR_BUTTON")->Selectable());
  window.reset();

  // Print, then Clear (OK): the printed lines, an empty RAID.LOG, the window closed.
  backend.services.printAccepted = true;
  events->Put(kit::KitEvent(14009));
  events->Put(kit::KitEvent(ANSWER_CANCEL));
  ShowLogFile(read.text, "SERVER1", "Adapter 0", queue, running);
  queue.run_requests();
  ASSERT_EQ(backend.services.printedPages.size(), 1u);
  EXPECT_EQ(backend.services.printedPages[0],
            (std::vector<std::pair<int, std::string>>{{0, "     first line"}, {20, "second line"}}));
  EXPECT_EQ(std::filesystem::file_size(console_log_path()), 0u);
  EXPECT_EQ(running, 0);
  EXPECT_FALSE(std::filesystem::exists("LOGFILE"));

  AccessMode = TRC_ACCESS_VIEW_ONLY;
  EXPECT_FALSE(make_log_window("", "SERVER1", "Adapter 0")->Find("CLEAR_BUTTON")->Selectable());
}

// Print takes RAID.LOG as it is at the press, not the text the window read when it opened: a
// line written since is printed, and a log that can no longer be read (a directory in its
// place) is a failed print with its warning, the window staying open.
TEST_F(LogWindowTest, PrintTakesTheLogAsItIsNowOrWarns) {
  const std::string opened_with = "xxxx first line\r\nsecond line\r\n";
  std::int32_t running = 0;
  backend.services.printAccepted = true;
  std::ofstream(console_log_path(), std::ios::binary | std::ios::app) << "third line\r\n";
  events->Put(kit::KitEvent(14009));
  events->Put(kit::KitEvent(ANSWER_OK));
  ShowLogFile(opened_with, "SERVER1", "Adapter 0", queue, running);
  ASSERT_EQ(backend.services.printedPages.size(), 1u);
  EXPECT_EQ(backend.services.printedPages[0].back(), (std::pair<int, std::string>{40, "third line"}));
  EXPECT_TRUE(Boxes().empty());

  backend.services.printedPages.clear();
  std::filesystem::remove(console_log_path());
  std::filesystem::create_directory(console_log_path());
  events->Put(kit::KitEvent(14009));
  events->Put(kit::KitEvent(ANSWER_OK));
  ShowLogFile(opened_with, "SERVER1", "Adapter 0", queue, running);
  EXPECT_TRUE(backend.services.printedPages.empty());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"ZarqPrint|" + kit::Sprintf(windows->String(647), {console_log_path()})});
  EXPECT_FALSE(std::filesystem::exists("LOGFILE"));
}

}  // namespace
