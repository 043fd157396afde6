// The diagnostic test of one drive: start (26), poll (27), abort (28); test type 2 is counted
// up by the request engine itself (6).
#include <memory>

#include "console/ui/conversions.h"
#include "console/ui/shell_globals.h"
#include "console/views/adapter_view.h"
#include "console/views/flow_support.h"
#include "console/views/operation_flows.h"
#include "console/views/operation_host.h"
#include "console/views/progress_hosts.h"
#include "platform/kit/format.h"

using namespace flows;

namespace {

constexpr int kDiagnosticState = 7;
constexpr int kAbortedNotice = 27510;
constexpr int kFailedNotice = 27511;
// The failed progress reads in a row of each drive's test (failed_read_ends): two end it as
// failed.
std::uint8_t FailedReads[DEVICE_POSITIONS];

// The drive's state before the test, and its line without the test's state name.
void restore_drive(int channel, int target) {
  DeviceItem* item = drive_item(channel, target);
  if (DeviceFlags* flags = drive_flags(channel, target)) flags->diagnostic_running = 0;
  if (item == nullptr) return;
  item->pending_block = nullptr;
  const int saved = item->SavedState();
  item->Record().state = static_cast<std::uint8_t>(saved);
  if (host() == nullptr) return;
  std::string line = host()->DriveLine(channel, target);
  if (const std::size_t at = line.find(DeviceStateNames[kDiagnosticState]); at != std::string::npos) {
    line.resize(at);
    if (saved != DEV_STATE_READY && saved != DEV_STATE_HOT_SPARE && saved >= 0 && saved < DEVICE_STATE_NAME_COUNT) {
      line += DeviceStateNames[saved];
    }
  }
  host()->SetDriveLine(channel, target, line, -1);
}

void end_test(int param, RequestBlock* block, ProgressWindow* window) {
  close_progress_window(DiagnosticsMdi, window, DIAGNOSTICS_MENU_ITEM);
  restore_drive(channel_of(param), target_of(param));
  free_word_block(block);
}

}  // namespace

bool BeginDiagnostics(int channel, int target, int test_type) {
  DeviceItem* item = drive_item(channel, target);
  DeviceFlags* flags = drive_flags(channel, target);
  if (item == nullptr || flags == nullptr || host() == nullptr) return false;
  flags->diagnostic_running = 1;
  item->SetSavedState(item->Record().state);
  RequestBlock* block = new_word_block();
  item->pending_block = block;
  if (host() != nullptr) {
    host()->SetDriveLine(channel, target,
                         model_display_name(host()->DriveLine(channel, target), DeviceStateNames[kDiagnosticState]), -1);
  }
  item->Record().state = kDiagnosticState;
  const int param = channel * TARGETS_PER_CHANNEL + target;
  FailedReads[param] = 0;
  const int slot = test_type == SIMULATED_TEST_TYPE
                       ? host()->Post(REQ_SIMULATED_DIAGNOSTICS, param, OnSimulatedDiagnosticsDone, block)
                       : host()->Post(REQ_DIAGNOSTICS_START, param, OnDiagnosticsStarted, block, test_type);
  if (slot < 0) {
    restore_drive(channel, target);
    free_word_block(block);
    return false;
  }
  return true;
}

namespace flows {

void poll_diagnostics_again() {
  poll_drive_runs_again(DiagnosticsMdi, FailedReads, REQ_DIAGNOSTICS_PROGRESS, OnDiagnosticsProgress);
}

}  // namespace flows

void OnDiagnosticsStarted(int status, int param, RequestBlock* block) {
  block->status = status;
  if (status != 0) {
    restore_drive(channel_of(param), target_of(param));
    free_word_block(block);
    return;
  }
  block->owner = open_progress_window(
      DIAGNOSTICS_HOST, std::make_unique<ProgressWindow>(DIAG_PROGRESS_WINDOW, param, false, false));
  post_next(REQ_DIAGNOSTICS_PROGRESS, param, OnDiagnosticsProgress, block);
}

void OnDiagnosticsProgress(int status, int param, RequestBlock* block) {
  block->status = status;
  const int channel = channel_of(param), target = target_of(param);
  const int percent = word_of(block);
  ProgressWindow* window = progress_of(DiagnosticsMdi, block);
  if (window == nullptr) {  // the window went with its server
    restore_drive(channel, target);
    free_word_block(block);
    return;
  }
  window->SetProgress(percent);
  if (host() != nullptr) {
    std::string line = host()->DriveLine(channel, target);
    if (const std::size_t blank = line.find(' '); blank != std::string::npos) line.resize(blank);
    host()->SetDriveLine(channel, target, kit::Sprintf("%s %d%%", {line, percent}), -1);
  }
  if (DeviceFlags* flags = drive_flags(channel, target); flags != nullptr && flags->diagnostic_running == 0) {
    flags->diagnostic_running = 1;
  }
  // The flow ends where polling on would follow nothing: at 100 per cent or more the test is
  // over, and after two failed reads in a row it cannot be followed (notice 27511). The drive
  // then gets its state back and the window closes, where a flow that polled on would keep the
  // drive marked under test, and every command refused for it, with a window that never ends.
  // One failed read alone is forgiven, as the rebuild's and the migration's flows forgive it.
  if (failed_read_ends(FailedReads[param & (DEVICE_POSITIONS - 1)], status)) {
    end_test(param, block, window);
    notice(kFailedNotice, param);
    return;
  }
  if (status == 0 && percent >= 100) {
    end_test(param, block, window);
    return;
  }
  if (window->AbortRequested()) {
    window->ClearAbortRequest();
    post_next(REQ_DIAGNOSTICS_ABORT, param, OnDiagnosticsAborted, block);
  } else {
    post_next(REQ_DIAGNOSTICS_PROGRESS, param, OnDiagnosticsProgress, block);
  }
}

void OnDiagnosticsAborted(int status, int param, RequestBlock* block) {
  block->status = status;
  if (status != 0) {
    follow_after_refused_abort(DiagnosticsMdi, REQ_DIAGNOSTICS_PROGRESS, param, OnDiagnosticsProgress, block);
    return;
  }
  end_test(param, block, progress_of(DiagnosticsMdi, block));
  notice(kAbortedNotice, channel_of(param), target_of(param));
}

void OnSimulatedDiagnosticsDone(int status, int param, RequestBlock* block) {
  block->status = status;
  restore_drive(channel_of(param), target_of(param));
  if (status != 0) notice(kFailedNotice, param);
  free_word_block(block);
}
