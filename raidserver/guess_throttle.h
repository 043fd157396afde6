// Password checks take turns per client, so a guesser gains nothing by opening a new connection
// for each guess: the pause a failure earns belongs to the client, not to the connection. A
// client is its address; for a session that another raidserver relays, it is the console's
// address behind that server together with the server's own, the connection's peer. Anyone can
// claim an address in a relayed open, but only beside his own: the turns, failures and logins
// of the clients a peer claims are that peer's alone.
//
// Server-wide lines bound guessing from many addresses, kept apart so that none waits behind
// another: the checks of clients without history (no remembered failure, no login), so
// guessing from ever new addresses is as slow as that line; and, above a bound of failures
// remembered, the checks of the clients that have failed, where the client with the fewest
// failures goes first. Relayed consoles have lines of their own, one for those without history
// and one for those that failed, and their failures count against their relay alone, never
// beside those of the addresses that connect directly: a peer claiming ever new consoles holds
// up no address, nor does it spend the failures remembered for free of the others. In the
// relayed lines the relay earns the standing of its consoles, kept per relay for as long as it
// asks: the relay whose consoles have failed and asked in vain least goes first, one through
// which no console logged in counting as if they had failed more, so the turns go round among
// relays rather than to whoever asks most often or from the most addresses, and a relay the
// administrators log in through goes before those that are new or failed much. The clients
// that logged in before (the administrators' stations) are counted apart from all others:
// their failures, that bound and that line are their own. So a station that has not failed
// since its login is checked at once, and one that mistyped waits for the pause its own
// failures earned, whatever the others do: only failures of stations, above the bound, put it
// in a line (where it counts one failure fewer). The clients that logged in can be kept in a
// file, so that this holds after a restart too.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

// The pause after a client's n-th failed password check in a row (n >= 1): it doubles with
// each failure up to a cap, so guessing is slow and a mistyped password costs little.
std::uint32_t FailedCheckPauseMs(int failures);

// A client that has neither asked for a check nor had a turn for this long starts afresh;
// waiting that out guesses more slowly than the longest pause allows.
inline constexpr std::uint64_t kGuessForgetMs = 60'000;
// Above this many failures remembered of the clients that never logged in, or of those that
// did, the turns of those of them that have failed are taken in a server-wide line.
inline constexpr int kServerWideFreeFailures = 64;
// The spacing of each server-wide line's turns: a dictionary of 100,000 words takes more than
// two days through one.
inline constexpr std::uint64_t kServerTurnMs = 2'000;
// Clients without history checked at once after their line has been idle, before its turns are
// spaced: the first checks of a siege from many addresses that starts at once pass, and a
// client new after them finds the line free again.
inline constexpr int kNewClientsAtOnce = 128;
// A turn further off than this is not given: the check is not carried out, so no connection
// waits near the server's idle limit.
inline constexpr std::uint64_t kLongestTurnWaitMs = 16'000;
// How far off a turn in a line of failed clients may be for a client with `failures`
// remembered: kLongestTurnWaitMs shared by its failures, and by one more for a client that
// never logged in. A turn is taken by a client that reaches it, so of the clients that wait
// for the line, the one with the fewest failures has the next turn: a client's wait grows with
// its own failures, not with the others', and as each turn adds a failure, the turns go round
// among the clients that wait rather than to whoever asks most often.
std::uint64_t LongestFailedTurnWaitMs(int failures, bool logged_in_before);
// A relay through which no console logged in counts as many failures more than its consoles
// have: its consoles reach an eighth of kLongestTurnWaitMs into a relayed line at most, so a
// relay through which consoles logged in, while its consoles have failed fewer than four times,
// always finds a turn past theirs, whatever their number.
inline constexpr int kNewRelayFailures = 7;
// The asks of a relay's consoles refused a turn that cost its standing as much as one failure.
inline constexpr int kRefusedAsksPerFailure = 8;
// How far off a turn in a line of relayed consoles may be for a console of a relay whose
// consoles have failed, or asked in vain, as many times as `cost` failures:
// kLongestTurnWaitMs shared by one more than its cost, and by kNewRelayFailures more unless
// consoles logged in through it (`logged_consoles_in`). Each turn a relay takes adds a
// failure, so the turns go round among the relays that wait.
constexpr std::uint64_t LongestRelayedTurnWaitMs(int cost, bool logged_consoles_in) {
  return kLongestTurnWaitMs / (static_cast<std::uint64_t>(cost + (logged_consoles_in ? 0 : kNewRelayFailures)) + 1);
}
// Clients remembered for their logins; beyond this many the one whose login is oldest is
// forgotten.
inline constexpr std::size_t kRememberedLogins = 1024;

// Who a password check comes from: the client's IPv4 address and, for a relayed session, the
// relaying server's (0 for a direct connection), both in network byte order.
struct GuessSource {
  std::uint32_t address = 0;
  std::uint32_t via = 0;
  bool operator==(const GuessSource&) const = default;
};

class GuessThrottle {
 public:
  struct Turn {
    std::uint64_t wait_ms;   // before the check is carried out
    std::uint64_t pause_ms;  // after it, before a failed check is answered
  };
  // Keeps the clients that logged in in the file at `path` as well: those it names count as
  // logged in from now on, and it is written anew at each login. 0, or the errno for which
  // something that stands there could not be read (for the caller to say).
  int RememberLoginsIn(const std::string& path);
  // The client's next turn at `now_ms`, or none when it is further off than
  // kLongestTurnWaitMs. A check counts as failed from its turn on, so checks sent at once on
  // several connections queue behind each other.
  std::optional<Turn> TakeTurn(const GuessSource& client, std::uint64_t now_ms);
  // The full-access password was right: the client's failures are forgotten and it counts as
  // one that logged in. 0, or the errno for which the file could not be written, at the first
  // write of a run that fails (for the caller to say once; the logins stay remembered in
  // memory until the process ends).
  int LoggedIn(const GuessSource& client);
  // True when the client is remembered for a login (since the start, or in the file).
  bool LoggedInBefore(const GuessSource& client);
  // A turn whose check did not fail after all (not carried out, or another entry's password
  // that was right): it is not counted as a failure.
  void NotFailed(const GuessSource& client);

 private:
  using Key = std::uint64_t;
  static Key KeyOf(const GuessSource& client);

  // A line of turns that many clients share: one every kServerTurnMs, and up to `at_once` of
  // them at once after it has been idle.
  class Line {
   public:
    explicit Line(int at_once) : slack_ms_(static_cast<std::uint64_t>(at_once - 1) * kServerTurnMs) {}
    // The line's first turn no sooner than `earliest`.
    std::uint64_t NextTurn(std::uint64_t earliest) const;
    void Take(std::uint64_t turn);

   private:
    std::uint64_t slack_ms_;
    std::uint64_t spaced_until_ms_ = 0;  // the turns taken so far, spaced, end here
  };
  struct Peer {
    int failures = 0;
    std::uint64_t next_turn_ms = 0;
    std::uint64_t last_asked_ms = 0;
    bool station = false;  // it had logged in when it first failed
  };
  // The standing of a relay (a peer that sent relayed opens) earned by its consoles that are
  // no stations.
  struct Relay {
    // Its consoles' failures, kept when a quiet console is forgotten: only a login or a check
    // not carried out takes one back, and the relay's own quiet forgets them all.
    int failures = 0;
    int refused = 0;  // its consoles' asks refused a turn, up to kMostRefusedCounted
    std::uint64_t active_until_ms = 0;  // its last ask, or the end of its last turn's pause
  };
  static constexpr int kMostRefusedCounted = 1 << 24;
  // The failures remembered of one group of clients, and the line of their turns above the
  // bound.
  struct FailedGroup {
    int failures = 0;
    Line line{1};
  };
  using Peers = std::unordered_map<Key, Peer>;
  static bool Quiet(const Peer& peer, std::uint64_t now_ms);
  static std::uint32_t RelayOf(Key key) { return static_cast<std::uint32_t>(key >> 32); }
  // A relayed console that is no station: its failures are its relay's.
  static bool CountsForItsRelay(Key key, const Peer& peer) { return RelayOf(key) != 0 && !peer.station; }
  FailedGroup& GroupOf(Key key, const Peer& peer);
  // Adds `count` (negative: takes back) to the failures of a client and of its group and, for
  // a relayed console that is no station, of its relay.
  void CountFailures(Key key, Peer& peer, int count);
  // Adds `count` to the failures of the relay's consoles, never below none.
  void CountRelayFailures(std::uint32_t relay, int count);
  // The longest wait for a turn in a relayed line of a console of `relay` that has failed
  // `failures` times.
  std::uint64_t LongestRelayedWaitFor(std::uint32_t relay, int failures) const;
  // Drops a client; the one after it. A client that logged in takes its failures with it; a
  // quiet relayed console leaves them to its relay.
  enum class Failures { forgiven, kept_by_relay };
  Peers::iterator Forget(Peers::iterator peer, Failures failures);
  void ForgetQuietPeers(std::uint64_t now_ms);
  // Counts a login of the client in logins_, and forgets the oldest beyond the bound.
  void RememberLogin(Key key);
  // Writes the remembered clients to the file, the oldest login first; as LoggedIn answers.
  int SaveLogins();

  std::mutex mutex_;
  Peers peers_;
  std::uint64_t next_sweep_ms_ = 0;
  Line new_clients_{kNewClientsAtOnce};
  Line new_relayed_consoles_{kNewClientsAtOnce};
  std::unordered_map<std::uint32_t, Relay> relays_;  // by the relay's address, network order
  FailedGroup others_;    // the direct clients that are no stations
  FailedGroup relayed_;   // the relayed consoles that are no stations: their relays' failures
  FailedGroup stations_;
  std::unordered_map<Key, std::uint64_t> logins_;  // client -> the number of its last login
  // Relay -> the clients it relayed in logins_.
  std::unordered_map<std::uint32_t, int> relay_logins_;
  std::uint64_t logins_counted_ = 0;
  std::string logins_file_;  // empty: logins kept in memory alone
  // Held across a write of the file, so a later login's file is never overwritten by an
  // earlier one's.
  std::mutex save_mutex_;
  bool save_failing_ = false;  // the last write failed; under save_mutex_
};

// The one throttle of the process's connections.
GuessThrottle& password_guess_throttle();
