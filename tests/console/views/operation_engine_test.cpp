// The long-operation flows on an emulated 40-LD adapter through raidserver and the real request
// engine: each operation runs until the test ends it on the emulator, the flows poll it at
// every queue run, and the console ends with the operation finished (or aborted), its
// progress window gone and the drive or logical drive shown as it now is.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "console/access/config_records.h"
#include "console/views/operation_flows.h"
#include "tests/console/access/engine_machine.h"
#include "tests/console/config/engine_setup.h"
#include "tests/console/views/flow_fixture.h"
#include "tests/support/tool_run.h"

namespace flowtest {
namespace {

// The recording host with its requests going to the real queue.
class EngineOperationHost : public RecordingOperationHost {
 public:
  EngineOperationHost(AdapterView* view, RequestQueue& queue) : RecordingOperationHost(view), queue_(queue) {}
  int Post(int code, int param, RequestCallback callback, RequestBlock* block, int aux1, int aux2) override {
    journal.push_back(kit::Sprintf("post %d", {code}));
    return queue_.post_request(code, param, callback, block, aux1, aux2);
  }
  void RefreshView(int kind) override {
    RecordingOperationHost::RefreshView(kind);
    View()->Refresh(kind);
  }
  bool Logged(const std::string& text) const { return std::find(journal.begin(), journal.end(), "log " + text) != journal.end(); }

 private:
  RequestQueue& queue_;
};

class OperationEngineTest : public ShellTest, protected configtest::EngineSetup {
 protected:
  // The 40ld preset's adapter whose operations last an hour: each runs until the test ends it,
  // however slowly the flows come to it.
  static constexpr char kTopology[] =
      "adapter class=40 channels=2 init-seconds=3600 chkcon-seconds=3600 migration-seconds=3600 rebuild-seconds=3600\n"
      "disk 0 0\ndisk 0 1\ndisk 0 2\ndisk 1 0\ndisk 1 1\ndisk 1 2\n"
      "ld raid=5 drives=0:0,0:1,0:2\nld raid=1 drives=1:0,1:1\nspare 1 2\n";

  OperationEngineTest() {
    for (int id = 1; id < 1000; ++id) services.strings[id] = windows->String(id, 255);
    AdapterView::RefreshBusy = AdapterView::RefreshAgain = AdapterView::AdapterSwitching = 0;
    const std::string topology = machine.root() + "/fast-operations.txt";
    std::ofstream(topology) << kTopology;
    EXPECT_EQ(machine.Emu({"create", "--topology", topology}), 0);
    AccessMode = TRC_ACCESS_FULL;  // the session opened is a full-access one
    EXPECT_TRUE(machine.Login(routes, view_host.queue, true));
    // The change poll is the notifications' business, not the flows': it stays out of the runs.
    PollState = POLL_BUSY;
    ChannelCount = 2;
    view.ProbeAdapterFeatures();
    view.Refresh(REFRESH_FULL);
    set_operation_host(&host);
    pending_devices().clear();
    forget_progress_hosts();
  }
  ~OperationEngineTest() override {
    set_operation_host(nullptr);
    for (MdiWindow* mdi : {RebuildMdi, InitializeMdi, CheckMdi, DiagnosticsMdi, ReconstructionMdi}) {
      if (mdi != nullptr && windows->Contains(mdi)) windows->Subtract(mdi);
      delete mdi;
    }
    forget_progress_hosts();
  }

  // Queue runs (as the main window's timer makes them) until `ended` holds; false after 60 s.
  template <class Ended>
  bool RunUntil(Ended ended) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ended()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      view_host.queue.run_requests();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // The running operation ended on the adapter (inject end KIND TARGET...).
  void End(const std::vector<std::string>& operation) {
    std::vector<std::string> words = {"inject", "end"};
    words.insert(words.end(), operation.begin(), operation.end());
    ASSERT_EQ(machine.Emu(words), 0);
  }
  enginetest::EngineMachine machine{"OPS", rs::test::test_address("engine.OPS"), "40ld"};
  viewtest::RecordingHost view_host;
  AdapterView view{view_host};
  EngineOperationHost host{&view, view_host.queue};
};

TEST_F(OperationEngineTest, CheckConsistencyRunsTo100AndEnds) {
  ASSERT_TRUE(BeginCheckConsistency(0));
  ASSERT_NE(CheckMdi, nullptr) << testing::PrintToString(host.journal);
  ASSERT_TRUE(RunUntil([&] { return progress_window_of(CheckMdi, 0) != nullptr; }));
  ASSERT_NO_FATAL_FAILURE(End({"chkcon", "0"}));
  ASSERT_TRUE(RunUntil([&] { return CheckMdi == nullptr; }));
  EXPECT_TRUE(host.Logged("Check consistency of logical drive 0 finished")) << testing::PrintToString(host.journal);
  EXPECT_EQ(view.model().marks(0).check_running, 0);
  EXPECT_EQ(host.ld_lines[0].rfind("Logical drive 0, RAID 5, ", 0), 0u) << host.ld_lines[0];
}

TEST_F(OperationEngineTest, InitializationRunsToItsEnd) {
  ASSERT_TRUE(BeginInitialize(1));
  ASSERT_NO_FATAL_FAILURE(End({"init", "1"}));
  ASSERT_TRUE(RunUntil([&] { return view.model().marks(1).initialize_running == 0; }));
  EXPECT_TRUE(host.Logged("Initialisation of logical drive 1 finished"));
  EXPECT_EQ(InitializeMdi, nullptr);
}

TEST_F(OperationEngineTest, CheckConsistencyAbortedOnce) {
  ASSERT_TRUE(BeginCheckConsistency(0));
  ASSERT_TRUE(RunUntil([&] { return progress_window_of(CheckMdi, 0) != nullptr; }));
  progress_window_of(CheckMdi, 0)->ConfirmAbort();
  ASSERT_TRUE(RunUntil([&] { return view.model().marks(0).check_running == 0; }));
  EXPECT_TRUE(host.Logged("Check consistency of logical drive 0 aborted"));
  EXPECT_EQ(std::count(host.journal.begin(), host.journal.end(), "post 56"), 1);
  EXPECT_EQ(CheckMdi, nullptr);
}

TEST_F(OperationEngineTest, MigrationToRaid0FinishesAndRefreshes) {
  ASSERT_TRUE(BeginReconstruction(1, RECONSTRUCT_LEVEL, 8, {0}, {}));
  ASSERT_NE(ReconstructionMdi, nullptr);
  ASSERT_NO_FATAL_FAILURE(End({"migration", "1"}));
  ASSERT_TRUE(RunUntil([&] { return view.model().marks(1).migration_running == 0; }));
  EXPECT_TRUE(host.Logged("Migration of the logical drive finished")) << testing::PrintToString(host.journal);
  EXPECT_EQ(ReconstructionMdi, nullptr);
  EXPECT_NE(std::find(host.journal.begin(), host.journal.end(), "recovery sectors"), host.journal.end());
}

// A console that connects while a migration runs follows it from the adapter's answer: the
// record names the migration's own mode (which the details window shows), and a drive the
// migration adds is marked pending until it ends.
TEST_F(OperationEngineTest, MigrationRunningAtConnectIsFollowed) {
  ASSERT_EQ(machine.Emu({"insert", "0", "3"}), 0);  // a ready drive to add
  view.Refresh(REFRESH_FULL);
  const auto stripe = static_cast<std::uint8_t>(view.model().current().ld[1].stripe & 0x7F);
  struct Case {
    const char* name;
    int sub_code, extra;
    std::vector<std::uint8_t> data;
    std::vector<int> devices;
    int mode;
    int pending_0_3;
  };
  const Case cases[] = {
      {"level change", RECONSTRUCT_LEVEL, 8, {0}, {}, 0, 0},
      {"drive 0:3 added", RECONSTRUCT_ADD, 5, {stripe, 1, 0x03}, {3}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(BeginReconstruction(1, c.sub_code, c.extra, c.data, c.devices));
    // The console connects now: nothing followed, nothing pending, until the status query.
    delete ReconstructionMdi;
    forget_progress_hosts();
    pending_devices().clear();
    view.model().marks(1).migration_running = 0;
    std::memset(ReconstructionRecord, 0, RECONSTRUCTION_RECORD_SIZE);
    QueryReconstructionStatus();
    ASSERT_NE(ReconstructionMdi, nullptr);
    EXPECT_EQ(ReconstructionRecord[0], c.mode);
    EXPECT_EQ(ReconstructionRecord[1], 1);
    EXPECT_EQ(view.model().marks(1).migration_running, 1);
    EXPECT_EQ(IsDevicePending(0, 3), c.pending_0_3);
    ASSERT_NO_FATAL_FAILURE(End({"migration", "1"}));
    ASSERT_TRUE(RunUntil([&] { return view.model().marks(1).migration_running == 0; }));
    EXPECT_TRUE(host.Logged("Migration of the logical drive finished"));
    EXPECT_EQ(IsDevicePending(0, 3), 0);
  }
  EXPECT_NE(rs::test::emulated_logical_drives(machine.root()).find("LD 1  RAID 5  optimal  drives [1:0 1:1 0:3]"),
            std::string::npos)
      << rs::test::emulated_logical_drives(machine.root());
}

TEST_F(OperationEngineTest, RebuildOfTheSpareFoundByARefreshEndsOnline) {
  // 0:1 fails; the global spare 1:2 takes its place and the adapter rebuilds it.
  ASSERT_EQ(machine.Emu({"fail", "0", "1"}), 0);
  view.Refresh(REFRESH_FULL);
  ASSERT_FALSE(view_host.rebuilds.empty());
  const auto [channel, target] = view_host.rebuilds.front();
  ASSERT_TRUE(FollowRebuild(channel, target));
  ASSERT_NO_FATAL_FAILURE(End({"rebuild", std::to_string(channel), std::to_string(target)}));
  ASSERT_TRUE(RunUntil([&] { return RebuildMdi == nullptr; }));
  EXPECT_TRUE(host.Logged(kit::Sprintf("Rebuild of channel %d, target %d finished", {channel, target})))
      << testing::PrintToString(host.journal);
  EXPECT_EQ(view.model().flags(channel, target).rebuild_running, 0);
}

}  // namespace
}  // namespace flowtest
