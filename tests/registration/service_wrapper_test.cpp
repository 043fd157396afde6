// The control handler of the service wrapper: what pause, continue and stop do to the worker
// and the sweep thread, on a clock whose sleeps the test releases.
#include "registration/service/service_wrapper.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/system/clock.h"

namespace registration {
namespace {

// Sleeps last until the test releases them, one at a time, in the order they began.
class HeldClock : public rs::sys::Clock {
 public:
  std::uint64_t tick_ms() override { return 0; }
  std::time_t wall_time() override { return 0; }
  void sleep_ms(std::uint64_t) override {
    std::unique_lock lock(mutex_);
    const int ticket = sleeping_++;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_ > ticket; });
  }
  void wait_for_sleepers(int n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return sleeping_ >= n; });
  }
  void release_one() {
    std::lock_guard lock(mutex_);
    ++released_;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int sleeping_ = 0;
  int released_ = 0;
};

// Resume threads run on their own: wait until the gate's count reaches n (the limit only
// ends a wait that would never end).
bool settles_at(const ParkGate& gate, int n) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (gate.suspend_count() != n && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return gate.suspend_count() == n;
}

struct ControlFixture : ::testing::Test {
  HeldClock clock;
  rs::sys::ScopedClock scoped{clock};

  void SetUp() override {
    // No service runs in this process: the reports fail, the recorded state is what counts.
    thisSvc.status.dwCurrentState = SERVICE_RUNNING;
    thisSvc.stop_word = 0;
    exitService = 0;
  }
  void TearDown() override {
    // Let every resume thread finish before the clock goes.
    while (thisSvc.companion_gate.suspend_count() > 0) {
      clock.release_one();
      std::this_thread::yield();
    }
    while (thisSvc.worker_gate.suspend_count() > 0) thisSvc.worker_gate.resume();
  }
  DWORD state() const { return thisSvc.status.dwCurrentState; }
};

TEST_F(ControlFixture, EachContinueReleasesTheSweepOnceAfterItsDelay) {
  SvcCtrlHandler(SERVICE_CONTROL_PAUSE);
  EXPECT_EQ(state(), SERVICE_PAUSED);
  SvcCtrlHandler(SERVICE_CONTROL_PAUSE);  // a second pause changes nothing
  SvcCtrlHandler(SERVICE_CONTROL_INTERROGATE);
  EXPECT_EQ(state(), SERVICE_PAUSED);
  EXPECT_EQ(thisSvc.worker_gate.suspend_count(), 1);
  EXPECT_EQ(thisSvc.companion_gate.suspend_count(), 1);

  SvcCtrlHandler(SERVICE_CONTROL_CONTINUE);
  EXPECT_EQ(state(), SERVICE_RUNNING);
  EXPECT_EQ(thisSvc.worker_gate.suspend_count(), 0);  // the worker goes on at once
  EXPECT_EQ(thisSvc.companion_gate.suspend_count(), 1);

  SvcCtrlHandler(SERVICE_CONTROL_PAUSE);
  SvcCtrlHandler(SERVICE_CONTROL_CONTINUE);
  SvcCtrlHandler(SERVICE_CONTROL_CONTINUE);  // not paused: changes nothing
  clock.wait_for_sleepers(2);
  EXPECT_EQ(thisSvc.companion_gate.suspend_count(), 2);

  clock.release_one();  // the first continue's delay ends: the second pause still holds
  EXPECT_TRUE(settles_at(thisSvc.companion_gate, 1));
  clock.release_one();  // the last continue's delay ends: the sweep runs again
  EXPECT_TRUE(settles_at(thisSvc.companion_gate, 0));
}

TEST_F(ControlFixture, StopWhilePausedLeavesTheThreadsParked) {
  SvcCtrlHandler(SERVICE_CONTROL_PAUSE);
  SvcCtrlHandler(SERVICE_CONTROL_STOP);
  EXPECT_EQ(state(), SERVICE_STOP_PENDING);
  EXPECT_EQ(thisSvc.stop_word.load(), kStopRequested);
  EXPECT_EQ(exitService.load(), 1u);
  EXPECT_EQ(thisSvc.worker_gate.suspend_count(), 1);
  EXPECT_EQ(thisSvc.companion_gate.suspend_count(), 1);
  thisSvc.companion_gate.resume();
}

}  // namespace
}  // namespace registration
