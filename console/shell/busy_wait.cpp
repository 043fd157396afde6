#include "console/shell/busy_wait.h"

#include "adapter/trc_opcodes.h"
#include "console/shell/raid_window_manager.h"
#include "console/shell/shell_globals.h"
#include "platform/kit/backend.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window.h"

int run_command_wait(RequestBlock* block, int code, RequestQueue& queue, int param,
                     RequestCallback callback, int extra) {
  if (queue.post_request(code, param, callback, block, extra, 0) < 0) {
    // No free slot: nothing will ever complete the block.
    block->status = TRC_ST_FAILED;
    return 1;
  }
  while (block->status == REQUEST_PENDING) {
    TheEventManager->Put(kit::KitEvent(kit::S_WAKE));
    kit::KitEvent event;
    // The status changes only while an event is handled (a timer tick runs the queue), so no
    // event taken here is ever left unhandled.
    if (TheEventManager->Get(event) != 0) break;
    TheWindowManager->Event(event);
  }
  return block->status == TRC_ST_OK ? 0 : 1;
}

namespace {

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
