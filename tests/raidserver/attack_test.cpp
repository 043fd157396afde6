// raidserver under attack, as a real program over loopback: password guessing from many
// addresses while the administrator logs in from a clean one. The administrator's right
// password is always checked and accepted.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "adapter/trc.h"
#include "tests/raidserver/server_fixture.h"

namespace srvtest {
namespace {

constexpr std::int64_t kWrongPassword = -1;

using Clock = std::chrono::steady_clock;

// What the guessers were answered, over all of them.
struct GuessTally {
  std::atomic<int> checked_wrong{0};
  std::atomic<int> not_checked{0};
  std::atomic<int> right_answered_wrong{0};
  std::atomic<int> right_accepted{0};
  std::atomic<int> other{0};
};

// One guessing address: connect, view-only open, a password check, close; again and again
// until told to stop or its rounds are spent. Every eighth round it tries the right password.
void Guess(const std::string& server, rs::test::TestAddress from, const std::atomic<bool>& stop,
           GuessTally& tally) {
  constexpr int kMostRounds = 400;
  for (int round = 0; round < kMostRounds && !stop; ++round) {
    Client client(server, from);
    if (!client.connected()) continue;
    const Reply open = client.Open("SIEGE", TRC_ACCESS_VIEW_ONLY);
    const bool right = round % 8 == 7;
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
    if (open.status == TRC_ST_OK) client.Call(TRC_CLOSE_SESSION, static_cast<std::int32_t>(open.word()));
  }
}

TEST(RaidserverAttack, AdministratorLogsInWhileManyAddressesGuess) {
  constexpr double kScale = 10;  // the server's 250 ms turns take 25 ms, its 16 s 1.6 s
  TestMachine machine("SIEGE", rs::test::test_address("raidserver.attack.SIEGE"), "8ld");
  machine.SetClockScale(kScale);
  machine.SetPassword("secret");
  machine.Start();

  const rs::test::TestAddressBlock guessers = rs::test::test_address_block("raidserver.attack.guessers");
  ASSERT_EQ(guessers.count, 64);
  std::atomic<bool> stop{false};
  GuessTally tally;
  std::vector<std::thread> threads;
  const auto attack_start = Clock::now();
  for (int i = 0; i < guessers.count; ++i) {
    threads.emplace_back(Guess, machine.address(), guessers.at(i), std::cref(stop), std::ref(tally));
  }

  // Every 3 s of the machine's time the administrator logs in with full access from an
  // address that has never failed. Each check is carried out at once and accepted.
  constexpr int kLogins = 10;
  const auto every = std::chrono::milliseconds(static_cast<int>(3000 / kScale));
  std::vector<std::int64_t> statuses;
  std::chrono::milliseconds longest{0};
  for (int login = 0; login < kLogins; ++login) {
    std::this_thread::sleep_for(every);
    Client admin(machine.address(), rs::test::test_address("raidserver.attack.admin"));
    const Reply open = admin.Open("SIEGE", TRC_ACCESS_FULL);
    const auto asked = Clock::now();
    statuses.push_back(admin.CheckPassword("secret").status);
    longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked));
    if (open.status == TRC_ST_OK) admin.Call(TRC_CLOSE_SESSION, 0);
  }
  stop = true;
  for (auto& thread : threads) thread.join();
  const double machine_seconds =
      std::chrono::duration<double>(Clock::now() - attack_start).count() * kScale;

  EXPECT_EQ(statuses, std::vector<std::int64_t>(kLogins, TRC_ST_OK));
  std::printf("longest login %lld ms (machine: %.0f ms); guesses checked %d, not checked %d, in %.0f s of the machine\n",
              static_cast<long long>(longest.count()), static_cast<double>(longest.count()) * kScale,
              tally.checked_wrong + tally.right_accepted, tally.not_checked.load(), machine_seconds);
  // A right password is never answered as wrong, from a guessing address either: a check
  // without a turn is answered as not carried out.
  EXPECT_EQ(tally.right_answered_wrong, 0);
  EXPECT_EQ(tally.other, 0);
  EXPECT_GT(tally.checked_wrong, 0);
  // The guessers stay slowed: beyond the checks of an address without remembered failures
  // (its first, its first after a minute without a turn, its first after a success, and a
  // few before the line starts), their checks share one line of 250 ms turns.
  const double free_checks = guessers.count * (2 + machine_seconds / 60) + tally.right_accepted;
  const double most_checked = free_checks + machine_seconds * 4;
  EXPECT_LE(tally.checked_wrong + tally.right_accepted, most_checked)
      << "in " << machine_seconds << " s of the machine's time";
  machine.Stop();
}

}  // namespace
}  // namespace srvtest
