// The operations of a logical drive: initialisation (16, 17, 55), check consistency (18, 19,
// 56) and background initialisation (found by the tracker with 99; 19, 56).
#include <memory>

#include "console/views/adapter_view.h"
#include "console/views/flow_support.h"
#include "console/views/operation_flows.h"
#include "console/views/operation_host.h"
#include "console/views/progress_hosts.h"

using namespace flows;

namespace {

// The marker at which set_running_text cuts a logical drive's tree line before formatting it;
// initialisation and both checks use it, and only a refused check abort uses the kind's own
// abortMarker.
constexpr int kRunningMarker = 333;

// What differs between a check consistency and a background initialisation.
struct CheckKind {
  // The progress host of the kind, reached through host_of; the ints after it are text ids for
  // set_running_text and log_text.
  const ProgressHostKind& host;
  int format;                        // running text
  int abortMarker, abortFormat;      // running text after a refused abort
  int started, finished, failed, failedAt100, aborted, abortRefused;
  RequestCallback progress, aborted_callback;
};

// Both kinds follow with REQ_CHECK_PROGRESS and abort with REQ_CHECK_ABORT. Only the host, the
// texts and the callbacks differ, so the shared helpers take one of these two.
const CheckKind kCheck{CHECK_HOST, 361, 364, 365, 354, 358, 360, 359, 362, 363,
                       OnCheckConsistencyProgress, OnCheckConsistencyAborted};
// Here format and abortFormat are the same text, so a refused abort changes only the marker at
// which the line is cut.
const CheckKind kBackgroundInit{BACKGROUND_INIT_HOST, 841, 840, 841, 832, 828, 829, 842, 825, 830,
                                OnBackgroundInitProgress, OnBackgroundInitAborted};

constexpr int kInitFormat = 334;
constexpr int kInitStartFailed = 325, kInitStarted = 326, kInitFinished = 331, kInitFailed = 332;
constexpr int kInitAborted = 335, kInitAbortRefused = 352;
constexpr int kCheckStartFailed = 353;
constexpr int kInitNotice = 27505;
constexpr int kCheckNotice = 27506;
constexpr int kFailedAt100Notice = 27513;

// Returns a reference to the host pointer itself, so each call sees the host as it is at that
// moment, null included.
MdiWindow*& host_of(const ProgressHostKind& kind) { return *kind.host; }

void open_ld_window(const ProgressHostKind& kind, int ld, RequestBlock* block) {
  // The block's owner becomes the new window; progress_of finds the window again through the owner
  // on every later answer.
  block->owner = open_progress_window(kind, std::make_unique<ProgressWindow>(REBUILD_PROGRESS_WINDOW, ld, true, false));
}

// An abort is asked for on the logical drive or in its window; both are taken back.
bool take_abort_request(int ld, ProgressWindow* window) {
  LdMarks* marks = ld_marks(ld);
  // Either source is enough; both are cleared afterwards, so one request leads to one abort post
  // only.
  const bool asked = (marks != nullptr && marks->abort_requested != 0) || (window != nullptr && window->AbortRequested());
  if (marks != nullptr) marks->abort_requested = 0;
  if (window != nullptr) window->ClearAbortRequest();
  return asked;
}

void clear_check(int ld) {
  if (LdMarks* marks = ld_marks(ld)) marks->check_running = 0;
}

void clear_initialize(int ld) {
  if (LdMarks* marks = ld_marks(ld)) marks->initialize_running = 0;
}

void check_started(const CheckKind& kind, int ld, RequestBlock* block) {
  log_text(kind.started, {ld});
  // The tree line starts from the word the start request left in the block; the same block then
  // travels through every later callback until it is freed.
  set_running_text(ld, kRunningMarker, kind.format, word_of(block));
  open_ld_window(kind.host, ld, block);
  post_next(REQ_CHECK_PROGRESS, ld, kind.progress, block);
}

void on_check_progress(const CheckKind& kind, int status, int ld, RequestBlock* block) {
  block->status = status;
  const int percent = word_of(block);
  ProgressWindow* window = progress_of(host_of(kind.host), block);
  if (window == nullptr) {  // the window went with its server: follow no more
    clear_check(ld);
    free_word_block(block);
    return;
  }
  window->SetProgress(percent);
  // Status 0 means the operation is still running. An abort asked for since the last answer is
  // posted in place of the next read, so aborts are acted on only between reads.
  if (status == 0) {
    set_running_text(ld, kRunningMarker, kind.format, percent);
    if (take_abort_request(ld, window)) post_next(REQ_CHECK_ABORT, ld, kind.aborted_callback, block);
    else post_next(REQ_CHECK_PROGRESS, ld, kind.progress, block);
    return;
  }
  clear_check(ld);
  set_ended_text(ld);
  // For example, status 1 with the word at 100 logs failedAt100 and raises kFailedAt100Notice,
  // while status 1 at 40 logs failed and raises kCheckNotice.
  if (status == kFinished) {
    log_text(kind.finished, {ld});
  } else if (percent == 100) {
    log_text(kind.failedAt100, {ld});
    notice(kFailedAt100Notice, ld);
  } else {
    log_text(kind.failed, {ld});
    notice(kCheckNotice, ld);
  }
  free_word_block(block);
  close_progress_window(host_of(kind.host), window, kind.host.menu);
}

void on_check_aborted(const CheckKind& kind, int status, int ld, RequestBlock* block) {
  block->status = status;
  // A check abort reports success as status 0, while the initialisation abort reports it as
  // kFinished. Any other status goes back to following the run in the same window.
  if (status == 0) {
    log_text(kind.aborted, {ld});
    clear_check(ld);
    set_ended_text(ld);
    // The window is looked up before the block is freed, because progress_of reads the block's
    // owner.
    ProgressWindow* window = progress_of(host_of(kind.host), block);
    free_word_block(block);
    close_progress_window(host_of(kind.host), window, kind.host.menu);
    return;
  }
  log_text(kind.abortRefused, {ld});
  set_running_text(ld, kind.abortMarker, kind.abortFormat, word_of(block));
  follow_after_refused_abort(host_of(kind.host), REQ_CHECK_PROGRESS, ld, kind.progress, block);
}

}  // namespace

namespace {

// Marks the logical drive's operation running (its abort request cleared) and posts the start.
bool begin_ld_operation(int ld, std::int32_t LdMarks::*running, int code, RequestCallback started) {
  LdMarks* marks = ld_marks(ld);
  if (marks == nullptr || host() == nullptr) return false;
  marks->abort_requested = 0;
  // The pointer to member picks which mark is set. It is set before the post, because the answer
  // may arrive at any time after it; a failed post undoes the mark and frees the block.
  marks->*running = 1;
  RequestBlock* block = new_word_block();
  if (host()->Post(code, ld, started, block) < 0) {
    marks->*running = 0;
    free_word_block(block);
    return false;
  }
  return true;
}

// A logical drive's run polled again in its window: initialisations and background
// initialisations share a host, told apart by the drive's marks.
void poll_ld_run_again(ProgressWindow& window, bool checks) {
  const int ld = window.Number();
  const LdMarks* marks = ld_marks(ld);
  if (marks == nullptr) return;
  // Windows in InitializeMdi whose drive has initialize_running set are initialisations; any other
  // window there is polled as a background initialisation with the check progress request.
  rearm_lost_abort(window);
  RequestBlock* block = new_word_block();
  block->owner = &window;
  if (!checks && marks->initialize_running == 1) {
    post_next(REQ_INITIALIZE_PROGRESS, ld, OnInitializeProgress, block);
  } else {
    post_next(REQ_CHECK_PROGRESS, ld, checks ? kCheck.progress : kBackgroundInit.progress, block);
  }
}

}  // namespace

namespace flows {

void poll_ld_runs_again() {
  // InitializeMdi hosts both initialisations and background initialisations, so it is polled with
  // checks false; CheckMdi hosts the checks.
  for (const auto& [host_window, checks] : {std::pair{InitializeMdi, false}, std::pair{CheckMdi, true}}) {
    for (ProgressWindow* window : progress_windows_in(host_window)) poll_ld_run_again(*window, checks);
  }
}

}  // namespace flows

bool BeginInitialize(int ld) {
  return begin_ld_operation(ld, &LdMarks::initialize_running, REQ_INITIALIZE_START, OnInitializeStarted);
}

bool BeginCheckConsistency(int ld) {
  return begin_ld_operation(ld, &LdMarks::check_running, REQ_CHECK_START, OnCheckConsistencyStarted);
}

void RequestLdAbort(int ld) {
  // Only the mark is set; the next answer with status 0 picks it up in take_abort_request.
  if (LdMarks* marks = ld_marks(ld)) marks->abort_requested = 1;
}

void OnInitializeStarted(int status, int ld, RequestBlock* block) {
  block->status = status;
  // A refused start opened no window yet, so clearing the mark and freeing the block is all the
  // cleanup needed.
  if (status != 0) {
    log_text(kInitStartFailed, {ld});
    notice(kInitNotice, ld);
    clear_initialize(ld);
    free_word_block(block);
    return;
  }
  log_text(kInitStarted, {ld});
  set_running_text(ld, kRunningMarker, kInitFormat, word_of(block));
  open_ld_window(INITIALIZE_HOST, ld, block);
  post_next(REQ_INITIALIZE_PROGRESS, ld, OnInitializeProgress, block);
}

void OnInitializeProgress(int status, int ld, RequestBlock* block) {
  block->status = status;
  ProgressWindow* window = progress_of(InitializeMdi, block);
  if (window == nullptr) {
    clear_initialize(ld);
    free_word_block(block);
    return;
  }
  window->SetProgress(word_of(block));
  if (status == 0) {
    set_running_text(ld, kRunningMarker, kInitFormat, word_of(block));
    if (take_abort_request(ld, window)) post_next(REQ_INITIALIZE_ABORT, ld, OnInitializeAborted, block);
    else post_next(REQ_INITIALIZE_PROGRESS, ld, OnInitializeProgress, block);
    return;
  }
  // The window was taken before the block is freed, so closing it afterwards does not read the
  // freed block.
  clear_initialize(ld);
  set_ended_text(ld);
  free_word_block(block);
  if (status == kFinished) {
    log_text(kInitFinished, {ld});
  } else {
    log_text(kInitFailed, {ld});
    notice(kInitNotice, ld);
  }
  close_progress_window(InitializeMdi, window, INITIALIZE_MENU_ITEM);
}

// Request 55 answers 3 when the adapter took the abort, and its failure status when it
// refused it; a refused abort goes back to following the initialisation.
void OnInitializeAborted(int status, int ld, RequestBlock* block) {
  block->status = status;
  ProgressWindow* window = progress_of(InitializeMdi, block);
  if (window != nullptr) window->SetProgress(word_of(block));
  if (status == kFinished) {
    log_text(kInitAborted, {ld});
    clear_initialize(ld);
    set_ended_text(ld);
    free_word_block(block);
    close_progress_window(InitializeMdi, window, INITIALIZE_MENU_ITEM);
    return;
  }
  log_text(kInitAbortRefused, {ld});
  set_running_text(ld, kRunningMarker, kInitFormat, word_of(block));
  follow_after_refused_abort(InitializeMdi, REQ_INITIALIZE_PROGRESS, ld, OnInitializeProgress, block);
}

void OnCheckConsistencyStarted(int status, int ld, RequestBlock* block) {
  block->status = status;
  if (status != 0) {
    log_text(kCheckStartFailed, {ld});
    notice(kCheckNotice, ld);
    clear_check(ld);
    free_word_block(block);
    return;
  }
  check_started(kCheck, ld, block);
}

void OnCheckConsistencyFound(int status, int ld, RequestBlock* block) {
  // A status other than kFinished is handled as a start answer: 0 follows the check, and anything
  // else is a failed start.
  if (status != kFinished) {
    OnCheckConsistencyStarted(status, ld, block);
    return;
  }
  // Found when it had already ended: its end, not a failed start.
  block->status = status;
  // No window was opened and the tree line is left unchanged; only the end is logged.
  log_text(kCheck.finished, {ld});
  clear_check(ld);
  free_word_block(block);
}

void OnCheckConsistencyProgress(int status, int ld, RequestBlock* block) { on_check_progress(kCheck, status, ld, block); }
void OnCheckConsistencyAborted(int status, int ld, RequestBlock* block) { on_check_aborted(kCheck, status, ld, block); }

void OnBackgroundInitStarted(int status, int ld, RequestBlock* block) {
  // Background initialisation has no failure branch: every status goes on to following the run,
  // and the first progress answer decides how it ends.
  block->status = status;
  check_started(kBackgroundInit, ld, block);
}

void OnBackgroundInitProgress(int status, int ld, RequestBlock* block) {
  on_check_progress(kBackgroundInit, status, ld, block);
}
void OnBackgroundInitAborted(int status, int ld, RequestBlock* block) {
  on_check_aborted(kBackgroundInit, status, ld, block);
}
