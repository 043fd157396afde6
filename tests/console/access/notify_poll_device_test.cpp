// The notification queue and the poll device.
#include <gtest/gtest.h>

#include <array>

#include "console/access/poll_device.h"
#include "tests/console/access/engine_fakes.h"

namespace enginetest {
namespace {

TEST(NotifyQueue, FirstInFirstOutAndEmptyPopLeavesTheRecord) {
  NotifyQueue queue;
  NotifyRecord out{7, 7, 7, 7, 7};
  EXPECT_EQ(queue.Pop(&out), 0);
  EXPECT_EQ(out.code, 7) << "an empty pop leaves the record untouched";
  for (std::int32_t code : {NOTIFY_FLAG_NEWS, NOTIFY_DRIVE_STATE, NOTIFY_LD_MAP_BIT}) {
    EXPECT_EQ(queue.Push({code, code + 1, code + 2, 0, 1}), 0);
  }
  // A record the main window refuses goes back to the tail, behind the others.
  NotifyRecord first;
  ASSERT_EQ(queue.Pop(&first), NOTIFY_FLAG_NEWS);
  queue.Push(first);
  std::vector<std::int32_t> order;
  while (queue.Pop(&out) != 0) {
    order.push_back(out.code);
    EXPECT_EQ(out.first, out.code + 1);
  }
  EXPECT_EQ(order, (std::vector<std::int32_t>{NOTIFY_DRIVE_STATE, NOTIFY_LD_MAP_BIT, NOTIFY_FLAG_NEWS}));
}

TEST(NotifyQueue, PostNotificationDropsRecordsWithoutAQueue) {
  set_notify_queue(nullptr);
  EXPECT_EQ(post_notification({NOTIFY_FLAG_NEWS, 0, 0, 0, 0}), 1);
}

class Owner : public PollDeviceOwner {
 public:
  bool perf = false;
  int samples = 0;
  std::vector<std::array<std::int32_t, 3>> events;
  bool PerformanceMonitorRunning() override { return perf; }
  void PostPerformanceSample(RequestQueue&) override { ++samples; }
  void PutEvent(std::int32_t type, std::int32_t raw, std::int32_t next) override {
    events.push_back({type, raw, next});
  }
};

TEST(PollDevice, PollsAtMostOncePer2MsMovesOneNotificationAndKeepsAnOpenSessionAliveOncePerInterval) {
  EngineEnvironment env;
  set_notify_queue(nullptr);
  RequestQueue queue;
  Owner owner;
  std::uint32_t tick = 0xFFFFFFFCu;  // the tick count wraps during the test
  {
    PollDevice device(&queue, &owner, [&] { return tick; });
    EXPECT_EQ(notify_queue(), &device.notifications()) << "the device publishes its queue";
    post_notification({NOTIFY_DRIVE_STATE, 1, 4, 0, 1});
    owner.perf = true;

    device.Poll();  // no session yet: nothing to keep alive, the notification moves all the same
    EXPECT_EQ(env.routes.Count(TRC_KEEP_ALIVE), 0);
    SessionOpen = 1;
    tick += 2;
    post_notification({NOTIFY_DRIVE_STATE, 1, 4, 0, 1});
    owner.events.clear();
    owner.samples = 0;
    post_notification({NOTIFY_FLAG_NEWS, 0, 0, 0, 0});
    device.Poll();
    ASSERT_EQ(owner.events.size(), 1u);
    EXPECT_EQ(owner.events[0], (std::array<std::int32_t, 3>{NOTIFY_DRIVE_STATE, 1, 4}));
    EXPECT_EQ(owner.samples, 1);
    EXPECT_EQ(env.routes.Count(TRC_KEEP_ALIVE), 1);

    tick += 1;  // within 2 ms: nothing at all
    EXPECT_EQ(device.Event(POLL_NOW_EVENT), 0);
    EXPECT_EQ(owner.events.size(), 1u);
    EXPECT_EQ(env.routes.Count(TRC_KEEP_ALIVE), 1);

    tick += 2;  // past zero: the unsigned difference is still 3
    EXPECT_EQ(device.Event(-9), 0) << "registration events are ignored";
    EXPECT_EQ(owner.events.size(), 1u);
    device.Event(POLL_NOW_EVENT);
    EXPECT_EQ(owner.events.size(), 2u);
    EXPECT_EQ(env.routes.Count(TRC_KEEP_ALIVE), 1) << "the session was kept alive 3 ms ago";

    // However often it is polled, the keep-alive goes out once per interval.
    for (std::uint32_t passed = 3; passed + 2 < KEEP_ALIVE_INTERVAL_MS; passed += 2) {
      tick += 2;
      device.Poll();
    }
    EXPECT_EQ(env.routes.Count(TRC_KEEP_ALIVE), 1);
    tick += 2;
    device.Poll();
    EXPECT_EQ(env.routes.Count(TRC_KEEP_ALIVE), 2) << "once the interval has passed";
  }
  EXPECT_EQ(notify_queue(), nullptr) << "records are dropped once the device is gone";
}

}  // namespace
}  // namespace enginetest
