/*
 * Carries whole configurations between the adapter model and the adapter through the request
 * queue, with post_and_wait keeping the windows running until a request finishes. Reads and writes
 * pass the model's previous image as request data. Reread and ClearConfiguration change the model
 * first and rely on a later read to undo a failure. MayExit runs the exit checks in order: running
 * operations, uninitialised logical drives, then SaveAndExit or a plain exit question.
 */
#include "console/shell/config_transfer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "console/access/activity_log.h"
#include "console/access/engine_globals.h"
#include "console/config/config_report.h"
#include "console/shell/disaster_recovery.h"
#include "console/shell/message_helpers.h"
#include "console/shell/raid_window_manager.h"
#include "console/shell/window_helpers.h"
#include "platform/kit/window.h"

namespace {

// Each read and write code comes in two forms, and Eight() picks which one a request uses.
constexpr int kReadConfig8 = 1, kWriteConfig8 = 2, kClearConfig = 44, kReadConfig40 = 86, kWriteConfig40 = 87;
constexpr int kMsgFailed = 14, kMsgNothingChanged = 15, kMsgExit = 1, kMsgOperationsRun = 34;
constexpr int kMsgNotInitialised = 77, kMsgConfigCleared = 81;
constexpr int kWritingText = 256, kWrittenLogText = 666;
constexpr int kSaveAndExit = 14005, kExitWithoutSaving = 14006;

// A ChannelCount outside 0..MAX_CHANNELS is clamped, so the device loops never index past the
// table; a negative count gives no iterations.
int channels() { return std::clamp<int>(ChannelCount, 0, MAX_CHANNELS); }

}  // namespace

// run_chosen sets this adapter's flag to 1 when its probe request fails, so that adapter gets the
// first pair of codes.
bool ConfigTransfer::Eight() const { return Adapter8LdFlags[model_.adapter()] != 0; }

int ConfigTransfer::Message(int severity, int cancel_answer, int first, int second) const {
  return message_box_id(windows_, nullptr, severity, ANSWER_OK, cancel_answer, first, second);
}

int ConfigTransfer::RunConfigTransfer(int code, RequestCallback callback) {
  RequestBlock block;
  block.data = &model_.previous();
  block.status = REQUEST_PENDING;
  const int status = post_and_wait(queue_, pump_, code, model_.adapter(), callback, &block);
  if (status != 0) Message(0, 0, kMsgFailed, kMsgNothingChanged);
  return status;
}

int ConfigTransfer::Reread() {
  // A failed read leaves the model whole.
  const auto kept = std::make_unique<ConfigImage>(model_.previous());
  make_fresh_image(model_.previous());
  const int status = RunConfigTransfer(Eight() ? kReadConfig8 : kReadConfig40, store_request_status);
  if (status == 0) {
    model_.LoadImage(model_.previous());
  } else {
    // The copy was taken before make_fresh_image, so after a failed read the previous image is
    // exactly as before and the working model was never reloaded.
    model_.previous() = *kept;
  }
  return status;
}

int ConfigTransfer::WriteConfiguration() {
  // View-only mode reports failure without showing any message.
  if (AccessMode == 1) return 1;
  std::unique_ptr<kit::UIW_WINDOW> notice;
  if (windows_ != nullptr) {
    notice = std::make_unique<kit::UIW_WINDOW>("START_WINDOW");
    if (kit::UI_WINDOW_OBJECT* text = notice->Find("MESSAGE")) {
      set_palette_map(text, 4);
      text->SetText(windows_->String(kWritingText));
    }
    windows_->Center(notice.get());
    windows_->Add(notice.get());
  }
  RequestBlock block;
  block.data = &model_.previous();
  block.status = REQUEST_PENDING;
  const int status = post_and_wait(queue_, pump_, Eight() ? kWriteConfig8 : kWriteConfig40, model_.adapter(),
                                   store_request_status, &block);
  // Handling events during the wait may already have taken the notice out, so it is checked before
  // Subtract; reset then deletes it once the manager no longer holds it.
  if (notice && windows_->Contains(notice.get())) windows_->Subtract(notice.get());
  notice.reset();
  if (status != 0) {
    Message(0, 0, kMsgFailed, kMsgNothingChanged);
    return 1;
  }
  raid_log(LOG_ID_INFORMATION, windows_ != nullptr ? windows_->String(kWrittenLogText) : std::string());
  write_config_report(model_.previous());
  merge_console_log();
  if (recovery_ != nullptr) recovery_->WriteSectors(false);
  return 0;
}

void ConfigTransfer::ClearConfiguration() {
  if (AccessMode == 1) return;
  // Both images are cleared the same way, so the model is empty before the adapter is asked to
  // clear.
  for (ConfigImage* image : {&model_.previous(), &model_.current()}) {
    for (int c = 0; c < channels(); ++c) {
      for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
        DeviceRecord& d = device_of(*image, c, t);
        d.read_state = DEV_STATE_READY;
        d.state = DEV_STATE_READY;
      }
    }
    std::memset(image->ld, 0, sizeof image->ld);
    image->ld_count = 0;
  }
  std::memset(&model_.working_arrays(), 0, sizeof(ArrayTable));
  std::memset(&model_.applied_arrays(), 0, sizeof(ArrayTable));
  for (int i = 0; i < MAX_LOGICAL_DRIVES; ++i) {
    LdMarks& marks = model_.marks(i);
    marks.check_running = marks.initialize_running = marks.migration_running = 0;
  }
  model_.UpdateCounts();

  RequestBlock block;
  block.status = REQUEST_PENDING;
  // If the clear fails, the adapter is read back into the emptied model.
  if (post_and_wait(queue_, pump_, kClearConfig, model_.adapter(), store_request_status, &block) != 0) {
    Reread();
    return;
  }
  if (recovery_ != nullptr) recovery_->WriteSectors(false);
  Message(0, 0, kMsgConfigCleared);
}

int ConfigTransfer::OperationRunning(int mode) {
  if (AccessMode == 1) return 0;
  for (int c = 0; c < channels(); ++c) {
    for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
      const DeviceRecord& d = device_of(model_.current(), c, t);
      const DeviceFlags& f = model_.flags(c, t);
      // A rebuild counts only for disks, while the format and diagnostic flags count for any
      // device.
      if ((d.type == DEV_TYPE_DISK && d.state == DEV_STATE_REBUILDING) || f.format_running != 0 ||
          f.diagnostic_running != 0) {
        return 1;
      }
    }
  }
  for (int i = 0; i < MAX_LOGICAL_DRIVES; ++i) {
    const LdMarks& m = model_.marks(i);
    // An initialize_running value of -1 does not count here; MayExit asks about it. Mode 2, as
    // MayExit passes it, ignores migration, which SaveAndExit then weighs.
    if (m.check_running != 0 || m.initialize_running == 1 || (m.migration_running != 0 && mode != 2)) return 1;
  }
  return 0;
}

int ConfigTransfer::MayExit() {
  if (OperationRunning(2) == 1) {
    Message(3, 0, kMsgOperationsRun);
    return 0;
  }
  for (int i = 0; i < MAX_LOGICAL_DRIVES; ++i) {
    // Each such drive asks on its own. With two of them, OK on the first and Cancel on the second
    // still returns 0.
    if (model_.marks(i).initialize_running == -1 && Message(1, ANSWER_CANCEL, kMsgNotInitialised) == ANSWER_CANCEL) {
      return 0;
    }
  }
  if (save_on_exit != 0) return SaveAndExit() != 0 ? 1 : 0;
  return Message(0, ANSWER_CANCEL, kMsgExit) == ANSWER_OK ? 1 : 0;
}

int ConfigTransfer::SaveAndExit() {
  bool reconstructing = false;
  for (int i = 0; i < MAX_LOGICAL_DRIVES; ++i) reconstructing |= model_.marks(i).migration_running != 0;
  // The save prompt appears only when there is unsaved wizard work, full access, no reconstruction
  // and a window manager.
  if (save_on_exit != 0 && AccessMode == 0 && !reconstructing && windows_ != nullptr) {
    auto window = std::make_unique<kit::UIW_WINDOW>("SAVE_AND_EXIT");
    apply_prompt_palettes(window.get());
    windows_->Center(window.get());
    windows_->Add(window.get());
    int answer;
    // The loop ends only on one of the three answers or on S_WINDOW_LEFT. In the S_WINDOW_LEFT
    // case the window has already left the manager, so it is not subtracted.
    do {
      answer = wait_for_events(window.get(), {kSaveAndExit, kExitWithoutSaving, ANSWER_CANCEL});
    } while (answer != kSaveAndExit && answer != kExitWithoutSaving && answer != ANSWER_CANCEL &&
             answer != kit::S_WINDOW_LEFT);
    if (answer != kit::S_WINDOW_LEFT) windows_->Subtract(window.get());
    if (answer == kExitWithoutSaving) return 2;
    // Cancel, or a window closed by the user, keeps the console running.
    if (answer != kSaveAndExit) return 0;
    model_.ApplyArrayTable(true);
    // The console ends even after a failed write; the re-read first brings the model back to what
    // the adapter holds.
    if (WriteConfiguration() != 0) Reread();
    return 1;
  }
  // While a reconstruction runs, ending needs the user's OK; every other case ends without asking.
  if (AccessMode != 1 && reconstructing) return Message(0, ANSWER_CANCEL, kMsgExit) == ANSWER_OK ? 1 : 0;
  return 2;
}
