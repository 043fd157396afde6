#include "console/access/poll_device.h"

#include "adapter/trc_opcodes.h"
#include "console/access/engine_globals.h"
#include "console/access/front_door.h"
#include "platform/system/clock.h"

PollDevice::PollDevice(RequestQueue* queue, PollDeviceOwner* owner, TickSource ticks)
    : queue_(queue), owner_(owner), ticks_(std::move(ticks)) {
  if (!ticks_) ticks_ = [] { return static_cast<std::uint32_t>(GetTickCount()); };
  set_notify_queue(&notifications_);
}

PollDevice::~PollDevice() {
  if (notify_queue() == &notifications_) set_notify_queue(nullptr);
}

int PollDevice::Event(int type) {
  if (type == POLL_NOW_EVENT) Poll();
  return 0;
}

void PollDevice::Poll() {
  current_tick_ = ticks_();
  if (current_tick_ - last_poll_tick_ < 2) return;
  if (owner_->PerformanceMonitorRunning()) owner_->PostPerformanceSample(*queue_);
  NotifyRecord record;
  if (notifications_.Pop(&record) != 0) owner_->PutEvent(record.code, record.first, record.second);
  last_poll_tick_ = current_tick_;
  // Before a login or after a failed one there is no session to keep: a call then only fails,
  // and a box opened meanwhile would be followed by the failure's box at every poll.
  // A keep-alive that the lost route failed (a window of the login open, the main window's
  // timer not yet running) gives the server up, as a failed change poll does.
  if (SessionOpen == 0 || (kept_alive_ && current_tick_ - last_keep_alive_tick_ < KEEP_ALIVE_INTERVAL_MS)) return;
  kept_alive_ = true;
  last_keep_alive_tick_ = current_tick_;
  if (queue_->send_keep_alive() != TRC_ST_OK && route_lost()) give_up_lost_server();
}
