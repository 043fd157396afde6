// Guessers on a password throttle in machine time that moves only as the siege is run: each
// guessing address asks for a check as soon as its last one is answered (after the wait for its
// turn and the pause of its wrong guess), or kRetryMs after it got no turn.
#pragma once

#include <cstdint>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

#include "raidserver/guess_throttle.h"

namespace srvtest {

class GuessSiege {
 public:
  // A new connection, session and check after a check without a turn.
  static constexpr std::uint64_t kRetryMs = 100;
  enum class Addresses { fixed, ever_new };

  // `guessers` guessing at once from the addresses `first` (host order) on, each relayed `via`
  // (network order; 0 for none), from time `start_ms`. With ever_new each ask comes from an
  // address never used before.
  GuessSiege(GuessThrottle& throttle, int guessers, Addresses addresses, std::uint32_t first,
             std::uint32_t via = 0, std::uint64_t start_ms = 0);
  // Relayed claims from `relays` peers, `via` and the addresses after it: a fixed guesser's
  // console keeps its peer, and the ever new consoles take the peers in turn.
  void ClaimFrom(int relays) { relays_ = relays; }

  // Carries out the asks due before `until_ms`.
  void RunUntil(std::uint64_t until_ms);
  int checked() const { return checked_; }
  int refused() const { return refused_; }
  // Checks that were their address's first failure: once each, unless an address that keeps
  // guessing is forgotten.
  int first_failures() const { return first_failures_; }

 private:
  GuessThrottle& throttle_;
  Addresses addresses_;
  std::uint32_t first_;
  std::uint32_t via_;
  int relays_ = 1;
  std::uint32_t next_new_;
  // (when, guesser), the earliest first.
  std::priority_queue<std::pair<std::uint64_t, int>, std::vector<std::pair<std::uint64_t, int>>,
                      std::greater<>>
      asks_;
  int checked_ = 0;
  int refused_ = 0;
  int first_failures_ = 0;
};

// The administrator's check of the right password from `client` at `now_ms`: how long it
// waited for its turn, or none when it was not carried out. A check carried out logs the client
// in.
std::optional<std::uint64_t> LoginWait(GuessThrottle& throttle, const GuessSource& client,
                                       std::uint64_t now_ms);

// A client of the address (host order), relayed `via` (network order).
GuessSource ClientAt(std::uint32_t address, std::uint32_t via = 0);

}  // namespace srvtest
