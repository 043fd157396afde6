// The main window's performance monitor: its switch (event 15100, the View menu's item and the
// monitor window's close box) and the sample of request 36 that each queue tick posts while it
// is on.
#include "console/shell/main_raid_window.h"

#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "console/views/adapter_view.h"
#include "console/views/mdi_window.h"
#include "console/views/performance_monitor.h"
#include "console/views/progress_hosts.h"
#include "platform/kit/window_lifetime.h"

namespace {
constexpr char kMonitorMenuItem[] = "PERFORMANCE_MONI";
constexpr char kMonitorWindowItem[] = "PERFORM_WIN";
constexpr int kMonitorOffText = 185;
constexpr int kMonitorOnText = 186;
constexpr int kNoAppliedLogicalDrives = 68;  // the current image has some, the adapter none yet
constexpr int kNoLogicalDrives = 62;
constexpr int kInformation = 3;
}  // namespace

void MainRaidWindow::SwitchPerformanceMonitor() {
  RaidWindowManager* windows = TheWindowManager;
  if (perfOn == 1) {
    ToggleMenuText(kMonitorMenuItem, kMonitorOffText);
    // The window goes with the monitor; request 36 completes inside its post, so no sample
    // still points at it.
    if (PerformanceMdi != nullptr) {
      if (windows != nullptr) windows->Subtract(PerformanceMdi);
      kit::DeleteWindow(PerformanceMdi);
      PerformanceMdi = nullptr;
    }
    enable_item(this, kMonitorWindowItem, false, true);
    Redisplay();
    perfOn = 0;
    return;
  }
  AdapterView* view = View();
  if (view != nullptr && view->model().previous().ld_count != 0 && windows != nullptr) {
    perfOn = 1;
    ToggleMenuText(kMonitorMenuItem, kMonitorOnText);
    Redisplay();
    PerformanceMdi = new MdiWindow(PERFORM_WINDOW_NAME, windows->String(PERFORM_WINDOW_TITLE), 1);
    windows->Add(PerformanceMdi);
    enable_item(this, kMonitorWindowItem, true, true);
    PerformanceMdi->Event(kit::KitEvent(EV_PERF_BUILD_PANES));
    PerformanceMdi->Event(kit::KitEvent(kit::S_REDISPLAY));
    PerformanceMdi->Event(kit::KitEvent(E_MDI_TILE));
    return;
  }
  const bool drives_to_write = view != nullptr && view->model().current().ld_count != 0;
  message_box_id(windows, nullptr, kInformation, ANSWER_OK, 0, drives_to_write ? kNoAppliedLogicalDrives : kNoLogicalDrives);
}

void MainRaidWindow::PostPerformanceSample(RequestQueue& queue) {
  AdapterView* view = View();
  if (view == nullptr || PerformanceMdi == nullptr || PerformanceMdi->Monitor() == nullptr) return;
  post_performance_sample(queue, perfSample, *PerformanceMdi->Monitor(), view, view->model().previous().ld_count);
}
