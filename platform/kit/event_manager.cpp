#include "platform/kit/event_manager.h"

#include <algorithm>
#include <limits>

#include "platform/kit/backend.h"

namespace kit {

namespace {

EventManager*& CurrentManager() {
  static EventManager* current = nullptr;
  return current;
}

bool IsTimer(const KitEvent& event) { return event.type == E_RAW && event.message.message == WM_TIMER; }

// What the window system delivers (input, timers, session notices), as opposed to the events
// the program puts itself.
bool IsWindowSystemMessage(const KitEvent& event) { return event.type == E_RAW || event.type == E_KEY; }

}  // namespace

EventManager::EventManager(std::size_t capacity) : capacity_(capacity) {
  CurrentBackend().Attach(this);
  CurrentManager() = this;
}

EventManager::~EventManager() {
  for (InputDevice* device : devices_) device->manager_ = nullptr;
  if (CurrentManager() == this) {
    CurrentBackend().Attach(nullptr);
    CurrentManager() = nullptr;
  }
}

EventManager* EventManager::Current() { return CurrentManager(); }

bool EventManager::Put(const KitEvent& event) {
  // The waiting loops put a wake event on every pass; one waiting is enough.
  if (event.type == S_WAKE && !queue_.empty() && queue_.back().type == S_WAKE) return false;
  // As on Windows, at most one tick of a timer waits in the queue.
  if (IsTimer(event)) {
    for (const KitEvent& queued : queue_) {
      if (IsTimer(queued) && queued.message.window == event.message.window &&
          queued.message.wParam == event.message.wParam) {
        return false;
      }
    }
  }
  if (queue_.size() >= capacity_) {
    ++dropped_;
    return false;
  }
  queue_.push_back(event);
  KitEvent& queued = queue_.back();
  if (putMark_ && queued.mark == 0 && queued.type != E_RAW && queued.type != E_KEY) queued.mark = putMark_();
  return true;
}

int EventManager::Get(KitEvent& event, GetMode mode) {
  Backend& backend = CurrentBackend();
  for (;;) {
    QueueDueTimers();
    if (!queue_.empty()) {
      event = std::move(queue_.front());
      queue_.pop_front();
      return 0;
    }
    if (mode == GetMode::NoWait) {
      backend.ProcessInput();
      QueueDueTimers();
      if (!queue_.empty()) continue;
      return -1;
    }
    // One pass of the native loop a wake: the wait handles the input already waiting without
    // blocking, so a pass that only looked for input before it would double every wake-up.
    PollDevices();
    if (!queue_.empty()) continue;
    if (AnyDevicePolls()) {
      backend.WaitForInput(MillisecondsToNextWake());
      continue;
    }
    if (!backend.WaitForInput(MillisecondsToNextTimer())) {
      QueueDueTimers();
      if (queue_.empty()) return -1;
    }
  }
}

std::int64_t EventManager::KeepAlive() {
  // A box that the keep-alive's own work opens (a failed adapter call's notice during a timer
  // tick) does not keep alive itself: the next tick would open the next box inside it, without
  // end. It waits for its answer, as the main window's timer is off around its queue run.
  if (keepingAlive_) return -1;
  keepingAlive_ = true;
  QueueDueTimers();
  PollDevices();
  if (dispatcher_) {
    // Only the messages waiting now: what their handling puts waits for the next call, so
    // that the native loop goes on handling its own input in between.
    std::size_t waiting = static_cast<std::size_t>(std::count_if(queue_.begin(), queue_.end(), IsWindowSystemMessage));
    for (; waiting > 0; --waiting) {
      auto next = std::find_if(queue_.begin(), queue_.end(), IsWindowSystemMessage);
      if (next == queue_.end()) break;
      const KitEvent message = std::move(*next);
      queue_.erase(next);
      dispatcher_(message);
    }
  }
  keepingAlive_ = false;
  if (dispatcher_ && std::any_of(queue_.begin(), queue_.end(), IsWindowSystemMessage)) return 0;
  return MillisecondsToNextWake();
}

void EventManager::Add(InputDevice* device) {
  if (device == nullptr || Contains(device)) return;
  if (device->manager_ != nullptr) device->manager_->Subtract(device);
  devices_.push_back(device);
  device->manager_ = this;
  device->Event(KitEvent(S_SHOW_STATES));
}

void EventManager::Subtract(InputDevice* device) {
  auto at = std::find(devices_.begin(), devices_.end(), device);
  if (at == devices_.end()) return;
  devices_.erase(at);
  device->manager_ = nullptr;
  device->Event(KitEvent(S_REMOVED));
}

bool EventManager::Contains(const InputDevice* device) const {
  return std::find(devices_.begin(), devices_.end(), device) != devices_.end();
}

void EventManager::DeviceState(int deviceType, int stateOrImage) {
  const bool image = stateOrImage == DM_NORMAL || stateOrImage == DM_WAIT;
  const std::vector<InputDevice*> devices = devices_;
  for (InputDevice* device : devices) {
    if (device->Type() != deviceType) continue;
    if ((image ? device->Image() : device->State()) == stateOrImage) continue;
    device->Event(KitEvent(stateOrImage));
  }
}

int EventManager::SendToDevices(int deviceType, const KitEvent& event) {
  int count = 0;
  const std::vector<InputDevice*> devices = devices_;
  for (InputDevice* device : devices) {
    if (device->Type() == deviceType && Contains(device)) {
      device->Event(event);
      ++count;
    }
  }
  return count;
}

void EventManager::SetTimer(NativeWindow window, std::uint32_t id, std::uint32_t intervalMs) {
  const std::int64_t due = CurrentBackend().NowMs() + intervalMs;
  for (Timer& timer : timers_) {
    if (timer.window == window && timer.id == id) {
      timer.intervalMs = intervalMs;
      timer.dueMs = due;
      return;
    }
  }
  timers_.push_back(Timer{window, id, intervalMs, due});
}

void EventManager::KillTimer(NativeWindow window, std::uint32_t id) {
  std::erase_if(timers_, [&](const Timer& timer) { return timer.window == window && timer.id == id; });
  std::erase_if(queue_, [&](const KitEvent& event) {
    return IsTimer(event) && event.message.window == window && event.message.wParam == id;
  });
}

bool EventManager::HasTimerForTests(NativeWindow window, std::uint32_t id) const {
  return std::any_of(timers_.begin(), timers_.end(),
                     [&](const Timer& timer) { return timer.window == window && timer.id == id; });
}

void EventManager::QueueDueTimers() {
  if (timers_.empty()) return;
  const std::int64_t now = CurrentBackend().NowMs();
  for (Timer& timer : timers_) {
    if (timer.dueMs > now) continue;
    // A timer keeps its step, so that an idle program's waits come one interval apart. Ticks
    // missed while the program was busy are not made up, as on Windows.
    const std::int64_t interval = std::max<std::uint32_t>(timer.intervalMs, 1);
    timer.dueMs += interval;
    if (timer.dueMs <= now) timer.dueMs = now + interval;
    Put(RawEvent(timer.window, WM_TIMER, timer.id));
  }
}

void EventManager::PollDevices() {
  // A poll may open a box whose wait polls again: the inner wait leaves the devices alone, or a
  // poll that fails and says so would open box after box without end.
  if (polling_) return;
  polling_ = true;
  // Polling may put events or change the device list: a device taken out meanwhile is skipped.
  // The list polled keeps its room from pass to pass: no allocation on a wake-up.
  polled_.assign(devices_.begin(), devices_.end());
  for (InputDevice* device : polled_) {
    if (Contains(device)) device->Poll();
  }
  polling_ = false;
}

bool EventManager::AnyDevicePolls() const {
  return std::any_of(devices_.begin(), devices_.end(), [](const InputDevice* device) { return device->Polls(); });
}

std::int64_t EventManager::MillisecondsToNextWake() const {
  std::int64_t wait = MillisecondsToNextTimer();
  for (const InputDevice* device : devices_) {
    if (!device->Polls()) continue;
    const std::int64_t interval = std::max<std::uint32_t>(device->PollIntervalMs(), 1);
    wait = wait < 0 ? interval : std::min(wait, interval);
  }
  return wait;
}

std::int64_t EventManager::MillisecondsToNextTimer() const {
  if (timers_.empty()) return -1;
  std::int64_t next = std::numeric_limits<std::int64_t>::max();
  for (const Timer& timer : timers_) next = std::min(next, timer.dueMs);
  return std::max<std::int64_t>(next - CurrentBackend().NowMs(), 0);
}

}  // namespace kit
