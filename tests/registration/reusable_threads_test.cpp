#include "registration/roll_keep/reusable_threads.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace registration {
namespace {

constexpr std::size_t kMaxIdle = 4;

// Waits until `count` reaches `wanted`; false after a generous bound, so a fault fails the
// test instead of hanging it.
bool wait_for_count(std::mutex& m, std::condition_variable& cv, int& count, int wanted) {
  std::unique_lock lock(m);
  return cv.wait_for(lock, std::chrono::seconds(20), [&] { return count >= wanted; });
}

// Every connection is served at once, however many are held up by slow clients: tasks that
// each wait for all the others would never end on a pool that queues them.
TEST(ReusableThreads, EveryTaskRunsAtOnceEvenBeyondTheIdleThreads) {
  constexpr int kTasks = static_cast<int>( 3 * kMaxIdle + 1);
  std::mutex m;
  std::condition_variable cv;
  int started = 0;
  int ended = 0;
  {
    ReusableThreads threads(kMaxIdle);
    for (int i = 0; i < kTasks; ++i)
      threads.Run([&] {
        std::unique_lock lock(m);
        ++started;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(20), [&] { return started == kTasks; });
        ++ended;
        cv.notify_all();
      });
    EXPECT_TRUE(wait_for_count(m, cv, ended, kTasks));
  }
  EXPECT_EQ(ended, kTasks);
}

// A stream of one task after another is run by a few threads over and over; a new thread per
// task would show as a new kernel thread id each time. (A thread that has run its task but
// is not back waiting when the next task comes makes the pool start another, as the task
// must run at once: on a loaded machine a few more than may wait plus one.)
TEST(ReusableThreads, ASequenceOfTasksReusesItsThreads) {
  std::mutex m;
  std::condition_variable cv;
  std::set<long> seen;
  int done = 0;
  ReusableThreads threads(kMaxIdle);
  for (int i = 0; i < 50; ++i) {
    threads.Run([&] {
      std::lock_guard lock(m);
      seen.insert(::syscall(SYS_gettid));
      ++done;
      cv.notify_all();
    });
    ASSERT_TRUE(wait_for_count(m, cv, done, i + 1));
  }
  EXPECT_LE(seen.size(), 2 * (kMaxIdle + 1));
}

}  // namespace
}  // namespace registration
