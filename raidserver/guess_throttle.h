// Password checks take turns per client address, so a guesser gains nothing by opening a new
// connection for each guess: the pause a failure earns belongs to the address, not to the
// connection. Checks from addresses without any history (no remembered failure, no login)
// take their turns in one server-wide line, so guessing from ever new addresses is as slow as
// that line; above a bound of failures remembered server-wide (many addresses guessing), the
// addresses that have failed wait in the same line. An address that logged in before and has
// not failed since is checked at once, whatever the others do: guessing from other addresses
// never keeps the administrator out of his usual address.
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
// are taken in the server-wide line too.
inline constexpr int kServerWideFreeFailures = 64;
// The spacing of the server-wide line's turns: a dictionary of 100,000 words takes more than
// two days through it, while a lone new address is checked at once.
inline constexpr std::uint64_t kServerTurnMs = 2'000;
// A turn further off than this is not given: the check is not carried out, so no connection
// waits near the server's idle limit.
inline constexpr std::uint64_t kLongestTurnWaitMs = 16'000;
// Addresses remembered for their logins; beyond this many the oldest login is forgotten.
inline constexpr std::size_t kRememberedLogins = 1024;

class GuessThrottle {
 public:
  struct Turn {
    std::uint64_t wait_ms;   // before the check is carried out
    std::uint64_t pause_ms;  // after it, before a failed check is answered
  };
  // The next turn of the address (IPv4, network order) at `now_ms`, or none when it is further
  // off than kLongestTurnWaitMs. A check counts as failed from its turn on, so checks sent at
  // once on several connections queue behind each other.
  std::optional<Turn> TakeTurn(std::uint32_t peer, std::uint64_t now_ms);
  // The full-access password was right: the address's failures are forgotten and it counts as
  // one that logged in.
  void LoggedIn(std::uint32_t peer, std::uint64_t now_ms);
  // A turn whose check did not fail after all (not carried out, or another entry's password
  // that was right): it is not counted as a failure.
  void NotFailed(std::uint32_t peer);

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
  std::unordered_map<std::uint32_t, std::uint64_t> logins_;  // address -> time of its last login
};

// The one throttle of the process's connections.
GuessThrottle& password_guess_throttle();
