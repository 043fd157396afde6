// The main window's poll device: while the main window's timer is off (start-up, server
// switch, full reload) the kit's event wait polls it on every pass, and each poll does the
// timer's work: keep-alive, performance sample, one notification moved on. It owns the
// notification queue.
#pragma once

#include <cstdint>
#include <functional>

#include "console/access/notify_queue.h"
#include "console/access/request_queue.h"

inline constexpr int POLL_DEVICE_TYPE = 80;
inline constexpr int POLL_NOW_EVENT = 35000;
// The poll device's keep-alive goes out no more often than the main window's queue run sends
// it (every fourth tick of its 500 ms timer), however often input or a waiting loop polls:
// far inside the server's idle limit.
inline constexpr std::uint32_t KEEP_ALIVE_INTERVAL_MS = 2000;

// What the poll device needs of the main window.
class PollDeviceOwner {
 public:
  virtual ~PollDeviceOwner() = default;
  // True while the performance window is open.
  virtual bool PerformanceMonitorRunning() = 0;
  // Posts request 36 for the next performance sample.
  virtual void PostPerformanceSample(RequestQueue& queue) = 0;
  // Puts a kit event at the end of the event queue (type, raw code, next word).
  virtual void PutEvent(std::int32_t type, std::int32_t raw_code, std::int32_t next_word) = 0;
};

class PollDevice {
 public:
  using TickSource = std::function<std::uint32_t()>;
  // Publishes its queue for post_notification; the tick source defaults to GetTickCount.
  PollDevice(RequestQueue* queue, PollDeviceOwner* owner, TickSource ticks = {});
  ~PollDevice();
  PollDevice(const PollDevice&) = delete;
  PollDevice& operator=(const PollDevice&) = delete;

  // Event POLL_NOW_EVENT polls at once; every event is answered 0.
  int Event(int type);
  // At most once per 2 ms of the tick count; its keep-alive at most once per
  // KEEP_ALIVE_INTERVAL_MS.
  void Poll();

  NotifyQueue& notifications() { return notifications_; }

 private:
  std::uint32_t current_tick_ = 0;
  std::uint32_t last_poll_tick_ = 0;
  std::uint32_t last_keep_alive_tick_ = 0;
  bool kept_alive_ = false;  // a keep-alive went out since the device was built
  RequestQueue* queue_;
  PollDeviceOwner* owner_;
  TickSource ticks_;
  NotifyQueue notifications_;
};
