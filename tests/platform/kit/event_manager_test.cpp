// The event manager: queue order and capacity, coalescing, timers, devices, and its passes of
// the native loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <utility>

#include "tests/platform/kit/kit_fixture.h"

using namespace kit;

namespace {

class CountingDevice : public InputDevice {
 public:
  CountingDevice(int type, bool polls) : InputDevice(type, D_ON), polls_(polls) {}
  int Event(const KitEvent& event) override {
    received.push_back(event.type);
    return InputDevice::Event(event);
  }
  void Poll() override {
    ++polls;
    if (putOnPoll != 0 && polls == putAfter) Manager()->Put(KitEvent(putOnPoll));
  }
  bool Polls() const override { return polls_; }
  std::uint32_t PollIntervalMs() const override { return intervalMs; }

  std::vector<int> received;
  std::uint32_t intervalMs = 1;
  int polls = 0;
  int putAfter = 0;
  int putOnPoll = 0;

 private:
  bool polls_;
};

std::vector<int> Types(const std::vector<KitEvent>& list) {
  std::vector<int> types;
  for (const KitEvent& event : list) types.push_back(event.type);
  return types;
}

}  // namespace

using EventManagerTest = KitTest;

TEST_F(EventManagerTest, EventsComeOutInTheOrderTheyWerePut) {
  for (int code : {14001, 25002, 12108, 35001, 14002}) ASSERT_TRUE(events->Put(KitEvent(code)));
  EXPECT_EQ(Types(Drain()), (std::vector<int>{14001, 25002, 12108, 35001, 14002}));
  KitEvent event;
  EXPECT_EQ(events->Get(event, GetMode::NoWait), -1);
}

TEST_F(EventManagerTest, AFullQueueDropsAndCountsTheNewEvent) {
  EXPECT_EQ(events->Capacity(), 200u);
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(events->Put(KitEvent(20000 + i)));
  EXPECT_FALSE(events->Put(KitEvent(99)));
  EXPECT_EQ(events->DroppedCount(), 1u);
  const auto taken = Drain();
  ASSERT_EQ(taken.size(), 200u);
  EXPECT_EQ(taken.front().type, 20000);
  EXPECT_EQ(taken.back().type, 20199);
}

TEST_F(EventManagerTest, WakeAndTimerEventsAreCoalesced) {
  // Waiting loops put a wake event on every pass; a timer left unserved must not flood the queue.
  EXPECT_TRUE(events->Put(KitEvent(S_WAKE)));
  EXPECT_FALSE(events->Put(KitEvent(S_WAKE)));
  EXPECT_TRUE(events->Put(RawEvent(7, WM_TIMER, 1)));
  EXPECT_TRUE(events->Put(KitEvent(S_WAKE)));  // not in a row any more
  EXPECT_FALSE(events->Put(RawEvent(7, WM_TIMER, 1)));
  EXPECT_TRUE(events->Put(RawEvent(7, WM_TIMER, 2)));  // another timer id
  EXPECT_TRUE(events->Put(RawEvent(8, WM_TIMER, 1)));  // another window
  EXPECT_EQ(events->DroppedCount(), 0u);
  EXPECT_EQ(Drain().size(), 5u);
}

TEST_F(EventManagerTest, TimersArriveAsRawTimerEventsOnTheBackendClock) {
  events->SetTimer(42, 1, 500);
  KitEvent event;
  EXPECT_EQ(events->Get(event, GetMode::NoWait), -1);  // not due yet
  // Waiting advances the headless clock to the timer.
  ASSERT_EQ(events->Get(event), 0);
  EXPECT_EQ(event.type, E_RAW);
  EXPECT_EQ(event.message.message, WM_TIMER);
  EXPECT_EQ(event.message.window, 42u);
  EXPECT_EQ(event.message.wParam, 1u);
  EXPECT_EQ(backend.NowMs(), 500);
  // Ten intervals without taking events still leave one tick waiting.
  backend.AdvanceMs(5000);
  EXPECT_EQ(Drain().size(), 1u);
  events->KillTimer(42, 1);
  backend.AdvanceMs(5000);
  EXPECT_EQ(events->Get(event), -1);  // nothing can ever come: the headless backend gives up
}

// A tick taken late keeps the timer's step (the next tick is one interval after the last due
// time, not after the late one); ticks missed over a whole interval are not made up.
TEST_F(EventManagerTest, ATimerKeepsItsStepAndMakesUpNoMissedTick) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> busyAfterTickMs;  // how long the program works after each tick
    std::vector<std::int64_t> tickAtMs;
  };
  const Case cases[] = {
      {"on time", {0, 0, 0}, {100, 200, 300}},
      {"one tick late", {130, 0, 0}, {100, 230, 300, 400}},
      {"late by more than an interval", {250, 0}, {100, 350, 450}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.SetNowMs(0);
    events->SetTimer(42, 1, 100);
    std::vector<std::int64_t> ticks;
    KitEvent event;
    while (ticks.size() < c.tickAtMs.size()) {
      ASSERT_EQ(events->Get(event), 0);
      ticks.push_back(backend.NowMs());
      if (ticks.size() <= c.busyAfterTickMs.size()) backend.AdvanceMs(c.busyAfterTickMs[ticks.size() - 1]);
    }
    EXPECT_EQ(ticks, c.tickAtMs);
    events->KillTimer(42, 1);
  }
}

TEST_F(EventManagerTest, GetPollsEveryDeviceAndWaitsNoLongerThanItsIntervalWhileAPollingDeviceIsAdded) {
  struct Case {
    std::uint32_t intervalMs;
    std::uint32_t timerMs;  // 0: no timer
    std::int64_t waitedMs;  // from the first poll to the third
    std::int64_t keepAliveMs;
  };
  // The wait between polls is the device's interval, or less when a timer is due first.
  const Case cases[] = {{1, 0, 2, 1}, {500, 0, 1000, 500}, {500, 200, 400, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.intervalMs);
    CountingDevice poller(E_DEVICE_POLL, true);
    poller.intervalMs = c.intervalMs;
    poller.putAfter = 3;
    poller.putOnPoll = 26501;
    events->Add(&poller);
    if (c.timerMs != 0) events->SetTimer(42, 1, c.timerMs);
    EXPECT_EQ(events->KeepAlive(), c.keepAliveMs) << "a native loop runs the keep-alive again as soon";
    poller.polls = 0;
    // No input: without the polling device Get would give up at once (or wait for the timer);
    // with it, it keeps polling until the device puts its event.
    const std::int64_t start = backend.NowMs();
    KitEvent event;
    for (int ticks = 0; events->Get(event) == 0 && event.type != 26501;) ASSERT_LT(++ticks, 100);
    EXPECT_EQ(poller.polls, 3);
    EXPECT_EQ(backend.NowMs() - start, c.waitedMs);
    events->KillTimer(42, 1);
    // A device that is taken out is no longer polled.
    events->Subtract(&poller);
    EXPECT_EQ(events->Get(event), -1);
    EXPECT_EQ(poller.polls, 3);
  }
}

TEST_F(EventManagerTest, DevicesHearTheirAddingRemovingAndStateChanges) {
  CountingDevice mouse(E_DEVICE_MOUSE, false);
  CountingDevice keyboard(E_DEVICE_KEYBOARD, false);
  CountingDevice poller(E_DEVICE_POLL, false);
  events->Add(&mouse);
  events->Add(&keyboard);
  events->Add(&poller);
  events->Add(&mouse);  // already there: nothing
  EXPECT_EQ(events->Devices().size(), 3u);

  events->DeviceState(E_DEVICE_MOUSE, DM_WAIT);
  events->DeviceState(E_DEVICE_MOUSE, DM_WAIT);  // already so: not sent again
  EXPECT_EQ(mouse.Image(), DM_WAIT);
  EXPECT_EQ(keyboard.Image(), DM_NORMAL);

  EXPECT_EQ(events->SendToDevices(E_DEVICE_POLL, KitEvent(L_POLL_NOW)), 1);
  events->Subtract(&poller);
  EXPECT_EQ(events->SendToDevices(E_DEVICE_POLL, KitEvent(L_POLL_NOW)), 0);

  EXPECT_EQ(mouse.received, (std::vector<int>{S_SHOW_STATES, DM_WAIT}));
  EXPECT_EQ(keyboard.received, (std::vector<int>{S_SHOW_STATES}));
  EXPECT_EQ(poller.received, (std::vector<int>{S_SHOW_STATES, L_POLL_NOW, S_REMOVED}));
}

TEST_F(EventManagerTest, TheMouseImageShowsAsTheBusyCursor) {
  MouseDevice mouse;
  events->Add(&mouse);
  events->DeviceState(E_DEVICE_MOUSE, DM_WAIT);
  events->DeviceState(E_DEVICE_MOUSE, DM_NORMAL);
  EXPECT_EQ(backend.services.cursors, (std::vector<CursorShape>{CursorShape::Wait, CursorShape::Arrow}));
}

TEST_F(EventManagerTest, NativeInputIsQueuedBehindEventsAlreadyWaiting) {
  events->Put(KitEvent(14001));
  backend.QueueInput(RawEvent(5, WM_LBUTTONDOWN));
  const auto taken = Drain();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].type, 14001);
  EXPECT_EQ(taken[1].message.message, WM_LBUTTONDOWN);
}

namespace {

// Counts the passes of the native loop (every ProcessInput and every WaitForInput, not the
// input handling inside a wait) and delivers input that arrives at a time while it waits.
class PassCountingBackend : public HeadlessBackend {
 public:
  void ProcessInput() override {
    if (!waiting_) ++passes;
    HeadlessBackend::ProcessInput();
  }
  bool WaitForInput(std::int64_t timeoutMs) override {
    ++passes;
    if (!arrivals.empty() && (timeoutMs < 0 || arrivals.front().first <= NowMs() + timeoutMs)) {
      SetNowMs(std::max(NowMs(), arrivals.front().first));
      QueueInput(arrivals.front().second);
      arrivals.pop_front();
      timeoutMs = 0;
    }
    waiting_ = true;
    const bool result = HeadlessBackend::WaitForInput(timeoutMs);
    waiting_ = false;
    return result;
  }

  int passes = 0;
  std::deque<std::pair<std::int64_t, KitEvent>> arrivals;  // (time, input)

 private:
  bool waiting_ = false;
};

}  // namespace

// Every wake-up of an idle program is one pass of the native loop: the wait handles the input
// that ends it (or that waits already), and the timer's tick costs no second pass.
TEST(EventManagerWaitTest, EveryWakeIsOnePassOfTheNativeLoop) {
  constexpr NativeWindow kWindow = 7;
  struct Case {
    const char* name;
    std::vector<std::int64_t> inputAtMs;
    bool inputWaitingAlready;
    bool eventQueuedAlready;
    int gets;
    int passes;
  };
  const Case cases[] = {
      {"timer ticks only", {}, false, false, 5, 5},
      {"input between the ticks", {30, 250, 260}, false, false, 6, 6},
      {"input waiting before the wait", {}, true, false, 2, 2},
      {"an event queued before the wait", {}, false, true, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto installed = std::make_unique<PassCountingBackend>();
    PassCountingBackend& backend = *installed;
    InstallBackend(std::move(installed));
    EventManager events;
    events.SetTimer(kWindow, 1, 100);
    for (std::int64_t at : c.inputAtMs) backend.arrivals.emplace_back(at, RawEvent(kWindow, WM_LBUTTONDOWN));
    if (c.inputWaitingAlready) backend.QueueInput(RawEvent(kWindow, WM_KEYDOWN));
    if (c.eventQueuedAlready) events.Put(KitEvent(14001));
    int ticks = 0;
    int inputs = 0;
    KitEvent event;
    for (int i = 0; i < c.gets; ++i) {
      ASSERT_EQ(events.Get(event), 0);
      if (event.type == E_RAW && event.message.message == WM_TIMER) ++ticks;
      if (event.type == E_RAW && event.message.message != WM_TIMER) ++inputs;
    }
    EXPECT_EQ(backend.passes, c.passes);
    EXPECT_EQ(inputs, static_cast<int>(c.inputAtMs.size()) + (c.inputWaitingAlready ? 1 : 0));
    EXPECT_EQ(ticks, c.gets - inputs - (c.eventQueuedAlready ? 1 : 0));
  }
  InstallBackend(nullptr);
}
