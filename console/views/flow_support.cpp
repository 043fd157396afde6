/*
 * Holds the operation host that the long-running drive and logical-drive flows work through, and
 * the helpers those flows share. A flow's request block carries one 32-bit progress word.
 * post_next posts the following request; when posting is refused, it calls the callback at once
 * with a failed status so the flow's failure path runs. The text helpers rewrite the lines the
 * host shows for drives and logical drives, and failed_read_ends counts failed progress reads. The
 * poll-again helpers start a new block for each open progress window, and FollowShownRunsAgain
 * runs them for every kind of flow.
 */
#include "console/views/flow_support.h"
#include "console/views/operation_flows.h"

#include "adapter/trc_opcodes.h"
#include "console/trees/device_bitmaps.h"
#include "console/config/model_queries.h"
#include "console/ui/conversions.h"
#include "console/ui/shell_globals.h"
#include "console/views/adapter_view.h"
#include "console/views/ld_summary.h"
#include "console/views/operation_host.h"
#include "console/views/progress_hosts.h"
#include "platform/kit/format.h"

namespace {
// Set by set_operation_host; while it is null, the view, item, flag and text helpers do nothing or
// answer null, and post_next fails its callback.
OperationHost* TheOperationHost = nullptr;
constexpr int kEndedLine = 330;
}  // namespace

void set_operation_host(OperationHost* host) { TheOperationHost = host; }
OperationHost* operation_host() { return TheOperationHost; }

namespace flows {

OperationHost* host() { return TheOperationHost; }

AdapterView* view() { return TheOperationHost != nullptr ? TheOperationHost->View() : nullptr; }

LdMarks* ld_marks(int ld) {
  AdapterView* shown = view();
  if (shown == nullptr || ld < 0 || ld >= MAX_LOGICAL_DRIVES) return nullptr;
  return &shown->model().marks(ld);
}

DeviceItem* drive_item(int channel, int target) {
  AdapterView* shown = view();
  return shown != nullptr ? shown->DeviceAt(channel, target, 0) : nullptr;
}

DeviceFlags* drive_flags(int channel, int target) {
  AdapterView* shown = view();
  if (shown == nullptr || channel < 0 || channel >= MAX_CHANNELS || target < 0 || target >= TARGETS_PER_CHANNEL) {
    return nullptr;
  }
  return &shown->model().flags(channel, target);
}

void post_next(int code, int param, RequestCallback callback, RequestBlock* block, int aux1, int aux2) {
  // A refused post reaches the callback synchronously with TRC_ST_FAILED, so a callback can be
  // called from inside post_next.
  if (TheOperationHost == nullptr || TheOperationHost->Post(code, param, callback, block, aux1, aux2) < 0) {
    callback(TRC_ST_FAILED, param, block);
  }
}

RequestBlock* new_word_block() {
  auto* block = new RequestBlock;
  // The word starts at 0 and is released together with the block by delete_request_block_and_word.
  block->data = new std::int32_t(0);
  block->release = delete_request_block_and_word;
  return block;
}

std::int32_t word_of(const RequestBlock* block) {
  return block->data != nullptr ? *static_cast<const std::int32_t*>(block->data) : 0;
}

void free_word_block(RequestBlock* block) { delete_request_block_and_word(block); }

ProgressWindow* progress_of(MdiWindow* host_window, const RequestBlock* block) {
  return hosted_progress_window(host_window, block->owner);
}

void log_text(int text_id, std::initializer_list<int> values, bool stamped) {
  if (TheOperationHost == nullptr) return;
  std::string text = view_text(text_id);
  switch (values.size()) {
    case 0: break;
    case 1: text = kit::Sprintf(text, {values.begin()[0]}); break;
    default: text = kit::Sprintf(text, {values.begin()[0], values.begin()[1]}); break;
  }
  TheOperationHost->Log(text, stamped);
}

void notice(int code, int raw, int second) {
  if (TheOperationHost != nullptr) TheOperationHost->PutNotice(code, raw, second);
}

void set_running_text(int ld, int marker, int format, int percent) {
  if (TheOperationHost == nullptr) return;
  std::string line = TheOperationHost->LdLine(ld);
  const std::string cut_at = view_text(marker);
  // An empty marker text cuts nothing; otherwise the line is cut where the marker text first
  // appears, and the format then receives the cut line and the percentage.
  if (const std::size_t at = cut_at.empty() ? std::string::npos : line.find(cut_at); at != std::string::npos) {
    line.resize(at);
  }
  TheOperationHost->SetLdLine(ld, kit::Sprintf(view_text(format), {line, percent}));
}

void set_ended_text(int ld) {
  AdapterView* shown = view();
  if (TheOperationHost == nullptr || shown == nullptr || ld < 0 || ld >= MAX_LOGICAL_DRIVES) return;
  const ConfigImage& image = shown->model().current();
  LdSummaryTable summary{};
  BuildLdSummary(image, summary);
  // The capacity comes from a summary built from the whole current image. It is rounded to
  // cylinders before going into the ended line with the drive's number and RAID level.
  const int mb = static_cast<int>(round_to_cylinders(summary.entry[ld].capacity_mb));
  TheOperationHost->SetLdLine(ld, kit::Sprintf(view_text(kEndedLine), {ld, image.ld[ld].raid_level, mb}));
}

void set_drive_state_line(int channel, int target, int state) {
  if (TheOperationHost == nullptr || state < 0 || state >= DEVICE_STATE_NAME_COUNT) return;
  const std::string line = model_display_name(TheOperationHost->DriveLine(channel, target), DeviceStateNames[state]);
  const int bitmap = device_tree_bitmap(DEV_TYPE_DISK, state);
  TheOperationHost->SetDriveLine(channel, target, line, bitmap);
  // The configuration tree's physical view shows the member as its channel's list does.
  AdapterView* shown = view();
  if (ConfigTreeView* tree = shown != nullptr ? shown->ConfigTree() : nullptr) {
    tree->SetMemberBitmap(channel * TARGETS_PER_CHANNEL + target, bitmap);
  }
}

bool failed_read_ends(std::uint8_t& failed, int status) {
  constexpr std::uint8_t kFailedReadsInARow = 2;
  // Example: statuses 1, 0, 1, 1 give counts 1, 0, 1, 2; the second failure in a row returns true
  // and resets the count to 0.
  failed = status != 0 ? static_cast<std::uint8_t>(failed + 1) : 0;
  if (failed < kFailedReadsInARow) return false;
  failed = 0;
  return true;
}

void poll_drive_runs_again(MdiWindow* host_window, std::uint8_t (&failed_reads)[DEVICE_POSITIONS], int code,
                           RequestCallback callback) {
  for (ProgressWindow* window : progress_windows_in(host_window)) {
    // Each window's number is masked to a device position, which gives the channel and target.
    // That position's failed-read count restarts at 0, and the drive item takes the new block as
    // its pending one.
    const int param = window->Number() & (DEVICE_POSITIONS - 1);
    rearm_lost_abort(*window);
    failed_reads[param] = 0;
    RequestBlock* block = new_word_block();
    block->owner = window;
    if (DeviceItem* item = drive_item(channel_of(param), target_of(param))) item->pending_block = block;
    post_next(code, param, callback, block);
  }
}

void follow_after_refused_abort(MdiWindow* host_window, int code, int param, RequestCallback callback,
                                RequestBlock* block) {
  if (ProgressWindow* window = progress_of(host_window, block)) window->AbortRefused();
  post_next(code, param, callback, block);
}

void rearm_lost_abort(ProgressWindow& window) {
  if (!window.AbortRequested()) window.AbortRefused();
}

}  // namespace flows

void FollowShownRunsAgain() {
  flows::poll_rebuilds_again();
  flows::poll_ld_runs_again();
  flows::poll_diagnostics_again();
  flows::poll_migrations_again();
}
