// Password guessing on raidserver's throttle in simulated time: guessers at 1, 64 and 1,000
// fixed addresses that never stop, and 64 guessers that take an address never used before for
// each guess. For an hour of the machine's time: the checks carried out per second (and so the
// days a dictionary of 100,000 words takes), and every 3 s the administrator's login, from the
// station he logged in from before (after a restart too: the station is read from the file)
// and from an address that never logged in: the longest wait for his check and the checks not
// carried out at all. And 48 and 1,000 guessers that start 5 s after the administrator mistyped
// his password once: the wait of his right password after each of his typos, sent as soon as
// the typo is answered and 3 s later. And relayed opens forged from many addresses: the waits of
// a console new to the server behind a real relay and of a direct address after a typo.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "raidserver/guess_throttle.h"
#include "tests/raidserver/guess_siege.h"

namespace {

constexpr std::uint64_t kHourMs = 3'600'000;
constexpr std::uint64_t kLoginEveryMs = 3'000;
constexpr double kDictionary = 100'000;

// The longest wait of the logins and how many were refused.
struct Logins {
  std::uint64_t longest_ms = 0;
  int refused = 0;
  void Add(const std::optional<std::uint64_t>& wait) {
    if (wait) {
      longest_ms = std::max(longest_ms, *wait);
    } else {
      ++refused;
    }
  }
};

void BM_GuessingOnTheThrottle(benchmark::State& state) {
  const int guessers = static_cast<int>(state.range(0));
  const auto addresses = state.range(1) != 0 ? srvtest::GuessSiege::Addresses::ever_new
                                             : srvtest::GuessSiege::Addresses::fixed;
  for (auto _ : state) {
    GuessThrottle throttle;
    const GuessSource station = srvtest::ClientAt(0x0D000001);
    throttle.LoggedIn(station);
    srvtest::GuessSiege siege(throttle, guessers, addresses, 0x0A000000);
    Logins known, newcomers;
    std::uint32_t newcomer = 0x0E000000;
    for (std::uint64_t at = kLoginEveryMs; at < kHourMs; at += kLoginEveryMs) {
      siege.RunUntil(at);
      known.Add(srvtest::LoginWait(throttle, station, at));
      newcomers.Add(srvtest::LoginWait(throttle, srvtest::ClientAt(++newcomer), at));
    }
    siege.RunUntil(kHourMs);
    const double per_second = siege.checked() / (kHourMs / 1000.0);
    state.counters["checks_per_s"] = per_second;
    state.counters["days_for_100k"] = per_second > 0 ? kDictionary / per_second / 86400 : 0;
    state.counters["station_longest_ms"] = static_cast<double>(known.longest_ms);
    state.counters["station_refused"] = known.refused;
    state.counters["newcomer_longest_ms"] = static_cast<double>(newcomers.longest_ms);
    state.counters["newcomer_refused"] = newcomers.refused;
    state.counters["logins"] = static_cast<double>(kHourMs / kLoginEveryMs - 1);
  }
}
BENCHMARK(BM_GuessingOnTheThrottle)
    ->ArgNames({"guessers", "ever_new"})
    ->Args({1, 0})
    ->Args({64, 0})
    ->Args({1000, 0})
    ->Args({64, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The administrator's station logged in and mistyped once; 5 s later the guessers start. Every
// 6 s for the hour he mistypes once more and then sends the right password, as soon as the typo
// is answered (its wait and pause) or 3 s after the typo: the longest wait of those checks and
// how many were not carried out.
void BM_OneTypoThenGuessers(benchmark::State& state) {
  constexpr std::uint64_t kTypoAtMs = 1'000;
  constexpr std::uint64_t kGuessersAfterMs = 5'000;
  constexpr std::uint64_t kTypoEveryMs = 6'000;
  const int guessers = static_cast<int>(state.range(0));
  const std::uint64_t right_after_ms = static_cast<std::uint64_t>(state.range(1));
  for (auto _ : state) {
    GuessThrottle throttle;
    const GuessSource station = srvtest::ClientAt(0x0D000001);
    srvtest::LoginWait(throttle, station, 0);
    srvtest::GuessSiege siege(throttle, guessers, srvtest::GuessSiege::Addresses::fixed, 0x0A000000, 0,
                              kTypoAtMs + kGuessersAfterMs);
    Logins right;
    int typos_refused = 0;
    for (std::uint64_t at = kTypoAtMs; at + kTypoEveryMs < kHourMs; at += kTypoEveryMs) {
      siege.RunUntil(at);
      const auto typo = throttle.TakeTurn(station, at);
      if (!typo) ++typos_refused;
      const std::uint64_t right_at =
          at + (right_after_ms != 0 ? right_after_ms : typo ? typo->wait_ms + typo->pause_ms : 0);
      siege.RunUntil(right_at);
      right.Add(srvtest::LoginWait(throttle, station, right_at));
    }
    siege.RunUntil(kHourMs);
    state.counters["checks_per_s"] = siege.checked() / (kHourMs / 1000.0);
    state.counters["right_longest_ms"] = static_cast<double>(right.longest_ms);
    state.counters["right_refused"] = right.refused;
    state.counters["typos_refused"] = typos_refused;
    state.counters["tries"] = static_cast<double>(kHourMs / kTypoEveryMs);
  }
}
BENCHMARK(BM_OneTypoThenGuessers)
    ->ArgNames({"guessers", "right_after_ms"})
    ->Args({48, 0})
    ->Args({1000, 0})
    ->Args({48, 3000})
    ->Args({1000, 3000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Relayed opens forged from many addresses for the hour: 12 guessers claiming an ever new
// console for each check and, with askers, 48 more claiming one console each again and again.
// Every 3 s a console new to the server logs in through a relay the administrator logged in
// through before, and a new direct address mistypes once and sends the right password as soon
// as the typo is answered: the longest waits of those checks and how many were not carried out,
// beside the claims' checks carried out and refused per second.
void BM_ClaimsFromManyAddresses(benchmark::State& state) {
  const int forgers = static_cast<int>(state.range(0));
  const int askers = static_cast<int>(state.range(1));
  const std::uint32_t relay = htonl(0x0C000001);
  for (auto _ : state) {
    GuessThrottle throttle;
    srvtest::LoginWait(throttle, srvtest::ClientAt(0x0D000001, relay), 0);
    srvtest::GuessSiege feeders(throttle, 12, srvtest::GuessSiege::Addresses::ever_new, 0x0A000000, htonl(0x0C100000));
    feeders.ClaimFrom(forgers);
    srvtest::GuessSiege again(throttle, askers, srvtest::GuessSiege::Addresses::fixed, 0x09000000, htonl(0x0C100000));
    again.ClaimFrom(forgers);
    Logins through_relay, after_typo;
    std::uint32_t newcomer = 0x0E000000;
    for (std::uint64_t at = kLoginEveryMs; at < kHourMs; at += kLoginEveryMs) {
      feeders.RunUntil(at);
      again.RunUntil(at);
      through_relay.Add(srvtest::LoginWait(throttle, srvtest::ClientAt(++newcomer, relay), at));
      const GuessSource typist = srvtest::ClientAt(++newcomer);
      const auto typo = throttle.TakeTurn(typist, at);
      const std::uint64_t right_at = at + (typo ? typo->wait_ms + typo->pause_ms : 0);
      feeders.RunUntil(right_at);
      again.RunUntil(right_at);
      after_typo.Add(srvtest::LoginWait(throttle, typist, right_at));
    }
    feeders.RunUntil(kHourMs);
    again.RunUntil(kHourMs);
    const double seconds = kHourMs / 1000.0;
    state.counters["claims_checked_per_s"] = (feeders.checked() + again.checked()) / seconds;
    state.counters["claims_refused_per_s"] = (feeders.refused() + again.refused()) / seconds;
    state.counters["relay_console_longest_ms"] = static_cast<double>(through_relay.longest_ms);
    state.counters["relay_console_refused"] = through_relay.refused;
    state.counters["after_typo_longest_ms"] = static_cast<double>(after_typo.longest_ms);
    state.counters["after_typo_refused"] = after_typo.refused;
    state.counters["logins"] = static_cast<double>(kHourMs / kLoginEveryMs - 1);
  }
}
BENCHMARK(BM_ClaimsFromManyAddresses)
    ->ArgNames({"forgers", "askers"})
    ->Args({10, 0})
    ->Args({200, 0})
    ->Args({10, 48})
    ->Args({200, 48})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
