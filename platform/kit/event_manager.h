// The event manager: a queue of events (put at the end, taken from the front), the input
// devices, and the timers, which arrive as raw WM_TIMER events. GUI thread only, like every
// part of the kit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "platform/kit/event.h"
#include "platform/kit/input_device.h"

namespace kit {

enum class GetMode { Wait, NoWait };

class EventManager {
 public:
  static constexpr std::size_t kDefaultCapacity = 200;

  // Uses the installed backend (CurrentBackend()) for input, clock and waiting, and attaches
  // itself to it so that native input is put here.
  explicit EventManager(std::size_t capacity = kDefaultCapacity);
  EventManager(const EventManager&) = delete;
  EventManager& operator=(const EventManager&) = delete;
  ~EventManager();  // devices are not owned: they are only taken out

  // The most recently created event manager that still exists (null when none): where
  // objects outside any managed window put their events.
  static EventManager* Current();

  // Appends at the end of the queue. Answers false when the event was dropped:
  // - a full queue drops the event and counts it in DroppedCount();
  // - S_WAKE is not queued again while the last queued event is already S_WAKE;
  // - a raw WM_TIMER is not queued while one for the same window and timer id waits.
  // - an event that is not input gets the program's mark (SetPutMark) unless it carries one.
  bool Put(const KitEvent& event);
  // What marks the events the program puts (KitEvent::mark): where it put them from.
  using PutMark = std::function<std::uint64_t()>;
  void SetPutMark(PutMark mark) { putMark_ = std::move(mark); }

  // Takes the next event. Due timers are queued first. With NoWait, an empty queue makes it
  // process the native input waiting now. With Wait, an empty queue makes it call Poll on every
  // device and wait for input or the next timer (no longer than the shortest PollIntervalMs()
  // of the devices that Polls()): one pass of the backend's loop for every wake-up, which
  // handles input already waiting without blocking. Answers 0 with an event, or -1 when there is none: always so for
  // NoWait on an empty queue, and for Wait only when the backend can never deliver input
  // (the headless backend with no timer set).
  int Get(KitEvent& event, GetMode mode = GetMode::Wait);

  std::size_t Size() const { return queue_.size(); }
  std::size_t Capacity() const { return capacity_; }
  std::size_t DroppedCount() const { return dropped_; }

  // Devices. Add sends S_SHOW_STATES to the device, Subtract S_REMOVED. Not owned.
  void Add(InputDevice* device);
  void Subtract(InputDevice* device);
  bool Contains(const InputDevice* device) const;
  const std::vector<InputDevice*>& Devices() const { return devices_; }
  // Switches every device of a type to a state (D_ON/D_OFF) or image (DM_NORMAL/DM_WAIT)
  // unless it already has it, by sending it an event of that code.
  void DeviceState(int deviceType, int stateOrImage);
  // Delivers an event directly to every registered device of a type. Answers how many got it.
  int SendToDevices(int deviceType, const KitEvent& event);

  // Timers: every interval a raw WM_TIMER (wParam = id) for `window` is put (coalesced).
  // Setting an existing (window, id) timer restarts it with the new interval. Killing a timer
  // also takes its waiting tick out of the queue, as on Windows: no tick of it arrives until
  // it is set again.
  void SetTimer(NativeWindow window, std::uint32_t id, std::uint32_t intervalMs);
  void KillTimer(NativeWindow window, std::uint32_t id);
  // Whether the timer is set: no program asks, tests read the timer's state through it.
  bool HasTimerForTests(NativeWindow window, std::uint32_t id) const;

  // Where KeepAlive hands the messages it takes (the window manager on this event manager
  // installs its Event); none drops nothing, the messages then wait in the queue.
  using Dispatcher = std::function<int(const KitEvent& event)>;
  void SetDispatcher(Dispatcher dispatcher) { dispatcher_ = std::move(dispatcher); }
  bool HasDispatcher() const { return static_cast<bool>(dispatcher_); }

  // Wait, but keep the windows alive: the kit's own loops call Get, which does it; a native
  // modal loop (a message box, a popup menu, a file or print dialog) calls KeepAlive instead,
  // from inside the loop, whenever the answer of its last call has passed or native input was
  // put. As a Windows modal loop goes on dispatching WM_TIMER and the window system's messages
  // to the other windows, it queues the due timers, polls the devices and hands the window
  // system's messages (raw and key events) waiting now to the dispatcher, in order. The
  // program's own events stay queued for its loops, whose work around them (adapter notices,
  // notifications) must not run inside a box. A box opened by what KeepAlive polls or
  // dispatches does not keep alive itself. Answers the milliseconds until it must run again
  // (the next timer or device poll): 0 while messages wait, -1 when only new input can bring
  // work.
  std::int64_t KeepAlive();
  // True while KeepAlive hands on a native modal loop's messages: what they run, runs while a
  // box, menu or dialog waits for its answer.
  bool KeepingAlive() const { return keepingAlive_; }

 private:
  struct Timer {
    NativeWindow window;
    std::uint32_t id;
    std::uint32_t intervalMs;
    std::int64_t dueMs;
  };
  void QueueDueTimers();
  void PollDevices();
  bool AnyDevicePolls() const;
  std::int64_t MillisecondsToNextTimer() const;  // -1 without timers
  // The longest wait for input: until the next timer, and no longer than the shortest poll
  // interval of the devices that poll; -1 when only input can bring work.
  std::int64_t MillisecondsToNextWake() const;

  std::size_t capacity_;
  std::deque<KitEvent> queue_;
  std::size_t dropped_ = 0;
  std::vector<InputDevice*> devices_;
  std::vector<Timer> timers_;
  bool polling_ = false;  // a device's poll is on the stack
  std::vector<InputDevice*> polled_;  // the devices of the poll under way
  Dispatcher dispatcher_;
  PutMark putMark_;
  bool keepingAlive_ = false;
};

}  // namespace kit
