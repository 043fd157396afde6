// The executor's keep-alive and change poll: PollState transitions with scripted change
// events, the completion of asynchronous commands, and the lost-connection end.
#include <gtest/gtest.h>

#include <deque>

#include "console/access/request_queue.h"
#include "tests/console/access/engine_fakes.h"

namespace enginetest {
namespace {

// One scripted answer of the change poll: a status and, for status 0, an event or no data.
struct PollAnswer {
  // Only TRC_ST_OK ever carries an event, so with this default status with_event has no effect.
  int status = TRC_ST_NO_CHANGE;
  bool with_event = true;
  ChangeEvent event{};
};

// Each test starts with session 9 open on adapter 1. Change polls are served from the polls deque,
// and the version probe fails when version_fails is set. The flag-map query answers three words,
// and every other call succeeds with no data.
class ExecutorPollTest : public testing::Test {
 protected:
  ExecutorPollTest() {
    SessionOpen = 1;
    queue.session = 9;
    CurrentAdapter = 1;
    env.routes.script = [this](AdapterCall& call) {
      switch (TrcOpcode(call.cmd)) {
        case TRC_POLL_CHANGES: {
          // With no answer scripted, the poll gets the default answer: no change.
          PollAnswer a;
          if (!polls.empty()) {
            a = polls.front();
            polls.pop_front();
          }
          // Any other answer has datasz 0, which the engine must take as no event.
          if (a.status == TRC_ST_OK && a.with_event) return Reply(call, 0, &a.event, sizeof a.event);
          return Reply(call, a.status);
        }
        case TRC_GET_VERSION: {
          const std::uint32_t version = 112;
          // The executor sends this version request as a probe after a failed poll; failing it
          // makes the connection count as lost.
          return version_fails ? Reply(call, TRC_ST_FAILED) : Reply(call, 0, &version, 4);
        }
        case TRC_FW65_QUERY: {
          // Twelve bytes only, so the check can show that the rest of DeviceFlagMap stays as it
          // was.
          const std::uint32_t map[3] = {0x11, 0x22, 0x33};
          return Reply(call, 0, map, sizeof map);
        }
        default:
          return Reply(call, TRC_ST_OK);
      }
    };
  }
  // Queues one successful poll answer with an event of this kind, with a and b as its first two
  // values and the last two zero.
  void Script(std::uint32_t kind, std::uint32_t a = 0, std::uint32_t b = 0) {
    polls.push_back({TRC_ST_OK, true, ChangeEvent{kind, a, b, 0, 0}});
  }
  int Polls() const { return env.routes.Count(TRC_POLL_CHANGES); }

  EngineEnvironment env;
  RequestQueue queue;
  std::deque<PollAnswer> polls;
  bool version_fails = false;
};

TEST_F(ExecutorPollTest, PrimePollThenBusyUntilHandedOverThenPollsWithTheSession) {
  PollState = POLL_PRIME;
  queue.run_requests();
  ASSERT_EQ(Polls(), 1);
  EXPECT_EQ(env.routes.calls.back().p1, 0) << "the prime poll sends 0, not the session";
  EXPECT_EQ(TrcAdapter(env.routes.calls.back().cmd), 1);
  EXPECT_EQ(PollState, POLL_BUSY);

  queue.run_requests();
  EXPECT_EQ(Polls(), 1) << "busy: keep-alive only";
  // Keep-alives are counted over both runs so far, not only the busy one.
  EXPECT_EQ(env.routes.Count(TRC_KEEP_ALIVE), 2);
  EXPECT_EQ(env.routes.calls.back().p1, 9) << "the keep-alive carries the session";

  PollState = POLL_IDLE;  // start-up finished
  queue.run_requests();
  EXPECT_EQ(Polls(), 2);
  EXPECT_EQ(env.routes.calls.back().p1, 9);
  EXPECT_EQ(env.routes.calls.back().maxdata, 20u);
  EXPECT_EQ(PollState, POLL_IDLE) << "156: nothing changed";
}

TEST_F(ExecutorPollTest, ChangeKindsLeadToTheirNotificationsAndPollStates) {
  // Drive-state, LD-map and FW65 changes leave the poll busy. Sense, battery and byte-36 changes
  // post nothing and leave it idle.
  struct Case {
    std::uint32_t kind, a, b;
    std::vector<std::int32_t> codes;  // notifications posted
    std::uint8_t state_after;
  };
  const Case cases[] = {
      {CHANGE_DEVICE_STATE, 1, 15, {NOTIFY_DRIVE_STATE}, POLL_BUSY},
      {CHANGE_LD_MAP_BIT, 33, 0, {NOTIFY_LD_MAP_BIT}, POLL_BUSY},
      {CHANGE_FW65, 0, 0, {NOTIFY_FLAG_NEWS}, POLL_BUSY},
      {CHANGE_SENSE_ALERT, 0, 0, {}, POLL_IDLE},
      {CHANGE_BATTERY, 0x40, 0, {}, POLL_IDLE},
      {CHANGE_BYTE_36, 0, 0, {}, POLL_IDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind);
    // Each case resets to idle, so its run polls once and consumes exactly its own scripted event.
    PollState = POLL_IDLE;
    Script(c.kind, c.a, c.b);
    queue.run_requests();
    std::vector<std::int32_t> codes;
    for (const NotifyRecord& r : env.Drain()) {
      codes.push_back(r.code);
      if (r.code != NOTIFY_FLAG_NEWS) {
        EXPECT_EQ(r.first, static_cast<std::int32_t>(c.a));
        EXPECT_EQ(r.second, static_cast<std::int32_t>(c.b));
        EXPECT_EQ(r.refresh, 1);
      } else {
        EXPECT_EQ(r.refresh, 0);
      }
      EXPECT_EQ(r.event_code, 0);
    }
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(PollState, c.state_after);
  }
  // Only the battery case reports a status word, with its first value 0x40.
  EXPECT_EQ(env.services.status_words, std::vector<std::uint32_t>{0x40});
  // The adapter answers 12 bytes of the flag map; the fourth word is left as it was.
  EXPECT_EQ(DeviceFlagMap[0], 0x11u);
  EXPECT_EQ(DeviceFlagMap[2], 0x33u);
}

// IgnoreNextDriveChange drops exactly one drive-state event and clears itself, so the same event
// scripted a second time reaches the queue.
TEST_F(ExecutorPollTest, DriveChangeCausedByOwnCommandIsDroppedOnce) {
  IgnoreNextDriveChange = 1;
  Script(CHANGE_DEVICE_STATE, 0, 3);
  queue.run_requests();
  EXPECT_TRUE(env.Drain().empty());
  EXPECT_EQ(IgnoreNextDriveChange, 0);
  EXPECT_EQ(PollState, POLL_IDLE) << "the next run polls again";
  Script(CHANGE_DEVICE_STATE, 0, 3);
  queue.run_requests();
  EXPECT_EQ(env.Drain().size(), 1u);
}

// The first run leaves a real event behind. The second answers OK with no data, and nothing may
// come of the bytes still in the buffer.
TEST_F(ExecutorPollTest, EmptyAnswerIsNoEventWhateverTheBufferHolds) {
  Script(CHANGE_DEVICE_STATE, 2, 2);
  queue.run_requests();
  env.Drain();
  // The drive change left the poll busy, so it is set idle again to allow the second poll.
  PollState = POLL_IDLE;
  polls.push_back({TRC_ST_OK, false, {}});
  queue.run_requests();
  EXPECT_TRUE(env.Drain().empty());
  EXPECT_EQ(PollState, POLL_IDLE);
}

TEST_F(ExecutorPollTest, WorkerDoneCompletesOnlyABusySlot) {
  // It is static so that the captureless lambda, which converts to RequestCallback, can reach it.
  static std::vector<int> statuses;
  statuses.clear();
  RequestBlock block;
  const RequestCallback record = [](int status, int, RequestBlock*) { statuses.push_back(status); };
  queue.slots[4] = {24 | REQUEST_BUSY, 0x21, record, &block, 0, 0, nullptr, std::nullopt};
  queue.slots[6] = {63, 0, record, &block, 0, 0, nullptr, std::nullopt};  // occupied, not busy
  // Worker-done events for slot 70, for slot 6 (occupied but not busy) and for the empty slot 5
  // complete nothing. Only the last event, for slot 4 with result 7, completes a slot.
  for (std::uint32_t slot : {70u, 6u, 5u}) Script(CHANGE_WORKER_DONE, slot, 0);
  Script(CHANGE_WORKER_DONE, 4, 7);
  // Four runs for the four scripted events.
  for (int run = 0; run < 4; ++run) queue.run_requests();
  EXPECT_EQ(statuses, std::vector<int>{1}) << "slot 4 completes with 1 for a non-zero result";
  EXPECT_EQ(queue.slots[4].code, 0);
  EXPECT_EQ(queue.slots[6].code, 63);
}

// The trailing argument 2 makes request 41 start asynchronously in slot 0. The slot keeps
// REQUEST_BUSY until a worker-done event for slot 0 arrives, which completes the block with status
// 0.
TEST_F(ExecutorPollTest, AsynchronousStartCarriesItsSlotAndStaysBusy) {
  RequestBlock block;
  const int slot = queue.post_request(41, 0x13, store_request_status, &block, 2);
  ASSERT_EQ(slot, 0);
  const SeenCall& start = env.routes.calls.front();
  EXPECT_EQ(start.opcode(), TRC_SCSI_ERASE);
  EXPECT_EQ(TrcRequestSlot(start.cmd), 0);
  EXPECT_EQ(TrcCallMode(start.cmd), TRC_CALL_MODE_ASYNC);
  EXPECT_EQ(start.p1, 1);
  EXPECT_EQ(start.p2, 2 * 256 + 3);
  EXPECT_EQ(queue.slots[0].code, 41 | REQUEST_BUSY);
  Script(CHANGE_WORKER_DONE, 0, 0);
  queue.run_requests();
  EXPECT_EQ(block.status, 0);
  EXPECT_EQ(queue.slots[0].code, 0);
}

// The no-change answer sends no probe, but the failure after it does. Because the version answer
// succeeds, the failure is forgotten: no box, PollFailures back to 0 and the poll idle.
TEST_F(ExecutorPollTest, FailedPollWithWorkingConnectionIsForgotten) {
  polls.push_back({TRC_ST_NO_CHANGE});
  polls.push_back({TRC_ST_FAILED});
  queue.run_requests();
  queue.run_requests();
  EXPECT_EQ(env.routes.Count(TRC_GET_VERSION), 1) << "only a failure other than 156 probes";
  EXPECT_TRUE(env.services.boxes.empty());
  EXPECT_EQ(PollFailures, 0);
  EXPECT_EQ(PollState, POLL_IDLE);
}

TEST_F(ExecutorPollTest, LostConnectionShowsMessage100ThenEndsOnTheNextRun) {
  // These flags are expected to come back as the exit code when the console ends.
  ExitCodeFlags = EXIT_FLAG_CONFIG_WRITTEN;
  version_fails = true;
  polls.push_back({TRC_ST_FAILED});
  queue.run_requests();
  ASSERT_EQ(env.services.boxes.size(), 1u);
  EXPECT_TRUE(env.services.boxes[0].message);
  EXPECT_EQ(env.services.boxes[0].text, 100);
  EXPECT_EQ(env.services.boxes[0].severity, SEVERITY_INFORMATION);
  EXPECT_EQ(PollFailures, 4);
  EXPECT_TRUE(env.services.ended_with.empty());

  // Calls are counted here so the check can show that the ending run sends no request.
  const std::size_t calls = env.routes.calls.size();
  queue.run_requests();
  ASSERT_EQ(env.services.boxes.size(), 2u);
  EXPECT_EQ(env.services.boxes[1].text, 315);
  EXPECT_EQ(env.services.boxes[1].caption, 161);
  EXPECT_EQ(env.services.ended_with, std::vector<std::uint32_t>{EXIT_FLAG_CONFIG_WRITTEN});
  EXPECT_EQ(env.routes.calls.size(), calls) << "the end sends nothing";

  RequestBlock block;
  // Posting a request runs the queue again, and this run now returns without a box or a second
  // end.
  queue.post_request(47, 0, store_request_status, &block);
  EXPECT_EQ(env.services.boxes.size(), 2u) << "later runs return at once";
  EXPECT_EQ(env.services.ended_with.size(), 1u);
}

// While the lost connection's message is open the console goes on, and requests posted
// meanwhile run the queue again: those runs neither poll again nor show the message a second
// time, nor end the console under the open box.
TEST_F(ExecutorPollTest, RunsWhileTheLostConnectionMessageIsOpenShowNothingMore) {
  version_fails = true;
  polls.push_back({TRC_ST_FAILED});
  // A second failure is queued; Polls() staying at 1 shows that the nested run does not consume
  // it.
  polls.push_back({TRC_ST_FAILED});
  RequestBlock posted;
  // The hook runs inside ShowMessage, so the post and its nested queue run happen while message
  // 100 is open.
  env.services.while_shown = [&](int) { queue.post_request(47, 0, store_request_status, &posted); };
  queue.run_requests();
  ASSERT_EQ(env.services.boxes.size(), 1u);
  EXPECT_EQ(env.services.boxes[0].text, 100);
  EXPECT_EQ(Polls(), 1);
  EXPECT_TRUE(env.services.ended_with.empty());
  EXPECT_EQ(PollFailures, 4);

  // After the box closes, the next plain run shows 315 and ends the console.
  env.services.while_shown = nullptr;
  queue.run_requests();
  ASSERT_EQ(env.services.boxes.size(), 2u);
  EXPECT_EQ(env.services.boxes[1].text, 315);
  EXPECT_EQ(env.services.ended_with.size(), 1u);
}

TEST_F(ExecutorPollTest, FlagMapNewsBeforeThePollPostsFlagNews) {
  // This is what ReadDeviceFlagMap answers; a non-zero value posts flag news even though no change
  // is scripted.
  env.services.flag_map_news = 1;
  queue.run_requests();
  const std::vector<NotifyRecord> records = env.Drain();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, NOTIFY_FLAG_NEWS);
}

TEST_F(ExecutorPollTest, NestedRunFromACallbackSendsNoSecondPoll) {
  static RequestQueue* nested_queue;
  nested_queue = &queue;
  static RequestBlock inner;
  // Wraps the fixture's script. During the first change poll a request is posted, and its queue
  // run nests inside the running one. The nested run completes that request without sending a
  // second poll.
  env.routes.script = [this, base = env.routes.script](AdapterCall& call) {
    if (TrcOpcode(call.cmd) == TRC_POLL_CHANGES && Polls() == 1) {
      // The change poll's own call posts a request whose run nests inside this one.
      nested_queue->post_request(47, 0, store_request_status, &inner);
    }
    return base(call);
  };
  queue.run_requests();
  EXPECT_EQ(Polls(), 1);
  EXPECT_EQ(inner.status, 0);
}

}  // namespace
}  // namespace enginetest
