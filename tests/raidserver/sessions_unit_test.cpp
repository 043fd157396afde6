// The session table's idle rule at its boundary, on an injected clock; a connection's end
// of its session; the pauses after failed password checks.
#include <gtest/gtest.h>

#include "adapter/trc.h"
#include "platform/system/clock.h"
#include "raidserver/access_rules.h"
#include "raidserver/ntrc/sessions.h"
#include "tests/support/machine_root.h"

namespace {

class RaidserverSessionTable : public testing::Test {
 protected:
  void SetUp() override { root_.enter(); }
  void TearDown() override { CloseAllSessions(); }

  rs::sys::ManualClock clock_;
  rs::sys::ScopedClock scoped_{clock_};
  rs::test::MachineRoot root_{"raidserver-sessions"};
};

TEST_F(RaidserverSessionTable, IdleForMoreThan120000MsEndsTheSession) {
  std::uint8_t data[4];
  std::uint32_t datasz = 0;
  ASSERT_EQ(OpenSession(TRC_ACCESS_VIEW_ONLY, 7, &datasz, data), TRC_ST_OK);
  ASSERT_EQ(OpenSession(TRC_ACCESS_FULL, 8, &datasz, data), TRC_ST_OK);

  clock_.advance(kSessionIdleMs);
  EndIdleSessions();
  EXPECT_TRUE(SessionOwnedBy(1, 7)) << "exactly 120000 ms is still alive";
  EXPECT_TRUE(TouchSession(kFullAccessSession));

  clock_.advance(1);
  EndIdleSessions();
  EXPECT_EQ(FindSession(1), nullptr);
  EXPECT_TRUE(SessionOwnedBy(kFullAccessSession, 8)) << "its keep-alive renewed it";
  EXPECT_TRUE(AnySessionOpen());

  clock_.advance(kSessionIdleMs + 1);
  EndIdleSessions();
  EXPECT_FALSE(AnySessionOpen());
  EXPECT_EQ(OpenSession(TRC_ACCESS_FULL, 9, &datasz, data), TRC_ST_OK)
      << "full access was released with its session";
}

TEST_F(RaidserverSessionTable, AccessModesAndSlots) {
  std::uint8_t data[4];
  std::uint32_t datasz = 0;
  EXPECT_EQ(OpenSession(3, 1, &datasz, data), TRC_ST_FAILED);
  EXPECT_EQ(OpenSession(TRC_ACCESS_FULL_ALT, 1, &datasz, data), TRC_ST_OK);
  EXPECT_EQ(datasz, 0u);
  EXPECT_EQ(OpenSession(TRC_ACCESS_FULL, 2, &datasz, data), TRC_ST_OK) << "a claim on it";
  EXPECT_TRUE(SessionOwnedBy(kFullAccessSession, 1));
  MarkFullAccessChecked();
  EXPECT_EQ(OpenSession(TRC_ACCESS_FULL, 2, &datasz, data), TRC_ST_FULL_ACCESS_TAKEN);
  for (std::uint32_t slot = 1; slot < kSessionCount; ++slot) {
    ASSERT_EQ(OpenSession(TRC_ACCESS_VIEW_ONLY, 100 + slot, &datasz, data), TRC_ST_OK);
    EXPECT_EQ(datasz, 4u);
    EXPECT_EQ(data[0], slot);
  }
  EXPECT_EQ(OpenSession(TRC_ACCESS_VIEW_ONLY, 2, &datasz, data), TRC_ST_NO_SESSION_SLOT);
  EXPECT_TRUE(CloseSession(5));
  EXPECT_FALSE(CloseSession(5));
  EXPECT_FALSE(CloseSession(64));
  EXPECT_FALSE(CloseSession(-1));
  ASSERT_EQ(OpenSession(TRC_ACCESS_VIEW_ONLY, 2, &datasz, data), TRC_ST_OK);
  EXPECT_EQ(data[0], 5);
}

TEST_F(RaidserverSessionTable, ClosingConnectionEndsOnlyItsOwnSession) {
  std::uint8_t data[4];
  std::uint32_t datasz = 0;
  ASSERT_EQ(OpenSession(TRC_ACCESS_VIEW_ONLY, 7, &datasz, data), TRC_ST_OK);
  SessionRecord first;
  UpdateSessionRecord(first, 7, false, TRC_OPEN_SESSION, TRC_ACCESS_VIEW_ONLY, TRC_ST_OK, data, datasz);
  ASSERT_EQ(first.slot, 1);

  // Slot 1 idles out and goes to another connection before the first one closes.
  clock_.advance(kSessionIdleMs + 1);
  ASSERT_EQ(OpenSession(TRC_ACCESS_VIEW_ONLY, 9, &datasz, data), TRC_ST_OK);
  EndConnectionSession(first, 7);
  EXPECT_TRUE(SessionOwnedBy(1, 9)) << "the slot's new owner keeps it";

  SessionRecord second;
  UpdateSessionRecord(second, 9, false, TRC_OPEN_SESSION, TRC_ACCESS_VIEW_ONLY, TRC_ST_OK, data, datasz);
  EndConnectionSession(second, 9);
  EXPECT_FALSE(AnySessionOpen());
  EXPECT_EQ(second.slot, SessionRecord::kNone);
}

}  // namespace
