// The password-guessing throttle: turns per client address, whatever the connection, and one
// server-wide line for addresses without history and, once many addresses are guessing, for
// the addresses that have failed; an address that logged in passes it.
#include <gtest/gtest.h>

#include <vector>

#include "raidserver/guess_throttle.h"

namespace {

constexpr std::uint32_t kGuesser = 0x0A000001, kOther = 0x0A000002;

// When each of `checks` checks sent at once (at `now`) is carried out; -1 for one not given a turn.
std::vector<std::int64_t> TurnsAtOnce(GuessThrottle& throttle, std::uint32_t peer, int checks,
                                      std::uint64_t now = 0) {
  std::vector<std::int64_t> starts;
  for (int i = 0; i < checks; ++i) {
    const auto turn = throttle.TakeTurn(peer, now);
    starts.push_back(turn ? static_cast<std::int64_t>(now + turn->wait_ms) : -1);
  }
  return starts;
}

TEST(RaidserverPasswordGuessing, PauseDoublesWithEachFailureUpToItsCap) {
  const std::pair<int, std::uint32_t> cases[] = {
      {1, 500}, {2, 1000}, {3, 2000}, {4, 4000}, {5, 8000}, {6, 8000}, {1000000, 8000}};
  for (const auto& [failures, pause] : cases) {
    EXPECT_EQ(FailedCheckPauseMs(failures), pause) << failures << " failures";
  }
}

TEST(RaidserverPasswordGuessing, ChecksOfOneAddressTakeTurnsWhateverTheirConnection) {
  GuessThrottle throttle;
  // Sixteen connections' checks at once are carried out no sooner than one connection's checks
  // one after the other; those beyond the longest wait are not carried out at all.
  EXPECT_EQ(TurnsAtOnce(throttle, kGuesser, 8),
            (std::vector<std::int64_t>{0, 500, 1500, 3500, 7500, 15500, -1, -1}));
  throttle.LoggedIn(kOther, 0);
  EXPECT_EQ(TurnsAtOnce(throttle, kOther, 1), std::vector<std::int64_t>{0})
      << "an address that logged in waits for nothing";
  // One connection after the other, each check answered after its pause: the same turns.
  GuessThrottle serial;
  std::uint64_t now = 0;
  std::vector<std::int64_t> starts;
  for (int i = 0; i < 6; ++i) {
    const auto turn = serial.TakeTurn(kGuesser, now);
    ASSERT_TRUE(turn);
    starts.push_back(static_cast<std::int64_t>(now + turn->wait_ms));
    now += turn->wait_ms + turn->pause_ms;
  }
  EXPECT_EQ(starts, (std::vector<std::int64_t>{0, 500, 1500, 3500, 7500, 15500}));

  // A login forgets the failures at once; silence only a minute after the last pause.
  throttle.LoggedIn(kGuesser, 100);
  EXPECT_EQ(TurnsAtOnce(throttle, kGuesser, 2, 100), (std::vector<std::int64_t>{100, 600}));
  const auto remembered = serial.TakeTurn(kGuesser, now + kGuessForgetMs - 1);
  ASSERT_TRUE(remembered);
  EXPECT_EQ(remembered->pause_ms, 8000u) << "a minute after the last pause the failures still count";
  const auto forgotten = serial.TakeTurn(kGuesser, now + kGuessForgetMs - 1 + 8000 + kGuessForgetMs);
  ASSERT_TRUE(forgotten);
  EXPECT_EQ(forgotten->wait_ms, 0u);
  EXPECT_EQ(forgotten->pause_ms, 500u);
}

TEST(RaidserverPasswordGuessing, AddressesWithoutHistoryShareOneLineThatLoginsPass) {
  const auto address = [](int i) { return 0x0B000000u + static_cast<std::uint32_t>(i); };
  GuessThrottle throttle;
  // New addresses, one check each, all at once: one turn per kServerTurnMs, none beyond the
  // longest wait; a check without a turn leaves no history behind.
  std::vector<std::int64_t> starts;
  for (int i = 0; i < 10; ++i) starts.push_back(TurnsAtOnce(throttle, address(i), 1)[0]);
  EXPECT_EQ(starts, (std::vector<std::int64_t>{0, 2000, 4000, 6000, 8000, 10000, 12000, 14000, 16000, -1}));
  EXPECT_EQ(TurnsAtOnce(throttle, address(9), 1, 2000), std::vector<std::int64_t>{18000});
  // An address that logged in is checked at once however long the line, and after a failure
  // waits for its own pause alone while few failures are remembered.
  throttle.LoggedIn(kOther, 0);
  EXPECT_EQ(TurnsAtOnce(throttle, kOther, 2, 2000), (std::vector<std::int64_t>{2000, 2500}));
  // A lone new address has its turn at once.
  EXPECT_EQ(TurnsAtOnce(throttle, address(20), 1, 60000), std::vector<std::int64_t>{60000});

  // Above the bound of remembered failures the addresses that have failed wait in the line
  // too; one that logged in and has not failed since still passes it.
  GuessThrottle busy;
  for (int i = 0; i < kServerWideFreeFailures; ++i) {
    busy.LoggedIn(address(i), 0);
    ASSERT_EQ(TurnsAtOnce(busy, address(i), 1), std::vector<std::int64_t>{0}) << i;
  }
  starts.clear();
  for (int i = 0; i < 3; ++i) starts.push_back(TurnsAtOnce(busy, address(i), 1, 500)[0]);
  EXPECT_EQ(starts, (std::vector<std::int64_t>{500, 2500, 4500}));
  busy.LoggedIn(address(5), 600);
  EXPECT_EQ(TurnsAtOnce(busy, address(5), 1, 600), std::vector<std::int64_t>{600});
}

TEST(RaidserverPasswordGuessing, TurnsWhoseCheckDidNotFailCountForNothing) {
  GuessThrottle throttle;
  throttle.LoggedIn(kGuesser, 0);
  // Five turns given back (checks not carried out, or a right view-only password): the next
  // failure still earns the first pause, and the address keeps its immediate check.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(throttle.TakeTurn(kGuesser, 0));
    throttle.NotFailed(kGuesser);
  }
  const auto turn = throttle.TakeTurn(kGuesser, 0);
  ASSERT_TRUE(turn);
  EXPECT_EQ(turn->wait_ms, 0u);
  EXPECT_EQ(turn->pause_ms, 500u);
}

}  // namespace
