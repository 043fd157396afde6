#include "platform/net/reusable_threads.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace rs::net {
namespace {

constexpr std::size_t kMaxIdle = 4;
// Threads beyond the idle ones end as their task does, or stay for as long as a test runs.
constexpr std::chrono::milliseconds kNoLinger{0};
constexpr std::chrono::milliseconds kLongLinger = std::chrono::hours(1);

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
    ReusableThreads threads(kMaxIdle, kNoLinger);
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
  ReusableThreads threads(kMaxIdle, kNoLinger);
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

std::size_t threads_of_process() {
  const auto tasks = std::filesystem::directory_iterator("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

bool eventually(const std::function<bool()>& condition) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A burst of tasks that all run at once, each held until the burst is released; it records
// the kernel thread ids that ran them.
class HeldBurst {
 public:
  static constexpr int kTasks = static_cast<int>(3 * kMaxIdle + 1);

  // Runs the tasks and waits until every one has started.
  explicit HeldBurst(ReusableThreads& threads) {
    for (int i = 0; i < kTasks; ++i)
      threads.Run([this] {
        std::unique_lock lock(m_);
        ids_.insert(::syscall(SYS_gettid));
        ++started_;
        cv_.notify_all();
        cv_.wait(lock, [this] { return released_; });
        ++ended_;
        cv_.notify_all();
      });
    EXPECT_TRUE(wait_for_count(m_, cv_, started_, kTasks));
  }
  // Lets the tasks end and waits until every one has.
  void Release() {
    {
      std::lock_guard lock(m_);
      released_ = true;
    }
    cv_.notify_all();
    EXPECT_TRUE(wait_for_count(m_, cv_, ended_, kTasks));
  }
  const std::set<long>& ids() const { return ids_; }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::set<long> ids_;
  int started_ = 0;
  int ended_ = 0;
  bool released_ = false;
};

// After a burst only the threads that may wait stay: the others end, at once or after their
// linger, and give their stacks back.
TEST(ReusableThreads, ABurstLeavesNoMoreThanTheIdleThreads) {
  for (const std::chrono::milliseconds linger : {kNoLinger, std::chrono::milliseconds(50)}) {
    SCOPED_TRACE(linger.count());
    const std::size_t before = threads_of_process();
    ReusableThreads threads(kMaxIdle, linger);
    HeldBurst burst(threads);
    EXPECT_EQ(threads_of_process(), before + HeldBurst::kTasks);
    burst.Release();
    EXPECT_TRUE(eventually([&] { return threads_of_process() == before + kMaxIdle; }))
        << threads_of_process() - before << " threads left";
  }
}

// A burst that follows within the linger is served by the threads of the one before, beyond
// the idle ones too; the pool's end does not wait for the linger. (A thread not yet back
// waiting when the next burst comes has another made in its place: a few on a loaded
// machine, against every thread beyond the idle ones without the linger.)
TEST(ReusableThreads, ThreadsBeyondTheIdleOnesServeTheNextBurstWhileTheyLinger) {
  const std::size_t before = threads_of_process();
  auto threads = std::make_unique<ReusableThreads>(kMaxIdle, kLongLinger);
  HeldBurst first(*threads);
  first.Release();
  HeldBurst second(*threads);
  second.Release();
  std::size_t new_threads = 0;
  for (const long id : second.ids()) new_threads += first.ids().count(id) == 0 ? 1 : 0;
  EXPECT_LE(new_threads, kMaxIdle);

  auto ending = std::async(std::launch::async, [&] { threads.reset(); });
  ASSERT_EQ(ending.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "the pool's end waited for its lingering threads";
  ending.get();
  EXPECT_TRUE(eventually([&] { return threads_of_process() == before; }));
}

// A server that stops with connections open: their tasks sit in a receive until the server
// shuts the sockets, and only then may the pool's end come; waiting threads end with it.
TEST(ReusableThreads, EndingWaitsForTasksUntilTheirConnectionsAreShut) {
  constexpr int kConnections = 3;
  const std::size_t before = threads_of_process();
  auto threads = std::make_unique<ReusableThreads>(kMaxIdle, kLongLinger);
  threads->Run([] {});  // leaves a waiting thread
  std::vector<std::array<int, 2>> pairs(kConnections);
  std::atomic<int> ended{0};
  for (auto& pair : pairs) {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair.data()), 0);
    threads->Run([&ended, fd = pair[0]] {
      char byte = 0;
      (void)::recv(fd, &byte, 1, 0);  // a silent client
      ++ended;
    });
  }
  auto ending = std::async(std::launch::async, [&] { threads.reset(); });
  EXPECT_EQ(ending.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "the pool ended under tasks still serving";
  for (auto& pair : pairs) ::shutdown(pair[0], SHUT_RDWR);
  ASSERT_EQ(ending.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(ended, kConnections);
  ending.get();
  // The thread that ran the ending may still be leaving.
  EXPECT_TRUE(eventually([&] { return threads_of_process() == before; }));
  for (auto& pair : pairs) {
    ::close(pair[0]);
    ::close(pair[1]);
  }
}

}  // namespace
}  // namespace rs::net
