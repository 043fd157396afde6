#pragma once
// Threads started one per task and joined once they have ended: an ended thread is joined
// when the next one is started, and every thread at the destruction.
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace registration {

class JoinedThreads {
 public:
  JoinedThreads() = default;
  // Waits until every task has ended, tasks started meanwhile by running ones included.
  ~JoinedThreads();
  JoinedThreads(const JoinedThreads&) = delete;
  JoinedThreads& operator=(const JoinedThreads&) = delete;

  // Runs the task at once on a new thread; throws std::system_error when no thread can be
  // made (the task not run).
  void Start(std::function<void()> task);

 private:
  // Joins the threads whose tasks have ended; called with the lock not held.
  void join_ended();

  std::mutex lock_;
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> ended_;
};

}  // namespace registration
