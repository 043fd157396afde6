// The long adapter operations as the console follows them: a start request, a deferred
// progress request that its completion posts again at every queue run, a progress window in
// the operation's host, an abort when asked, and at the end a RAID.LOG line, a notice for a
// failure and the tree line restored. The main window's commands start them here; the
// completions chain one request block from request to request and free it at the end.
//
// The completions keep no pointer to a device item, a logical drive's marks or a tree across
// requests: they find them again by the request's parameter in the view shown, and a block
// whose view or progress window has gone only frees itself.
#pragma once

#include <cstdint>
#include <vector>

#include "console/access/request_queue.h"

namespace kit {
class UIW_WINDOW;
}

// Request codes of the flows.
inline constexpr int REQ_INITIALIZE_START = 16;
inline constexpr int REQ_INITIALIZE_PROGRESS = 17;
inline constexpr int REQ_CHECK_START = 18;
inline constexpr int REQ_CHECK_PROGRESS = 19;
inline constexpr int REQ_REBUILD_PREPARE = 20;
inline constexpr int REQ_REBUILD_START = 21;
inline constexpr int REQ_REBUILD_PROGRESS = 22;
inline constexpr int REQ_REBUILD_ABORT = 23;
inline constexpr int REQ_DIAGNOSTICS_START = 26;
inline constexpr int REQ_DIAGNOSTICS_PROGRESS = 27;
inline constexpr int REQ_DIAGNOSTICS_ABORT = 28;
inline constexpr int REQ_SIMULATED_DIAGNOSTICS = 6;
inline constexpr int REQ_INITIALIZE_ABORT = 55;
inline constexpr int REQ_CHECK_ABORT = 56;
inline constexpr int REQ_RECONSTRUCTION = 61;
inline constexpr int REQ_RECONSTRUCTION_PROGRESS = 62;
inline constexpr int REQ_BACKGROUND_STATE = 99;

// Sub-codes of request 61.
inline constexpr int RECONSTRUCT_LEVEL = 1;     // data: new level; extra: stripe code
inline constexpr int RECONSTRUCT_ONE_DRIVE = 2; // data: stripe code, device; extra: level
inline constexpr int RECONSTRUCT_ADD = 3;       // data: stripe code, count, devices; extra: level
inline constexpr int RECONSTRUCT_QUERY = 4;

// The diagnostics test that the request engine counts up itself.
inline constexpr int SIMULATED_TEST_TYPE = 2;

// --- Entry points of the main window's commands. Each answers false when nothing was
// started (no view, or no free request slot); then nothing is left marked. ---

// The rebuild command, after the drive was checked and confirmed: prepares the drive
// (request 20) and, when that succeeds, starts and follows the rebuild. `start_window` (the
// notice shown meanwhile, or null) is taken out and deleted when the preparation completes.
bool BeginRebuild(int channel, int target, kit::UIW_WINDOW* start_window);
// Event 21014: a rebuild the console did not start; its progress window opens at once and
// the rebuild is followed (nothing when it is followed already).
bool FollowRebuild(int channel, int target);
// The abort command of a rebuild (after its confirmation): the drive's progress window asks
// for the abort at the next poll; false when no window follows the drive.
bool RequestRebuildAbort(int channel, int target);

bool BeginInitialize(int ld);
bool BeginCheckConsistency(int ld);
// The abort command of a logical drive: the running poll turns it into the abort request.
void RequestLdAbort(int ld);

// The DIAGNOSTICS dialog's start: test type 2 is the simulated test.
bool BeginDiagnostics(int channel, int target, int test_type);

// Request 61 with sub-code 1, 2 or 3 for logical drive `ld`: marks the migration running,
// adds a pending device for each of `devices` (channel x 16 + target) and posts.
bool BeginReconstruction(int ld, int sub_code, int extra, const std::vector<std::uint8_t>& data,
                         const std::vector<int>& devices);
// At connection: request 61 sub-code 4; a running migration is followed like a started one.
void QueryReconstructionStatus();
// The session was closed and opened again on the same server (a server switch that failed):
// the progress requests went with it, and every run a progress window shows is polled again.
void FollowShownRunsAgain();

// --- Completions (status, parameter, block). ---
void OnRebuildPrepareDone(int status, int param, RequestBlock* block);
void OnRebuildStarted(int status, int param, RequestBlock* block);
void OnRebuildProgress(int status, int param, RequestBlock* block);
void OnRebuildAborted(int status, int param, RequestBlock* block);

void OnInitializeStarted(int status, int param, RequestBlock* block);
void OnInitializeProgress(int status, int param, RequestBlock* block);
void OnInitializeAborted(int status, int param, RequestBlock* block);
void OnCheckConsistencyStarted(int status, int param, RequestBlock* block);
// The tracker's request 99 for a check consistency it found: one already at 100 % ends as
// finished instead of as a failed start.
void OnCheckConsistencyFound(int status, int param, RequestBlock* block);
void OnCheckConsistencyProgress(int status, int param, RequestBlock* block);
void OnCheckConsistencyAborted(int status, int param, RequestBlock* block);
void OnBackgroundInitStarted(int status, int param, RequestBlock* block);
void OnBackgroundInitProgress(int status, int param, RequestBlock* block);
void OnBackgroundInitAborted(int status, int param, RequestBlock* block);

void OnDiagnosticsStarted(int status, int param, RequestBlock* block);
void OnDiagnosticsProgress(int status, int param, RequestBlock* block);
void OnDiagnosticsAborted(int status, int param, RequestBlock* block);
void OnSimulatedDiagnosticsDone(int status, int param, RequestBlock* block);

void OnReconstructionStarted(int status, int param, RequestBlock* block);
void OnReconstructionProgress(int status, int param, RequestBlock* block);
void OnReconstructionStatus(int status, int param, RequestBlock* block);
