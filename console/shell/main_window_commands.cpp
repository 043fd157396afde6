// The main window's drive, logical-drive and selection commands and its tool windows: the
// commands themselves live in DriveCommands; here the main window answers what they ask of it
// over the adapter view it shows.
#include <memory>

#include "adapter/trc_opcodes.h"
#include "console/access/activity_log.h"
#include "console/access/engine_globals.h"
#include "console/trees/config_tree_view.h"
#include "console/config/model_queries.h"
#include "console/commands/ask_window.h"
#include "console/ui/busy_wait.h"
#include "console/commands/channel_drive_lines.h"
#include "console/commands/drive_commands.h"
#include "console/ui/hot_spare_target.h"
#include "console/shell/main_raid_window.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/shell/server_list_pane.h"
#include "console/ui/shell_globals.h"
#include "console/commands/tool_windows.h"
#include "console/ui/window_helpers.h"
#include "console/views/adapter_view.h"
#include "console/views/adapter_windows.h"
#include "console/views/completion_callbacks.h"
#include "console/views/rebuild_rate_window.h"
#include "platform/kit/event_manager.h"

namespace {

// Event codes handled directly by DriveCommand before anything is passed to DriveCommands.
constexpr int kViewLog = 15030;
constexpr int kLogRead = 15031;
constexpr int kDefectiveBlocks = 15513;
constexpr int kB1Command = 15514;
constexpr int kRebuildRate = 20050;
// Used both as the request code for the log tail and as the value of pendingOperation while that
// read runs.
constexpr int kReadLogTail = 10;
// Request codes for reading and writing the adapter's rebuild rate.
constexpr int kReadRate = 47;
constexpr int kWriteRate = 48;
// Message numbers of the warning shown when a rate read or write fails.
constexpr int kRateFailed = 14;
constexpr int kRateFailedDetail = 15;
constexpr int kWarning = 0;

// 1 while the rebuild-rate window is open.
std::int32_t RateWindowOpen = 0;

// The rate window of the main window: its end, however it comes (OK, Cancel, a server
// switch that closes it), lets the command open it again.
class MainRebuildRateWindow : public RebuildRateWindow {
 public:
  using RebuildRateWindow::RebuildRateWindow;
  // Clearing the flag here covers every way the window can close.
  ~MainRebuildRateWindow() override { RateWindowOpen = 0; }
};

}  // namespace

// Answers DriveCommands' questions through the main window and its current view. View()
// dereferences without a null check, so these calls need a view; DriveCommand passes events on
// only when one exists.
class MainCommandHost : public DriveCommandHost {
 public:
  explicit MainCommandHost(MainRaidWindow& window) : window_(window) {}

  const AdapterModel& Model() override { return View().model(); }
  AdapterModel& EditModel() override { return View().model(); }
  std::vector<std::vector<SelectedTreeItem>> SelectedDrives() override {
    // One list per channel; a negative ChannelCount gives none. Channels without a drive list keep
    // an empty list, so with 2 channels and only channel 1 listed, entry 0 stays empty.
    std::vector<std::vector<SelectedTreeItem>> selected(static_cast<std::size_t>(std::max<int>(ChannelCount, 0)));
    for (int c = 0; c < ChannelCount; ++c) {
      if (ChannelDriveList* list = View().DriveList(c)) selected[static_cast<std::size_t>(c)] = list->SelectedItems();
    }
    return selected;
  }
  std::vector<int> SelectedLogicalDrives() override {
    std::vector<int> lds;
    ConfigTreeView* tree = View().ConfigTree();
    // The result is empty when there is no tree or when it shows the physical view.
    if (tree == nullptr || tree->ShownView() == VIEW_PHYSICAL) return lds;
    for (const SelectedTreeItem& item : tree->SelectedItems()) {
      int index = -1;
      // ItemKind writes the index; only items of the logical-drive kind are kept.
      if (tree->ItemKind(item.id, &index, item.data) == ITEM_LOGICAL_DRIVE) lds.push_back(index);
    }
    return lds;
  }
  void ShowMessage(int severity, int message) override {
    message_box_id(TheWindowManager, nullptr, severity, ANSWER_OK, 0, message);
  }
  int Confirm(const std::string& text) override {
    return message_box_text(TheWindowManager, nullptr, 1, ANSWER_OK, ANSWER_CANCEL, text.c_str());
  }
  int AskHotSpareTarget() override { return ask_hot_spare_target(View().model().ArrayCount(), false, TheWindowManager); }
  void Send(const kit::KitEvent& event) override { window_.Event(event); }
  RequestQueue& Queue() override { return window_.Queue(); }
  EventPump& Pump() override { return window_.Pump(); }
  DeviceItem* DeviceAt(int channel, int target, int lun) override { return View().DeviceAt(channel, target, lun); }
  DriveTextList* DriveLines(int channel) override {
    // Each channel keeps its own lines object. It is given a lookup that finds the drive list
    // through the window's current view, which yields null when there is no view.
    if (channel < 0 || channel >= MAX_CHANNELS) return nullptr;
    lines_[channel].Show([this, channel]() -> DragTreeList* {
      AdapterView* view = window_.View();
      return view != nullptr ? view->DriveList(channel) : nullptr;
    });
    return &lines_[channel];
  }
  int QueryDevice(int channel, int target, int lun) override {
    int raw = 0;
    return View().QueryDevice(&raw, channel, target, lun);
  }
  void Refresh(int kind) override { View().Refresh(kind); }
  int AskWindow(const char* name) override {
    // Any answer other than OK is reported as a cancel.
    return ask_window(name, &View().model()) == ANSWER_OK ? ANSWER_OK : ANSWER_CANCEL;
  }
  int LdOperationRunning(int i, int c, int r) override { return ::LdOperationRunning(View().model(), i, c, r); }
  std::uint32_t DeviceUsedMb(int channel, int target) override { return ::DeviceUsedMb(View().model(), channel, target); }
  void ShowConfiguration(const ConfigImage& image, const std::string& caption, const std::string& subject) override {
    show_configuration(View(), &image, caption, &subject);
  }
  void BeginBusy() override { window_.BeginBusy(); }
  void EndBusy() override { window_.EndBusy(); }
  void HideBalloon() override { window_.HideBalloon(); }
  void UpdateChannelButtons(int channel_plus_one) override { window_.UpdateChannelButtons(channel_plus_one); }
  void PutEvent(const kit::KitEvent& event) override { window_.PutEvent(event); }

 private:
  AdapterView& View() { return *window_.View(); }

  MainRaidWindow& window_;
  ChannelDriveLines lines_[MAX_CHANNELS];
};

void MainRaidWindow::CreateDriveCommands() {
  // The host must exist before the commands that are built on it. Because commandHost is declared
  // before driveCommands, the commands are destroyed first.
  commandHost = std::make_unique<MainCommandHost>(*this);
  driveCommands = std::make_unique<DriveCommands>(*commandHost);
}

// The cases in the switch are handled here and set handled to true. Other events go to
// DriveCommands, and handled is false when there is no view or no command set.
int MainRaidWindow::DriveCommand(const kit::KitEvent& event, bool& handled) {
  handled = true;
  const int code = event.type;
  AdapterView* view = View();
  switch (code) {
    case kViewLog: {
      HideBalloon();
      // While new log lines are flagged, the VIEW_LOG button's picture is switched to "lens". The
      // flag is cleared after the read has been posted.
      if (LogNewLinesState != 0) {
        if (kit::UI_WINDOW_OBJECT* button = Find("VIEW_LOG")) load_screen_bitmap(button, "lens", true);
      }
      // The buffer is value-initialized with one byte beyond LOG_TAIL_SIZE. pendingOperation is
      // set to 10 through the block's item pointer for the length of the read.
      auto* block = new RequestBlock();
      block->data = new char[LOG_TAIL_SIZE + 1]();
      block->release = free_log_tail_block;
      block->owner = this;
      block->item = &pendingOperation;
      pendingOperation = kReadLogTail;
      // A refused post runs the completion directly with status 255, so the block goes through the
      // same release path.
      if (requestQueue->post_request(kReadLogTail, 0, OnLogTailDone, block) < 0) OnLogTailDone(255, 0, block);
      LogNewLinesState = 0;
      return code;
    }
    case kLogRead:
      HideBalloon();
      // pendingOperation is cleared before ShowLogFile, which receives it by reference.
      pendingOperation = 0;
      ShowLogFile(event.text, pane != nullptr ? pane->ServerName() : std::string(),
                  view != nullptr ? view->AdapterCaption() : std::string(), *requestQueue, pendingOperation);
      return code;
    case kDefectiveBlocks:
      ShowDefectiveBlocks(pane != nullptr ? pane->ServerName() : std::string(),
                          view != nullptr ? view->AdapterCaption() : std::string());
      return code;
    case kB1Command:
      SendB1Command();
      return code;
    case kRebuildRate:
      // Blocks a second rate window while one is open or being opened.
      if (RateWindowOpen != 0) return code;
      RateWindowOpen = 1;
      HideBalloon();
      begin_busy(TheEventManager, TheWindowManager);
      ShowRebuildRate(&rebuildRate);
      end_busy(TheEventManager, TheWindowManager);
      return code;
    // The rate window reports the chosen rate in event.value.
    case E_RATE_CHOSEN:
      SetChosenRebuildRate(event.value);
      return code;
    case E_RATE_DIALOG_ENDED:
      RateWindowOpen = 0;
      return code;
    default:
      break;
  }
  if (view == nullptr || driveCommands == nullptr) {
    handled = false;
    return code;
  }
  handled = driveCommands->Handle(event);
  return code;
}

// The answer starts as the caller's current value, so a refused post leaves the rate unchanged.
// Setting the status to 255 lets the wait end at once, because it is no longer pending.
void MainRaidWindow::ShowRebuildRate(std::int32_t* rate) {
  begin_busy(TheEventManager, TheWindowManager);
  std::int32_t answer = *rate;
  RequestBlock block;
  block.data = &answer;
  block.status = REQUEST_PENDING;
  if (requestQueue->post_request(kReadRate, CurrentAdapter, store_request_status, &block) < 0) block.status = 255;
  pump_until_done(&block, true, true);
  end_busy(TheEventManager, TheWindowManager);
  *rate = answer;
  if (block.status != 0) {
    message_box_id(TheWindowManager, nullptr, kWarning, ANSWER_OK, 0, kRateFailed, kRateFailedDetail);
    RateWindowOpen = 0;  // the command works again next time
    return;
  }
  // The window manager takes the window; its destructor clears RateWindowOpen.
  auto* window = new MainRebuildRateWindow(*rate, REBUILD_RATE_WINDOW, this);
  TheWindowManager->Center(window);
  TheWindowManager->Add(window);
}

void MainRaidWindow::SetChosenRebuildRate(std::int32_t chosen) {
  // With view-only access nothing is written, and only the flag is cleared.
  if (AccessMode == TRC_ACCESS_VIEW_ONLY) {
    RateWindowOpen = 0;
    return;
  }
  begin_busy(TheEventManager, TheWindowManager);
  RateWindowOpen = 0;
  std::int32_t rate = chosen;
  RequestBlock block;
  block.data = &rate;
  block.status = REQUEST_PENDING;
  if (requestQueue->post_request(kWriteRate, CurrentAdapter, store_request_status, &block) < 0) block.status = 255;
  pump_until_done(&block, true, true);
  end_busy(TheEventManager, TheWindowManager);
  // On failure the warning is shown and the rate previously kept stays in effect.
  if (block.status != 0) {
    message_box_id(TheWindowManager, nullptr, kWarning, ANSWER_OK, 0, kRateFailed, kRateFailedDetail);
    return;
  }
  // Kept only once the adapter took it: a write refused or failed leaves the adapter's.
  SetRebuildRate(chosen);
  RateWindowOpen = 0;
}
