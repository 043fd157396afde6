// Relayed opens forged from many addresses against a real raidserver, each claiming a console
// with a wrong password: twelve connections at once claim ever new consoles, and 28 more claim
// the consoles that failed once again and again until each is checked a second time. Beside
// that volume, every 500 ms the administrator logs in through a real relay he logged in
// through before, from a console new to the target, and directly from an address new to it
// that mistypes once first: the longest wait of each right password, in the machine's time,
// and how many were not checked at all. The target runs on a fast clock; its relay does not.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "adapter/trc.h"
#include "raidserver/rpc_interface.h"
#include "tests/raidserver/forged_claim_flood.h"
#include "tests/raidserver/server_fixture.h"
#include "tests/support/test_addresses.h"

namespace {

constexpr double kScale = 10;  // the server's 2 s turns take 200 ms
constexpr auto kAttack = std::chrono::seconds(20);  // 200 s of the machine's time
constexpr auto kLoginEvery = std::chrono::milliseconds(500);
constexpr std::int64_t kPasswordRefused = -1;

using Clock = std::chrono::steady_clock;

// A full-access open naming `host` and the check of `password`, from `from`: the check's status
// and how long it took in the machine's milliseconds.
std::pair<std::int64_t, double> Login(const std::string& server, const std::string& host, rs::test::TestAddress from,
                                      const std::string& password) {
  srvtest::Client client(server, from);
  const srvtest::Reply open = client.Open(host, TRC_ACCESS_FULL);
  if (open.status != TRC_ST_OK) return {open.status, 0};
  const auto asked = Clock::now();
  const std::int64_t status = client.CheckPassword(password).status;
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - asked).count() * kScale;
  client.Call(TRC_CLOSE_SESSION, 0);
  return {status, ms};
}

// The longest wait of the right passwords and how many were not accepted.
struct Logins {
  double longest_ms = 0;
  int refused = 0;
  void Add(const std::pair<std::int64_t, double>& login) {
    if (login.first == TRC_ST_OK) {
      longest_ms = std::max(longest_ms, login.second);
    } else {
      ++refused;
    }
  }
};

void BM_ForgedRelaysBesideARealRelay(benchmark::State& state) {
  const int forger_count = static_cast<int>(state.range(0));
  srvtest::TestMachine target("TARGET", rs::test::test_address("bench.forged_relays.TARGET"), "8ld");
  target.SetClockScale(kScale);
  target.SetPassword("secret");
  target.Start();
  srvtest::TestMachine relay("RELAY", rs::test::test_address("bench.forged_relays.RELAY"), "8ld");
  relay.AddHost("TARGET", target.address());
  relay.Start();
  const rs::test::TestAddressBlock forgers = rs::test::test_address_block("bench.forged_relays.forgers");
  const rs::test::TestAddressBlock behind_relay = rs::test::test_address_block("bench.forged_relays.behind_relay");
  const rs::test::TestAddressBlock typists = rs::test::test_address_block("bench.forged_relays.typists");
  Login(relay.address(), "TARGET", behind_relay.at(0), "secret");

  for (auto _ : state) {
    std::atomic<int> checked{0}, not_checked{0};
    const auto claim = [&](const srvtest::ConsoleClaim& claim) {
      srvtest::Client client(target.address(), claim.forger);
      const srvtest::Reply open = client.Call(TRC_OPEN_SESSION, TRC_ACCESS_FULL, kRelayedOpen,
                                              static_cast<std::int32_t>(claim.console), 4, srvtest::Text("TARGET"));
      const bool wrong = open.status == TRC_ST_OK && client.CheckPassword("guess").status == kPasswordRefused;
      ++(wrong ? checked : not_checked);
      return wrong;
    };
    srvtest::ForgedClaimFlood flood({forgers.net, forgers.first_host, forger_count}, claim);
    Logins through_relay, after_typo;
    int login = 0;
    const auto start = Clock::now();
    while (Clock::now() - start < kAttack && login + 1 < std::min(behind_relay.count, typists.count)) {
      std::this_thread::sleep_for(kLoginEvery);
      through_relay.Add(Login(relay.address(), "TARGET", behind_relay.at(1 + login), "secret"));
      Login(target.address(), "TARGET", typists.at(login), "typo");
      after_typo.Add(Login(target.address(), "TARGET", typists.at(login), "secret"));
      ++login;
    }
    while (Clock::now() - start < kAttack) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    flood.Stop();
    const double machine_seconds = std::chrono::duration<double>(Clock::now() - start).count() * kScale;
    state.SetIterationTime(machine_seconds);
    state.counters["forger_addresses"] = forger_count;
    state.counters["claims_checked_per_s"] = checked.load() / machine_seconds;
    state.counters["claims_not_checked_per_s"] = not_checked.load() / machine_seconds;
    state.counters["logins"] = login;
    state.counters["relay_console_longest_ms"] = through_relay.longest_ms;
    state.counters["relay_console_refused"] = through_relay.refused;
    state.counters["after_typo_longest_ms"] = after_typo.longest_ms;
    state.counters["after_typo_refused"] = after_typo.refused;
  }
  relay.Stop();
  target.Stop();
}
BENCHMARK(BM_ForgedRelaysBesideARealRelay)
    ->ArgNames({"forgers"})
    ->Arg(10)
    ->Arg(40)
    ->Arg(200)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
