// The long-operation flows as state machines: each case starts a flow, completes its requests
// with scripted statuses and per cents, and compares the journal of requests, windows, menu
// items, RAID.LOG lines and notices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "console/access/config_records.h"
#include "console/config/model_queries.h"
#include "console/views/completion_callbacks.h"
#include "console/views/operation_flows.h"
#include "console/views/progress_window.h"
#include "tests/console/views/flow_fixture.h"

namespace flowtest {
namespace {

using Journal = std::vector<std::string>;

// One completion: the status of the oldest posted request and the per cent it reads (-1:
// none); `abort` confirms the abort in the flow's progress window first.
struct Step {
  // Status handed to host.Complete for the oldest posted request. In these cases 0 lets the flow
  // go on, and other values lead to refusals, failures or ends as each case lists.
  int status;
  // Left at -1 when the completion carries no per cent. 101 in the cases shows what a value past
  // 100 does.
  int percent = -1;
  // The abort is confirmed before the completion is delivered, so the flow finds the request on
  // its next successful read. In AbortConfirmed, step {0, 20, true} posts 23 instead of the poll
  // 22.
  bool abort = false;
};

struct FlowCase {
  const char* name;
  std::vector<Step> steps;
  Journal journal;  // after the start
  // Progress windows left in RebuildMdi. The test also compares it with rebuild_running, so it
  // only ever holds 0 or 1.
  int windows_left;
};

// gtest finds this overload by argument-dependent lookup, so a failing parameter prints as its
// name rather than as raw bytes.
void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }

class FlowCaseTest : public FlowTest {
 protected:
  // mdi is a reference to the global window pointer, so each step sees a window the flow opened or
  // closed during earlier steps. A by-value copy would keep the pointer as it was when Run was
  // called.
  void Run(const std::vector<Step>& steps, MdiWindow* const& mdi) {
    for (const Step& step : steps) {
      if (step.abort) {
        // A fatal assertion here only returns from Run; the calling test goes on with its own
        // checks.
        ASSERT_NE(mdi, nullptr);
        // Every progress window in the host gets the abort, so when two runs share one host both
        // would be asked to abort.
        for (kit::UI_WINDOW_OBJECT* child : mdi->Children()) {
          if (auto* window = dynamic_cast<ProgressWindow*>(child)) window->ConfirmAbort();
        }
      }
      // Every step needs a request still waiting. A flow that ended early makes the case fail here
      // instead of completing nothing.
      ASSERT_FALSE(host.posted.empty());
      host.Complete(step.status, step.percent);
    }
  }
};

// ---------------------------------------------------------------- rebuild of drive 0:1
class RebuildFlowTest : public FlowCaseTest, public testing::WithParamInterface<FlowCase> {};

// Worked trace of FinishedAfterOneMoreRound. The start's 20 completes with {0} and posts 21. 21
// completes with {0}, logs, opens the window and posts poll 22. {0, 40} posts 22 again, and the
// first {3, 100} posts one more 22. Only the second {3, 100} closes the window, so the journal
// holds three 22s. A single failed read ({1}) is polled again, and two in a row end the rebuild as
// failed.
const FlowCase kRebuildCases[] = {
    {"FinishedAfterOneMoreRound",
     {{0}, {0}, {0, 40}, {3, 100}, {3, 100}},
     {"post 21", "log Rebuild of channel 0, target 1 started", "open MDI_WINDOW", "enable REBUILD_WIN", "post 22",
      "post 22", "post 22", "close MDI_WINDOW", "grey REBUILD_WIN",
      "log Rebuild of channel 0, target 1 finished", "refresh 1"},
     0},
    {"PrepareRefused", {{1}}, {"notice 27501 1 0"}, 0},
    {"StartRefused", {{0}, {17}}, {"post 21", "log Rebuild of channel 0, target 1 failed", "notice 27502 1 0"}, 0},
    {"TwoFailedReadsBelow100",
     {{0}, {0}, {0, 30}, {1}, {1}},
     {"post 21", "log Rebuild of channel 0, target 1 started", "open MDI_WINDOW", "enable REBUILD_WIN", "post 22",
      "post 22", "post 22", "close MDI_WINDOW", "grey REBUILD_WIN",
      "log Rebuild of channel 0, target 1 failed", "notice 27502 1 0", "refresh 1"},
     0},
    {"OneFailedReadIsForgiven",
     {{0}, {0}, {1}, {0, 50}},
     {"post 21", "log Rebuild of channel 0, target 1 started", "open MDI_WINDOW", "enable REBUILD_WIN", "post 22",
      "post 22", "post 22"},
     1},
    {"AbortConfirmed",
     {{0}, {0}, {0, 20, true}, {0}},
     {"post 21", "log Rebuild of channel 0, target 1 started", "open MDI_WINDOW", "enable REBUILD_WIN", "post 22",
      "post 23", "log Rebuild of channel 0, target 1 aborted", "close MDI_WINDOW", "grey REBUILD_WIN", "refresh 1",
      "notice 27504 0 1"},
     0},
    {"AbortRefusedKeepsFollowing",
     {{0}, {0}, {0, 20, true}, {17}, {0, 30}},
     {"post 21", "log Rebuild of channel 0, target 1 started", "open MDI_WINDOW", "enable REBUILD_WIN", "post 22",
      "post 23", "notice 27503 0 1", "log Abort of rebuild of channel 0, target 1 refused", "post 22", "post 22"},
     1},
};

// BeginRebuild posts 20 and sets rebuild_running at once, before any completion. Take empties the
// journal, so each case's journal starts after "post 20".
TEST_P(RebuildFlowTest, Journal) {
  const FlowCase& c = GetParam();
  ASSERT_TRUE(BeginRebuild(0, 1, nullptr));
  EXPECT_EQ(host.Take(), Journal{"post 20"});
  EXPECT_EQ(view.model().flags(0, 1).rebuild_running, 1);
  Run(c.steps, RebuildMdi);
  EXPECT_EQ(host.Take(), c.journal);
  EXPECT_EQ(Windows(RebuildMdi), c.windows_left);
  // The flag and the window count are compared against the same number, so the flag clears exactly
  // when the last window goes.
  EXPECT_EQ(view.model().flags(0, 1).rebuild_running, c.windows_left);
}

// Case names become test names, so each must be a distinct identifier.
INSTANTIATE_TEST_SUITE_P(Cases, RebuildFlowTest, testing::ValuesIn(kRebuildCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlowCaseTest, RebuildLineShowsTheMemberLabelAndPerCent) {
  ASSERT_TRUE(BeginRebuild(0, 1, nullptr));
  Run({{0}, {0}}, RebuildMdi);
  EXPECT_EQ(host.drive_bitmaps[1], 120);
  EXPECT_EQ(view.DeviceAt(0, 1, 0)->Record().state, DEV_STATE_REBUILDING);
  Run({{0, 45}}, RebuildMdi);
  EXPECT_EQ(host.drive_lines[1], "Target 1:0 array 0 position 1-45% -Rebuilding");
  // A per cent past 100 is dropped from the line and only the state text stays.
  Run({{0, 101}}, RebuildMdi);
  EXPECT_EQ(host.drive_lines[1], "Target 1:0 array 0 position 1-Rebuilding");
  // A drive in no array (the ready disk 1:2) is named by its target alone.
  ASSERT_TRUE(FollowRebuild(1, 2));
  // Completions go to the oldest request, so this one answers the first rebuild's waiting poll and
  // the next one answers FollowRebuild's.
  host.Complete(0, 10);  // the first rebuild's poll
  host.Complete(0, 10);
  EXPECT_EQ(host.drive_lines[18], "Target 2-10% -Rebuilding");
}

// Two rebuilds share one host window. Four {0} steps alternate between them: 20 of the first, then
// 20 of the second, then 21 of each. That leaves two progress windows.
TEST_F(FlowCaseTest, TwoRebuildsShareOneHostUntilTheSecondEnds) {
  ASSERT_TRUE(BeginRebuild(0, 1, nullptr));
  ASSERT_TRUE(BeginRebuild(1, 0, nullptr));
  Run({{0}, {0}, {0}, {0}}, RebuildMdi);
  ASSERT_NE(RebuildMdi, nullptr);
  EXPECT_EQ(Windows(RebuildMdi), 2);
  host.Take();
  // Both polls; the first rebuild finishes (3 twice), the second keeps running.
  Run({{3, 100}, {0, 50}, {3, 100}, {0, 60}}, RebuildMdi);
  EXPECT_EQ(Windows(RebuildMdi), 1);
  const Journal journal = host.Take();
  // While a window is still in the host, neither the menu item is greyed nor the host closed.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "grey REBUILD_WIN"), 0);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "close MDI_WINDOW"), 0);
  Run({{3, 100}, {3, 100}}, RebuildMdi);
  EXPECT_EQ(RebuildMdi, nullptr);
  const Journal end = host.Take();
  EXPECT_EQ(std::count(end.begin(), end.end(), "grey REBUILD_WIN"), 1);
}

// A rebuild found on the adapter skips the start requests: it opens its window and polls straight
// away. RebuildDiscovered counts it while it is followed.
TEST_F(FlowCaseTest, FoundRebuildEndsWithTwoRefreshesAndIsFollowedOnce) {
  ASSERT_TRUE(FollowRebuild(0, 2));
  EXPECT_EQ(RebuildDiscovered, 1);
  // A second follow of the same drive still returns true, but the journal below shows it posted
  // nothing.
  EXPECT_TRUE(FollowRebuild(0, 2));  // followed already: nothing more
  EXPECT_EQ(host.Take(), (Journal{"open MDI_WINDOW", "enable REBUILD_WIN", "post 22"}));
  Run({{3, 100}, {3, 100}}, RebuildMdi);
  const Journal journal = host.Take();
  // A found rebuild ends with two refreshes, refresh 1 and then refresh 0 as the last entry.
  EXPECT_EQ(journal.back(), "refresh 0");
  EXPECT_EQ(journal[journal.size() - 2], "refresh 1");
  EXPECT_EQ(RebuildDiscovered, 0);
}

// With host.full set, Post fails. Each Begin then returns false and leaves its running mark
// cleared and no device pending.
TEST_F(FlowCaseTest, AFullQueueStartsNothingAndEndsAChainAsFailed) {
  host.full = true;
  EXPECT_FALSE(BeginRebuild(0, 1, nullptr));
  EXPECT_EQ(view.model().flags(0, 1).rebuild_running, 0);
  EXPECT_FALSE(BeginInitialize(0));
  EXPECT_EQ(view.model().marks(0).initialize_running, 0);
  EXPECT_FALSE(BeginReconstruction(1, RECONSTRUCT_ADD, 5, {8, 1, 0x12}, {0x12}));
  EXPECT_EQ(view.model().marks(1).migration_running, 0);
  EXPECT_EQ(pending_devices().size(), 0u);
  host.full = false;
  ASSERT_TRUE(BeginCheckConsistency(1));
  Run({{0}}, CheckMdi);
  host.full = true;
  // A poll that cannot be posted ends a running check as failed: its window closes and
  // check_running clears.
  Run({{0, 10}}, CheckMdi);  // its next poll finds no slot: the check ends as failed
  EXPECT_EQ(CheckMdi, nullptr);
  EXPECT_EQ(view.model().marks(1).check_running, 0);
}

// ---------------------------------------------------------------- logical-drive flows
enum class LdFlow { Initialize, Check, BackgroundInit, CheckFound };

// running_after gives both the expected running mark and the expected window count, 1 or 0.
struct LdCase {
  const char* name;
  LdFlow flow;
  std::vector<Step> steps;
  Journal journal;
  bool running_after;
};

void PrintTo(const LdCase& c, std::ostream* os) { *os << c.name; }

class LdFlowTest : public FlowCaseTest, public testing::WithParamInterface<LdCase> {};

// Worth comparing: status 1 at 100 % logs "failed at 100%" with notice 27513, while status 1 below
// 100 gets 27506. CheckFoundAt100IsFinished has no steps, so its callback gets status 3 and logs
// only the end without opening a window.
const LdCase kLdCases[] = {
    {"InitializeFinished", LdFlow::Initialize, {{0}, {0, 50}, {3, 100}},
     {"post 16", "log Initialisation of logical drive 1 started", "open MDI_WINDOW", "enable INITIALIZE_WIN", "post 17",
      "post 17", "log Initialisation of logical drive 1 finished", "close MDI_WINDOW", "grey INITIALIZE_WIN"},
     false},
    {"InitializeStartRefused", LdFlow::Initialize, {{17}},
     {"post 16", "log Initialisation of logical drive 1 could not start", "notice 27505 1 0"}, false},
    {"InitializeFailedRead", LdFlow::Initialize, {{0}, {1}},
     {"post 16", "log Initialisation of logical drive 1 started", "open MDI_WINDOW", "enable INITIALIZE_WIN", "post 17",
      "log Initialisation of logical drive 1 failed", "notice 27505 1 0", "close MDI_WINDOW", "grey INITIALIZE_WIN"},
     false},
    {"InitializeAborted", LdFlow::Initialize, {{0}, {0, 30, true}, {3}},
     {"post 16", "log Initialisation of logical drive 1 started", "open MDI_WINDOW", "enable INITIALIZE_WIN", "post 17",
      "post 55", "log Initialisation of logical drive 1 aborted", "close MDI_WINDOW", "grey INITIALIZE_WIN"},
     false},
    {"InitializeAbortRefused", LdFlow::Initialize, {{0}, {0, 30, true}, {17}, {0, 40}},
     {"post 16", "log Initialisation of logical drive 1 started", "open MDI_WINDOW", "enable INITIALIZE_WIN", "post 17",
      "post 55", "log Abort of initialisation of logical drive 1 failed", "post 17", "post 17"},
     true},
    {"CheckFinished", LdFlow::Check, {{0}, {0, 50}, {3, 100}},
     {"post 18", "log Check consistency of logical drive 1 started", "open MDI_WINDOW", "enable CHECK_WIN", "post 19",
      "post 19", "log Check consistency of logical drive 1 finished", "close MDI_WINDOW", "grey CHECK_WIN"},
     false},
    {"CheckFailedAt100", LdFlow::Check, {{0}, {1, 100}},
     {"post 18", "log Check consistency of logical drive 1 started", "open MDI_WINDOW", "enable CHECK_WIN", "post 19",
      "log Check consistency of logical drive 1 failed at 100%", "notice 27513 1 0", "close MDI_WINDOW",
      "grey CHECK_WIN"},
     false},
    {"CheckFailedBelow100", LdFlow::Check, {{0}, {0, 40}, {1}},
     {"post 18", "log Check consistency of logical drive 1 started", "open MDI_WINDOW", "enable CHECK_WIN", "post 19",
      "post 19", "log Check consistency of logical drive 1 failed", "notice 27506 1 0", "close MDI_WINDOW",
      "grey CHECK_WIN"},
     false},
    {"CheckAbortedOnce", LdFlow::Check, {{0}, {0, 10, true}, {0}},
     {"post 18", "log Check consistency of logical drive 1 started", "open MDI_WINDOW", "enable CHECK_WIN", "post 19",
      "post 56", "log Check consistency of logical drive 1 aborted", "close MDI_WINDOW", "grey CHECK_WIN"},
     false},
    {"CheckFoundRunning", LdFlow::CheckFound, {{0, 10}},
     {"log Check consistency of logical drive 1 started", "open MDI_WINDOW", "enable CHECK_WIN", "post 19", "post 19"},
     true},
    {"CheckFoundAt100IsFinished", LdFlow::CheckFound, {},
     {"log Check consistency of logical drive 1 finished"}, false},
    {"BackgroundInitFoundAndFinished", LdFlow::BackgroundInit, {{0, 60}, {3, 100}},
     {"log Background initialisation of logical drive 1 started", "open MDI_WINDOW", "enable BI_PROGRESS", "post 19",
      "post 19", "log Background initialisation of logical drive 1 finished", "close MDI_WINDOW", "grey BI_PROGRESS"},
     false},
    {"BackgroundInitAbortRefused", LdFlow::BackgroundInit, {{0, 60, true}, {17}},
     {"log Background initialisation of logical drive 1 started", "open MDI_WINDOW", "enable BI_PROGRESS", "post 19",
      "post 56", "log Abort of background initialisation failed", "post 19"},
     true},
};

TEST_P(LdFlowTest, Journal) {
  const LdCase& c = GetParam();
  // Initialize and BackgroundInit both use InitializeMdi. Only Check and CheckFound switch to
  // CheckMdi.
  MdiWindow* const* mdi = &InitializeMdi;
  const int ld = 1;
  switch (c.flow) {
    case LdFlow::Initialize: ASSERT_TRUE(BeginInitialize(ld)); break;
    case LdFlow::Check: ASSERT_TRUE(BeginCheckConsistency(ld)); mdi = &CheckMdi; break;
    case LdFlow::CheckFound:
    case LdFlow::BackgroundInit: {
      // The tracker's request 99 as it completes: found running, or (no steps) at 100 %.
      mdi = c.flow == LdFlow::CheckFound ? &CheckMdi : &InitializeMdi;
      view.model().FollowCheck(ld);
      // The block is marked REQUEST_PENDING as if the tracker's request were still in flight when
      // its callback runs.
      RequestBlock* block = flows::new_word_block();
      block->status = REQUEST_PENDING;
      (c.flow == LdFlow::CheckFound ? OnCheckConsistencyFound : OnBackgroundInitStarted)(c.steps.empty() ? 3 : 0, ld, block);
      break;
    }
  }
  Run(c.steps, *mdi);
  EXPECT_EQ(host.Take(), c.journal);
  const LdMarks& marks = view.model().marks(ld);
  // Every flow but Initialize is checked through check_running, including BackgroundInit.
  EXPECT_EQ(c.flow == LdFlow::Initialize ? marks.initialize_running : marks.check_running, c.running_after ? 1 : 0);
  EXPECT_EQ(Windows(*mdi), c.running_after ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LdFlowTest, testing::ValuesIn(kLdCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The logical drive's line keeps its own text and gains " - checking N%". The suffix is removed
// when the check ends.
TEST_F(FlowCaseTest, LogicalDriveLineShowsThePerCentAndEndsWithItsSize) {
  host.ld_lines[1] = "Logical drive 1, RAID 1, 4096 MB";
  ASSERT_TRUE(BeginCheckConsistency(1));
  Run({{0}, {0, 25}}, CheckMdi);
  EXPECT_EQ(host.ld_lines[1], "Logical drive 1, RAID 1, 4096 MB - checking 25%");
  Run({{0, 50}}, CheckMdi);
  EXPECT_EQ(host.ld_lines[1], "Logical drive 1, RAID 1, 4096 MB - checking 50%");
  // The abort is only asked for here. The {0, 60} read posts it, and {17} refuses it, which adds
  // "(abort refused)" to the line.
  RequestLdAbort(1);
  Run({{0, 60}, {17}}, CheckMdi);  // the abort is refused
  EXPECT_EQ(host.ld_lines[1], "Logical drive 1, RAID 1, 4096 MB - checking 60% (abort refused)");
  Run({{3, 100}}, CheckMdi);
  EXPECT_EQ(host.ld_lines[1].rfind("Logical drive 1, RAID 1, ", 0), 0u) << host.ld_lines[1];
  EXPECT_EQ(host.ld_lines[1].find("checking"), std::string::npos);
}

// The background initialisation is started through its callback with status 0 for drive 1, and it
// joins the initialisation's host window.
TEST_F(FlowCaseTest, InitializationAndBackgroundInitializationShareTheirHost) {
  ASSERT_TRUE(BeginInitialize(0));
  Run({{0}}, InitializeMdi);
  RequestBlock* block = flows::new_word_block();
  OnBackgroundInitStarted(0, 1, block);
  EXPECT_EQ(Windows(InitializeMdi), 2);
  host.Take();
  // The initialisation's poll, then the background initialisation's, both ending.
  Run({{3, 100}, {3, 100}}, InitializeMdi);
  EXPECT_EQ(InitializeMdi, nullptr);
  const Journal journal = host.Take();
  // The item greyed is the last flow's: "INITIALIZE_WIN" stays enabled.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "grey BI_PROGRESS"), 1);
  // Only the last flow to end greys its menu item, so INITIALIZE_WIN is never greyed here.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "grey INITIALIZE_WIN"), 0);
}

// ---------------------------------------------------------------- diagnostics of drive 1:2
struct DiagCase {
  const char* name;
  // With test type 1 the flow opens a window and polls with 27. With type 2 only request 6 is
  // posted, and no window opens.
  int test_type;
  std::vector<Step> steps;
  Journal journal;
};

void PrintTo(const DiagCase& c, std::ostream* os) { *os << c.name; }

class DiagnosticsFlowTest : public FlowCaseTest, public testing::WithParamInterface<DiagCase> {};

// Notice parameter 18 is drive 1:2 (1 * 16 + 2). A refused start ({1} on 26) restores the drive
// without any notice. A refused abort (status 1 after 28) goes back to polling with 27.
const DiagCase kDiagCases[] = {
    {"Done", 1, {{0}, {0, 50}, {0, 100}},
     {"post 26", "open MDI_DIAG_WINDOW", "enable DIAG_EXTERNAL", "post 27", "post 27", "close MDI_DIAG_WINDOW",
      "grey DIAG_EXTERNAL"}},
    {"StartRefusedRestoresSilently", 1, {{1}}, {"post 26"}},
    {"TwoFailedReads", 1, {{0}, {0, 20}, {1}, {1}},
     {"post 26", "open MDI_DIAG_WINDOW", "enable DIAG_EXTERNAL", "post 27", "post 27", "post 27",
      "close MDI_DIAG_WINDOW", "grey DIAG_EXTERNAL", "notice 27511 18 0"}},
    {"Aborted", 1, {{0}, {0, 20, true}, {0}},
     {"post 26", "open MDI_DIAG_WINDOW", "enable DIAG_EXTERNAL", "post 27", "post 28", "close MDI_DIAG_WINDOW",
      "grey DIAG_EXTERNAL", "notice 27510 1 2"}},
    {"AbortRefusedKeepsPolling", 1, {{0}, {0, 20, true}, {1}},
     {"post 26", "open MDI_DIAG_WINDOW", "enable DIAG_EXTERNAL", "post 27", "post 28", "post 27"}},
    {"Simulated", 2, {{0}}, {"post 6"}},
    {"SimulatedFailed", 2, {{1}}, {"post 6", "notice 27511 18 0"}},
};

TEST_P(DiagnosticsFlowTest, Journal) {
  const DiagCase& c = GetParam();
  // BeginDiagnostics appends "-DIAG" to the drive's line as soon as it starts.
  host.drive_lines[18] = "(2:0)DISK";
  ASSERT_TRUE(BeginDiagnostics(1, 2, c.test_type));
  EXPECT_EQ(host.drive_lines[18], "(2:0)DISK-DIAG");
  Run(c.steps, DiagnosticsMdi);
  EXPECT_EQ(host.Take(), c.journal);
  // A flow counts as running while it still has a request waiting. Once it has ended, the line
  // loses "-DIAG" and drive 1:2 is ready again.
  const bool running = !host.posted.empty();
  EXPECT_EQ(view.model().flags(1, 2).diagnostic_running, running ? 1 : 0);
  if (!running) {
    EXPECT_EQ(host.drive_lines[18].find("-DIAG"), std::string::npos) << host.drive_lines[18];
    EXPECT_EQ(device_of(view.model().current(), 1, 2).state, DEV_STATE_READY);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DiagnosticsFlowTest, testing::ValuesIn(kDiagCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlowCaseTest, DiagnosticsLineShowsThePerCentAndGetsItsStateBack) {
  host.drive_lines[0] = "(0:0)DISK";
  ASSERT_TRUE(BeginDiagnostics(0, 0, 1));
  Run({{0}, {0, 35}}, DiagnosticsMdi);
  EXPECT_EQ(host.drive_lines[0], "(0:0)DISK-DIAG 35%");
  // Status 0 at 100 ends the diagnostics, and the line's per cent is replaced by the drive's state
  // name.
  Run({{0, 100}}, DiagnosticsMdi);
  EXPECT_EQ(host.drive_lines[0], "(0:0)DISK-ONLIN");  // an online drive gets its state name back
}

// ---------------------------------------------------------------- migration of logical drive 1
class MigrationFlowTest : public FlowCaseTest {
 protected:
  // What the request engine leaves in the record after a successful request 61.
  static void Record(int mode, int ld, std::vector<std::uint8_t> drives, int level) {
    // The record is zeroed first so bytes from a previous call do not leak in. Layout: byte 0 is
    // the mode, byte 1 the logical drive, byte 2 the drive count, bytes from 3 the drives, and
    // byte 36 the level. 33 drives fill bytes 3 to 35, just before the level.
    std::memset(ReconstructionRecord, 0, RECONSTRUCTION_RECORD_SIZE);
    ReconstructionRecord[0] = static_cast<std::uint8_t>(mode);
    ReconstructionRecord[1] = static_cast<std::uint8_t>(ld);
    ReconstructionRecord[2] = static_cast<std::uint8_t>(drives.size());
    std::copy(drives.begin(), drives.end(), ReconstructionRecord + 3);
    ReconstructionRecord[36] = static_cast<std::uint8_t>(level);
  }
};

TEST_F(MigrationFlowTest, AddedDriveIsFollowedToItsEnd) {
  host.ld_lines[1] = "Logical drive 1";
  // The devices argument {0x12} marks drive 1:2 pending before any request completes. The journal
  // below shows 0x12 logged as channel 1, target 2: the high nibble is the channel and the low
  // nibble the target.
  ASSERT_TRUE(BeginReconstruction(1, RECONSTRUCT_ADD, 5, {8, 1, 0x12}, {0x12}));
  EXPECT_EQ(view.model().marks(1).migration_running, 1);
  EXPECT_EQ(IsDevicePending(1, 2), 1);
  Record(2, 1, {0x12}, 5);
  Run({{0}}, ReconstructionMdi);
  EXPECT_EQ(host.Take(), (Journal{"post 61", "log Migration of logical drive 1 started",
                                  "log- RAID level changes from 1 to 5", "log- Drive added: channel 1, target 2",
                                  "open MDI_WINDOW", "enable RECONST_WIN", "post 62"}));
  EXPECT_EQ(host.posted.front().aux1, 0);
  Run({{0, 40}}, ReconstructionMdi);
  EXPECT_EQ(host.ld_lines[1], "Logical drive 1 - migrating 40%");
  // This completion also logs "recovery sectors", refreshes and clears drive 1:2's pending mark.
  Run({{0, 101}}, ReconstructionMdi);  // past 100 with status 0: finished
  EXPECT_EQ(host.Take(), (Journal{"post 62", "log Migration of the logical drive finished", "recovery sectors",
                                  "close MDI_WINDOW", "grey RECONST_WIN", "refresh 0"}));
  EXPECT_EQ(host.ld_lines[1], "Logical drive 1");
  EXPECT_EQ(view.model().marks(1).migration_running, 0);
  EXPECT_EQ(IsDevicePending(1, 2), 0);
}

TEST_F(MigrationFlowTest, RefusedStartOpensNoWindow) {
  ASSERT_TRUE(BeginReconstruction(1, RECONSTRUCT_ADD, 5, {8, 1, 0x12}, {0x12}));
  // Status 5 on request 61 refuses the start. The flow gives a notice, a message box and a log
  // line, and undoes the running mark and the pending drive.
  Run({{5}}, ReconstructionMdi);
  EXPECT_EQ(host.Take(), (Journal{"post 61", "notice 27501 1 0", "box 3 Migration of logical drive 1 could not be started.",
                                  "log Migration of logical drive 1 could not be started."}));
  EXPECT_EQ(ReconstructionMdi, nullptr);
  EXPECT_EQ(view.model().marks(1).migration_running, 0);
  EXPECT_EQ(IsDevicePending(1, 2), 0);
}

// One failed progress read is read again, as the rebuild's is: the adapter goes on migrating. A
// read that succeeds forgives it; two failed in a row end the migration as failed.
TEST_F(MigrationFlowTest, TwoFailedProgressReadsInARowEndAsFailed) {
  ASSERT_TRUE(BeginReconstruction(0, RECONSTRUCT_LEVEL, 8, {0}, {}));
  Record(0, 0, {}, 0);
  Run({{0}, {0, 10}}, ReconstructionMdi);
  host.Take();
  // Trace: {1} is read again, {0, 20} forgives it, and the next {1} is read again. That is three
  // polls with the migration still shown.
  Run({{1}, {0, 20}, {1}}, ReconstructionMdi);
  EXPECT_EQ(host.Take(), (Journal{"post 62", "post 62", "post 62"}));
  EXPECT_NE(ReconstructionMdi, nullptr);
  // A second failed read in a row ends the migration as failed.
  Run({{1}}, ReconstructionMdi);
  EXPECT_EQ(host.Take(), (Journal{"log Migration of the logical drive failed", "notice 27517 0 0", "close MDI_WINDOW",
                                  "grey RECONST_WIN", "refresh 0"}));
}

TEST_F(MigrationFlowTest, StatusQueryAtConnectFollowsARunningMigrationOnce) {
  // The query names no logical drive, whichever adapter is shown.
  CurrentAdapter = 1;
  QueryReconstructionStatus();
  CurrentAdapter = 0;
  EXPECT_EQ(host.posted.front().param, 0);
  EXPECT_EQ(host.posted.front().aux1, RECONSTRUCT_QUERY);
  // Level 255 makes the flow log "RAID level stays 1". Drives 0x12 and 0x03 are logged and marked
  // pending as 1:2 and 0:3.
  Record(1, 1, {0x12, 0x03}, 255);
  Run({{0}}, ReconstructionMdi);
  EXPECT_EQ(host.Take(), (Journal{"post 61", "log Migration of logical drive 1 started", "log- RAID level stays 1",
                                  "log- Drives added:", "log-   channel 1, target 2", "log-   channel 0, target 3",
                                  "open MDI_WINDOW", "enable RECONST_WIN", "post 62"}));
  EXPECT_EQ(IsDevicePending(1, 2) + IsDevicePending(0, 3), 2);
  // A second start for the same drive logs its lines but adds no window and no poll: only the
  // running poll posts itself again.
  ASSERT_TRUE(BeginReconstruction(1, RECONSTRUCT_LEVEL, 8, {0}, {}));
  // {0, 10} answers the running poll, the oldest request, and {0} answers the second start's 61.
  // Only the poll posts 62 again.
  Run({{0, 10}, {0}}, ReconstructionMdi);
  const Journal again = host.Take();
  EXPECT_EQ(std::count(again.begin(), again.end(), "post 62"), 1);
  EXPECT_EQ(Windows(ReconstructionMdi), 1);
}

// A session closed and opened again (a server switch that failed) drops every queued request,
// the progress polls with them. Each window shown is polled again with its flow's request, and
// the flow goes on from there: the next read moves its line and posts the next poll.
TEST_F(MigrationFlowTest, EveryShownRunIsPolledAgainAfterTheQueueWasDropped) {
  // Each run started until its first progress read waits, then dropped.
  ASSERT_TRUE(BeginRebuild(0, 1, nullptr));
  // A rebuild needs two completions before its first progress read is waiting; the other flows
  // need one. DropPosted then discards the waiting requests as a dropped queue would.
  Run({{0}, {0}}, RebuildMdi);
  host.DropPosted();
  ASSERT_TRUE(BeginInitialize(0));
  Run({{0}}, InitializeMdi);
  host.DropPosted();
  ASSERT_TRUE(BeginCheckConsistency(1));
  Run({{0}}, CheckMdi);
  host.DropPosted();
  ASSERT_TRUE(BeginDiagnostics(1, 2, 1));
  Run({{0}}, DiagnosticsMdi);
  host.DropPosted();
  ASSERT_TRUE(BeginReconstruction(1, RECONSTRUCT_LEVEL, 5, {0}, {}));
  Record(0, 1, {}, 5);
  Run({{0}}, ReconstructionMdi);
  host.DropPosted();
  host.Take();

  FollowShownRunsAgain();
  struct Poll {
    int code, param;
  };
  // Each expected poll has the flow's code and target in start order. Rebuild 22 names drive 0:1
  // as 1, initialisation 17 names logical drive 0, check 19 and migration 62 name logical drive 1,
  // and diagnostics 27 names drive 1:2 as 18.
  const Poll polls[] = {{22, 1}, {17, 0}, {19, 1}, {27, 18}, {62, 1}};
  ASSERT_EQ(host.posted.size(), std::size(polls));
  for (std::size_t i = 0; i < std::size(polls); ++i) {
    SCOPED_TRACE(polls[i].code);
    EXPECT_EQ(host.posted[i].code, polls[i].code);
    EXPECT_EQ(host.posted[i].param, polls[i].param);
  }
  host.Take();
  // One completion per poll. Each completion moves its line to 50 % and posts that flow's next
  // poll.
  for (std::size_t i = 0; i < std::size(polls); ++i) host.Complete(0, 50);
  EXPECT_EQ(host.Take(), (Journal{"post 22", "post 17", "post 19", "post 27", "post 62"}));
  EXPECT_NE(host.drive_lines[1].find("50%"), std::string::npos) << host.drive_lines[1];
  EXPECT_NE(host.ld_lines[0].find("50%"), std::string::npos) << host.ld_lines[0];
  // Each of the five flows keeps its own window after the polls resume.
  EXPECT_EQ(Windows(RebuildMdi) + Windows(InitializeMdi) + Windows(CheckMdi) + Windows(DiagnosticsMdi) +
                Windows(ReconstructionMdi),
            5);
}

// An abort the adapter refuses leaves its window able to ask again: confirmed once more in the
// window, the next successful read posts the abort again, in every flow with an abort.
struct RefusedAbortCase {
  const char* name;
  std::function<bool()> start;
  int started_steps;  // completions until the first progress read waits
  // Holds the address of the global window pointer because the window only exists after the
  // start's completions.
  MdiWindow* const* host;
  int abort_code;
};
void PrintTo(const RefusedAbortCase& c, std::ostream* os) { *os << c.name; }

class RefusedAbortTest : public FlowCaseTest, public testing::WithParamInterface<RefusedAbortCase> {};

// The two posts of the abort code are checked; the abort must also be the one request left
// waiting.
TEST_P(RefusedAbortTest, TheAbortMayBeAskedForAgain) {
  const RefusedAbortCase& c = GetParam();
  ASSERT_TRUE(c.start());
  for (int i = 0; i < c.started_steps; ++i) Run({{0}}, *c.host);
  // Abort asked and refused (any status other than the taken abort's), asked again.
  Run({{0, 20, true}, {1}, {0, 30, true}}, *c.host);
  const Journal journal = host.Take();
  EXPECT_EQ(std::count(journal.begin(), journal.end(), kit::Sprintf("post %d", {c.abort_code})), 2)
      << testing::PrintToString(journal);
  ASSERT_EQ(host.posted.size(), 1u);
  EXPECT_EQ(host.posted.front().code, c.abort_code);
}

INSTANTIATE_TEST_SUITE_P(
    Flows, RefusedAbortTest,
    testing::Values(RefusedAbortCase{"Rebuild", [] { return BeginRebuild(0, 1, nullptr); }, 2, &RebuildMdi, 23},
                    RefusedAbortCase{"Initialization", [] { return BeginInitialize(0); }, 1, &InitializeMdi, 55},
                    RefusedAbortCase{"CheckConsistency", [] { return BeginCheckConsistency(1); }, 1, &CheckMdi, 56},
                    RefusedAbortCase{"Diagnostics", [] { return BeginDiagnostics(1, 2, 1); }, 1, &DiagnosticsMdi, 28}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MigrationFlowTest, StatusQueryIgnoresWhatTheImageCannotHold) {
  // A record naming logical drive 7, or one listing 33 drives, opens no window and marks no drive
  // pending.
  for (auto [ld, count] : {std::pair{7, 1}, std::pair{1, 33}}) {
    QueryReconstructionStatus();
    Record(1, ld, std::vector<std::uint8_t>(static_cast<std::size_t>(count), 0x12), 255);
    Run({{0}}, ReconstructionMdi);
    EXPECT_EQ(ReconstructionMdi, nullptr);
    EXPECT_EQ(pending_devices().size(), 0u);
  }
  QueryReconstructionStatus();
  // A query answered with 17 follows nothing.
  Run({{17}}, ReconstructionMdi);  // no migration runs
  EXPECT_EQ(ReconstructionMdi, nullptr);
}

// ---------------------------------------------------------------- format and tape commands
// A format or tape command ends long after it started, on the item the view has of its drive
// then: a refresh meanwhile made the items anew (the scan reads a free drive ready). The
// drive's state comes back, its line shows the item's label, and a failed tape command is
// noticed.
class DriveCommandEndTest : public FlowTest {
 protected:
  class Lines : public DriveTextList {
   public:
    std::string GetItemText(int line) override { return texts[line]; }
    void SetItemText(int line, const std::string& text) override { texts[line] = text; }
    std::map<int, std::string> texts;
  };
  // Drains every queued event without waiting and returns their types. It is called before each
  // callback so older events do not count.
  std::vector<int> Notices() {
    std::vector<int> codes;
    kit::KitEvent e;
    while (events->Get(e, kit::GetMode::NoWait) == 0) codes.push_back(e.type);
    return codes;
  }
};

TEST_F(DriveCommandEndTest, EndsOnTheItemOfTheLatestRefresh) {
  // Pointers to members let one case table clear and check either flag.
  constexpr auto kTape = &DeviceFlags::tape_command_running;
  constexpr auto kFormat = &DeviceFlags::format_running;
  struct Case {
    RequestCallback callback;
    int status;
    std::int32_t DeviceFlags::*running;
    std::uint8_t state;  // shown while the command runs
    std::vector<int> notices;
  } cases[] = {
      {OnRewindDone, 1, kTape, 8, {27514}},       {OnEraseDone, 1, kTape, 10, {27515}},
      {OnStartStopDone, 1, kTape, 9, {27516}},    {OnStartStopDone, 0, kTape, 9, {}},
      {OnFormatDone, 1, kFormat, DEV_STATE_FORMATTING, {}}, {OnFormatDone, 0, kFormat, DEV_STATE_FORMATTING, {}},
  };
  Lines lines;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.state} << " " << c.status);
    DeviceItem* started = view.DeviceAt(1, 2, 0);
    ASSERT_NE(started, nullptr);
    // Saves the item's state from before the command so the drive's state can come back when it
    // ends.
    started->SetSavedState(started->Record().state);
    view.model().flags(1, 2).*c.running = 1;
    started->Record().state = c.state;
    lines.texts[2] = "busy";
    RequestBlock* block = new_drive_command_block(0, &lines);
    started->pending_block = block;

    // The record reads ready and the lists are cleared and filled again, as a refresh would do
    // while the command runs.
    started->Record().state = DEV_STATE_READY;
    for (int channel = 0; channel < ChannelCount; ++channel) view.DeviceList(channel)->Clear();
    view.FillChannelDeviceLists();
    Notices();

    // The parameter 1 * 16 + 2 = 18 names drive 1:2.
    c.callback(c.status, 1 * 16 + 2, block);
    const DeviceItem* now = view.DeviceAt(1, 2, 0);
    EXPECT_EQ(view.model().flags(1, 2).*c.running, 0);
    EXPECT_EQ(now->Record().state, DEV_STATE_READY);
    EXPECT_EQ(lines.texts[2], now->Label());
    EXPECT_FALSE(now->Label().empty());
    EXPECT_EQ(Notices(), c.notices);
  }
}

}  // namespace
}  // namespace flowtest
