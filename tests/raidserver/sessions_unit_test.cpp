// The session table's idle rule at its boundary, on an injected clock; a connection's end
// of its session; the pauses after failed password checks.
#include <gtest/gtest.h>

#include "adapter/trc.h"
#include "platform/system/clock.h"
#include "raidserver/access_rules.h"
#include "raidserver/ntrc/sessions.h"
#include "tests/support/machine_root.h"

namespace {

constexpr std::uint32_t kConsole = 0x0100007F;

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
  ASSERT_EQ(OpenSession(TRC_ACCESS_VIEW_ONLY, 7, kConsole, kConsole, &datasz, data), TRC_ST_OK);
  ASSERT_EQ(OpenSession(TRC_ACCESS_FULL, 8, kConsole, kConsole, &datasz, data), TRC_ST_OK);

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
  EXPECT_EQ(OpenSession(TRC_ACCESS_FULL, 9, kConsole, kConsole, &datasz, data), TRC_ST_OK)
      << "full access was released with its session";
}

TEST_F(RaidserverSessionTable, AccessModesAndSlots) {
  std::uint8_t data[4];
  std::uint32_t datasz = 0;
  EXPECT_EQ(OpenSession(3, 1, kConsole, kConsole, &datasz, data), TRC_ST_FAILED);
  EXPECT_EQ(OpenSession(TRC_ACCESS_FULL_ALT, 1, kConsole, kConsole, &datasz, data), TRC_ST_OK);
  EXPECT_EQ(datasz, 0u);
  EXPECT_EQ(OpenSession(TRC_ACCESS_FULL, 2, kConsole, kConsole, &datasz, data), TRC_ST_OK) << "a claim on it";
  EXPECT_TRUE(SessionOwnedBy(kFullAccessSession, 1));
  ASSERT_EQ(FullAccessPassedCheck(1), TRC_ST_OK);
  EXPECT_EQ(OpenSession(TRC_ACCESS_FULL, 2, kConsole, kConsole, &datasz, data), TRC_ST_FULL_ACCESS_TAKEN);
  for (std::uint32_t slot = 1; slot < kSessionCount; ++slot) {
    ASSERT_EQ(OpenSession(TRC_ACCESS_VIEW_ONLY, 100 + slot, kConsole, kConsole, &datasz, data), TRC_ST_OK);
    EXPECT_EQ(datasz, 4u);
    EXPECT_EQ(data[0], slot);
  }
  EXPECT_EQ(OpenSession(TRC_ACCESS_VIEW_ONLY, 2, kConsole, kConsole, &datasz, data), TRC_ST_NO_SESSION_SLOT);
  EXPECT_TRUE(CloseSession(5));
  EXPECT_FALSE(CloseSession(5));
  EXPECT_FALSE(CloseSession(64));
  EXPECT_FALSE(CloseSession(-1));
  ASSERT_EQ(OpenSession(TRC_ACCESS_VIEW_ONLY, 2, kConsole, kConsole, &datasz, data), TRC_ST_OK);
  EXPECT_EQ(data[0], 5);
}

// Every view-only entry taken, an address holding fewer than the one holding the most takes
// the place of that one's entry idle longest (the lowest entry of those idle as long); the
// address holding the most gets none back.
TEST_F(RaidserverSessionTable, AFullViewOnlyTableMakesRoomAtTheAddressHoldingTheMost) {
  constexpr std::uint32_t kMost = 0x0A00000A;   // entries 1-40
  constexpr std::uint32_t kFewer = 0x0B00000A;  // entries 41-63
  constexpr std::uint32_t kNone = 0x0C00000A;
  std::uint8_t data[4];
  std::uint32_t datasz = 0;
  for (std::uint32_t slot = 1; slot < kSessionCount; ++slot)
    ASSERT_EQ(OpenSession(TRC_ACCESS_VIEW_ONLY, 100 + slot, slot <= 40 ? kMost : kFewer,
                                slot <= 40 ? kMost : kFewer, &datasz, data), TRC_ST_OK);
  clock_.advance(1000);
  for (std::int32_t slot = 1; slot < kSessionCount; ++slot)
    if (slot != 7) TouchSession(slot);
  struct Step {
    ConnectionId owner;
    std::uint32_t address;
    int status;
    std::uint8_t slot;  // the entry it got
  };
  for (const Step step : {Step{200, kNone, TRC_ST_OK, 7}, Step{201, kMost, TRC_ST_NO_SESSION_SLOT, 0},
                          Step{202, kFewer, TRC_ST_OK, 1}, Step{203, kNone, TRC_ST_OK, 2},
                          Step{204, kFewer, TRC_ST_OK, 3}}) {
    SCOPED_TRACE(step.owner);
    ASSERT_EQ(OpenSession(TRC_ACCESS_VIEW_ONLY, step.owner, step.address, step.address, &datasz, data), step.status);
    if (step.status != TRC_ST_OK) continue;
    EXPECT_EQ(data[0], step.slot);
    EXPECT_TRUE(SessionOwnedBy(step.slot, step.owner));
  }
}

// A relay (its connections' peer) names a console per session. Every view-only entry taken and
// the relay holding the most, a console behind it that holds fewer of its sessions than another
// takes the place of that one's; the console holding the most gets none. An address holding
// fewer than the relay takes a place of the relay's console holding the most as well, whatever
// console it names itself; however new those sessions are, as the hog keeps more than it gives.
TEST_F(RaidserverSessionTable, AConsoleBehindARelayTakesThePlaceOfTheRelaysConsoleHoldingTheMost) {
  constexpr std::uint32_t kRelay = 0x0A00000A;
  constexpr std::uint32_t kHog = 0x0A0000A1;       // behind the relay: entries 1-40
  constexpr std::uint32_t kBehind = 0x0A0000A2;    // behind the relay: entries 41-43
  constexpr std::uint32_t kDirect = 0x0B00000A;    // entries 44-63
  constexpr std::uint32_t kNewConsole = 0x0A0000A3;
  std::uint8_t data[4];
  std::uint32_t datasz = 0;
  for (std::uint32_t slot = 1; slot < kSessionCount; ++slot) {
    const std::uint32_t address = slot <= 43 ? kRelay : kDirect;
    const std::uint32_t console = slot <= 40 ? kHog : slot <= 43 ? kBehind : kDirect;
    ASSERT_EQ(OpenSession(TRC_ACCESS_VIEW_ONLY, 100 + slot, address, console, &datasz, data), TRC_ST_OK);
  }
  struct Step {
    ConnectionId owner;
    std::uint32_t address;
    std::uint32_t console;
    int status;
    std::uint8_t slot;  // the entry it got, each one of the hog's
  };
  for (const Step step : {Step{200, kRelay, kNewConsole, TRC_ST_OK, 1},
                          Step{201, kRelay, kHog, TRC_ST_NO_SESSION_SLOT, 0},
                          Step{202, kRelay, kBehind, TRC_ST_OK, 2},
                          Step{203, kDirect, kDirect, TRC_ST_OK, 3},
                          Step{204, kDirect, kHog, TRC_ST_OK, 4},
                          Step{205, kRelay, kDirect, TRC_ST_OK, 5}}) {
    SCOPED_TRACE(step.owner);
    clock_.advance(1);
    ASSERT_EQ(OpenSession(TRC_ACCESS_VIEW_ONLY, step.owner, step.address, step.console, &datasz, data), step.status);
    if (step.status != TRC_ST_OK) continue;
    EXPECT_EQ(data[0], step.slot);
    EXPECT_TRUE(SessionOwnedBy(step.slot, step.owner));
  }
}

// One console at each of 63 addresses holds every view-only entry, each busy: a newcomer takes
// the place of the one idle longest and keeps its own for kNewPlaceKeptMs however idle, while
// those put out, holding one fewer, take each other's places, each new place kept as long; after
// that the newcomer's is taken as any other.
TEST_F(RaidserverSessionTable, ANewSessionKeepsItsPlaceFromATradeForAWhile) {
  const auto address = [](std::uint32_t n) { return 0x0A000000u + n; };
  std::uint8_t data[4];
  std::uint32_t datasz = 0;
  for (std::uint32_t slot = 1; slot < kSessionCount; ++slot)
    ASSERT_EQ(OpenSession(TRC_ACCESS_VIEW_ONLY, slot, address(slot), address(slot), &datasz, data), TRC_ST_OK);
  const auto keep_others_busy = [&](std::uint32_t ms) {
    clock_.advance(ms);
    for (std::int32_t slot = 1; slot < kSessionCount; ++slot)
      if (slot != 5) TouchSession(slot);
  };
  keep_others_busy(kNewPlaceKeptMs);
  TouchSession(5);
  keep_others_busy(50);
  ASSERT_EQ(OpenSession(TRC_ACCESS_VIEW_ONLY, 1000, address(1000), address(1000), &datasz, data), TRC_ST_OK);
  ASSERT_EQ(data[0], 5) << "the newcomer took the place idle longest";
  const DWORD newcomer_opened = GetTickCount();
  // Each address put out opens again at once and takes the next place: never the newcomer's.
  std::uint32_t put_out = 5;
  for (int reopen = 0; reopen < 70; ++reopen) {
    keep_others_busy(kNewPlaceKeptMs / 100);
    const ConnectionId owner = 2000 + reopen;
    const int status = OpenSession(TRC_ACCESS_VIEW_ONLY, owner, address(put_out), address(put_out), &datasz, data);
    if (status != TRC_ST_OK) {
      // Every other place was taken within its time, too.
      EXPECT_EQ(status, TRC_ST_NO_SESSION_SLOT);
      break;
    }
    ASSERT_NE(data[0], 5);
    put_out = static_cast<std::uint32_t>(data[0]);
  }
  EXPECT_TRUE(SessionOwnedBy(5, 1000));
  // The newcomer idle all the while: at kNewPlaceKeptMs its place is taken.
  clock_.advance(newcomer_opened + kNewPlaceKeptMs - 1 - GetTickCount());
  EXPECT_EQ(OpenSession(TRC_ACCESS_VIEW_ONLY, 3000, address(put_out), address(put_out), &datasz, data),
            TRC_ST_NO_SESSION_SLOT);
  EXPECT_TRUE(SessionOwnedBy(5, 1000));
  clock_.advance(1);
  ASSERT_EQ(OpenSession(TRC_ACCESS_VIEW_ONLY, 3001, address(put_out), address(put_out), &datasz, data), TRC_ST_OK);
  EXPECT_EQ(data[0], 5);
}

TEST_F(RaidserverSessionTable, ClosingConnectionEndsOnlyItsOwnSession) {
  std::uint8_t data[4];
  std::uint32_t datasz = 0;
  ASSERT_EQ(OpenSession(TRC_ACCESS_VIEW_ONLY, 7, kConsole, kConsole, &datasz, data), TRC_ST_OK);
  SessionRecord first;
  UpdateSessionRecord(first, 7, false, TRC_OPEN_SESSION, TRC_ACCESS_VIEW_ONLY, TRC_ST_OK, data, datasz);
  ASSERT_EQ(first.slot, 1);

  // Slot 1 idles out and goes to another connection before the first one closes.
  clock_.advance(kSessionIdleMs + 1);
  ASSERT_EQ(OpenSession(TRC_ACCESS_VIEW_ONLY, 9, kConsole, kConsole, &datasz, data), TRC_ST_OK);
  EndConnectionSession(first, 7);
  EXPECT_TRUE(SessionOwnedBy(1, 9)) << "the slot's new owner keeps it";

  SessionRecord second;
  UpdateSessionRecord(second, 9, false, TRC_OPEN_SESSION, TRC_ACCESS_VIEW_ONLY, TRC_ST_OK, data, datasz);
  EndConnectionSession(second, 9);
  EXPECT_FALSE(AnySessionOpen());
  EXPECT_EQ(second.slot, SessionRecord::kNone);
}

}  // namespace
