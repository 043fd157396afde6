// The adapter view on the engine's fakes: a main window that records what the view asks of it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/access/config_records.h"
#include "console/config/config_converters.h"
#include "console/views/adapter_view.h"
#include "platform/kit/language.h"
#include "platform/kit/window.h"
#include "tests/console/access/engine_machine.h"
#include "tests/console/access/engine_fakes.h"
#include "tests/support/kit_definition.h"

namespace viewtest {

// Each PumpOnce runs the queued requests once. The call that brings the count to 1000 returns
// false, which ends the wait. rounds_ is never reset, so the 1000 rounds are shared by every wait
// on one pump, which means one host.
class RunQueuePump : public EventPump {
 public:
  explicit RunQueuePump(RequestQueue& queue) : queue_(queue) {}
  // A request that never completes ends the wait instead of hanging the test.
  bool PumpOnce() override {
    queue_.run_requests();
    return ++rounds_ < kRoundLimit;
  }

 private:
  static constexpr int kRoundLimit = 1000;
  RequestQueue& queue_;
  int rounds_ = 0;
};

// The window of the view's trees: no window of the kit's backend, so the trees make no list
// windows; the texts come from the console's language.dll as built.
class TreeWindow : public DragTreeOwner {
 public:
  // The tree owner offers no drag target, reports zero selected drives and drops messages.
  kit::UI_WINDOW_OBJECT& DragWindow() override { return window; }
  DragTreeList* TreeAtPoint(kit::Point) override { return nullptr; }
  int SelectedDriveCount() override { return 0; }
  const kit::LanguageModule& Language() override {
    // Loaded once per process on first use and shared by every TreeWindow after that.
    static const std::unique_ptr<kit::LanguageModule> module =
        kit::LanguageModule::Load(std::string(RAIDSUITE_BIN_DIR) + "/language.dll");
    return *module;
  }
  void ShowMessage(int) override {}

  // Covers 0..1023 by 0..767, a 1024 by 768 area, which ClientArea reports to the view.
  kit::UIW_WINDOW window{KitDefinition("main", kit::Region{0, 0, 1023, 767})};
};

class RecordingHost : public ViewHost {
 public:
  RequestQueue& Queue() override { return queue; }
  EventPump& Pump() override { return pump; }
  DragTreeOwner& TreeOwner() override { return trees; }
  kit::Region ClientArea() override { return trees.window.GetRegion(); }
  // Cell 2 goes to status[1], and every other cell goes to status[0].
  void SetStatusText(int cell, const std::string& text) override { status[cell == 2 ? 1 : 0] = text; }
  void BeginBusy() override { ++busy; }
  void EndBusy() override { --busy; }
  void ShowMessages(int, int first, int second) override { messages.emplace_back(first, second); }
  // When on_transfer is set it answers in place of the engine. Otherwise the code is posted for
  // CurrentAdapter with a block pointing at the image, and the call waits on the pump until
  // store_request_status fills the block's status.
  int RunConfigTransfer(int code, ConfigImage& image) override {
    ++transfers;
    if (on_transfer) return on_transfer(code, image);
    RequestBlock block;
    block.data = &image;
    block.status = REQUEST_PENDING;
    return post_and_wait(queue, pump, code, CurrentAdapter, store_request_status, &block);
  }
  void SuspendTimerForScan() override { ++timer_suspended; }
  void ResumeTimerAfterScan() override { --timer_suspended; }
  void ShowChannelDevices(bool) override { ++lists_shown; }
  void RefreshLogicalDriveIcons() override {}
  void UpdateChannelButtons(int) override {}
  void CreateBalloonHelp() override {}
  void RebuildDiscovered(int channel, int target) override { rebuilds.emplace_back(channel, target); }
  void SetDeviceCount(int count) override { device_count = count; }
  void SetWriteConfigParam(int) override {}
  void AdapterConfigurationShown() override {}
  // Each question is recorded, and all of them get the same answer, `confirm`.
  bool Confirm(int message) override {
    questions.push_back(message);
    return confirm;
  }
  bool OperationRunning() override { return operation_running; }
  void DisasterRecoveryScan() override {}
  int RecoveryAdapter() override { return recovery_adapter; }
  void ProbeRecoveryMember(int adapter, int channel, int target, int lun) override {
    recovery_probes.push_back({adapter, channel, target, lun});
  }
  void AdapterFeaturesKnown(bool) override {}
  void ChannelInfoHook(int) override {}
  void SetRebuildRate(int value) override { rate = value; }
  void ShowAlarmState(int, std::int32_t cell) override { alarm = cell; }
  void CloseAdapterWindows() override { ++adapter_windows_closed; }
  void AttachTracker(AdapterModel* model) override { tracked = model; }
  void OfferConfigurationWizard() override { ++wizard_offers; }
  void EndConsole() override { ++ended; }

  TreeWindow trees;
  RequestQueue queue;
  RunQueuePump pump{queue};
  std::function<int(int, ConfigImage&)> on_transfer;
  std::string status[2];
  int busy = 0;
  int transfers = 0;
  int timer_suspended = 0;
  int lists_shown = 0;
  // Starts at -1 so a test can tell that no count was ever reported, from 0 devices reported.
  int device_count = -1;
  std::vector<std::pair<int, int>> messages;
  std::vector<std::pair<int, int>> rebuilds;
  std::vector<int> questions;
  bool confirm = true;
  bool operation_running = false;
  int rate = -1;
  int alarm = -1;
  int wizard_offers = 0;
  int ended = 0;
  int adapter_windows_closed = 0;
  AdapterModel* tracked = nullptr;
  int recovery_adapter = -1;
  std::vector<std::vector<int>> recovery_probes;  // adapter, channel, target, LUN
};

// The local route's session on a machine, as the server list opens it.
inline void OpenSession(enginetest::EngineMachine& machine, RecordingHost& host) {
  // Enters the machine, then copies at most 63 characters of the host name; the zeroed buffer
  // keeps the terminator. Request 34 is then posted on adapter 0.
  machine.Enter();
  char name[64] = {};
  std::strncpy(name, machine.host_name().c_str(), sizeof name - 1);
  RequestBlock open;
  open.data = name;
  open.status = REQUEST_PENDING;
  host.queue.post_request(34, 0, store_request_status, &open);
  // The status is checked right after the post. A failing ASSERT returns only from this helper, so
  // the caller's test goes on.
  ASSERT_EQ(open.status, TRC_ST_OK);
  // Polling is marked busy after the session opens, as PropertyWindowsTest does after its login.
  PollState = POLL_BUSY;
}

}  // namespace viewtest
