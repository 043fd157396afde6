// The password-guessing throttle: turns per client, whatever the connection; one server-wide
// line for clients without history, one for relayed consoles without history and, once many
// clients are guessing, another for the clients that have failed (the relayed consoles apart);
// in the relayed lines the relays take turns by the standing their consoles earned; a client
// that logged in passes them all, after a restart too.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/file_io.h"
#include "raidserver/guess_throttle.h"
#include "raidserver/login_file.h"
#include "tests/raidserver/guess_siege.h"
#include "tests/support/machine_root.h"

namespace {

using srvtest::ClientAt;
using srvtest::GuessSiege;
using srvtest::LoginWait;

const GuessSource kGuesser = ClientAt(0x0A000001), kOther = ClientAt(0x0A000002);

// When each of `checks` checks sent at once (at `now`) is carried out; -1 for one not given a turn.
std::vector<std::int64_t> TurnsAtOnce(GuessThrottle& throttle, const GuessSource& client, int checks,
                                      std::uint64_t now = 0) {
  std::vector<std::int64_t> starts;
  for (int i = 0; i < checks; ++i) {
    const auto turn = throttle.TakeTurn(client, now);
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
  throttle.LoggedIn(kOther);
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
  throttle.LoggedIn(kGuesser);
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
  const auto address = [](int i) { return ClientAt(0x0B000000u + static_cast<std::uint32_t>(i)); };
  GuessThrottle throttle;
  // New addresses, one check each, all at once: a siege's worth at once, then one turn per
  // kServerTurnMs, none beyond the longest wait; a check without a turn leaves no history.
  std::vector<std::int64_t> starts;
  for (int i = 0; i < kNewClientsAtOnce + 10; ++i) starts.push_back(TurnsAtOnce(throttle, address(i), 1)[0]);
  std::vector<std::int64_t> expected(kNewClientsAtOnce, 0);
  for (std::int64_t at : {2000, 4000, 6000, 8000, 10000, 12000, 14000, 16000, -1, -1}) expected.push_back(at);
  EXPECT_EQ(starts, expected);
  EXPECT_EQ(TurnsAtOnce(throttle, address(kNewClientsAtOnce + 8), 1, 2000), std::vector<std::int64_t>{18000});
  // An address that logged in is checked at once however long the line, and after a failure
  // waits for its own pause alone while its line is free.
  throttle.LoggedIn(kOther);
  EXPECT_EQ(TurnsAtOnce(throttle, kOther, 2, 2000), (std::vector<std::int64_t>{2000, 2500}));
  // Once the line has caught up, a lone new address has its turn at once.
  EXPECT_EQ(TurnsAtOnce(throttle, address(1000), 1, 60000), std::vector<std::int64_t>{60000});

  // Above the bound of remembered failures the addresses that have failed wait in a line of
  // their own; one that logged in and has not failed since passes it, and an address without
  // history never waits in it.
  GuessThrottle busy;
  for (int i = 0; i < kServerWideFreeFailures; ++i) {
    busy.LoggedIn(address(i));
    ASSERT_EQ(TurnsAtOnce(busy, address(i), 1), std::vector<std::int64_t>{0}) << i;
  }
  starts.clear();
  for (int i = 0; i < 3; ++i) starts.push_back(TurnsAtOnce(busy, address(i), 1, 500)[0]);
  EXPECT_EQ(starts, (std::vector<std::int64_t>{500, 2500, 4500}));
  busy.LoggedIn(address(5));
  EXPECT_EQ(TurnsAtOnce(busy, address(5), 1, 600), std::vector<std::int64_t>{600});
  EXPECT_EQ(TurnsAtOnce(busy, address(1000), 1, 600), std::vector<std::int64_t>{600});
}

TEST(RaidserverPasswordGuessing, TurnsWhoseCheckDidNotFailCountForNothing) {
  GuessThrottle throttle;
  throttle.LoggedIn(kGuesser);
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

// Five minutes of guessers that never stop. Every 3 s the administrator logs in, from the station
// he used before and from an address that never logged in; the guessers' checks carried out
// stay within the lines' bounds, and none of them starts afresh. Consoles that one peer claims
// to relay, ever new ones, take none of the turns of new addresses, nor keep the new consoles
// of another relay waiting for more than a turn of their line.
TEST(RaidserverPasswordGuessing, GuessersKeepNoAdministratorWaiting) {
  constexpr std::uint64_t kSiegeMs = 300'000;
  // Turns given until the end, taken up to the longest wait after it.
  constexpr int kLineTurns = (kSiegeMs + kLongestTurnWaitMs) / kServerTurnMs + 1;
  const std::uint32_t gateway = htonl(0x0C000001);
  const std::uint32_t other_gateway = htonl(0x0C000002);
  struct Case {
    const char* what;
    int guessers;
    GuessSiege::Addresses addresses;
    std::uint32_t via;
    std::uint32_t newcomer_via;
    // The longest the newcomer waits; none: nothing tells the newcomer from the guessers' new
    // addresses.
    std::optional<std::uint64_t> newcomer_wait_ms;
    int most_checked;
  };
  using enum GuessSiege::Addresses;
  const Case cases[] = {
      {"one address", 1, fixed, 0, 0, 1000, kSiegeMs / 8000 + 5},
      {"64 addresses", 64, fixed, 0, 0, 1000, 64 + kLineTurns},
      {"64 consoles behind a gateway", 64, fixed, gateway, gateway, 1000, 64 + kLineTurns},
      {"ever new addresses", 64, ever_new, 0, 0, std::nullopt, kNewClientsAtOnce + kLineTurns},
      {"ever new consoles claimed by one address", 64, ever_new, gateway, 0, 1000, kNewClientsAtOnce + kLineTurns},
      {"ever new consoles claimed by one address, newcomers behind another", 64, ever_new, gateway,
       other_gateway, kServerTurnMs + 1000, kNewClientsAtOnce + kLineTurns},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GuessThrottle throttle;
    const GuessSource station = ClientAt(0x0D000001, c.via);
    throttle.LoggedIn(station);
    GuessSiege siege(throttle, c.guessers, c.addresses, 0x0A000000, c.via);
    std::uint32_t newcomer = 0x0E000000;
    for (std::uint64_t at = 1000; at < kSiegeMs; at += 3000) {
      siege.RunUntil(at);
      EXPECT_EQ(LoginWait(throttle, station, at), 0u) << "at " << at << " ms";
      const auto wait = LoginWait(throttle, ClientAt(++newcomer, c.newcomer_via), at);
      if (c.newcomer_wait_ms) {
        ASSERT_TRUE(wait) << "newcomer refused at " << at << " ms";
        EXPECT_LE(*wait, *c.newcomer_wait_ms) << "at " << at << " ms";
      }
    }
    siege.RunUntil(kSiegeMs);
    EXPECT_GT(siege.checked(), 0);
    EXPECT_LE(siege.checked(), c.most_checked);
    // Guessers that keep asking are never forgotten, however long the line keeps them waiting.
    if (c.addresses == fixed) {
      EXPECT_EQ(siege.first_failures(), c.guessers);
    }
  }
}

// The administrator's station logged in and mistyped once; 5 s later many addresses guess.
// Every 30 s for five minutes it mistypes once more and then sends the right password: each of
// those checks is carried out as soon as the typo's pause has passed, the guessers' failures
// holding it up by nothing; and the guessers still share the line of failed clients, none
// starting afresh.
TEST(RaidserverPasswordGuessing, AStationThatMistypedOnceIsCheckedWhileGuessersWait) {
  constexpr std::uint64_t kSiegeMs = 300'000;
  constexpr int kLineTurns = (kSiegeMs + kLongestTurnWaitMs) / kServerTurnMs + 1;
  for (const int guessers : {48, 1000}) {
    SCOPED_TRACE(std::to_string(guessers) + " guessers");
    GuessThrottle throttle;
    const GuessSource station = ClientAt(0x0D000001);
    ASSERT_EQ(LoginWait(throttle, station, 0), 0u);
    ASSERT_TRUE(throttle.TakeTurn(station, 1000)) << "the typo";
    GuessSiege siege(throttle, guessers, GuessSiege::Addresses::fixed, 0x0A000000, 0, 6000);
    int tries = 0;
    for (std::uint64_t at = 7000; at < kSiegeMs; at += 30'000) {
      siege.RunUntil(at);
      if (at > 7000) {
        const auto typo = throttle.TakeTurn(station, at);
        ASSERT_TRUE(typo) << "at " << at << " ms";
        EXPECT_EQ(typo->wait_ms, 0u) << "a station that logged in is checked at once";
      }
      // As soon as the typo is answered, after its pause.
      const std::uint64_t right_at = at + FailedCheckPauseMs(1);
      siege.RunUntil(right_at);
      const auto wait = LoginWait(throttle, station, right_at);
      ASSERT_TRUE(wait) << "the right password refused at " << right_at << " ms";
      EXPECT_EQ(*wait, 0u) << "at " << right_at << " ms";
      ++tries;
    }
    EXPECT_EQ(tries, 10);
    siege.RunUntil(kSiegeMs);
    EXPECT_LE(siege.checked(), std::min(guessers, kNewClientsAtOnce) + 2 * kLineTurns + kServerWideFreeFailures);
    // Guessers that keep asking are never forgotten.
    EXPECT_LE(siege.first_failures(), guessers);
    if (guessers <= kNewClientsAtOnce) {
      EXPECT_EQ(siege.first_failures(), guessers);
    }
  }
}

// The line of relayed consoles new to the server, busy after a siege's worth of turns at once:
// a relay reaches into it the less far the more turns its consoles took and the more often they
// asked in vain, and a relay through which no console logged in reaches an eighth as far as one
// through which one did.
TEST(RaidserverPasswordGuessing, RelaysTakeTheRelayedLineInTurnByTheirStanding) {
  const auto relay = [](std::uint32_t n) { return htonl(0x0C000000u + n); };
  const std::uint32_t filler = relay(1), trusted = relay(2), asked_in_vain = relay(3);
  GuessThrottle throttle;
  throttle.LoggedIn(ClientAt(0x0D000001, trusted));
  std::uint32_t console = 0x0A000000;
  for (int i = 0; i < kNewClientsAtOnce; ++i) {
    ASSERT_EQ(TurnsAtOnce(throttle, ClientAt(++console, filler), 1), std::vector<std::int64_t>{0}) << i;
  }
  struct Step {
    const char* what;
    std::uint64_t at;
    std::uint32_t via;  // new consoles behind it; 0: a direct address new to the server
    std::int64_t start;  // of each console's check; -1: no turn
    int consoles = 1;
  };
  const Step steps[] = {
      {"the relay that took the siege's turns", 0, filler, -1},
      {"a new relay, a turn away", 0, relay(10), 2000},
      {"its second console, two turns away", 0, relay(10), -1},
      {"another new relay, two turns away", 0, relay(11), -1},
      {"the first new relay's third console, a turn away", 2000, relay(10), -1},
      {"the other new relay, a turn away", 2000, relay(11), 4000},
      {"a relay through which a console logged in", 2000, trusted, 6000},
      {"its second console", 2000, trusted, 8000},
      {"its third: it took two turns", 2000, trusted, -1},
      {"a direct address", 2000, 0, 2000},
      {"a new relay whose consoles ask in vain", 2000, asked_in_vain, -1, kRefusedAsksPerFailure},
      {"a new relay, almost a turn away", 8100, relay(12), 10000},
      {"the relay that asked in vain, almost a turn away", 10100, asked_in_vain, -1},
      {"a new relay, almost a turn away", 10100, relay(13), 12000},
  };
  for (const Step& step : steps) {
    for (int i = 0; i < step.consoles; ++i) {
      EXPECT_EQ(TurnsAtOnce(throttle, ClientAt(++console, step.via), 1, step.at)[0], step.start) << step.what;
    }
  }
}

// Forged relayed opens from many peers: ever new consoles claimed, each with a wrong password,
// or consoles claimed again and again after their first failure, fed by ever new ones. For
// five minutes, every 3 s: a new console behind a relay through which the administrator logged
// in before gets its turn, after a typo too, ahead of every claim; a direct address that
// mistyped once is checked again as soon as its first pause has passed; and the claims' checks
// stay within the relayed lines' bounds.
TEST(RaidserverPasswordGuessing, ClaimsFromManyPeersKeepNoConsoleOfARealRelayWaiting) {
  constexpr std::uint64_t kSiegeMs = 300'000;
  constexpr int kLineTurns = (kSiegeMs + kLongestTurnWaitMs) / kServerTurnMs + 1;
  // A turn past every turn a relay no console logged in through can take.
  constexpr std::uint64_t kRelayConsoleLongestMs = LongestRelayedTurnWaitMs(0, false) + kServerTurnMs;
  const std::uint32_t real_relay = htonl(0x0C000001);
  const std::uint32_t forgers = htonl(0x0C100000);
  struct Case {
    const char* what;
    int feeders;  // each claiming an ever new console for each check
    int askers;   // each claiming one console, again and again
    int forger_addresses;
  };
  const Case cases[] = {
      {"ever new claims from 200 addresses", 40, 0, 200},
      {"ever new claims from 40 addresses", 40, 0, 40},
      {"claims asked again, fed by ever new ones, from 200 addresses", 12, 48, 200},
      {"claims asked again, fed by ever new ones, from 10 addresses", 12, 48, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GuessThrottle throttle;
    ASSERT_EQ(LoginWait(throttle, ClientAt(0x0D000001, real_relay), 0), 0u);
    GuessSiege feeders(throttle, c.feeders, GuessSiege::Addresses::ever_new, 0x0A000000, forgers);
    feeders.ClaimFrom(c.forger_addresses);
    GuessSiege askers(throttle, c.askers, GuessSiege::Addresses::fixed, 0x09000000, forgers);
    askers.ClaimFrom(c.forger_addresses);
    const auto run_until = [&](std::uint64_t at) {
      feeders.RunUntil(at);
      askers.RunUntil(at);
    };
    std::uint32_t newcomer = 0x0E000000;
    bool relay_typist = false;
    for (std::uint64_t at = 30'000; at < kSiegeMs; at += 3000, relay_typist = !relay_typist) {
      run_until(at);
      // Every other time a new console behind the relay mistypes once first.
      if (!relay_typist) {
        const auto wait = LoginWait(throttle, ClientAt(++newcomer, real_relay), at);
        ASSERT_TRUE(wait) << "the relay's new console refused at " << at << " ms";
        EXPECT_LE(*wait, kRelayConsoleLongestMs) << "at " << at << " ms";
      }
      // A new address mistypes once and sends the right password as soon as the typo is
      // answered.
      std::vector<GuessSource> typists{ClientAt(++newcomer)};
      if (relay_typist) typists.push_back(ClientAt(++newcomer, real_relay));
      std::vector<std::pair<std::uint64_t, GuessSource>> rights;  // when, who
      for (const GuessSource& typist : typists) {
        const auto typo = throttle.TakeTurn(typist, at);
        ASSERT_TRUE(typo) << "typo refused at " << at << " ms";
        EXPECT_LE(typo->wait_ms, typist.via == 0 ? 0 : kRelayConsoleLongestMs) << "at " << at << " ms";
        rights.emplace_back(at + typo->wait_ms + typo->pause_ms, typist);
      }
      std::sort(rights.begin(), rights.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [right_at, typist] : rights) {
        run_until(right_at);
        const auto right = LoginWait(throttle, typist, right_at);
        ASSERT_TRUE(right) << "the right password refused at " << right_at << " ms";
        EXPECT_LE(*right, typist.via == 0 ? 0 : kRelayConsoleLongestMs) << "at " << right_at << " ms";
      }
    }
    run_until(kSiegeMs);
    EXPECT_GT(feeders.checked(), 0);
    EXPECT_LE(feeders.checked() + askers.checked(), kNewClientsAtOnce + kServerWideFreeFailures + 2 * kLineTurns);
  }
}

TEST(RaidserverPasswordGuessing, ClientsThatLoggedInAreRememberedInTheirFile) {
  rs::test::MachineRoot root("raidserver-logins");
  root.enter();
  const std::string file = LoginFilePath();
  const std::uint32_t gateway = htonl(0x0C000001), other_gateway = htonl(0x0C000002);
  const GuessSource station = ClientAt(0x0D000001), behind_gateway = ClientAt(0x0D000002, gateway);
  {
    GuessThrottle before;
    before.RememberLoginsIn(file);
    before.LoggedIn(station);
    before.LoggedIn(behind_gateway);
  }
  // A restart while ever new addresses guess: the line of new addresses is taken, but the
  // clients that logged in are checked at once. The same address direct or behind another
  // server is another client (a relayed console new to the server has a line of its own).
  GuessThrottle after;
  after.RememberLoginsIn(file);
  GuessSiege siege(after, 64, GuessSiege::Addresses::ever_new, 0x0A000000);
  // And ever new consoles claimed from 4,000 other addresses, each asking seldom, take the line
  // of relayed consoles.
  GuessSiege claims(after, 64, GuessSiege::Addresses::ever_new, 0x0B000000, htonl(0x0C100000));
  claims.ClaimFrom(4000);
  // Just after a turn of each line was taken: the next is a turn away.
  constexpr std::uint64_t kSiegedUntil = 20'100;
  siege.RunUntil(kSiegedUntil);
  claims.RunUntil(kSiegedUntil);
  ASSERT_GT(siege.refused(), 0) << "the line of new addresses is taken";
  ASSERT_GT(claims.refused(), 0) << "the line of relayed consoles is taken";
  // The gateway keeps the standing its console's login earned: a console new behind it goes
  // before the claims, and past the turns within reach of consoles behind relays new to the
  // server.
  for (std::uint32_t n = 1; n <= 2; ++n) {
    LoginWait(after, ClientAt(0x0D000010 + n, htonl(0x0C200000 + n)), kSiegedUntil);
  }
  const auto newcomer_wait = LoginWait(after, ClientAt(0x0D000003, gateway), kSiegedUntil);
  ASSERT_TRUE(newcomer_wait);
  EXPECT_LE(*newcomer_wait, LongestRelayedTurnWaitMs(0, false) + kServerTurnMs);
  EXPECT_EQ(LoginWait(after, station, kSiegedUntil), 0u);
  EXPECT_EQ(LoginWait(after, behind_gateway, kSiegedUntil), 0u);
  const std::optional<std::uint64_t> at_once = 0;
  EXPECT_NE(LoginWait(after, ClientAt(0x0D000002), kSiegedUntil), at_once);
  EXPECT_FALSE(after.LoggedInBefore(ClientAt(0x0D000002, other_gateway)));

  // The file keeps the latest logins within its bound: those pushed out are new again.
  for (std::uint32_t i = 0; i < kRememberedLogins; ++i) after.LoggedIn(ClientAt(0x0F000000 + i));
  std::string bytes;
  ASSERT_TRUE(rs::sys::read_bounded_file(file, 1u << 26, bytes));
  EXPECT_EQ(bytes.size(), kRememberedLogins * sizeof(LoginRecord));
  GuessThrottle later;
  later.RememberLoginsIn(file);
  GuessSiege again(later, 64, GuessSiege::Addresses::ever_new, 0x0A000000);
  again.RunUntil(20'000);
  EXPECT_EQ(LoginWait(later, ClientAt(0x0F000000), 20'000), 0u);
  EXPECT_NE(LoginWait(later, station, 20'000), at_once);
}

}  // namespace
