// What keeps the console running and ends it: the 500 ms timer, the power broadcasts, the end
// of the desktop session, the cache flush, the switch to another server and the closing of the
// windows of the adapter left at an adapter switch.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "adapter/trc_opcodes.h"
#include "console/access/activity_log.h"
#include "console/access/config_records.h"
#include "console/access/engine_globals.h"
#include "console/config/model_queries.h"
#include "console/shell/main_raid_window.h"

#include "console/views/progress_hosts.h"
#include "console/ui/main_loop.h"
#include "console/ui/message_helpers.h"
#include "console/ui/poll_input_device.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_engine_services.h"
#include "console/ui/shell_globals.h"
#include "console/shell/server_list_pane.h"
#include "console/ui/window_helpers.h"
#include "console/views/about_window.h"
#include "console/views/adapter_view.h"
#include "platform/kit/backend.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/format.h"
#include "platform/kit/window_manager.h"

namespace {

constexpr int kTicksPerRun = 4;
constexpr int kFlushRequest = 14;
constexpr int kFlushFailedNotice = 27507;
constexpr int kOperationSwitch = 1;
constexpr int kOperationFlush = 14;
constexpr int kNoConfigurationYet = 127;
constexpr int kDeviceCountText = 170;
constexpr int kLdCountText = 171;
constexpr int kExitQuestion = 1;

// Disks, tapes and CD-ROMs of the current image over the adapter's channels.
int counted_devices(const AdapterModel& model) {
  int count = 0;
  const int records = ChannelCount * TARGETS_PER_CHANNEL * LunsPerTarget;
  for (int i = 0; i < records && i < DEVICE_RECORDS; ++i) {
    const std::uint8_t type = model.current().device[i].type;
    if (type == DEV_TYPE_DISK || type == DEV_TYPE_TAPE || type == DEV_TYPE_CDROM) ++count;
  }
  return count;
}

}  // namespace

void MainRaidWindow::SetTimerOn(bool on) {
  kit::EventManager* events = TheEventManager;
  if (events == nullptr) return;
  if (on) {
    events->SetTimer(Handle(), MAIN_TIMER_ID, MAIN_TIMER_MS);
  } else {
    events->KillTimer(Handle(), MAIN_TIMER_ID);
  }
}

void MainRaidWindow::Timer() {
  if (PowerSuspended != 0) return;
  if (balloon != nullptr && BalloonHelpOn != 0 && (TheWindowManager == nullptr || !TheWindowManager->Busy())) {
    balloon->Tick();
  }
  if (++tick < kTicksPerRun) return;
  tick = 0;
  if (LogNewLinesState == 1) {
    load_screen_bitmap(Find("VIEW_LOG"), "lens_x", true);
    LogNewLinesState = 2;
  }
  // Off while the queue runs: a long run does not let ticks pile up, and no run starts inside
  // another through a nested tick.
  SetTimerOn(false);
  requestQueue->run_requests();
  SetTimerOn(true);
  // A box, menu or dialog is open (its native loop runs this tick): the drive changes the
  // change poll found are shown at once, as a window's own wait shows them.
  if (TheEventManager != nullptr && TheEventManager->KeepingAlive() && TheWindowManager != nullptr) {
    show_drive_changes_in_wait(*TheWindowManager);
  }
  tracker.Poll();
  if (perfOn == 1) PostPerformanceSample(*requestQueue);
}

void MainRaidWindow::PowerBroadcast(std::uintptr_t kind) {
  // The suspend notice goes out while traffic is still allowed, the resume notice once it is
  // allowed again, so that the adapter gets both.
  switch (kind) {
    case PBT_APMQUERYSUSPEND:
    case PBT_APMSUSPEND:
      requestQueue->notify_power_state(1);
      PowerSuspended = 1;
      break;
    case PBT_APMQUERYSUSPENDFAILED:
    case PBT_APMRESUMESUSPEND:
    case PBT_APMRESUMEAUTOMATIC:
      PowerSuspended = 0;
      requestQueue->notify_power_state(0);
      break;
    default:
      break;
  }
}

void MainRaidWindow::QueryEndSession() {
  // Nothing else ends the session here: the console ends after its answer. A configuration
  // accepted but not yet written is offered for writing first, while the session still carries
  // the write; a further notice while that question is open ends the console without it.
  if (saveOnExit != 0 && !answeringEndOfSession) {
    answeringEndOfSession = true;
    SaveAndExit();
  }
  close_session(this);
  end_console_process(ExitCodeFlags);
}

int MainRaidWindow::MayExit() {
  if (View() != nullptr) return ConfigTransfer(*this).MayExit();
  // No adapter shown: nothing can run or wait to be written.
  return message_box_id(TheWindowManager, nullptr, 0, ANSWER_OK, ANSWER_CANCEL, kExitQuestion) == ANSWER_OK ? 1 : 0;
}

int MainRaidWindow::SaveAndExit() {
  if (View() == nullptr) return 2;
  return ConfigTransfer(*this).SaveAndExit();
}

void MainRaidWindow::PrimeViews(bool starting) {
  AdapterView* view = View();
  if (view == nullptr) {
    if (starting) PollState = POLL_IDLE;
    return;
  }
  const AdapterModel& model = view->model();
  for (int device = NextRebuildingDevice(model, 0); device != -1; device = NextRebuildingDevice(model, device + 1)) {
    Event(kit::KitEvent(EV_OPEN_REBUILD_WINDOW, device / TARGETS_PER_CHANNEL, device % TARGETS_PER_CHANNEL));
  }
  view->QueryReconstruction();
  if (starting) PollState = POLL_IDLE;
  if (model.HasUnconfiguredDisks() != 0) {
    // At start-up a view-only console, which may not configure, is not pointed to the wizard.
    const bool blank = starting && AccessMode != TRC_ACCESS_FULL;
    statusBar->SetText(blank ? " " : TheWindowManager->String(kNoConfigurationYet).c_str(), 1);
    OfferConfigurationWizard();
  } else {
    driveCount = counted_devices(model);
    statusBar->SetText(kit::Sprintf(TheWindowManager->String(kDeviceCountText), {driveCount}).c_str(), 1);
    statusBar->SetText(kit::Sprintf(TheWindowManager->String(kLdCountText), {model.LogicalDriveCount()}).c_str(), 2);
  }
}

void MainRaidWindow::FlushCache() {
  RequestBlock block;
  block.owner = this;
  block.target = requestQueue.get();
  block.status = REQUEST_PENDING;
  pendingOperation = kOperationFlush;
  if (requestQueue->post_request(kFlushRequest, 0, store_request_status, &block) >= 0) {
    pump_until_done(&block, false, true);
  } else {
    block.status = TRC_ST_FAILED;
  }
  if (block.status != 0) {
    if (kit::EventManager* events = TheEventManager) events->Put(kit::KitEvent(kFlushFailedNotice));
  }
  pendingOperation = 0;
}

void MainRaidWindow::CloseOtherWindows() {
  if (TheWindowManager == nullptr) return;
  // A window its caller deletes itself is left to it: the caller's wait sees it leave.
  TheWindowManager->CloseAllBut(this);
}

void MainRaidWindow::CloseAdapterWindows() {
  if (TheWindowManager == nullptr) return;
  // Kept: the windows that show no adapter (the About window, the server's login windows).
  static constexpr const char* kAdapterFree[] = {ABOUT_WINDOW_NAME, "SERVER_SELECTION_1", "SERVER_SELECTION_2",
                                                 "PASSWD_WINDOW"};
  const auto adapter_free = [](const kit::UIW_WINDOW* window) {
    return std::any_of(std::begin(kAdapterFree), std::end(kAdapterFree),
                       [window](const char* name) { return window->Name() == name; });
  };
  bool hosts_closed = false;
  const std::vector<kit::UIW_WINDOW*> windows = TheWindowManager->Windows();
  for (kit::UIW_WINDOW* window : windows) {
    if (window == this || adapter_free(window) || !TheWindowManager->Contains(window)) continue;
    hosts_closed = hosts_closed || dynamic_cast<MdiWindow*>(window) != nullptr;
    // A window its caller deletes itself is left to it: the caller's wait sees it leave.
    TheWindowManager->Close(window);
  }
  if (hosts_closed) forget_progress_hosts();
}

void MainRaidWindow::SwitchToChosenServer(const std::string& server) {
  Event(kit::KitEvent(EV_SHOW_LOGICAL_VIEW));
  pendingOperation = kOperationSwitch;
  SetTimerOn(false);
  // The waits below keep the keep-alive and the notifications going through the poll device.
  if (TheEventManager != nullptr) TheEventManager->Add(pollInput.get());

  CloseOtherWindows();
  forget_progress_hosts();  // closed with the other windows
  RemovePane();
  pending_devices().clear();
  statusBar->SetText("", 1);
  statusBar->SetText("", 2);
  if (ConfigRecordConverters* converters = config_converters()) converters->SetSpanFormat(255, 255);
  pane = std::make_unique<ServerListPane>(*this);
  Add(pane.get());
  View()->CreateListWindows();
  if (kit::Peer* peer = GetPeer()) {
    // The kit lays the window out again.
    peer->Show(kit::ShowCommand::Minimize);
    peer->Show(kit::ShowCommand::Restore);
  }
  View()->ProbeAdapterFeatures();
  SwitchServer(server.c_str());

  PrimeViews(false);
  RefreshLogicalDriveIcons();
  pendingOperation = 0;
  saveOnExit = 0;
  rebuildRate = 1;
  // Held since the pick: the tracker starts afresh on the new server, whose logical drives
  // share their numbers with the old one's.
  tracker.Reset();

  if (TheEventManager != nullptr && TheEventManager->Contains(pollInput.get())) TheEventManager->Subtract(pollInput.get());
  SetTimerOn(true);
  CreateBalloonHelp();
  UpdateAccessMenus(AccessMode == TRC_ACCESS_FULL ? 1 : 0);
  DisableProgressMenus();
  if (kit::Peer* peer = GetPeer()) {
    peer->Show(kit::ShowCommand::Maximize);
    peer->Show(kit::ShowCommand::Restore);
  }
  loggingIn = false;
}
