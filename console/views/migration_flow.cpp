// The RAID level migration (reconstruction) of a logical drive: started or found by request
// 61, followed with request 62 until it ends. It cannot be aborted; its window's button opens
// the details instead.
#include <algorithm>
#include <cstring>
#include <memory>

#include "console/access/config_records.h"
#include "console/access/engine_globals.h"
#include "console/config/model_queries.h"
#include "console/views/adapter_view.h"
#include "console/views/flow_support.h"
#include "console/views/operation_flows.h"
#include "console/views/operation_host.h"
#include "console/views/progress_hosts.h"
#include "platform/kit/format.h"

using namespace flows;

namespace {

constexpr int kRunningMarker = 333;
constexpr int kRunningFormat = 381;
constexpr int kEndedLine = 378;
constexpr int kStartRefused = 110;
constexpr int kStarted = 370;
constexpr int kLevelChanges = 371;
constexpr int kLevelStays = 372;
constexpr int kOneDriveAdded = 373;
constexpr int kDrivesAdded = 374;
constexpr int kDriveLine = 375;
constexpr int kFinishedText = 379;
constexpr int kFailedText = 380;
constexpr int kStartNotice = 27501;
constexpr int kFailedStatus1Notice = 27517;
constexpr int kFailedNotice = 27518;
// Only this start status also raises the start notice; every refused start logs and shows the same
// text.
constexpr int kRefusedStatus = 5;
// A new level byte of this value is logged as the level staying, with the present level only.
constexpr std::uint8_t kLevelUnchanged = 255;

// The reconstruction record.
constexpr int kMode = 0, kLd = 1, kCount = 2, kDrives = 3, kNewLevel = 36;
// Each drive byte from kDrives on is logged as its high and low nibble. Mode 1 lists kCount such
// bytes, mode 2 exactly one, and any other mode adds none.
constexpr int kModeSeveral = 1, kModeOne = 2;
// Progress blocks hold at least this many bytes, of which only byte 0 is read, as a signed per
// cent.
constexpr std::size_t kProgressBytes = 2;

// The failed progress reads in a row of each logical drive's migration (failed_read_ends).
std::uint8_t FailedReads[MAX_LOGICAL_DRIVES];

void free_bytes_block(RequestBlock* block) {
  delete[] static_cast<std::uint8_t*>(block->data);
  delete block;
}

RequestBlock* new_bytes_block(const std::vector<std::uint8_t>& bytes) {
  auto* block = new RequestBlock;
  // The buffer is zero-filled and at least kProgressBytes long, even for empty data, so the
  // progress read always finds byte 0.
  auto* data = new std::uint8_t[std::max(bytes.size(), kProgressBytes)]();
  std::copy(bytes.begin(), bytes.end(), data);
  block->data = data;
  // The release hook lets the block's owner free the byte buffer together with the block.
  block->release = free_bytes_block;
  return block;
}

void clear_migration(int ld) {
  if (LdMarks* marks = ld_marks(ld)) marks->migration_running = 0;
}

void add_pending(int ld, int device) {
  pending_devices().push_back(PendingDevice{0, nullptr, ld, device});
}

// The drives the record adds: one for mode 2, its count for mode 1.
int added_drive_count(const std::uint8_t* record) {
  if (record[kMode] == kModeOne) return 1;
  if (record[kMode] == kModeSeveral) return record[kCount];
  return 0;
}

}  // namespace

bool BeginReconstruction(int ld, int sub_code, int extra, const std::vector<std::uint8_t>& data,
                         const std::vector<int>& devices) {
  LdMarks* marks = ld_marks(ld);
  if (marks == nullptr || host() == nullptr) return false;
  // The running mark and the pending devices are set before the post; a failed post undoes both
  // and frees the block.
  marks->migration_running = 1;
  for (int device : devices) add_pending(ld, device);
  RequestBlock* block = new_bytes_block(data);
  if (host()->Post(REQ_RECONSTRUCTION, ld, OnReconstructionStarted, block, sub_code, extra) < 0) {
    marks->migration_running = 0;
    RemovePendingDevicesOfLd(ld);
    free_bytes_block(block);
    return false;
  }
  return true;
}

void QueryReconstructionStatus() {
  if (host() == nullptr) return;
  RequestBlock* block = new_bytes_block({});
  // The query goes out for logical drive 0; the drive it is about comes back in the record, which
  // OnReconstructionStatus reads.
  if (host()->Post(REQ_RECONSTRUCTION, 0, OnReconstructionStatus, block, RECONSTRUCT_QUERY) < 0) {
    free_bytes_block(block);
  }
}

namespace flows {

void poll_migrations_again() {
  for (ProgressWindow* window : progress_windows_in(ReconstructionMdi)) {
    RequestBlock* block = new_bytes_block({});
    block->owner = window;
    // The failed-read counts are not reset here; each window keeps the count it had.
    post_next(REQ_RECONSTRUCTION_PROGRESS, window->Number(), OnReconstructionProgress, block);
  }
}

}  // namespace flows

void OnReconstructionStarted(int status, int ld, RequestBlock* block) {
  block->status = status;
  if (status != 0) {
    clear_migration(ld);
    free_bytes_block(block);
    // Status 5 alone raises the start notice; every refusal logs and shows the same formatted
    // text.
    if (status == kRefusedStatus) notice(kStartNotice, ld);
    const std::string text = kit::Sprintf(view_text(kStartRefused), {ld});
    if (host() != nullptr) {
      host()->ShowText(3, text);
      host()->Log(text, true);
    }
    RemovePendingDevicesOfLd(ld);
    return;
  }
  // The details come from the global record, not from the block, whose data only carries the
  // progress byte.
  const std::uint8_t* record = ReconstructionRecord;
  AdapterView* shown = view();
  const int present = shown != nullptr ? shown->model().current().ld[ld].raid_level : 0;
  log_text(kStarted, {ld});
  if (record[kNewLevel] == kLevelUnchanged) log_text(kLevelStays, {present}, false);
  else log_text(kLevelChanges, {present, record[kNewLevel]}, false);
  if (record[kMode] == kModeOne) {
    log_text(kOneDriveAdded, {record[kDrives] >> 4, record[kDrives] & 0x0F}, false);
  } else if (record[kMode] == kModeSeveral) {
    log_text(kDrivesAdded, {}, false);
    for (int i = 0; i < record[kCount]; ++i) log_text(kDriveLine, {record[kDrives + i] >> 4, record[kDrives + i] & 0x0F}, false);
  }
  set_running_text(ld, kRunningMarker, kRunningFormat, 0);
  // When this drive already has a window, its follow-up goes on and this block is dropped, so no
  // second chain of reads starts.
  if (progress_window_of(ReconstructionMdi, ld) != nullptr) {  // followed already
    free_bytes_block(block);
    return;
  }
  if (ld >= 0 && ld < MAX_LOGICAL_DRIVES) FailedReads[ld] = 0;
  block->owner = open_progress_window(
      RECONSTRUCTION_HOST, std::make_unique<ProgressWindow>(REBUILD_PROGRESS_WINDOW, ld, true, true));
  post_next(REQ_RECONSTRUCTION_PROGRESS, ld, OnReconstructionProgress, block);
}

void OnReconstructionProgress(int status, int ld, RequestBlock* block) {
  block->status = status;
  // The byte is read as signed, so 0xFF gives -1 rather than 255.
  const int percent = static_cast<std::int8_t>(static_cast<const std::uint8_t*>(block->data)[0]);
  ProgressWindow* window = progress_of(ReconstructionMdi, block);
  if (window == nullptr) {  // the window went with its server
    clear_migration(ld);
    free_bytes_block(block);
    return;
  }
  window->SetProgress(percent);
  // A successful read at 100 or more ends the migration as finished.
  if (status == 0 && percent >= 100) status = kFinished;
  // A failed read turns into status 0 the first time and is read again; the second failure in a
  // row leaves its status and ends the follow-up. A drive number out of range forgives nothing.
  if (ld >= 0 && ld < MAX_LOGICAL_DRIVES && status != kFinished && !failed_read_ends(FailedReads[ld], status)) {
    status = 0;  // read again
  }
  if (status == 0) {
    set_running_text(ld, kRunningMarker, kRunningFormat, percent);
    post_next(REQ_RECONSTRUCTION_PROGRESS, ld, OnReconstructionProgress, block);
    return;
  }
  clear_migration(ld);
  if (host() != nullptr) host()->SetLdLine(ld, kit::Sprintf(view_text(kEndedLine), {ld}));
  free_bytes_block(block);
  if (status == kFinished) {
    log_text(kFinishedText, {});
    // The recovery sectors are written only after a migration that finished.
    if (host() != nullptr) host()->WriteRecoverySectors();
  } else {
    log_text(kFailedText, {});
    notice(status == 1 ? kFailedStatus1Notice : kFailedNotice, ld);
  }
  close_progress_window(ReconstructionMdi, window, RECONSTRUCTION_MENU_ITEM);
  if (host() != nullptr) host()->RefreshView(REFRESH_FULL);
  // Pending devices go only after the refresh.
  RemovePendingDevicesOfLd(ld);
}

void OnReconstructionStatus(int status, int, RequestBlock* block) {
  block->status = status;
  const std::uint8_t* record = ReconstructionRecord;
  const int ld = record[kLd];
  const int added = added_drive_count(record);
  AdapterView* shown = view();
  // The adapter's answer names the logical drive and the drives: only one that the image has,
  // with no more drives than the record can hold, is followed.
  const int drive_limit = Adapter8LdFlags[CurrentAdapter] != 0 ? 8 : 32;
  if (status != 0 || shown == nullptr || ld >= shown->model().current().ld_count || ld >= MAX_LOGICAL_DRIVES ||
      added > drive_limit) {
    free_bytes_block(block);
    return;
  }
  // The mark is set through the model directly, so it is set even when ld_marks would give null.
  shown->model().marks(ld).migration_running = 1;
  for (int i = 0; i < added; ++i) add_pending(ld, record[kDrives + i]);
  // The query block's data is swapped for a fresh zeroed progress buffer. It is then handled as a
  // start that succeeded, which logs the details and opens a window unless the drive is already
  // followed.
  delete[] static_cast<std::uint8_t*>(block->data);
  block->data = new std::uint8_t[kProgressBytes]();
  OnReconstructionStarted(0, ld, block);
}
