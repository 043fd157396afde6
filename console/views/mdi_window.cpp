#include "console/views/mdi_window.h"

#include "console/ui/raid_window_manager.h"
#include "console/views/adapter_view.h"
#include "console/views/operation_host.h"
#include "console/views/performance_monitor.h"
#include "console/ui/shell_globals.h"
#include "platform/kit/backend.h"

MdiWindow::MdiWindow(const char* name, const std::string& title, int performance)
    : kit::UIW_WINDOW(name), performance_(performance) {
  Information(kit::I_SET_TEXT, const_cast<char*>(title.c_str()));
  for (int ld = 0; ld < PERF_INITIALLY_SELECTED; ++ld) selection[static_cast<std::size_t>(ld)] = PERF_SELECTED;
  if (performance != 0) {
    // The selection dialog lists the logical drives of the configuration last read.
    monitor_ = std::make_unique<PerformanceMonitor>(*this, selection, sampleCount, [] {
      OperationHost* host = operation_host();
      AdapterView* view = host != nullptr ? host->View() : nullptr;
      return view != nullptr ? static_cast<int>(view->model().previous().ld_count) : 0;
    });
  }
  if (TheWindowManager != nullptr) TheWindowManager->Center(this);
}

MdiWindow::~MdiWindow() = default;

void MdiWindow::Arrange(std::uint32_t message) {
  // Request 138 tells whether the window has an MDI area; the area is no kit object of its
  // own, so the window's peer arranges it.
  const auto client = reinterpret_cast<kit::NativeWindow>(Information(kit::I_GET_MDI_CLIENT, nullptr));
  if (client == 0) return;
  if (kit::Peer* peer = GetPeer()) peer->ArrangeMdi(message);
}

void MdiWindow::SwitchPerformanceOff() {
  // Closing the performance window switches the monitor off.
  kit::KitEvent off(E_PERFORMANCE_SWITCH);
  off.target = TheMainWindow;
  Put(off);
  if (TheWindowManager != nullptr && TheMainWindow != nullptr) TheWindowManager->MakeActive(TheMainWindow);
}

int MdiWindow::Event(const kit::KitEvent& event) {
  if (int answer = 0; monitor_ != nullptr && monitor_->Event(event, answer)) return answer;
  switch (event.type) {
    case E_MDI_TILE:
      Arrange(kit::WM_MDITILE);
      return event.type;
    case E_MDI_CASCADE:
      Arrange(kit::WM_MDICASCADE);
      return event.type;
    case E_MDI_ARRANGE_ICONS:
      Arrange(kit::WM_MDIICONARRANGE);
      return event.type;
    case kit::S_CLOSE:
      return kit::S_CLOSE;  // the kit's close never closes a host
    case kit::S_REMOVED:
      // The monitor's drive selection goes with it.
      if (monitor_ != nullptr) monitor_->CloseSelection();
      return kit::UIW_WINDOW::Event(event);
    case kit::S_CREATE: {
      const int answer = kit::UIW_WINDOW::Event(event);
      if (performance_ == 0) SetCloseEnabled(false);  // progress hosts go with their last window
      return answer;
    }
    case kit::E_RAW:
      if (event.message.message == kit::WM_QUERYENDSESSION) {
        if (TheMainWindow != nullptr && TheMainWindow != this) TheMainWindow->Event(event);
        return event.type;
      }
      if (event.message.message == kit::WM_CLOSE && performance_ != 0) SwitchPerformanceOff();
      return kit::UIW_WINDOW::Event(event);
    case kit::E_KEY:
      // The performance window has no button: Escape closes it as its close box does.
      if (event.rawCode == kit::VK_ESCAPE && performance_ != 0) {
        SwitchPerformanceOff();
        return event.type;
      }
      return kit::UIW_WINDOW::Event(event);
    default:
      return kit::UIW_WINDOW::Event(event);
  }
}
