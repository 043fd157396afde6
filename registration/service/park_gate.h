#pragma once
// Pause for threads that cannot be suspended from outside: a paused thread parks itself at the
// start of its next pass (never while it holds a lock) and goes on once resumed.
#include <condition_variable>
#include <mutex>

namespace registration {

class ParkGate {
 public:
  void suspend() {
    std::lock_guard lock(mutex_);
    suspended_ = true;
  }
  void resume() {
    {
      std::lock_guard lock(mutex_);
      suspended_ = false;
    }
    changed_.notify_all();
  }
  // Called by the thread itself at the start of each pass; blocks while suspended.
  void park_point() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !suspended_; });
  }
  bool suspended() const {
    std::lock_guard lock(mutex_);
    return suspended_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool suspended_ = false;
};

}  // namespace registration
