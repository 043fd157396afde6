/*
 * Moves whole configurations between the shown adapter view's model and the adapter through the
 * main window's request queue, and decides whether the console may end. Every write, and the
 * clear, first passes refuse_unread_configuration and then post_and_wait on the host's queue. A
 * non-zero status other than REQUEST_NOT_SENT shows messages 14 and 15. ClearConfiguration empties
 * the model and redraws the trees before it sends its request, and re-reads the adapter when that
 * request fails. MayExit weighs running operations, uninitialised logical drives and an unwritten
 * wizard configuration, and hands the last case to SaveAndExit.
 */
#include "console/commands/config_transfer.h"

#include "console/config/model_queries.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "adapter/trc_opcodes.h"
#include "console/access/activity_log.h"
#include "console/access/engine_globals.h"
#include "console/config/config_report.h"
#include "console/commands/disaster_recovery.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "console/views/adapter_view.h"
#include "console/views/completion_callbacks.h"
#include "platform/kit/window.h"

namespace {

constexpr int kWriteConfig8 = 2, kClearConfig = 44, kWriteConfig40 = 87;
constexpr int kMsgFailed = 14, kMsgNothingChanged = 15, kMsgExit = 1, kMsgOperationsRun = 34, kMsgBusy = 45;
constexpr int kMsgNotInitialised = 77, kMsgConfigCleared = 81, kMsgConfigurationUnread = 872;
constexpr int kMsgChangedWhileAsked = 897;
constexpr int kSeverityInformation = 3;
constexpr int kWritingText = 256, kWrittenLogText = 666;
constexpr int kSaveAndExit = 14005, kExitWithoutSaving = 14006;
constexpr int kInitialize = 12003, kPerformanceMonitor = 15100;

// ChannelCount is bounded to 0..MAX_CHANNELS so the channel loops below never index past the
// model's tables; a negative count gives 0 and no pass at all.
int channels() { return std::clamp<int>(ChannelCount, 0, MAX_CHANNELS); }
// Only the low byte of CurrentAdapter indexes the table; a non-zero entry makes WriteConfiguration
// post kWriteConfig8 instead of kWriteConfig40.
bool eight_ld_adapter() { return Adapter8LdFlags[CurrentAdapter & 0xFF] != 0; }

// Out-of-range types are clamped to the first or last name; for example, -3 reads
// DeviceTypeNames[0].
std::string type_name(int type) { return DeviceTypeNames[std::clamp(type, 0, DEVICE_TYPE_NAME_COUNT - 1)]; }

}  // namespace

int ConfigTransfer::Message(int severity, int cancel_answer, int first, int second) const {
  return message_box_id(TheWindowManager, nullptr, severity, ANSWER_OK, cancel_answer, first, second);
}

// No box and false when there is no model, or when the last read succeeded and nothing moved on
// the adapter; otherwise exactly one box, with 872 taking precedence over 897 when both hold.
bool refuse_unread_configuration(const AdapterModel* model) {
  if (model == nullptr || (!model->ReadFailed() && !model->ChangedOnAdapter())) return false;
  message_box_id(TheWindowManager, nullptr, kSeverityInformation, ANSWER_OK, 0,
                 model->ReadFailed() ? kMsgConfigurationUnread : kMsgChangedWhileAsked);
  return true;
}

AdapterModel* ConfigTransfer::Model() const {
  AdapterView* view = host_.View();
  return view != nullptr ? &view->model() : nullptr;
}

int ConfigTransfer::RunConfigTransfer(int code, ConfigImage& image) {
  // Only the two write codes are screened; any other code, such as a read, is posted whatever the
  // model's state. A refused write returns TRC_ST_FAILED without posting anything.
  if ((code == kWriteConfig8 || code == kWriteConfig40) && refuse_unread_configuration(Model())) return TRC_ST_FAILED;
  RequestBlock block;
  block.data = &image;
  block.status = REQUEST_PENDING;
  const int status = post_and_wait(host_.Queue(), host_.WaitPump(false), code, CurrentAdapter, store_request_status,
                                   &block);
  // A request refused unsent has had its own box: nothing failed on the adapter.
  if (status != 0 && status != REQUEST_NOT_SENT) Message(0, 0, kMsgFailed, kMsgNothingChanged);
  return status;
}

int ConfigTransfer::WriteConfiguration() {
  AdapterView* view = host_.View();
  // View-only mode (AccessMode 1), no view, or an unread configuration each return 1, the
  // failed-write result, with nothing posted.
  if (AccessMode == 1 || view == nullptr || refuse_unread_configuration(Model())) return 1;
  std::unique_ptr<kit::UIW_WINDOW> notice = show_start_window(kWritingText);
  ConfigImage& previous = view->model().previous();
  RequestBlock block;
  block.data = &previous;
  block.status = REQUEST_PENDING;
  // The polling pump is used here because a full write can run long; the request code follows the
  // adapter's table entry.
  const int status = post_and_wait(host_.Queue(), host_.WaitPump(true), eight_ld_adapter() ? kWriteConfig8 : kWriteConfig40,
                                   CurrentAdapter, store_request_status, &block);
  // The notice is taken off the manager only if it is still registered, and before the unique_ptr
  // destroys it, so the manager is never left holding a destroyed window.
  if (notice && TheWindowManager != nullptr && TheWindowManager->Contains(notice.get())) {
    TheWindowManager->Subtract(notice.get());
  }
  notice.reset();
  if (status != 0) {
    if (status != REQUEST_NOT_SENT) Message(0, 0, kMsgFailed, kMsgNothingChanged);
    return 1;
  }
  // Without a window manager, an empty line is logged.
  raid_log(LOG_ID_INFORMATION, TheWindowManager != nullptr ? TheWindowManager->String(kWrittenLogText) : std::string());
  // The report, the log merge and the recovery sectors all follow only a successful write, and
  // they run in this order.
  write_config_report(previous);
  merge_console_log();
  host_.Recovery().WriteSectors(false);
  return 0;
}

void ConfigTransfer::ClearConfiguration() {
  AdapterView* view = host_.View();
  if (AccessMode == 1 || view == nullptr || refuse_unread_configuration(Model())) return;
  AdapterModel& model = view->model();
  // d runs over every channel and target pair as d = c * TARGETS_PER_CHANNEL + t; with 16 targets
  // per channel, for example, d = 35 is channel 2, target 3.
  for (int d = 0; d < channels() * TARGETS_PER_CHANNEL; ++d) {
    const int c = d / TARGETS_PER_CHANNEL, t = d % TARGETS_PER_CHANNEL;
    DeviceRecord& before = device_of(model.previous(), c, t);
    DeviceRecord& shown = device_of(model.current(), c, t);
    // Hot-spare status is read from the shown image before the reset, because afterwards every
    // device is READY; only former spares get their label replaced by the type name.
    const bool spare = shown.state == DEV_STATE_HOT_SPARE;
    before.read_state = before.state = DEV_STATE_READY;
    shown.read_state = shown.state = DEV_STATE_READY;
    if (DeviceItem* item = view->DeviceAt(c, t, 0); spare && item != nullptr) item->SetLabel(type_name(shown.type));
  }
  // Only the arrays the table holds, and members the adapter's channels can hold.
  const ArrayTable& applied = model.applied_arrays();
  // Both the array count and each member count are bounded by the table sizes, so a corrupt count
  // cannot read past the arrays.
  for (std::uint32_t a = 0; a < std::min<std::uint32_t>(applied.count, MAX_ARRAYS); ++a) {
    const ArrayRecord& array = applied.array[a];
    for (std::uint32_t m = 0; m < std::min<std::uint32_t>(array.drive_count, MAX_ARMS); ++m) {
      if (array.channel[m] >= static_cast<std::uint32_t>(channels()) || array.target[m] >= TARGETS_PER_CHANNEL) continue;
      const int c = static_cast<int>(array.channel[m]), t = static_cast<int>(array.target[m]);
      DeviceItem* item = view->DeviceAt(c, t, 0);
      if (item == nullptr) continue;
      // The tree item's type, clamped, is copied into the current image so that the label, the
      // status text and the model agree.
      const int type = std::clamp(item->type(), 0, DEVICE_TYPE_NAME_COUNT - 1);
      device_of(model.current(), c, t).type = static_cast<std::uint8_t>(type);
      item->SetLabel(type_name(type));
      item->SetStatusText(DeviceTypeCodes[type]);
    }
  }
  // The tables are zeroed only after the loop above has read the applied members; in the reverse
  // order there would be no members left to relabel.
  std::memset(&model.working_arrays(), 0, sizeof(ArrayTable));
  std::memset(&model.applied_arrays(), 0, sizeof(ArrayTable));
  // Both images lose every logical drive, while their device records keep the READY state set
  // above.
  for (ConfigImage* image : {&model.previous(), &model.current()}) {
    std::memset(image->ld, 0, sizeof image->ld);
    image->ld_count = 0;
  }
  // Clearing the running marks stops OperationRunning from reporting operations on logical drives
  // that no longer exist.
  for (int i = 0; i < MAX_LOGICAL_DRIVES; ++i) {
    LdMarks& marks = model.marks(i);
    marks.check_running = marks.initialize_running = marks.migration_running = 0;
  }
  model.UpdateCounts();
  host_.RefreshLogicalDriveIcons();
  host_.UpdateChannelButtons(0);
  host_.ShowChannelDevices(false);

  // The completion says in the main window's status bar that the adapter has no configuration.
  RequestBlock block;
  block.owner = &host_.Window();
  block.status = REQUEST_PENDING;
  const int status =
      post_and_wait(host_.Queue(), host_.WaitPump(false), kClearConfig, CurrentAdapter, OnStoreConfigDone, &block);
  // The model was already emptied before sending, so a failed clear needs the refresh to bring
  // back what the adapter actually holds.
  if (status != 0) {
    // The views show again what the adapter holds; the box says why the configuration is back.
    view->Refresh(REFRESH_AFTER_DRIVE_CHANGE);
    if (status != REQUEST_NOT_SENT) Message(0, 0, kMsgFailed, kMsgNothingChanged);
    return;
  }
  host_.Recovery().WriteSectors(false);
  // The monitor follows logical drives that are gone.
  if (host_.PerformanceMonitorOn()) host_.PutEvent(kit::KitEvent(kPerformanceMonitor));
  Message(0, 0, kMsgConfigCleared);
}

void ConfigTransfer::InitializeFrom(int first, int b) {
  // Model() and the count are re-read on each pass, so the loop stops if the view goes away while
  // an event is handled; for example, first = 2 with 4 logical drives sends events for 2 and 3.
  for (int i = first; Model() != nullptr && i < Model()->LogicalDriveCount(); ++i) {
    host_.Send(kit::KitEvent(kInitialize, i, b));
  }
}

int ConfigTransfer::OperationRunning(int mode) {
  const AdapterModel* model = Model();
  if (AccessMode == 1 || model == nullptr) return 0;
  for (int c = 0; c < channels(); ++c) {
    for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
      const DeviceRecord& d = device_of(model->current(), c, t);
      const DeviceFlags& f = model->flags(c, t);
      // A rebuild counts only for disks, while a running format or diagnostic counts for any
      // device.
      if ((d.type == DEV_TYPE_DISK && d.state == DEV_STATE_REBUILDING) || f.format_running != 0 ||
          f.diagnostic_running != 0) {
        return 1;
      }
    }
  }
  for (int i = 0; i < MAX_LOGICAL_DRIVES; ++i) {
    const LdMarks& m = Model()->marks(i);
    // Only initialize_running == 1 counts as running; the value -1, which MayExit treats as not
    // initialised, does not.
    if (m.check_running != 0 || m.initialize_running == 1 || (m.migration_running != 0 && mode != 2)) return 1;
  }
  return 0;
}

bool ConfigTransfer::RefuseWhileBusy(bool pending_too) {
  // The pending operation is consulted only when the caller asks for it; either cause shows the
  // same message 45.
  if ((pending_too && host_.PendingOperation() != 0) || OperationRunning(1) == 1) {
    Message(3, 0, kMsgBusy);
    return true;
  }
  return false;
}

int ConfigTransfer::MayExit() {
  // Mode 2 leaves reconstructions out of this test; SaveAndExit weighs them separately.
  if (OperationRunning(2) == 1) {
    Message(3, 0, kMsgOperationsRun);
    return 0;
  }
  // Each logical drive marked -1 asks once; Cancel on any one keeps the console running, while OK
  // moves on to the next.
  for (int i = 0; Model() != nullptr && i < MAX_LOGICAL_DRIVES; ++i) {
    if (Model()->marks(i).initialize_running == -1 &&
        Message(1, ANSWER_CANCEL, kMsgNotInitialised) == ANSWER_CANCEL) {
      return 0;
    }
  }
  // With an unwritten configuration, SaveAndExit decides, and both its results 1 and 2 end the
  // console.
  if (host_.SaveOnExit() != 0) return SaveAndExit() != 0 ? 1 : 0;
  return Message(0, ANSWER_CANCEL, kMsgExit) == ANSWER_OK ? 1 : 0;
}

int ConfigTransfer::SaveAndExit() {
  AdapterModel* model = Model();
  bool reconstructing = false;
  for (int i = 0; model != nullptr && i < MAX_LOGICAL_DRIVES; ++i) reconstructing |= model->marks(i).migration_running != 0;
  RaidWindowManager* windows = TheWindowManager;
  // The prompt appears only for an unwritten configuration in full-access mode with no
  // reconstruction running and a window manager present; every other case falls through to the
  // lines below.
  if (host_.SaveOnExit() != 0 && AccessMode == 0 && !reconstructing && windows != nullptr) {
    auto window = std::make_unique<kit::UIW_WINDOW>("SAVE_AND_EXIT");
    apply_prompt_palettes(window.get());
    windows->Center(window.get());
    windows->Add(window.get());
    int answer;
    do {
      answer = wait_for_events(window.get(), {kSaveAndExit, kExitWithoutSaving, ANSWER_CANCEL}, ANSWER_CANCEL);
    } while (answer != kSaveAndExit && answer != kExitWithoutSaving && answer != ANSWER_CANCEL &&
             answer != kit::S_WINDOW_LEFT);
    // S_WINDOW_LEFT means the window is already gone, so it is not subtracted again.
    if (answer != kit::S_WINDOW_LEFT) windows->Subtract(window.get());
    if (answer == kExitWithoutSaving) return 2;
    if (answer != kSaveAndExit) return 0;
    if (AdapterView* view = host_.View()) {
      // The array table is committed into the images before the write; on failure the full refresh
      // re-reads the adapter and SaveOnExit stays set, yet 1 is still returned and the console
      // ends.
      view->ApplyArrayTable(0);
      if (WriteConfiguration() == 0) {
        host_.SaveOnExit() = 0;
      } else {
        view->Refresh(REFRESH_FULL);
      }
    }
    return 1;
  }
  // A running reconstruction asks for confirmation instead of the prompt; view-only mode, no
  // unwritten configuration, or no window manager end without a question (2).
  if (AccessMode != 1 && reconstructing) return Message(0, ANSWER_CANCEL, kMsgExit) == ANSWER_OK ? 1 : 0;
  return 2;
}
