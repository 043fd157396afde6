#include "registration/roll_keep/joined_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace registration {
namespace {

// Every task runs at once on a thread of its own: tasks that each wait for all the others
// would never end on a pool that queues them.
TEST(JoinedThreads, EveryTaskRunsAtOnce) {
  constexpr int kTasks = 20;
  std::mutex m;
  std::condition_variable cv;
  int started = 0;
  int ended = 0;
  {
    JoinedThreads threads;
    for (int i = 0; i < kTasks; ++i)
      threads.Start([&] {
        std::unique_lock lock(m);
        ++started;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(20), [&] { return started == kTasks; });
        ++ended;
      });
  }
  EXPECT_EQ(ended, kTasks);
}

// The destruction waits for tasks that running tasks start meanwhile, as an acceptor thread
// starts the next one: none is left running (or unjoined, which would abort).
TEST(JoinedThreads, TheEndWaitsForTasksStartedByTasks) {
  std::atomic<int> ran{0};
  std::function<void(int)> chain;  // outlives the threads that run it
  {
    JoinedThreads threads;
    chain = [&](int left) {
      ++ran;
      if (left > 0) threads.Start([&chain, left] { chain(left - 1); });
    };
    threads.Start([&] { chain(30); });
  }
  EXPECT_EQ(ran.load(), 31);
}

}  // namespace
}  // namespace registration
