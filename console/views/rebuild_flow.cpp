// The rebuild of one drive: prepare (20), start (21), poll (22) until it ends, abort (23).
#include <memory>

#include "console/config/model_queries.h"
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

constexpr int kFailed = 320;
constexpr int kStarted = 321;
constexpr int kFinishedText = 322;
constexpr int kAbortRefused = 323;
constexpr int kAborted = 324;
constexpr int kRebuildingText = 387;
constexpr int kMemberLabel = 848;
constexpr int kLabelWithoutArray = 849;
constexpr int kPrepareRefused = 27501;
constexpr int kRebuildFailed = 27502;
constexpr int kAbortRefusedNotice = 27503;
constexpr int kAbortedNotice = 27504;

// The failed progress reads in a row of each drive's rebuild (failed_read_ends): failures
// minutes apart say nothing about the rebuild.
std::uint8_t PollRetried[DEVICE_POSITIONS];

// "Target t:0 array a position p", or only the target when the drive is in no array.
std::string drive_label(const AdapterModel& model, int channel, int target) {
  // A negative ArrayOfDrive result means the drive is in no array, so the label shows only the
  // target.
  const int array = model.ArrayOfDrive(channel, target);
  if (array < 0) return kit::Sprintf(view_text(kLabelWithoutArray), {target});
  int position = -1;
  const ArrayRecord& members = model.working_arrays().array[array];
  // The scan stops at drive_count or MAX_ARMS, whichever is smaller; a drive that the array record
  // does not list keeps position -1 in the label.
  for (std::uint32_t m = 0; m < members.drive_count && m < MAX_ARMS; ++m) {
    if (members.channel[m] == static_cast<std::uint32_t>(channel) && members.target[m] == static_cast<std::uint32_t>(target)) {
      position = static_cast<int>(m);
      break;
    }
  }
  return kit::Sprintf(view_text(kMemberLabel), {target, 0, array, position});
}

void set_progress_line(int channel, int target, int status, int percent) {
  AdapterView* shown = view();
  if (shown == nullptr || host() == nullptr) return;
  const std::string label = drive_label(shown->model(), channel, target);
  const std::string state = view_text(kRebuildingText);
  // Example: status 0 and percent 42 give "<label>-42% -<state>"; a non-zero status or a percent
  // above 100 leaves the per cent out.
  const std::string line = status != 0 || percent > 100 ? kit::Sprintf("%s-%s", {label, state})
                                                        : kit::Sprintf("%s-%d%% -%s", {label, percent, state});
  host()->SetDriveLine(channel, target, line, -1);
}

void end_following(int channel, int target) {
  // Clears both marks showing that the drive's rebuild is being followed; either one may be
  // absent, and each is skipped on its own.
  if (DeviceFlags* flags = drive_flags(channel, target)) flags->rebuild_running = 0;
  if (DeviceItem* item = drive_item(channel, target)) item->pending_block = nullptr;
}

}  // namespace

// Starts a rebuild by posting only the prepare request; the start and progress requests are
// chained from the completions. The start window is kept as the block's owner so
// OnRebuildPrepareDone can remove and delete it; on each failure path here it is removed and
// deleted at once and false is returned.
bool BeginRebuild(int channel, int target, kit::UIW_WINDOW* start_window) {
  DeviceFlags* flags = drive_flags(channel, target);
  if (flags == nullptr) {
    if (start_window != nullptr && host() != nullptr) host()->RemoveWindow(start_window);
    delete start_window;
    return false;
  }
  flags->rebuild_running = 1;
  // Resets the failed-read count so failures left from an earlier rebuild at this position do not
  // count toward this one.
  PollRetried[channel * TARGETS_PER_CHANNEL + target] = 0;
  RequestBlock* block = new_word_block();
  block->owner = start_window;
  if (DeviceItem* item = drive_item(channel, target)) item->pending_block = block;
  // param is channel * TARGETS_PER_CHANNEL + target, the same number that indexes PollRetried and
  // identifies the progress window; channel_of and target_of recover the two parts.
  const int param = channel * TARGETS_PER_CHANNEL + target;
  // A negative Post result means no completion will run, so the following marks are undone and the
  // block is freed here.
  if (host()->Post(REQ_REBUILD_PREPARE, param, OnRebuildPrepareDone, block) < 0) {
    end_following(channel, target);
    if (start_window != nullptr) host()->RemoveWindow(start_window);
    delete start_window;
    free_word_block(block);
    return false;
  }
  return true;
}

// Attaches to a rebuild without the prepare and start requests: it opens the progress window and
// polls progress right away. If RebuildMdi already has a window for this position, the rebuild is
// already followed, so the host is only brought to the front.
bool FollowRebuild(int channel, int target) {
  const int param = channel * TARGETS_PER_CHANNEL + target;
  if (RebuildMdi != nullptr) {
    bring_progress_host_to_front(E_SHOW_REBUILD_HOST);
    if (progress_window_of(RebuildMdi, param) != nullptr) return true;
  }
  DeviceFlags* flags = drive_flags(channel, target);
  if (flags == nullptr) return false;
  flags->rebuild_running = 1;
  PollRetried[param] = 0;
  RequestBlock* block = new_word_block();
  if (DeviceItem* item = drive_item(channel, target)) item->pending_block = block;
  block->owner = open_progress_window(
      REBUILD_HOST, std::make_unique<ProgressWindow>(REBUILD_PROGRESS_WINDOW, param, false, false));
  set_drive_state_line(channel, target, DEV_STATE_REBUILDING);
  // Set only on this path. When the rebuild ends, OnRebuildProgress sees it and asks for a full
  // refresh after the merge.
  RebuildDiscovered = 1;
  post_next(REQ_REBUILD_PROGRESS, param, OnRebuildProgress, block);
  return true;
}

bool RequestRebuildAbort(int channel, int target) {
  ProgressWindow* window = progress_window_of(RebuildMdi, channel * TARGETS_PER_CHANNEL + target);
  if (window == nullptr) return false;
  // Only the window is marked here; the abort request itself is posted by the next progress
  // completion that finds AbortRequested set.
  window->ConfirmAbort();
  return true;
}

namespace flows {

void poll_rebuilds_again() {
  poll_drive_runs_again(RebuildMdi, PollRetried, REQ_REBUILD_PROGRESS, OnRebuildProgress);
}

}  // namespace flows

void OnRebuildPrepareDone(int status, int param, RequestBlock* block) {
  block->status = status;
  // The start window passed to BeginRebuild is removed and deleted here whatever the status, and
  // owner is cleared so the block no longer points at it.
  if (auto* start_window = static_cast<kit::UIW_WINDOW*>(block->owner)) {
    if (host() != nullptr) host()->RemoveWindow(start_window);
    delete start_window;
    block->owner = nullptr;
  }
  if (status == 0) {
    // The same block is carried on to the start request, and from there to the progress polling.
    post_next(REQ_REBUILD_START, param, OnRebuildStarted, block);
    return;
  }
  notice(kPrepareRefused, param);
  end_following(channel_of(param), target_of(param));
  free_word_block(block);
}

void OnRebuildStarted(int status, int param, RequestBlock* block) {
  block->status = status;
  const int channel = channel_of(param), target = target_of(param);
  DeviceItem* item = drive_item(channel, target);
  if (status != 0) {
    if (item != nullptr) set_drive_state_line(channel, target, item->Record().state);
    log_text(kFailed, {channel, target});
    notice(kRebuildFailed, param);
    end_following(channel, target);
    free_word_block(block);
    return;
  }
  log_text(kStarted, {channel, target});
  block->owner = open_progress_window(
      REBUILD_HOST, std::make_unique<ProgressWindow>(REBUILD_PROGRESS_WINDOW, param, false, false));
  post_next(REQ_REBUILD_PROGRESS, param, OnRebuildProgress, block);
  if (item = drive_item(channel, target); item != nullptr) {
    item->SetSavedState(item->Record().state);
    item->Record().state = DEV_STATE_REBUILDING;
  }
  set_drive_state_line(channel, target, DEV_STATE_REBUILDING);
}

void OnRebuildProgress(int status, int param, RequestBlock* block) {
  const int channel = channel_of(param), target = target_of(param);
  // Until failed_read_ends reports the run of failures as over, a failed read counts as status 0,
  // so a single failed read keeps the polling going instead of ending the rebuild.
  if (!failed_read_ends(PollRetried[param & (DEVICE_POSITIONS - 1)], status)) status = 0;
  block->status = status;
  const int percent = word_of(block);
  ProgressWindow* window = progress_of(RebuildMdi, block);
  if (window != nullptr) window->SetProgress(percent);
  set_progress_line(channel, target, status, percent);

  AdapterView* shown = view();
  ChannelDeviceList* list = shown != nullptr ? shown->DeviceList(channel) : nullptr;
  if (list == nullptr || window == nullptr) {
    // The view no longer shows the channel (or the window went with the server): follow no more.
    close_progress_window(RebuildMdi, window, REBUILD_MENU_ITEM);
    free_word_block(block);
    RebuildDiscovered = 0;
    return;
  }
  // The channel's list is indexed by target * LunsPerTarget to reach this target's item.
  DeviceItem* item = list->At(target * LunsPerTarget);
  if (item != nullptr) item->pending_block = block;

  // With status 0 the chain keeps exactly one request in flight: an abort requested since the last
  // read replaces the next progress request.
  if (status == 0) {
    if (window->AbortRequested()) {
      window->ClearAbortRequest();
      post_next(REQ_REBUILD_ABORT, param, OnRebuildAborted, block);
    } else {
      post_next(REQ_REBUILD_PROGRESS, param, OnRebuildProgress, block);
    }
    return;
  }
  // Only kFinished marks the drive's saved state online; every other non-zero status is logged and
  // reported as a failure below.
  if (status == kFinished) {
    window->SetProgress(100);
    if (item != nullptr) item->SetSavedState(DEV_STATE_ONLINE);
  }
  end_following(channel, target);
  close_progress_window(RebuildMdi, window, REBUILD_MENU_ITEM);
  if (status == kFinished) {
    log_text(kFinishedText, {channel, target});
  } else {
    log_text(kFailed, {channel, target});
    notice(kRebuildFailed, param);
  }
  free_word_block(block);
  // RebuildDiscovered is read before it is cleared. A merge refresh always follows the end, and a
  // full refresh is added when FollowRebuild found the rebuild.
  const bool found = RebuildDiscovered != 0;
  RebuildDiscovered = 0;
  if (host() != nullptr) {
    host()->RefreshView(REFRESH_MERGE);
    if (found) host()->RefreshView(REFRESH_FULL);
  }
}

void OnRebuildAborted(int status, int param, RequestBlock* block) {
  block->status = status;
  const int channel = channel_of(param), target = target_of(param);
  RebuildDiscovered = 0;
  if (status != 0) {
    // The rebuild goes on: its abort may be asked for again, from the window or the drive.
    notice(kAbortRefusedNotice, channel, target);
    log_text(kAbortRefused, {channel, target});
    follow_after_refused_abort(RebuildMdi, REQ_REBUILD_PROGRESS, param, OnRebuildProgress, block);
    return;
  }
  log_text(kAborted, {channel, target});
  close_progress_window(RebuildMdi, progress_of(RebuildMdi, block), REBUILD_MENU_ITEM);
  end_following(channel, target);
  if (host() != nullptr) {
    std::string line = host()->DriveLine(channel, target);
    const std::size_t first = line.find('-');
    // Cuts the drive line at its second '-', e.g. "A-42% -B" becomes "A-42% "; a line with fewer
    // than two dashes is kept whole.
    const std::size_t second = first == std::string::npos ? first : line.find('-', first + 1);
    if (second != std::string::npos) line.resize(second);
    host()->SetDriveLine(channel, target, line, -1);
    host()->RefreshView(REFRESH_MERGE);
  }
  free_word_block(block);
  notice(kAbortedNotice, channel, target);
}
