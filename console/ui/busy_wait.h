// Waiting for an adapter request while the console's windows keep running, and the busy state
// of the whole console.
#pragma once

#include "console/access/request_queue.h"

namespace kit {
class EventManager;
}
class RaidWindowManager;

// The kit's event pump: one pass queues a wake event (so a wait never blocks in the event
// manager), polls the poll devices with event 35000 when asked to, takes the next event and
// hands it to the window manager (TheEventManager, TheWindowManager). False when the event
// manager has no more events.
class KitEventPump : public EventPump {
 public:
  explicit KitEventPump(bool wake = true, bool poll = false) : wake_(wake), poll_(poll) {}
  bool PumpOnce() override;

 private:
  bool wake_;
  bool poll_;
};
// The pump the console's waits use.
KitEventPump& kit_event_pump();
// True while an event is handled under a command's own wait (a pump's pass): the server and
// the adapter that command works on may not change under it.
bool command_wait_under_way();

// Posts the request (aux1 = extra, aux2 = 0) and handles one event at a time (timer ticks that
// run the queue, painting, input) until the block leaves REQUEST_PENDING: 0 when it ended with
// status 0, 1 for any other status. A wake event is queued before every take, so the wait
// never blocks in the event manager. The caller presets the block's status to 100 and frees
// it afterwards. A full queue completes the block with 255 at once.
int run_command_wait(RequestBlock* block, int code, RequestQueue& queue, int param,
                     RequestCallback callback, int extra);

// Sets and clears the busy state: the mouse is captured for the main window with no cursor of
// its own (the wait cursor) or released with the arrow, and every mouse device is switched to
// its wait or normal image. Nothing happens without an event manager.
void begin_busy(kit::EventManager* events, RaidWindowManager* windows);
void end_busy(kit::EventManager* events, RaidWindowManager* windows);
