#pragma once
// Threads kept for reuse: every task runs at once on a thread of its own, as a new thread
// would run it, but a thread whose task ended waits for the next one instead of being torn
// down, so a stream of short connections does not pay a thread's creation and join each.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rs::net {

class ReusableThreads {
 public:
  // Up to `max_idle` threads wait for work as long as it takes. A thread finishing its task
  // beyond them waits `linger` for another and then ends, so that bursts in quick
  // succession find their threads while a burst's threads still go once it has passed.
  ReusableThreads(std::size_t max_idle, std::chrono::milliseconds linger);
  // Ends the waiting threads and joins every thread; tasks still running are waited for.
  ~ReusableThreads();
  ReusableThreads(const ReusableThreads&) = delete;
  ReusableThreads& operator=(const ReusableThreads&) = delete;

  // Runs the task on a waiting thread, or on a new one when none waits; throws
  // std::system_error when a new thread is needed and cannot be made (the task not run).
  void Run(std::function<void()> task);

 private:
  void Work(std::function<void()> task);
  // Joins the threads that have ended; called with the lock not held.
  void join_ended();

  const std::size_t max_idle_;
  const std::chrono::milliseconds linger_;
  std::mutex lock_;
  std::condition_variable work_;
  std::deque<std::function<void()>> tasks_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> ended_;
};

}  // namespace rs::net
