#pragma once
// Pause for threads that cannot be suspended from outside: a paused thread parks itself at the
// start of its next pass (never while it holds a lock) and goes on once resumed. Suspensions
// count, as a thread's suspend count does: each suspend() needs its own resume().
#include <condition_variable>
#include <mutex>

namespace registration {

class ParkGate {
 public:
  void suspend() {
    std::lock_guard lock(mutex_);
    ++suspend_count_;
  }
  void resume() {
    std::lock_guard lock(mutex_);
    if (suspend_count_ > 0) --suspend_count_;
    changed_.notify_all();
  }
  // Called by the thread itself at the start of each pass; blocks while suspended.
  void park_point() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return suspend_count_ == 0; });
  }
  int suspend_count() const {
    std::lock_guard lock(mutex_);
    return suspend_count_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int suspend_count_ = 0;
};

}  // namespace registration
