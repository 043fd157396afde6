#include "platform/net/reusable_threads.h"

#include <algorithm>
#include <utility>

namespace rs::net {

ReusableThreads::ReusableThreads(std::size_t max_idle, std::chrono::milliseconds linger)
    : max_idle_(max_idle), linger_(linger) {}

ReusableThreads::~ReusableThreads() {
  std::vector<std::thread> all;
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
    all.swap(threads_);
  }
  work_.notify_all();
  for (std::thread& t : all) t.join();
}

void ReusableThreads::Run(std::function<void()> task) {
  join_ended();
  {
    std::lock_guard guard(lock_);
    if (idle_ <= tasks_.size()) {
      threads_.emplace_back(&ReusableThreads::Work, this, std::move(task));
      return;
    }
    tasks_.push_back(std::move(task));
  }
  // Told after the lock is let go, so that the woken thread does not wait for it at once.
  work_.notify_one();
}

void ReusableThreads::Work(std::function<void()> task) {
  const auto has_work = [this] { return stopping_ || !tasks_.empty(); };
  for (;;) {
    task();
    task = nullptr;  // what the task held goes now, not when the next task comes
    std::unique_lock guard(lock_);
    ++idle_;
    while (!has_work()) {
      if (idle_ <= max_idle_) {
        work_.wait(guard, has_work);
      } else if (!work_.wait_for(guard, linger_, has_work) && idle_ > max_idle_) {
        --idle_;
        ended_.push_back(std::this_thread::get_id());
        return;
      }
    }
    --idle_;
    if (tasks_.empty()) return;  // stopping: the destructor joins this thread
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
}

void ReusableThreads::join_ended() {
  std::vector<std::thread> done;
  {
    std::lock_guard guard(lock_);
    if (ended_.empty()) return;
    for (const std::thread::id id : ended_) {
      auto it = std::find_if(threads_.begin(), threads_.end(),
                             [id](const std::thread& t) { return t.get_id() == id; });
      if (it == threads_.end()) continue;
      done.push_back(std::move(*it));
      threads_.erase(it);
    }
    ended_.clear();
  }
  // Each has left its loop and only returns now: the joins are short.
  for (std::thread& t : done) t.join();
}

}  // namespace rs::net
