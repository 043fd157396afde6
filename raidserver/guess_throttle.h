// Password checks take turns per client address, so a guesser gains nothing by opening a new
// connection for each guess: the pause a failure earns belongs to the address, not to the
// connection. Above a bound of failures remembered server-wide (many addresses guessing), the
// addresses that have failed also wait for their turns in one server-wide line. An address
// without remembered failures is checked at once, whatever the others do: guessing from other
// addresses never keeps the administrator out.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

// The pause after an address's n-th failed password check in a row (n >= 1): it doubles with
// each failure up to a cap, so guessing is slow and a mistyped password costs little.
std::uint32_t FailedCheckPauseMs(int failures);

// An address that has not had a turn for this long after its last one starts afresh; waiting
// that out guesses more slowly than the longest pause allows.
inline constexpr std::uint64_t kGuessForgetMs = 60'000;
// Above this many failures remembered server-wide, the turns of the addresses that have failed
// are spaced by kServerTurnMs.
inline constexpr int kServerWideFreeFailures = 64;
inline constexpr std::uint64_t kServerTurnMs = 250;
// A turn further off than this is not given: the check is not carried out, so no connection
// waits near the server's idle limit.
inline constexpr std::uint64_t kLongestTurnWaitMs = 16'000;

class GuessThrottle {
 public:
  struct Turn {
    std::uint64_t wait_ms;   // before the check is carried out
    std::uint64_t pause_ms;  // after it, before a failed check is answered
  };
  // The next turn of the address (IPv4, network order) at `now_ms`, or none when it is further
  // off than kLongestTurnWaitMs. An address without remembered failures has its turn at once.
  // A check counts as failed from its turn on, so checks sent at once on several connections
  // queue behind each other.
  std::optional<Turn> TakeTurn(std::uint32_t peer, std::uint64_t now_ms);
  // A check that succeeded: the address's failures are forgotten.
  void Succeeded(std::uint32_t peer);

 private:
  struct Peer {
    int failures = 0;
    std::uint64_t next_turn_ms = 0;
  };
  void ForgetQuietPeers(std::uint64_t now_ms);

  std::mutex mutex_;
  std::unordered_map<std::uint32_t, Peer> peers_;
  int failures_ = 0;  // over all remembered addresses
  std::uint64_t next_server_turn_ms_ = 0;
};

// The one throttle of the process's connections.
GuessThrottle& password_guess_throttle();
