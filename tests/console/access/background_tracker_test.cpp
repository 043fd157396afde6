// The background-operation tracker against scripted background states: which logical drives
// it starts following, once per run, and when it stops asking an adapter.
#include <gtest/gtest.h>

#include <vector>

#include "console/access/background_tracker.h"
#include "console/access/request_helpers.h"
#include "tests/console/access/engine_fakes.h"

namespace enginetest {
namespace {

// These tests drive BackgroundTaskTracker::Poll against a scripted adapter. The background-state
// query answers with the test's 40-byte states vector, or fails when refuse is set, and the
// initialisation bitmap marks drives 0 and 39. FakeView supplies the adapter, the drive count and
// the RAID levels, and it records which drives are already followed. FakeOwner hands the tracker
// the two completion callbacks, which append to the global started list. The fixture constructor
// clears that list, opens the session and attaches the view and owner before any poll.
struct Started {
  int ld;
  bool check;  // the check-consistency completion (else background initialisation)
};
// The list is global because the completion callbacks are plain functions with no context pointer;
// each fixture constructor clears it.
std::vector<Started> started;

// The status is ignored and param is recorded as the drive number. The callback frees the block
// and its int32 data, so it owns both.
void Complete(int, int param, RequestBlock* block, bool check) {
  started.push_back({param, check});
  delete static_cast<std::int32_t*>(block->data);
  delete block;
}
void OnBgiStarted(int status, int param, RequestBlock* block) { Complete(status, param, block, false); }
void OnCheckStarted(int status, int param, RequestBlock* block) { Complete(status, param, block, true); }

class FakeView : public TrackedView {
 public:
  int TrackedAdapter() const override { return adapter; }
  int TrackedLdCount() const override { return count; }
  std::uint8_t TrackedLdLevel(int ld) const override { return levels[ld]; }
  std::uint8_t TrackedLdState(int) const override { return 0; }
  // The tracker sets this through FollowCheck when it starts following a drive; tests clear
  // followed[] to stand for a flow that has ended.
  bool CheckFollowed(int ld) const override { return followed[ld]; }
  void FollowCheck(int ld) override { followed[ld] = true; }
  void* LdItem(int) override { return nullptr; }
  void* ConfigTree() override { return nullptr; }

  int adapter = 0;
  int count = 3;
  // Drives 0, 1 and 2 are at levels 5, 0 and 1; drive 1, at level 0, is the one the RAID-zero test
  // uses.
  std::uint8_t levels[40] = {5, 0, 1};
  bool followed[40] = {};
};

class NoPump : public EventPump {
 public:
  bool PumpOnce() override { return false; }
};

class FakeOwner : public TrackerOwner {
 public:
  RequestQueue& Queue() override { return queue; }
  EventPump& Pump() override { return pump; }
  RequestCallback BackgroundInitStarted() override { return OnBgiStarted; }
  RequestCallback CheckConsistencyStarted() override { return OnCheckStarted; }
  RequestQueue queue;
  NoPump pump;
};

class BackgroundTrackerTest : public testing::Test {
 protected:
  BackgroundTrackerTest() {
    started.clear();
    SessionOpen = 1;
    PollState = POLL_BUSY;  // no change poll after the runs
    env.routes.script = [this](AdapterCall& call) {
      if (TrcOpcode(call.cmd) == TRC_EXT2_CMD && call.param1 == TRC_EXT2_BACKGROUND_STATE) {
        ++queries;
        // With refuse set, the query fails, and queries still counts the attempt.
        if (refuse) return Reply(call, TRC_ST_FAILED);
        return Reply(call, TRC_ST_OK, states.data(), 40);
      }
      if (TrcOpcode(call.cmd) == TRC_EXT2_CMD && call.param1 == TRC_EXT2_BGI_MAP) {
        // Logical drives 0 and 39 run a background initialisation.
        std::uint8_t bits[5] = {0x01, 0, 0, 0, 0x80};
        return Reply(call, TRC_ST_OK, bits, sizeof bits);
      }
      // Every other command succeeds and returns no data.
      return Reply(call, TRC_ST_OK);
    };
    tracker.SetView(&view);
    tracker.SetOwner(&owner);
  }
  void PollWith(std::vector<std::uint8_t> first) {
    states = first;
    // States not given are padded with zeros, so the reply always copies 40 bytes.
    states.resize(40, 0);
    EXPECT_EQ(tracker.Poll(), 0);
  }

  EngineEnvironment env;
  FakeView view;
  FakeOwner owner;
  BackgroundTaskTracker tracker;
  std::vector<std::uint8_t> states;
  bool refuse = false;
  int queries = 0;
};

TEST_F(BackgroundTrackerTest, ARunIsFollowedOnceAndAgainAfterItEnded) {
  PollWith({2, 0, 2});
  PollWith({2, 0, 2});
  ASSERT_EQ(started.size(), 2u) << "two polls in a row start one request 99 per drive";
  // Drive 0 is set in the bitmap, so it gets the background-initialisation completion; drive 2 is
  // not set, so it gets the check-consistency one.
  EXPECT_EQ(started[0].ld, 0);
  EXPECT_FALSE(started[0].check) << "the bitmap says background initialisation";
  EXPECT_EQ(started[1].ld, 2);
  EXPECT_TRUE(started[1].check);
  view.followed[0] = view.followed[2] = false;  // the completions' flows have ended
  // Drive 0 goes 2, 1, 2 and is started again, while drive 2 goes 2, 1, 0 and is not.
  PollWith({1, 0, 1});
  PollWith({2, 0, 0});
  EXPECT_EQ(started.size(), 3u) << "2, 1, 2 starts twice";
}

TEST_F(BackgroundTrackerTest, ARaidZeroRunIsAnsweredOnceAndOfferedAgainAfterItStopped) {
  env.services.strings = {{199, "Logical drive %d"}, {72, "not redundant"}};
  // Drive 1 is at level 0: its state 2 gives one information text on the first poll, nothing on
  // the repeat, and no completion.
  PollWith({0, 2});
  PollWith({0, 2});
  EXPECT_EQ(env.services.texts, std::vector<std::string>{"Logical drive 1|not redundant"});
  EXPECT_EQ(env.services.text_severities, std::vector<int>{SEVERITY_INFORMATION}) << "the information icon";
  EXPECT_TRUE(started.empty());
  PollWith({0, 0});
  // Going from 0 back to 2 offers the text again.
  PollWith({0, 2});
  EXPECT_EQ(env.services.texts.size(), 2u);
}

TEST_F(BackgroundTrackerTest, AFailedQuerySilencesTheAdapterUntilReset) {
  refuse = true;
  EXPECT_EQ(tracker.Poll(), TRC_ST_FAILED);
  // After the failure, the poll returns 1 without asking the adapter, so queries stays at 1.
  EXPECT_EQ(tracker.Poll(), 1);
  EXPECT_EQ(queries, 1);
  tracker.Reset();
  refuse = false;
  EXPECT_EQ(tracker.Poll(), 0) << "still attached after Reset: the adapter is asked again";
  EXPECT_EQ(queries, 2);
  tracker.Detach();
  EXPECT_EQ(tracker.Poll(), 0);
  EXPECT_EQ(queries, 2) << "not attached: nothing is sent";
}

TEST_F(BackgroundTrackerTest, TheLogicalDriveBitOfRequest98) {
  // Byte 4 of the bitmap is 0x80, so drive 39 yields 1; drive 38's bit is clear and yields 2;
  // drive 0 is bit 0 of byte 0.
  EXPECT_EQ(QueryLdFlag(owner.queue, 39), 1) << "bit 7 of byte 4";
  EXPECT_EQ(QueryLdFlag(owner.queue, 38), 2);
  EXPECT_EQ(QueryLdFlag(owner.queue, 0), 1);
  SessionOpen = 0;
  EXPECT_EQ(QueryLdFlag(owner.queue, 0), 0) << "not carried out without a session";
  // After each call every slot's code is back to 0, including the call refused without a session.
  for (const RequestSlot& slot : owner.queue.slots) EXPECT_EQ(slot.code, 0) << "no slot keeps the block";
}

TEST_F(BackgroundTrackerTest, AnotherAdaptersViewStartsWithoutTheOldStates) {
  PollWith({2});
  ASSERT_EQ(started.size(), 1u);
  // Drive 0 is unfollowed and the view switches to adapter 1; the tracker must not carry over
  // adapter 0's state 2, or it would see no change.
  view.followed[0] = false;
  view.adapter = 1;
  CurrentAdapter = 1;
  PollWith({2});
  EXPECT_EQ(started.size(), 2u) << "logical drive 0 of adapter 1 is followed too";
}

}  // namespace
}  // namespace enginetest
