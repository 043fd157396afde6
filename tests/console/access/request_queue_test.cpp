// The queue's slot and deferral rules and the executor's session gate.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "console/access/request_queue.h"
#include "tests/console/access/engine_fakes.h"

namespace enginetest {
namespace {

// Completions are recorded in order: (code from the block's item, status).
std::vector<std::pair<int, int>> completions;

void Record(int status, int, RequestBlock* block) {
  completions.push_back({static_cast<int>(reinterpret_cast<std::intptr_t>(block->item)), status});
  block->status = status;
}

struct Request {
  RequestBlock block;
  explicit Request(int code) {
    block.status = REQUEST_PENDING;
    block.item = reinterpret_cast<void*>(static_cast<std::intptr_t>(code));
    block.data = data;
  }
  std::uint8_t data[64] = {};
};

class RequestQueueTest : public testing::Test {
 protected:
  RequestQueueTest() {
    completions.clear();
    SessionOpen = 1;
  }
  int Post(Request& r, int code, int param = 0) {
    return queue.post_request(code, param, Record, &r.block);
  }
  EngineEnvironment env;
  RequestQueue queue;
};

// A handling's requests are made for the session and adapter current as it began. Once another
// adapter is chosen or another session opened under it (by a handling nested in its wait), those
// it queued and those it posts afterwards are refused with one box (message 896), never sent:
// their waiters see REQUEST_NOT_SENT. A handling that chooses the adapter itself posts for the
// new one. The console's own progress read of the adapter left (an initialisation's, 17) goes
// without a box: no person gave it.
TEST_F(RequestQueueTest, RequestsMadeForAnotherAdapterOrSessionAreRefused) {
  constexpr int kAnotherTarget = 896;
  constexpr int kAbortRebuild = 23, kInitialisationProgress = 17;  // both deferred
  struct Case {
    const char* name;
    int queued_code;
    void (*change)();
    bool queued_refused, later_refused;
    bool box;
  };
  const auto another_adapter_under_it = [] {
    const RequestTargetScope nested;
    CurrentAdapter = 1;
    aim_requests_at_current_target();
  };
  const auto the_handling_chooses = [] {
    CurrentAdapter = 1;
    aim_requests_at_current_target();
  };
  const Case cases[] = {
      {"nothing changed", kAbortRebuild, [] {}, false, false, false},
      {"another adapter chosen under it", kAbortRebuild, another_adapter_under_it, true, true, true},
      {"another session opened under it", kAbortRebuild,
       [] {
         const RequestTargetScope nested;
         count_session_opened();
         aim_requests_at_current_target();
       },
       true, true, true},
      {"the adapter chosen by the handling itself", kAbortRebuild, the_handling_chooses, true, false, true},
      {"a progress read left queued for the adapter left", kInitialisationProgress, the_handling_chooses, true, false,
       false},
      {"a progress read beside a command, both for the adapter left", kInitialisationProgress, another_adapter_under_it,
       true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CurrentAdapter = 0;
    completions.clear();
    env.services.boxes.clear();
    const RequestTargetScope handling;
    Request queued(c.queued_code), later(47);
    ASSERT_EQ(Post(queued, c.queued_code), 0);  // deferred: waits for a run
    c.change();
    Post(later, 47);  // runs the queue
    std::vector<std::pair<int, int>> sent;
    if (!c.queued_refused) sent.push_back({c.queued_code, 0});
    if (!c.later_refused) sent.push_back({47, 0});
    EXPECT_EQ(completions, sent);
    EXPECT_EQ(queued.block.status, c.queued_refused ? REQUEST_NOT_SENT : 0);
    EXPECT_EQ(later.block.status, c.later_refused ? REQUEST_NOT_SENT : 0);
    EXPECT_EQ(env.routes.Count(TRC_GET_REBUILD_RATE), c.later_refused ? 0 : 1) << "a refused request reached the route";
    env.routes.calls.clear();
    ASSERT_EQ(env.services.boxes.size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(env.services.boxes[0].text, kAnotherTarget);
    }
    for (const RequestSlot& slot : queue.slots) EXPECT_EQ(slot.code, 0);
  }
}

TEST_F(RequestQueueTest, FullQueueRefusesWithoutStoringOrRunning) {
  std::vector<Request> requests(REQUEST_SLOTS, Request(17));
  for (int i = 0; i < REQUEST_SLOTS; ++i) {
    ASSERT_EQ(Post(requests[i], 17, i), i) << "deferred codes only wait";
  }
  queue.slots[5].code = 24 | REQUEST_BUSY;  // a waiting asynchronous command still occupies
  Request more(47);
  EXPECT_EQ(Post(more, 47), -1);
  EXPECT_TRUE(env.routes.calls.empty()) << "no run was started";
  EXPECT_TRUE(completions.empty());
  EXPECT_EQ(more.block.status, REQUEST_PENDING);
}

// The gate sees each request's code and aux1 as it is posted; one it refuses is neither stored
// nor run, and a waiter sees a failure without a call.
TEST_F(RequestQueueTest, ARequestTheGateRefusesIsNeitherStoredNorRun) {
  std::vector<std::pair<int, int>> asked;
  queue.gate = [&](int code, int aux1) {
    asked.emplace_back(code, aux1);
    return code == 16;
  };
  Request refused(16);
  EXPECT_EQ(queue.post_request(16, 3, Record, &refused.block, 7), -1);
  struct NoPump : EventPump {
    bool PumpOnce() override { return false; }
  } pump;
  Request waited(16);
  EXPECT_NE(post_and_wait(queue, pump, 16, 3, Record, &waited.block), 0);
  Request passed(47);
  EXPECT_GE(Post(passed, 47), 0);
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{16, 7}, {16, 0}, {47, 0}}));
  EXPECT_EQ(completions, (std::vector<std::pair<int, int>>{{47, 0}})) << "only the request let through ran";
  for (const RequestSlot& slot : queue.slots) EXPECT_EQ(slot.code, 0);
}

TEST_F(RequestQueueTest, DeferredCodesWaitForTheNextRunAndRunInSlotOrder) {
  for (int code : {17, 19, 21, 22, 23, 27, 28, 55, 56, 62}) EXPECT_TRUE(is_deferred_request(code));
  for (int code : {16, 18, 24, 47, 63}) EXPECT_FALSE(is_deferred_request(code)) << code;

  Request progress(17), abort(56), rate(47);
  EXPECT_EQ(Post(progress, 17, 2), 0);
  EXPECT_EQ(Post(abort, 56, 3), 1);
  EXPECT_TRUE(completions.empty()) << "deferred posts leave the callback uncalled";
  EXPECT_EQ(Post(rate, 47), 2);
  const std::vector<std::pair<int, int>> order = {{17, 0}, {56, 0}, {47, 0}};
  EXPECT_EQ(completions, order) << "a non-deferred post runs every waiting slot, in order";
}

TEST_F(RequestQueueTest, ARequestCompletedDuringItsPostFreesItsSlotForTheNext) {
  Request a(47), b(47);
  EXPECT_EQ(Post(a, 47), 0);
  EXPECT_EQ(Post(b, 47), 0);
  EXPECT_EQ(completions.size(), 2u);
}

TEST_F(RequestQueueTest, CodesWithoutPrescriptionKeepTheirSlot) {
  Request odd(63), rate(47);
  EXPECT_EQ(Post(odd, 63), 0);
  EXPECT_EQ(Post(rate, 47), 1);
  EXPECT_EQ(queue.slots[0].code, 63);
  EXPECT_EQ(completions.size(), 1u);
}

TEST_F(RequestQueueTest, HeldCodesWaitWhileTheViewRereads) {
  ProgressPollingAllowed = 0;
  Request rebuild(22), rate(47);
  Post(rebuild, 22, 0x12);
  Post(rate, 47);
  EXPECT_EQ(queue.slots[0].code, 22);
  ProgressPollingAllowed = 1;
  queue.run_requests();
  EXPECT_EQ(queue.slots[0].code, 0);
  EXPECT_EQ(completions.back().first, 22);
}

TEST_F(RequestQueueTest, WithoutSessionOnlyTheOpenAndWhatFollowsItRun) {
  SessionOpen = 0;
  Request rate(47), open(34), first(47);
  queue.slots[0] = {47, 0, Record, &rate.block, 0, 0, nullptr, std::nullopt};
  queue.slots[1] = {34, 0, Record, &open.block, 0, 0, nullptr, std::nullopt};
  queue.slots[2] = {47, 0, Record, &first.block, 0, 0, nullptr, std::nullopt};
  env.routes.socket = false;  // local or RPC form: the session number comes back as data
  queue.run_requests();
  EXPECT_EQ(SessionOpen, 1);
  const std::vector<std::pair<int, int>> order = {{34, 0}, {47, 0}};
  EXPECT_EQ(completions, order);
  EXPECT_EQ(queue.slots[0].code, 47) << "the slot before the open waits for the next run";
}

TEST_F(RequestQueueTest, AFailedOpenLeavesTheOtherRequestsWaiting) {
  SessionOpen = 0;
  env.routes.script = [](AdapterCall& call) { return Reply(call, TRC_ST_FAILED); };
  Request open(34), rate(47);
  queue.slots[0] = {34, 0, Record, &open.block, 0, 0, nullptr, std::nullopt};
  queue.slots[1] = {47, 0, Record, &rate.block, 0, 0, nullptr, std::nullopt};
  queue.run_requests();
  EXPECT_EQ(SessionOpen, 0);
  EXPECT_EQ(queue.slots[1].code, 47);
  EXPECT_EQ(env.routes.Count(TRC_GET_REBUILD_RATE), 0);
}

TEST_F(RequestQueueTest, CloseWithoutSessionCompletesAtOnceWithoutCalls) {
  SessionOpen = 0;
  Request close(35);
  EXPECT_EQ(Post(close, 35), 0);
  EXPECT_EQ(completions, (std::vector<std::pair<int, int>>{{35, 0}}));
  EXPECT_TRUE(env.routes.calls.empty());
}

TEST_F(RequestQueueTest, SuccessfulCloseClearsEveryWaiterWithFailure) {
  CurrentAdapter = 2;
  Request waiting(17), close(35);
  queue.slots[0] = {35, 0, Record, &close.block, 0, 0, nullptr, std::nullopt};
  queue.slots[1] = {17, 0, Record, &waiting.block, 0, 0, nullptr, std::nullopt};
  queue.slots[9].code = 40 | REQUEST_BUSY;
  queue.run_requests();
  for (const RequestSlot& slot : queue.slots) EXPECT_EQ(slot.code, 0);
  EXPECT_EQ(waiting.block.status, TRC_ST_FAILED) << "a waiter on a cleared slot ends";
  EXPECT_EQ(completions.size(), 1u) << "only the close's own callback runs";
  EXPECT_EQ(CurrentAdapter, 0);
  EXPECT_EQ(SessionOpen, 0);
  EXPECT_EQ(env.routes.Count(TRC_KEEP_ALIVE), 0) << "the run ends after the close";
}

// A block handed over to its request (its callback frees it) is released once when the request
// is dropped uncompleted, by a successful close or with the queue; a completed request leaves it
// to its callback. A waiter's own block is never released.
int released = 0;
void CountRelease(RequestBlock* block) {
  ++released;
  delete block;
}
void RecordAndFree(int status, int param, RequestBlock* block) {
  Record(status, param, block);
  delete block;
}

TEST_F(RequestQueueTest, ARequestDroppedUncompletedReleasesTheBlockHandedOver) {
  struct Case {
    const char* name;
    void (*end)(std::unique_ptr<RequestQueue>& queue);
    int released;
    std::vector<std::pair<int, int>> completions;
  };
  const Case cases[] = {
      {"successful close", [](std::unique_ptr<RequestQueue>& q) { q->run_requests(); }, 1, {{35, 0}}},
      {"the queue's end", [](std::unique_ptr<RequestQueue>& q) { q.reset(); }, 1, {}},
      {"completed", [](std::unique_ptr<RequestQueue>& q) { q->slots[0] = RequestSlot{}; q->run_requests(); }, 0,
       {{17, 0}, {19, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    released = 0;
    completions.clear();
    SessionOpen = 1;
    auto q = std::make_unique<RequestQueue>();
    Request close(35), waiter(19);
    q->slots[0] = {35, 0, Record, &close.block, 0, 0, nullptr, std::nullopt};
    auto* handed = new RequestBlock;
    handed->item = reinterpret_cast<void*>(std::intptr_t{17});
    handed->release = CountRelease;
    ASSERT_EQ(q->post_request(17, 0, RecordAndFree, handed), 1);
    ASSERT_EQ(q->post_request(19, 0, Record, &waiter.block), 2);
    c.end(q);
    EXPECT_EQ(released, c.released);
    EXPECT_EQ(completions, c.completions);
    if (q != nullptr) {
      EXPECT_EQ(waiter.block.status == TRC_ST_FAILED, c.released != 0) << "a waiter on a dropped request ends";
    }
  }
}

TEST_F(RequestQueueTest, OpenOffersViewOnlyWhenFullAccessIsTaken) {
  SessionOpen = 0;
  env.services.answer_yes_no = BOX_YES;
  env.routes.script = [](AdapterCall& call) {
    if (TrcOpcode(call.cmd) != TRC_OPEN_SESSION) return Reply(call, TRC_ST_NO_CHANGE);
    if (call.param1 == TRC_ACCESS_FULL) return Reply(call, TRC_ST_FULL_ACCESS_TAKEN);
    const std::uint32_t session = 5;
    return Reply(call, TRC_ST_OK, &session, 4);
  };
  Request open(34);
  std::strcpy(reinterpret_cast<char*>(open.data), "SERVER7");
  Post(open, 34);
  EXPECT_EQ(open.block.status, TRC_ST_OK);
  EXPECT_EQ(AccessMode, TRC_ACCESS_VIEW_ONLY);
  EXPECT_EQ(queue.session, 5);
  ASSERT_GE(env.routes.calls.size(), 2u);
  EXPECT_EQ(env.routes.calls[0].sent.size(), 8u) << "the TCP form sends the name with its NUL";
  EXPECT_EQ(env.routes.calls[0].maxdata, 8u);
}

TEST_F(RequestQueueTest, PostAndWaitCompletesAFullQueueWithFailure) {
  struct Pump : EventPump {
    int passes = 0;
    bool PumpOnce() override { return ++passes < 3; }
  } pump;
  for (RequestSlot& slot : queue.slots) slot.code = 17;
  RequestBlock block;
  EXPECT_EQ(post_and_wait(queue, pump, 47, 0, store_request_status, &block), TRC_ST_FAILED);
  EXPECT_EQ(pump.passes, 0);

  queue.slots[3].code = 0;
  EXPECT_EQ(post_and_wait(queue, pump, 19, 1, store_request_status, &block), REQUEST_PENDING)
      << "a deferred request still pending when the loop ends";
  EXPECT_EQ(pump.passes, 3);
  EXPECT_EQ(queue.slots[3].code, 0) << "nothing left queued pointing at the caller's block";
  EXPECT_EQ(queue.slots[3].block, nullptr);
}

// With no session (a close that failed, a switch between its close and its open) a request that
// needs one fails at once: its waiter gets the failure without a single pass of waiting, and
// nothing stays queued. The session requests themselves still go in.
TEST_F(RequestQueueTest, WithoutSessionARequestFailsAtOnceInsteadOfWaiting) {
  struct Pump : EventPump {
    int passes = 0;
    bool PumpOnce() override { return ++passes < 1000; }
  } pump;
  SessionOpen = 0;
  for (const int code : {50, 47, 19}) {
    SCOPED_TRACE(code);
    RequestBlock block;
    EXPECT_EQ(post_and_wait(queue, pump, code, 0, store_request_status, &block), TRC_ST_FAILED);
    EXPECT_EQ(pump.passes, 0);
    Request posted(code);
    EXPECT_LT(Post(posted, code), 0);
    for (const RequestSlot& slot : queue.slots) EXPECT_EQ(slot.code, 0);
  }
  EXPECT_TRUE(completions.empty());
  EXPECT_TRUE(env.routes.calls.empty());
  Request close(35);
  EXPECT_EQ(Post(close, 35), 0);
  EXPECT_EQ(completions, (std::vector<std::pair<int, int>>{{35, 0}}));
}

TEST_F(RequestQueueTest, SimulatedDiagnosticCompletesOnTheTenthRun) {
  Request diag(6), out_of_range(6);
  Post(diag, 6, 12);
  for (int run = 2; run <= 9; ++run) queue.run_requests();
  EXPECT_TRUE(completions.empty());
  queue.run_requests();
  EXPECT_EQ(completions.size(), 1u);
  EXPECT_EQ(queue.slots[0].code, 0);
  Post(out_of_range, 6, 64);
  EXPECT_EQ(out_of_range.block.status, TRC_ST_FAILED);
}

}  // namespace
}  // namespace enginetest
