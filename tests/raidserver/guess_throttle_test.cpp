// The password-guessing throttle: turns per client address, whatever the connection, and one
// server-wide line for the addresses that have failed once many addresses are guessing, which
// an address without failures passes.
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
  EXPECT_EQ(TurnsAtOnce(throttle, kOther, 1), std::vector<std::int64_t>{0}) << "another address waits for nothing";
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

  // A success forgets the failures at once; silence only a minute after the last pause.
  throttle.Succeeded(kGuesser);
  EXPECT_EQ(TurnsAtOnce(throttle, kGuesser, 2, 100), (std::vector<std::int64_t>{100, 600}));
  const auto remembered = serial.TakeTurn(kGuesser, now + kGuessForgetMs - 1);
  ASSERT_TRUE(remembered);
  EXPECT_EQ(remembered->pause_ms, 8000u) << "a minute after the last pause the failures still count";
  const auto forgotten = serial.TakeTurn(kGuesser, now + kGuessForgetMs - 1 + 8000 + kGuessForgetMs);
  ASSERT_TRUE(forgotten);
  EXPECT_EQ(forgotten->wait_ms, 0u);
  EXPECT_EQ(forgotten->pause_ms, 500u);
}

TEST(RaidserverPasswordGuessing, ManyAddressesGuessingShareOneLineThatCleanAddressesPass) {
  GuessThrottle throttle;
  const auto guesser = [](int i) { return 0x0B000000u + static_cast<std::uint32_t>(i); };
  for (int i = 0; i < kServerWideFreeFailures; ++i) {
    ASSERT_EQ(TurnsAtOnce(throttle, guesser(i), 1), std::vector<std::int64_t>{0}) << i;
  }
  // Beyond the bound the addresses that have failed wait for their turns in the server's line,
  // from their own turns on, until the line is longer than the longest wait.
  std::vector<std::int64_t> starts;
  for (int i = 0; i < kServerWideFreeFailures; ++i) starts.push_back(TurnsAtOnce(throttle, guesser(i), 1, 500)[0]);
  EXPECT_EQ(std::vector<std::int64_t>(starts.begin(), starts.begin() + 4),
            (std::vector<std::int64_t>{500, 750, 1000, 1250}));
  EXPECT_EQ(starts.back(), 500 + 63 * 250);
  EXPECT_EQ(TurnsAtOnce(throttle, guesser(0), 2, 1500), (std::vector<std::int64_t>{16500, -1}));

  // An address without remembered failures is checked at once, however long the line; once it
  // has failed, it waits in the line as the others do.
  EXPECT_EQ(TurnsAtOnce(throttle, kOther, 1, 1500), std::vector<std::int64_t>{1500});
  EXPECT_EQ(TurnsAtOnce(throttle, kOther, 1, 2000), std::vector<std::int64_t>{16750});
  // A success makes the address a clean one again at once.
  throttle.Succeeded(guesser(5));
  EXPECT_EQ(TurnsAtOnce(throttle, guesser(5), 1, 2000), std::vector<std::int64_t>{2000});

  // The line ends once the remembered failures are below the bound again: a failed address
  // has its turn at its own time.
  for (int i = 0; i < kServerWideFreeFailures; ++i) {
    if (i != 5) throttle.Succeeded(guesser(i));
  }
  EXPECT_EQ(TurnsAtOnce(throttle, guesser(5), 1, 2500), std::vector<std::int64_t>{2500});
}

}  // namespace
