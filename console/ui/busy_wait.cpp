/*
 * Runs adapter requests while the console's windows stay live, and switches the console's busy
 * state. run_command_wait gives the queue the one shared KitEventPump. Each pass of the pump
 * dispatches one event and raises the counter that command_wait_under_way reports. begin_busy and
 * end_busy share one routine that sets the window manager's state, the main window's capture and
 * cursor, and the image of the mouse devices.
 */
#include "console/ui/busy_wait.h"

#include "adapter/trc_opcodes.h"
#include "console/ui/main_loop.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "platform/kit/backend.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window.h"

namespace {

int passes_under_way = 0;

}  // namespace

bool KitEventPump::PumpOnce() {
  if (wake_) TheEventManager->Put(kit::KitEvent(kit::S_WAKE));
  if (poll_) TheEventManager->SendToDevices(kit::E_DEVICE_POLL, kit::KitEvent(kit::L_POLL_NOW));
  kit::KitEvent event;
  // A nonzero answer from Get ends the wait's pumping without counting a pass.
  if (TheEventManager->Get(event) != 0) return false;
  // A counter rather than a flag, so that nested passes keep it nonzero until the outermost pass
  // returns.
  ++passes_under_way;
  dispatch_in_wait(event);
  --passes_under_way;
  return true;
}

bool command_wait_under_way() { return passes_under_way != 0; }

KitEventPump& kit_event_pump() {
  // One pump for every wait, built on first use with wake on and polling off.
  static KitEventPump pump;
  return pump;
}

int run_command_wait(RequestBlock* block, int code, RequestQueue& queue, int param,
                     RequestCallback callback, int extra) {
  // The status changes only while an event is handled (a timer tick runs the queue), so no
  // event taken is ever left unhandled.
  return post_and_wait(queue, kit_event_pump(), code, param, callback, block, extra, 0) == TRC_ST_OK ? 0 : 1;
}

namespace {

// Both pointers are needed; if either is missing, neither the window state nor the mouse devices
// change.
void set_busy(kit::EventManager* events, RaidWindowManager* windows, bool busy) {
  if (events == nullptr || windows == nullptr) return;
  windows->SetBusyState(busy ? kit::DM_WAIT : kit::DM_NORMAL);
  if (kit::UIW_WINDOW* main = windows->MainWindow()) {
    if (kit::CursorService* cursor = kit::CurrentBackend().GetServices().cursor) {
      if (busy) {
        cursor->Capture(main->Handle());
        cursor->SetClassCursor(main->Handle(), kit::CursorShape::None);
      } else {
        cursor->Release();
        cursor->SetClassCursor(main->Handle(), kit::CursorShape::Arrow);
      }
    }
  }
  events->DeviceState(kit::E_DEVICE_MOUSE, busy ? kit::DM_WAIT : kit::DM_NORMAL);
}

}  // namespace

void begin_busy(kit::EventManager* events, RaidWindowManager* windows) { set_busy(events, windows, true); }

void end_busy(kit::EventManager* events, RaidWindowManager* windows) { set_busy(events, windows, false); }
