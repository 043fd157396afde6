// raidserver under attack, as a real program over loopback: password guessing from many
// addresses, with view-only sessions or holding the full-access one, directly or through a
// gateway, while the administrator logs in from his usual address, after a restart too, and
// from addresses that never logged in; and peers that only send session closes. The
// administrator's right password is always checked and accepted; Log.dat grows only with real
// sessions and stays within its bound, the consoles' tail read spanning the records moved
// aside.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <limits>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "adapter/trc.h"
#include "platform/system/burst_cut.h"
#include "platform/system/descriptor_limit.h"
#include "raidserver/connection_count.h"
#include "raidserver/guess_throttle.h"
#include "raidserver/rpc_interface.h"
#include "raidserver/server_log.h"
#include "raidserver/transport_cmds.h"
#include "tests/raidserver/forged_claim_flood.h"
#include "tests/raidserver/server_fixture.h"
#include "tests/support/waits.h"

namespace srvtest {
namespace {

constexpr std::int64_t kWrongPassword = -1;
constexpr std::int64_t kLogTail = 158;  // a Log.dat read that answers the tail alone

using Clock = std::chrono::steady_clock;

// The time from a request's sending to the answer of the same or a later one: whatever the
// server did in between happened within it.
struct Span {
  Clock::time_point from;
  Clock::time_point to;
  bool Overlaps(const Span& other) const { return from < other.to && other.from < to; }
};

// What the guessers were answered, over all of them.
struct GuessTally {
  std::atomic<int> opens_answered{0};  // whatever their status: each has its record
  std::atomic<int> checked_wrong{0};
  std::atomic<int> not_checked{0};
  std::atomic<int> right_answered_wrong{0};
  std::atomic<int> right_accepted{0};
  std::atomic<int> other{0};
  // A full-access session of a guesser whose right password was accepted, from the check to
  // the close: an administrator's full access, which no other client shares meanwhile.
  void HeldFullAccess(Span span) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_full_access_.push_back(span);
  }
  bool AnyHeldFullAccessDuring(const Span& span) {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(held_full_access_.begin(), held_full_access_.end(),
                       [&](const Span& held) { return held.Overlaps(span); });
  }

 private:
  std::mutex mutex_;
  std::vector<Span> held_full_access_;
};

// How each guesser guesses.
struct Guessing {
  int rounds = 400;
  // Every eighth round it tries the right password; once accepted, it counts as a client that
  // logged in.
  bool knows_password = true;
  // False: it opens and closes sessions alone, with no password check.
  bool checks = true;
};

// One guessing address: connect, open a session of `access`, a password check, close; again
// and again until told to stop or its rounds are spent.
void Guess(const std::string& server, const std::string& host, std::int32_t access,
           rs::test::TestAddress from, Guessing guessing, const std::atomic<bool>& stop, GuessTally& tally) {
  for (int round = 0; round < guessing.rounds && !stop; ++round) {
    Client client(server, from);
    if (!client.connected()) continue;
    const Reply open = client.Open(host, access);
    if (open.status != Reply{}.status) ++tally.opens_answered;
    if (!guessing.checks) {
      if (open.status == TRC_ST_OK) client.Call(TRC_CLOSE_SESSION, static_cast<std::int32_t>(open.word()));
      continue;
    }
    const bool right = guessing.knows_password && round % 8 == 7;
    const auto asked = Clock::now();
    const std::int64_t status = client.CheckPassword(right ? "secret" : "guess").status;
    if (status == kWrongPassword) {
      ++(right ? tally.right_answered_wrong : tally.checked_wrong);
    } else if (status == TRC_ST_FAILED) {
      ++tally.not_checked;
    } else if (status == TRC_ST_OK && right) {
      ++tally.right_accepted;
    } else {
      ++tally.other;
    }
    if (open.status == TRC_ST_OK) {
      client.Call(TRC_CLOSE_SESSION, access == TRC_ACCESS_VIEW_ONLY ? static_cast<std::int32_t>(open.word()) : 0);
    }
    if (access == TRC_ACCESS_FULL && right && status == TRC_ST_OK) tally.HeldFullAccess({asked, Clock::now()});
  }
}

// A guesser from each address of the block against the machine's server `host`, with sessions
// of `access`, until the siege ends; its tally kept in `tally`.
class Siege {
 public:
  Siege(const TestMachine& machine, const std::string& host, std::int32_t access,
        const rs::test::TestAddressBlock& guessers, GuessTally& tally, Guessing guessing = {})
      : start_(Clock::now()) {
    for (int i = 0; i < guessers.count; ++i) {
      threads_.emplace_back(Guess, machine.address(), host, access, guessers.at(i), guessing, std::cref(stop_),
                            std::ref(tally));
    }
  }
  Siege(const Siege&) = delete;
  Siege& operator=(const Siege&) = delete;
  ~Siege() { End(); }
  // Stops the guessers and waits until they have; how long the siege lasted.
  Clock::duration End() {
    stop_ = true;
    for (auto& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
    return Clock::now() - start_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
  const Clock::time_point start_;
};

// The administrator's login: a full-access open, tried again while full access is taken for
// up to `retry_for`, then the check of `password` and the close. The check's status, or the last
// open's when no open succeeded. With `lost`, a check not carried out is tried again too, and
// its span kept there: his open may have been a claim on full access that another client's
// right password, checked first, ended. `around_check` is told (false) right before each check is
// sent and (true) right after it is answered.
std::int64_t AdministratorLogin(const std::string& server, const std::string& host,
                                rs::test::TestAddress from, Clock::duration retry_for,
                                const std::string& password = "secret",
                                std::vector<Span>* lost = nullptr,
                                const std::function<void(bool answered)>& around_check = {}) {
  const auto give_up = Clock::now() + retry_for;
  for (;;) {
    Client admin(server, from);
    const Reply open = admin.Open(host, TRC_ACCESS_FULL);
    if (open.status == TRC_ST_FULL_ACCESS_TAKEN && Clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    if (open.status != TRC_ST_OK) return open.status;
    if (around_check) around_check(false);
    const auto asked = Clock::now();
    const std::int64_t checked = admin.CheckPassword(password).status;
    if (around_check) around_check(true);
    if (checked == TRC_ST_FAILED && lost != nullptr && Clock::now() < give_up) {
      lost->push_back({asked, Clock::now()});
      continue;
    }
    admin.Call(TRC_CLOSE_SESSION, 0);
    return checked;
  }
}

// The server's 2 s turns take 200 ms of a sieged machine, its 16 s 1.6 s.
constexpr double kScale = 10;

// A machine on a clock kScale times as fast, with the password "secret", its server running.
class SiegedMachine : public TestMachine {
 public:
  SiegedMachine(const std::string& host_name, std::string_view address_row)
      : TestMachine(host_name, rs::test::test_address(address_row), "8ld") {
    SetClockScale(kScale);
    SetPassword("secret");
    Start();
  }
};

// The guessers' checks carried out over `machine_seconds`, at most: two lines of
// kServerTurnMs turns (new addresses, after a siege's worth at once, and failed ones, after
// the failures remembered for free), each giving turns up to the longest wait ahead; and for
// each right password, the address's first check after it and the failures it forgave.
double MostChecked(double machine_seconds, int right_accepted) {
  constexpr int kRoundsPerRightPassword = 8;
  const double line_turns = (machine_seconds * 1000 + static_cast<double>(kLongestTurnWaitMs)) /
                            static_cast<double>(kServerTurnMs) + 1;
  return kNewClientsAtOnce + kServerWideFreeFailures + 2 * line_turns +
         kRoundsPerRightPassword * right_accepted;
}

// Over a siege of `machine_seconds`: every login of the administrator, from his station and
// from addresses that never logged in, was checked and accepted; no guesser's right password
// was answered as wrong; the guessers' checks carried out stay within the lines' bounds.
void ExpectSiegeKeptNobodyOut(const std::vector<std::int64_t>& station_statuses,
                              const std::vector<std::int64_t>& newcomer_statuses, const GuessTally& tally,
                              double machine_seconds) {
  EXPECT_EQ(station_statuses, std::vector<std::int64_t>(station_statuses.size(), TRC_ST_OK));
  EXPECT_EQ(newcomer_statuses, std::vector<std::int64_t>(newcomer_statuses.size(), TRC_ST_OK));
  EXPECT_EQ(tally.right_answered_wrong, 0);
  EXPECT_GT(tally.checked_wrong, 0);
  EXPECT_LE(tally.checked_wrong + tally.right_accepted, MostChecked(machine_seconds, tally.right_accepted))
      << "in " << machine_seconds << " s of the machine's time";
}

TEST(RaidserverAttack, AdministratorLogsInWhileManyAddressesGuess) {
  SiegedMachine machine("SIEGE", "raidserver.attack.SIEGE");
  // The administrator's station has logged in before: an address with history.
  const rs::test::TestAddress station = rs::test::test_address("raidserver.attack.admin");
  ASSERT_EQ(AdministratorLogin(machine.address(), "SIEGE", station, {}), TRC_ST_OK);
  const rs::test::TestAddressBlock newcomers = rs::test::test_address_block("raidserver.attack.newcomers");

  const rs::test::TestAddressBlock guessers = rs::test::test_address_block("raidserver.attack.guessers");
  ASSERT_EQ(guessers.count, 64);
  GuessTally tally;
  Siege siege(machine, "SIEGE", TRC_ACCESS_VIEW_ONLY, guessers, tally);

  // Every 3 s of the machine's time for 42 s the administrator logs in with full access, from
  // his station, which has not failed since, and from an address that never logged in. Each
  // check is carried out and accepted.
  constexpr int kLogins = 14;
  const auto every = std::chrono::milliseconds(static_cast<int>(3000 / kScale));
  std::vector<std::int64_t> statuses, newcomer_statuses;
  std::chrono::milliseconds longest{0};
  for (int login = 0; login < kLogins; ++login) {
    std::this_thread::sleep_for(every);
    Client admin(machine.address(), station);
    const Reply open = admin.Open("SIEGE", TRC_ACCESS_FULL);
    const auto asked = Clock::now();
    statuses.push_back(admin.CheckPassword("secret").status);
    longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked));
    if (open.status == TRC_ST_OK) admin.Call(TRC_CLOSE_SESSION, 0);
    newcomer_statuses.push_back(AdministratorLogin(machine.address(), "SIEGE", newcomers.at(login), {}));
  }
  const double machine_seconds = std::chrono::duration<double>(siege.End()).count() * kScale;

  std::printf("longest login %lld ms (machine: %.0f ms); guesses checked %d, not checked %d, in %.0f s of the machine\n",
              static_cast<long long>(longest.count()), static_cast<double>(longest.count()) * kScale,
              tally.checked_wrong + tally.right_accepted, tally.not_checked.load(), machine_seconds);
  ExpectSiegeKeptNobodyOut(statuses, newcomer_statuses, tally, machine_seconds);
  // A check without a turn is answered as not carried out, never as a wrong password.
  EXPECT_EQ(tally.other, 0);
  machine.Stop();
}

// Guessers that open the full-access session for each guess, and so hold it while they wait
// for their turns, keep the administrator out no longer than it takes to check his password.
// A guesser whose right password is checked holds full access as any administrator would: an
// administrator's claim ends when such a guesser's check comes first, and he tries again.
TEST(RaidserverAttack, GuessersHoldingFullAccessKeepTheAdministratorOutOfNothing) {
  SiegedMachine machine("FULLSIEGE", "raidserver.attack.FULLSIEGE");
  const rs::test::TestAddress station = rs::test::test_address("raidserver.attack.admin");
  constexpr auto kRetryFor = std::chrono::minutes(1);  // a guard: he is let in long before
  ASSERT_EQ(AdministratorLogin(machine.address(), "FULLSIEGE", station, kRetryFor), TRC_ST_OK);
  const rs::test::TestAddressBlock newcomers = rs::test::test_address_block("raidserver.attack.newcomers");

  const rs::test::TestAddressBlock guessers = rs::test::test_address_block("raidserver.attack.guessers");
  GuessTally tally;
  Siege siege(machine, "FULLSIEGE", TRC_ACCESS_FULL, guessers, tally);
  // 15 logins in 60 s of the machine's time from the station and from an address that never
  // logged in, each tried again on 157, or on a check not carried out, until he is let in.
  constexpr int kLogins = 15;
  std::vector<std::int64_t> statuses, newcomer_statuses;
  std::vector<Span> lost;
  std::chrono::milliseconds longest{0};
  for (int login = 0; login < kLogins; ++login) {
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(4000 / kScale)));
    const auto asked = Clock::now();
    statuses.push_back(AdministratorLogin(machine.address(), "FULLSIEGE", station, kRetryFor, "secret", &lost));
    longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked));
    newcomer_statuses.push_back(
        AdministratorLogin(machine.address(), "FULLSIEGE", newcomers.at(login), kRetryFor, "secret", &lost));
  }
  const double machine_seconds = std::chrono::duration<double>(siege.End()).count() * kScale;

  std::printf("longest login %lld ms; guesses checked %d, not checked %d, in %.0f s of the machine; "
              "%zu of the administrator's checks not carried out\n",
              static_cast<long long>(longest.count()), tally.checked_wrong + tally.right_accepted,
              tally.not_checked.load(), machine_seconds, lost.size());
  ExpectSiegeKeptNobodyOut(statuses, newcomer_statuses, tally, machine_seconds);
  // Guessers with wrong passwords never end his claim: each check not carried out came while a
  // guesser held full access with its right password.
  EXPECT_EQ(std::count_if(lost.begin(), lost.end(),
                          [&](const Span& check) { return !tally.AnyHeldFullAccessDuring(check); }),
            0)
      << "of " << lost.size() << " checks not carried out";
  machine.Stop();
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The administrator logs in from his station and mistypes once; 5 s later 48 addresses guess
// with full-access opens, keeping the line of failed addresses taken. Each time he mistypes
// again and then sends the right password, the wrong one is answered as wrong and the right
// one is checked and accepted as soon as the typo's pause has passed, before the turns that
// line has given the guessers: no more than one of their checks is carried out meanwhile, but
// for a rare try held up on the test's side.
TEST(RaidserverAttack, AStationThatMistypedOnceGetsInWhileAddressesGuess) {
  SiegedMachine machine("TYPO", "raidserver.attack.TYPO");
  const rs::test::TestAddress station = rs::test::test_address("raidserver.attack.admin");
  constexpr auto kRetryFor = std::chrono::minutes(1);  // a guard: he is let in long before
  ASSERT_EQ(AdministratorLogin(machine.address(), "TYPO", station, {}), TRC_ST_OK);
  ASSERT_EQ(AdministratorLogin(machine.address(), "TYPO", station, {}, "typo"), kWrongPassword);
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(5000 / kScale)));

  const rs::test::TestAddressBlock all_guessers = rs::test::test_address_block("raidserver.attack.guessers");
  const rs::test::TestAddressBlock guessers{all_guessers.net, all_guessers.first_host, 48};
  GuessTally tally;
  Siege siege(machine, "TYPO", TRC_ACCESS_FULL, guessers, tally, {.knows_password = false});
  // The guessers' checks carried out while each of his right passwords waited: their records.
  const auto failed_checks = [&] { return Count(machine.ReadSharedFile("Log.dat"), "$Authorization Failed from "); };
  std::size_t failed_before = 0;
  std::vector<std::size_t> checked_meanwhile;
  const auto count_meanwhile = [&](bool answered) {
    if (!answered) {
      failed_before = failed_checks();
    } else {
      checked_meanwhile.push_back(failed_checks() - failed_before);
    }
  };
  constexpr int kTries = 8;
  std::vector<std::int64_t> typos, rights;
  for (int i = 0; i < kTries; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(3000 / kScale)));
    if (i > 0) typos.push_back(AdministratorLogin(machine.address(), "TYPO", station, kRetryFor, "typo"));
    rights.push_back(AdministratorLogin(machine.address(), "TYPO", station, kRetryFor, "secret", nullptr, count_meanwhile));
  }
  siege.End();
  EXPECT_EQ(rights, std::vector<std::int64_t>(kTries, TRC_ST_OK));
  EXPECT_EQ(typos, std::vector<std::int64_t>(kTries - 1, kWrongPassword));
  EXPECT_GT(tally.checked_wrong, 0);
  EXPECT_LE(std::count_if(checked_meanwhile.begin(), checked_meanwhile.end(), [](std::size_t n) { return n > 1; }),
            kTries / 4)
      << ::testing::PrintToString(checked_meanwhile);
  machine.Stop();
}

// After a restart, the station the administrator logged in from before is checked at once
// while ever new addresses guess and keep the line of new addresses taken.
TEST(RaidserverAttack, AfterARestartTheAdministratorsStationIsCheckedWhileNewAddressesGuess) {
  SiegedMachine machine("RESTART", "raidserver.attack.RESTART");
  const rs::test::TestAddress station = rs::test::test_address("raidserver.attack.admin");
  ASSERT_EQ(AdministratorLogin(machine.address(), "RESTART", station, {}), TRC_ST_OK);
  machine.Stop();
  machine.Start();

  // More new addresses than the line checks at once: those left keep it taken for minutes.
  const rs::test::TestAddressBlock flood = rs::test::test_address_block("raidserver.attack.flood");
  ASSERT_GT(flood.count, kNewClientsAtOnce + static_cast<int>(kLongestTurnWaitMs / kServerTurnMs));
  GuessTally tally;
  Siege siege(machine, "RESTART", TRC_ACCESS_VIEW_ONLY, flood, tally);
  while (tally.not_checked == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  std::vector<std::int64_t> statuses;
  for (int login = 0; login < 3; ++login) {
    statuses.push_back(AdministratorLogin(machine.address(), "RESTART", station, {}));
  }
  siege.End();
  EXPECT_EQ(statuses, std::vector<std::int64_t>(3, TRC_ST_OK));
  EXPECT_EQ(tally.right_answered_wrong, 0);
  machine.Stop();
}

// Consoles guessing through a gateway keep the administrator, who comes through the same
// gateway from an address that never logged in, out of nothing.
TEST(RaidserverAttack, GuessersBehindAGatewayKeepTheAdministratorBehindItOutOfNothing) {
  SiegedMachine target("TARGET", "raidserver.attack.gateway.TARGET");
  TestMachine gateway("GATEWAY", rs::test::test_address("raidserver.attack.gateway.GATEWAY"), "8ld");
  gateway.AddHost("TARGET", target.address());
  gateway.Start();

  const rs::test::TestAddressBlock all_guessers = rs::test::test_address_block("raidserver.attack.guessers");
  const rs::test::TestAddressBlock guessers{all_guessers.net, all_guessers.first_host, 8};
  const rs::test::TestAddressBlock newcomers = rs::test::test_address_block("raidserver.attack.newcomers");
  GuessTally tally;
  Siege siege(gateway, "TARGET", TRC_ACCESS_VIEW_ONLY, guessers, tally);
  constexpr int kLogins = 10;
  std::vector<std::int64_t> statuses;
  for (int login = 0; login < kLogins; ++login) {
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(3000 / kScale)));
    statuses.push_back(AdministratorLogin(gateway.address(), "TARGET", newcomers.at(login), {}));
  }
  siege.End();
  EXPECT_EQ(statuses, std::vector<std::int64_t>(kLogins, TRC_ST_OK));
  EXPECT_GT(tally.checked_wrong, 0);
  EXPECT_EQ(tally.right_answered_wrong, 0);
  EXPECT_NE(target.ReadSharedFile("Log.dat").find("Authorization Failed from " + guessers.at(0).text() +
                                                  " via " + gateway.address()),
            std::string::npos);
  gateway.Stop();
  target.Stop();
}

// One address opens full access for ever new consoles it claims to relay, each with a wrong
// password, on 40 connections at once: the claims take the turns of relayed consoles new to
// the server, not those of new addresses. Every 2 s of the machine's time an address that
// never logged in gives the right password, and each is checked and accepted.
TEST(RaidserverAttack, ConsolesClaimedByOneAddressLeaveTheFirstLoginsToNewAddresses) {
  SiegedMachine machine("CLAIMS", "raidserver.attack.CLAIMS");
  const rs::test::TestAddress claimer = rs::test::test_address("raidserver.attack.claimer");
  const rs::test::TestAddressBlock newcomers = rs::test::test_address_block("raidserver.attack.claims_newcomers");
  std::atomic<bool> stop{false};
  std::atomic<std::uint32_t> next_console{0x0A000001};  // 10.0.0.1 on
  GuessTally tally;
  std::vector<std::thread> flood;
  for (int i = 0; i < 40; ++i) {
    flood.emplace_back([&] {
      while (!stop) {
        Client client(machine.address(), claimer);
        const Reply open = client.Call(TRC_OPEN_SESSION, TRC_ACCESS_FULL, kRelayedOpen,
                                       static_cast<std::int32_t>(htonl(next_console++)), 4, Text("CLAIMS"));
        if (open.status != TRC_ST_OK) continue;
        const std::int64_t status = client.CheckPassword("guess").status;
        ++(status == kWrongPassword  ? tally.checked_wrong
           : status == TRC_ST_FAILED ? tally.not_checked
                                     : tally.other);
      }
    });
  }
  // However long a busy machine takes: the claims have had every turn given at once, and are
  // refused turns further off.
  EXPECT_TRUE(rs::test::eventually(
      [&] { return tally.checked_wrong >= kNewClientsAtOnce && tally.not_checked > 0; }, std::chrono::minutes(2)));

  std::vector<std::int64_t> statuses;
  for (int login = 0; login < newcomers.count; ++login) {
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(2000 / kScale)));
    statuses.push_back(AdministratorLogin(machine.address(), "CLAIMS", newcomers.at(login), {}));
  }
  stop = true;
  for (std::thread& thread : flood) thread.join();
  EXPECT_EQ(statuses, std::vector<std::int64_t>(newcomers.count, TRC_ST_OK));
  EXPECT_EQ(tally.other, 0);
  std::printf("claims checked %d, not checked %d\n", tally.checked_wrong.load(), tally.not_checked.load());
  machine.Stop();
}

// Forged relayed opens from a hundred addresses, each claiming a console with a wrong password:
// twelve connections at once claim ever new consoles, and 28 more claim the consoles that
// failed once again and again, until each is checked a second time. Meanwhile the
// administrator logs in through a real relay, which he logged in through before, from consoles
// new to the target, and directly from addresses new to it that mistype once first: every
// right password is checked and accepted.
TEST(RaidserverAttack, ForgedRelaysFromManyAddressesKeepOutNeitherARelaysConsolesNorATypist) {
  SiegedMachine target("TARGET", "raidserver.attack.forged_relays.TARGET");
  TestMachine relay("RELAY", rs::test::test_address("raidserver.attack.forged_relays.RELAY"), "8ld");
  relay.AddHost("TARGET", target.address());
  relay.Start();
  const rs::test::TestAddressBlock forgers = rs::test::test_address_block("raidserver.attack.forged_relays.forgers");
  const rs::test::TestAddressBlock behind_relay =
      rs::test::test_address_block("raidserver.attack.forged_relays.behind_relay");
  const rs::test::TestAddressBlock typists = rs::test::test_address_block("raidserver.attack.forged_relays.typists");
  ASSERT_EQ(AdministratorLogin(relay.address(), "TARGET", behind_relay.at(0), {}), TRC_ST_OK);

  GuessTally tally;
  // True when the claim's wrong password was checked.
  const auto claim = [&](const ConsoleClaim& claim) {
    Client client(target.address(), claim.forger);
    const Reply open = client.Call(TRC_OPEN_SESSION, TRC_ACCESS_FULL, kRelayedOpen,
                                   static_cast<std::int32_t>(claim.console), 4, Text("TARGET"));
    if (open.status != TRC_ST_OK) return false;
    const std::int64_t status = client.CheckPassword("guess").status;
    ++(status == kWrongPassword ? tally.checked_wrong : status == TRC_ST_FAILED ? tally.not_checked : tally.other);
    return status == kWrongPassword;
  };
  ForgedClaimFlood flood(forgers, claim);
  // However long a busy machine takes: the claims have had every turn given at once and the
  // failures remembered for free, and are refused turns further off.
  EXPECT_TRUE(rs::test::eventually(
      [&] { return tally.checked_wrong >= kNewClientsAtOnce + kServerWideFreeFailures && tally.not_checked > 0; },
      std::chrono::minutes(2)));

  constexpr int kLogins = 8;
  std::vector<std::int64_t> relayed, typos, rights;
  for (int login = 0; login < kLogins; ++login) {
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(2000 / kScale)));
    relayed.push_back(AdministratorLogin(relay.address(), "TARGET", behind_relay.at(1 + login), {}));
    typos.push_back(AdministratorLogin(target.address(), "TARGET", typists.at(login), {}, "typo"));
    rights.push_back(AdministratorLogin(target.address(), "TARGET", typists.at(login), {}));
  }
  flood.Stop();
  std::printf("claims checked %d, not checked %d\n", tally.checked_wrong.load(), tally.not_checked.load());
  EXPECT_EQ(relayed, std::vector<std::int64_t>(kLogins, TRC_ST_OK)) << "through the relay";
  EXPECT_EQ(typos, std::vector<std::int64_t>(kLogins, kWrongPassword));
  EXPECT_EQ(rights, std::vector<std::int64_t>(kLogins, TRC_ST_OK)) << "after a typo";
  relay.Stop();
  target.Stop();
}

// The bytes of Log.dat and of its older generation, older first.
std::string WholeLog(const TestMachine& machine) {
  return machine.ReadSharedFile("Log.dat.old") + machine.ReadSharedFile("Log.dat");
}

// raidserver's descriptor limit, soft and hard, set from outside while it runs.
void LimitDescriptors(const TestMachine& machine, rlim_t descriptors) {
  const rlimit limit{descriptors, descriptors};
  ASSERT_EQ(::prlimit(machine.server_pid(), RLIMIT_NOFILE, &limit, nullptr), 0);
}

// One address that opens more idle connections than raidserver has descriptors holds its
// share of them and no more: a console from another address is served at once.
TEST(RaidserverAttack, IdleConnectionsFromOneAddressLeaveOtherConsolesServed) {
  constexpr int kIdle = 1100;
  // The test process holds the idle connections itself.
  if (rs::sys::raise_descriptor_limit() < kIdle + 100) GTEST_SKIP() << "too few descriptors for the test";
  TestMachine machine("IDLEFLOOD", rs::test::test_address("raidserver.attack.IDLEFLOOD"), "8ld");
  machine.SetPassword("secret");
  machine.Start();
  LimitDescriptors(machine, 1024);
  const rs::test::TestAddress flooder = rs::test::test_address("raidserver.attack.idle_flooder");
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < kIdle; ++i) {
    idle.push_back(std::make_unique<Client>(machine.address(), flooder));
    ASSERT_TRUE(idle.back()->connected()) << i;
  }
  // Served within the client's receive time-out, long before the idle connections are dropped.
  Client console(machine.address(), rs::test::test_address("raidserver.attack.admin"));
  ASSERT_EQ(console.Open("IDLEFLOOD", TRC_ACCESS_FULL).status, TRC_ST_OK);
  EXPECT_EQ(console.CheckPassword("secret").status, TRC_ST_OK);
  console.Call(TRC_CLOSE_SESSION, 0);
  // The flooder's connections beyond its share were closed at once.
  EXPECT_TRUE(idle.back()->ClosedByServer());
  machine.Stop();
}

// Twenty addresses open idle connections, each address within its own share, until every
// place of a raidserver with 1,024 descriptors is taken and more. The administrator's station
// takes the place of the oldest idle connection of the address that holds the most, and an
// address that never logged in that of one holding more: each is served. The crowd's first
// address logged in before, on a connection it keeps: the station takes its other places, but
// never that one.
TEST(RaidserverAttack, ACrowdOfIdleConnectionsFromManyAddressesKeepsNoAdministratorOut) {
  const rs::test::TestAddressBlock guessers = rs::test::test_address_block("raidserver.attack.guessers");
  const rs::test::TestAddressBlock crowd{guessers.net, guessers.first_host, 20};
  constexpr int kEach = kConnectionsPerAddress;
  if (rs::sys::raise_descriptor_limit() < static_cast<std::uint64_t>(crowd.count * kEach + 100)) {
    GTEST_SKIP() << "too few descriptors for the test";
  }
  TestMachine machine("CROWDED", rs::test::test_address("raidserver.attack.CROWDED"), "8ld");
  machine.SetPassword("secret");
  machine.Start();
  const rs::test::TestAddress station = rs::test::test_address("raidserver.attack.admin");
  ASSERT_EQ(AdministratorLogin(machine.address(), "CROWDED", station, {}), TRC_ST_OK);
  LimitDescriptors(machine, 1024);
  // The crowd's first address logs in and gives full access back, but keeps that connection
  // open as the oldest of its own.
  Client checked(machine.address(), crowd.at(0));
  ASSERT_EQ(checked.Open("CROWDED", TRC_ACCESS_FULL).status, TRC_ST_OK);
  ASSERT_EQ(checked.CheckPassword("secret").status, TRC_ST_OK);
  ASSERT_EQ(checked.Call(TRC_CLOSE_SESSION, 0).status, TRC_ST_OK);

  std::vector<std::unique_ptr<Client>> idle;
  for (int a = 0; a < crowd.count; ++a) {
    for (int i = a == 0 ? 1 : 0; i < kEach; ++i) {
      idle.push_back(std::make_unique<Client>(machine.address(), crowd.at(a)));
      ASSERT_TRUE(idle.back()->connected()) << a << " " << i;
    }
  }
  // The first as soon as the places the crowd took from each other have closed.
  ASSERT_TRUE(rs::test::eventually(
      [&] { return AdministratorLogin(machine.address(), "CROWDED", station, {}) == TRC_ST_OK; },
      std::chrono::minutes(1)));
  constexpr int kLogins = 10;
  const rs::test::TestAddressBlock newcomers = rs::test::test_address_block("raidserver.attack.newcomers");
  std::vector<std::int64_t> statuses, newcomer_statuses;
  for (int login = 0; login < kLogins; ++login) {
    statuses.push_back(AdministratorLogin(machine.address(), "CROWDED", station, {}));
    Client newcomer(machine.address(), newcomers.at(login));
    const Reply open = newcomer.Open("CROWDED", TRC_ACCESS_VIEW_ONLY);
    newcomer_statuses.push_back(open.status);
    if (open.status == TRC_ST_OK) newcomer.Call(TRC_CLOSE_SESSION, static_cast<std::int32_t>(open.word()));
  }
  EXPECT_EQ(statuses, std::vector<std::int64_t>(kLogins, TRC_ST_OK));
  EXPECT_EQ(newcomer_statuses, std::vector<std::int64_t>(kLogins, TRC_ST_OK));
  EXPECT_EQ(checked.Call(RS_ADAPTER_COUNTS).status, TRC_ST_OK) << "the checked connection kept its place";
  EXPECT_TRUE(idle.front()->ClosedByServer()) << "the oldest idle connection of the first address gave its place up";
  machine.Stop();
}

// Guessers that reconnect as fast as they are answered, against a raidserver with few
// descriptors: their finished connections give their descriptors back at once, and the
// administrator's right password is always checked and accepted, never counted as a failure.
TEST(RaidserverAttack, ASiegeUnderALowDescriptorLimitLeavesTheAdministratorsPasswordAccepted) {
  SiegedMachine machine("LIMITED", "raidserver.attack.LIMITED");
  const rs::test::TestAddress station = rs::test::test_address("raidserver.attack.admin");
  ASSERT_EQ(AdministratorLogin(machine.address(), "LIMITED", station, {}), TRC_ST_OK);
  LimitDescriptors(machine, 256);

  const rs::test::TestAddressBlock guessers = rs::test::test_address_block("raidserver.attack.guessers");
  GuessTally tally;
  // The guessers go on until the administrator is done.
  Siege siege(machine, "LIMITED", TRC_ACCESS_VIEW_ONLY, guessers, tally, {.rounds = std::numeric_limits<int>::max()});
  while (tally.not_checked < 500) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  constexpr int kLogins = 10;
  std::vector<std::int64_t> statuses;
  for (int login = 0; login < kLogins; ++login) {
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(1000 / kScale)));
    const int before = tally.not_checked;
    statuses.push_back(AdministratorLogin(machine.address(), "LIMITED", station, {}));
    // Each login while the guessers reconnect at once after every check not carried out.
    while (tally.not_checked < before + 100) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  siege.End();
  EXPECT_EQ(statuses, std::vector<std::int64_t>(kLogins, TRC_ST_OK));
  EXPECT_EQ(tally.right_answered_wrong, 0);
  EXPECT_EQ(WholeLog(machine).find("Authorization Failed from " + station.text() + "&"), std::string::npos);
  const std::string events = rs::test::read_file(machine.root() + "/System32/winevt/Application.log");
  EXPECT_EQ(events.find("10024 is the error"), std::string::npos) << "accept ran out of descriptors";
  machine.Stop();
}

// A siege long enough that its own records of connections would fill Log.dat and its older
// generation twice over: each guesser's run of the same record is cut after a few, and every
// failed password check is still in the log.
TEST(RaidserverAttack, EveryFailedPasswordCheckOfASiegeStaysInTheLog) {
  SiegedMachine machine("LOGSIEGE", "raidserver.attack.LOGSIEGE");
  const rs::test::TestAddressBlock guessers = rs::test::test_address_block("raidserver.attack.guessers");
  GuessTally tally;
  Siege siege(machine, "LOGSIEGE", TRC_ACCESS_VIEW_ONLY, guessers, tally);
  // The rounds whose two connection records, some 70 bytes each, would fill both files.
  constexpr int kRounds = 2 * static_cast<int>(kLogDatBoundBytes) / 120;
  const auto rounds = [&] {
    return tally.checked_wrong + tally.not_checked + tally.right_answered_wrong + tally.right_accepted + tally.other;
  };
  // However long a busy machine takes for them: the limit only ends a siege that stalled.
  const bool reached = rs::test::eventually([&] { return rounds() >= kRounds; }, std::chrono::minutes(10),
                                            std::chrono::milliseconds(50));
  siege.End();
  ASSERT_TRUE(reached) << rounds() << " of " << kRounds << " rounds";

  const std::string log = WholeLog(machine);
  EXPECT_GT(tally.checked_wrong, 0);
  EXPECT_EQ(Count(log, "$Authorization Failed from "), static_cast<std::size_t>(tally.checked_wrong.load()));
  EXPECT_LT(Count(log, "$Connected (View Only) from "), static_cast<std::size_t>(rounds()) / 4);
  EXPECT_TRUE(std::regex_search(log, std::regex(" similar records( from \\d+ addresses)? were left out\\)&")));
  machine.Stop();
}

// Kept records of `what` in Log.dat and its older generation, and the ones their notes say
// were left out, of one client or of many.
std::size_t KeptAndNoted(const std::string& log, const std::string& what) {
  std::size_t n = 0;
  const std::regex record("\\$" + what + "( \\((\\d+) similar records? (from \\d+ address(es)? )?(was|were) left out\\))?&");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), record); it != std::sregex_iterator(); ++it) {
    n += (*it)[2].matched ? std::stoul((*it)[2]) : 1;
  }
  return n;
}

// One client's sessions, one after another: a few of its records of each kind are kept, and
// as the server stops it notes how many it left out.
TEST(RaidserverAttack, OneClientsRunOfTheSameRecordIsCutAndNotedWhenTheServerStops) {
  TestMachine machine("CUTNOTE", rs::test::test_address("raidserver.CUTNOTE"), "8ld");
  machine.Start();
  const rs::test::TestAddress viewer_at = rs::test::test_address("raidserver.CUTNOTE.viewer");
  constexpr int kSessions = 20;
  for (int i = 0; i < kSessions; ++i) {
    Client viewer(machine.address(), viewer_at);
    const Reply open = viewer.Open("CUTNOTE", TRC_ACCESS_VIEW_ONLY);
    ASSERT_EQ(open.status, TRC_ST_OK);
    ASSERT_EQ(viewer.Call(TRC_CLOSE_SESSION, static_cast<std::int32_t>(open.word())).status, TRC_ST_OK);
  }
  const std::string connected = "Connected \\(View Only\\) from " + viewer_at.text();
  const std::string disconnected = "Disconnected from " + viewer_at.text();
  EXPECT_LT(KeptAndNoted(WholeLog(machine), connected), static_cast<std::size_t>(kSessions));
  machine.Stop();
  const std::string log = WholeLog(machine);
  EXPECT_EQ(KeptAndNoted(log, connected), static_cast<std::size_t>(kSessions)) << log;
  EXPECT_EQ(KeptAndNoted(log, disconnected), static_cast<std::size_t>(kSessions)) << log;
}

// The records of `what` written in each second of the log's times (the time of day is not
// the machine's: a second of it is 10 s of a sieged machine's clock).
std::map<std::string, int> WrittenEachSecond(const std::string& log, const std::string& what) {
  std::map<std::string, int> counts;
  const std::regex record("\\*([^\\n]*)\\n@" + what + "&\\n");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), record); it != std::sregex_iterator(); ++it) {
    ++counts[(*it)[1]];
  }
  return counts;
}

// Sessions from 200 addresses as fast as they are answered, with failed password checks among
// them, until their records would fill Log.dat and its older generation, each address's own
// run too short to be cut. The records of that kind are cut over all the addresses, a note for
// the kind counts those left out, and the server's record of its start and every failed
// password check stay in the log.
TEST(RaidserverAttack, ASiegeFromManyAddressesLeavesTheServersOwnRecordsInTheLog) {
  SiegedMachine machine("MANYLOG", "raidserver.attack.MANYLOG");
  const std::string booted = "@i$RAID_SERV Service Booted&";
  ASSERT_NE(machine.ReadSharedFile("Log.dat").find(booted), std::string::npos);

  const rs::test::TestAddressBlock flood = rs::test::test_address_block("raidserver.attack.flood");
  const rs::test::TestAddressBlock all_guessers = rs::test::test_address_block("raidserver.attack.guessers");
  GuessTally sessions, guesses;
  Siege sessions_siege(machine, "MANYLOG", TRC_ACCESS_VIEW_ONLY, flood, sessions,
                       {.rounds = std::numeric_limits<int>::max(), .checks = false});
  Siege guessing(machine, "MANYLOG", TRC_ACCESS_VIEW_ONLY, {all_guessers.net, all_guessers.first_host, 8}, guesses,
                 {.rounds = std::numeric_limits<int>::max(), .knows_password = false});
  // Two records of some 65 bytes each: uncut, the sessions fill both files.
  constexpr int kSessions = 2 * static_cast<int>(kLogDatBoundBytes) / 120;
  // However long a busy machine takes for them: the limit only ends a siege that stalled.
  const bool reached = rs::test::eventually([&] { return sessions.opens_answered >= kSessions; },
                                            std::chrono::minutes(10), std::chrono::milliseconds(50));
  sessions_siege.End();
  guessing.End();
  ASSERT_TRUE(reached) << sessions.opens_answered.load() << " of " << kSessions << " sessions";
  machine.Stop();

  const std::string log = WholeLog(machine);
  EXPECT_NE(log.find(booted), std::string::npos);
  EXPECT_GT(guesses.checked_wrong, 0);
  EXPECT_EQ(Count(log, "$Authorization Failed from "), static_cast<std::size_t>(guesses.checked_wrong.load()));
  // A second of the log's times overlaps two of the cut's 10 s windows at most.
  const std::string connected = "Connected \\(View Only\\) from [0-9.]+";
  for (const auto& [second, written] : WrittenEachSecond(log, "c\\$" + connected)) {
    EXPECT_LE(written, 2 * rs::sys::kKindRecordsKept) << second;
  }
  EXPECT_EQ(KeptAndNoted(log, connected), static_cast<std::size_t>(sessions.opens_answered + guesses.opens_answered));
  EXPECT_TRUE(std::regex_search(log, std::regex(" similar records from \\d+ addresses were left out\\)&")));
}

TEST(RaidserverAttack, CloseFramesWithoutASessionLeaveNoRecord) {
  TestMachine machine("CLOSEFLOOD", rs::test::test_address("raidserver.CLOSEFLOOD"), "8ld");
  machine.Start();
  Client console(machine.address());
  const Reply open = console.Open("CLOSEFLOOD", TRC_ACCESS_VIEW_ONLY);
  ASSERT_EQ(open.status, TRC_ST_OK);
  ASSERT_EQ(console.Call(TRC_CLOSE_SESSION, static_cast<std::int32_t>(open.word())).status, TRC_ST_OK);
  const std::string after_session = machine.ReadSharedFile("Log.dat");
  EXPECT_NE(after_session.find("$Disconnected from "), std::string::npos)
      << "a session's close is recorded";

  // A peer that never opened a session, and one whose session is already closed.
  Client stranger(machine.address());
  constexpr int kFrames = 3000;
  for (int i = 0; i < kFrames; ++i) {
    ASSERT_EQ(stranger.Call(TRC_CLOSE_SESSION, i % 64).status, TRC_ST_FAILED) << i;
    ASSERT_EQ(console.Call(TRC_CLOSE_SESSION, static_cast<std::int32_t>(open.word())).status, TRC_ST_FAILED) << i;
  }
  EXPECT_EQ(machine.ReadSharedFile("Log.dat").size(), after_session.size())
      << "bytes written for " << 2 * kFrames << " close frames without a session";
  machine.Stop();
}

TEST(RaidserverAttack, FullLogMovesAsideAndTheTailReadSpansBoth) {
  TestMachine machine("ROTATE", rs::test::test_address("raidserver.ROTATE"), "8ld");
  machine.SetPassword("secret");
  // A Log.dat a few records short of its bound.
  const std::string record = "*Tue Dec 15 11:59:07 2026\n@i$filler&\n";
  std::string filler;
  while (filler.size() + 4 * record.size() < kLogDatBoundBytes) filler += record;
  machine.WriteSharedFile("Log.dat", filler);
  machine.Start();

  Client admin(machine.address());
  ASSERT_EQ(admin.Open("ROTATE", TRC_ACCESS_FULL).status, TRC_ST_OK);
  ASSERT_EQ(admin.CheckPassword("secret").status, TRC_ST_OK);
  for (int i = 0; i < 20; ++i) {
    Client viewer(machine.address());
    const Reply open = viewer.Open("ROTATE", TRC_ACCESS_VIEW_ONLY);
    ASSERT_EQ(open.status, TRC_ST_OK);
    ASSERT_EQ(viewer.Call(TRC_CLOSE_SESSION, static_cast<std::int32_t>(open.word())).status, TRC_ST_OK);
  }
  const std::string older = machine.ReadSharedFile("Log.dat.old");
  const std::string current = machine.ReadSharedFile("Log.dat");
  EXPECT_TRUE(older.compare(0, filler.size(), filler) == 0) << "the full file moved aside whole";
  EXPECT_LE(older.size(), kLogDatBoundBytes);
  EXPECT_LT(current.size(), TRC_MAX_FRAME_DATA) << "Log.dat started afresh";
  EXPECT_NE(current.find("$Disconnected from "), std::string::npos);

  // The console's read of the last 61440 bytes sees the records on both sides of the move.
  const std::string whole = older + current;
  const Reply tail = admin.Call(RS_READ_LOG, 0, 0, 0, TRC_MAX_FRAME_DATA);
  EXPECT_EQ(tail.status, kLogTail);
  EXPECT_TRUE(std::string(tail.data.begin(), tail.data.end()) == whole.substr(whole.size() - TRC_MAX_FRAME_DATA));

  // Emptying the log empties both: nothing from before shows again.
  ASSERT_EQ(admin.Call(RS_CLEAR_LOG).status, TRC_ST_OK);
  EXPECT_EQ(WholeLog(machine).size(), 0u);
  const Reply empty = admin.Call(RS_READ_LOG, 0, 0, 0, TRC_MAX_FRAME_DATA);
  EXPECT_EQ(empty.status, TRC_ST_OK);
  EXPECT_TRUE(empty.data.empty());
  machine.Stop();
}

}  // namespace
}  // namespace srvtest
