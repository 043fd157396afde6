// Password guessing on raidserver's throttle in simulated time: guessers at 1, 64 and 1,000
// fixed addresses that never stop, and 64 guessers that take an address never used before for
// each guess. For an hour of the machine's time: the checks carried out per second (and so the
// days a dictionary of 100,000 words takes), and every 3 s the administrator's login, from the
// station he logged in from before (after a restart too: the station is read from the file)
// and from an address that never logged in: the longest wait for his check and the checks not
// carried out at all. And 48 and 1,000 guessers that start 5 s after the administrator mistyped
// his password once: the wait of his right password after each of his typos, sent as soon as
// the typo is answered and 3 s later.
#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK_MAIN();
