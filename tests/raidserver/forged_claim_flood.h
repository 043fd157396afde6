// Forged claims of consoles from a block of addresses, each with a wrong password: twelve
// connections at once claim ever new consoles, and 28 more claim the consoles that failed once
// again and again until each is checked a second time; until the flood is stopped. The load of
// the forged-relay attack test and its benchmark, which open and tally each claim their way.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/test_addresses.h"

namespace srvtest {

struct ConsoleClaim {
  rs::test::TestAddress forger;
  std::uint32_t console;  // network order
};

class ForgedClaimFlood {
 public:
  // True when the claim's wrong password was checked. Called from every flood thread at once.
  using ClaimFunction = std::function<bool(const ConsoleClaim&)>;

  // Starts the flood: the claims leave from the addresses of `forgers` in turn, the consoles
  // counting up from 10.0.0.1.
  ForgedClaimFlood(rs::test::TestAddressBlock forgers, ClaimFunction claim);
  ~ForgedClaimFlood();
  ForgedClaimFlood(const ForgedClaimFlood&) = delete;
  ForgedClaimFlood& operator=(const ForgedClaimFlood&) = delete;

  // Ends every claim loop and waits for the threads.
  void Stop();

 private:
  void ClaimFresh();
  void ClaimFailedAgain();

  const rs::test::TestAddressBlock forgers_;
  const ClaimFunction claim_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint32_t> next_console_{0x0A000001};  // 10.0.0.1 on
  std::atomic<int> next_forger_{0};
  std::mutex failed_once_lock_;
  std::vector<ConsoleClaim> failed_once_;
  std::vector<std::thread> threads_;
};

}  // namespace srvtest
