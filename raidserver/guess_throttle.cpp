/*
 * Places each password check in time. TakeTurn combines the client's own pause with a shared Line
 * where one applies, and counts the check as failed up front; LoggedIn and NotFailed take that
 * failure back. Failures are summed per Peer, per FailedGroup and, for relayed consoles, per
 * Relay, and CountFailures and Forget keep these sums in step. All state sits under mutex_, except
 * that SaveLogins writes the file outside it, under save_mutex_.
 */
#include "raidserver/guess_throttle.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "raidserver/login_file.h"

namespace {

constexpr std::uint32_t kFirstFailedCheckPauseMs = 500;
constexpr std::uint32_t kFailedCheckPauseCapMs = 8000;
// Quiet clients are looked for at most this often; one that asks is looked at on its own.
constexpr std::uint64_t kSweepEveryMs = 1000;

}  // namespace

// Doubles from 500 ms for each failure after the first: 1 → 500, 2 → 1000, 3 → 2000, 4 → 4000, and
// 5 or more → 8000. A count of 0 or less also gives 500.
std::uint32_t FailedCheckPauseMs(int failures) {
  std::uint32_t pause = kFirstFailedCheckPauseMs;
  for (int n = 1; n < failures && pause < kFailedCheckPauseCapMs; ++n) pause *= 2;
  return std::min(pause, kFailedCheckPauseCapMs);
}

std::uint64_t GuessThrottle::Line::NextTurn(std::uint64_t earliest) const {
  // The slack lets at_once turns share one instant. For Line{128} it is 127 × 2000 ms, so after an
  // idle spell 128 Takes at the same now all get now, and the 129th waits 2000 ms. Line{1} has no
  // slack, so its turns are spaced 2000 ms apart.
  return std::max(earliest, spaced_until_ms_ > slack_ms_ ? spaced_until_ms_ - slack_ms_ : 0);
}

void GuessThrottle::Line::Take(std::uint64_t turn) {
  spaced_until_ms_ = std::max(spaced_until_ms_, turn) + kServerTurnMs;
}

std::uint64_t LongestFailedTurnWaitMs(int failures, bool logged_in_before) {
  // For example, 3 failures from a client that never logged in give 16000 / 4 = 4000 ms, while a
  // station with 3 failures gets 16000 / 3 = 5333 ms.
  return kLongestTurnWaitMs / static_cast<std::uint64_t>(failures + (logged_in_before ? 0 : 1));
}

GuessThrottle::Key GuessThrottle::KeyOf(const GuessSource& client) {
  // via goes in the high 32 bits, so the same address connecting directly and relayed gets two
  // different keys.
  return static_cast<Key>(client.via) << 32 | client.address;
}

bool GuessThrottle::Quiet(const Peer& peer, std::uint64_t now_ms) {
  // Measured from the later of the next turn and the last ask, so a client that keeps asking in
  // vain never becomes quiet.
  return now_ms >= std::max(peer.next_turn_ms, peer.last_asked_ms) + kGuessForgetMs;
}

GuessThrottle::FailedGroup& GuessThrottle::GroupOf(Key key, const Peer& peer) {
  if (peer.station) return stations_;
  return CountsForItsRelay(key, peer) ? relayed_ : others_;
}

void GuessThrottle::CountFailures(Key key, Peer& peer, int count) {
  peer.failures += count;
  if (CountsForItsRelay(key, peer)) {
    CountRelayFailures(RelayOf(key), count);
  } else {
    GroupOf(key, peer).failures += count;
  }
}

void GuessThrottle::CountRelayFailures(std::uint32_t relay, int count) {
  auto it = relays_.find(relay);
  if (it == relays_.end()) {
    // A relay forgotten meanwhile has nothing left to take back.
    if (count <= 0) return;
    it = relays_.emplace(relay, Relay{}).first;
  }
  // The relay's count is clamped at zero, and relayed_ moves by the same amount, so it stays the
  // sum of its relays' failures.
  const int counted = std::max(count, -it->second.failures);
  it->second.failures += counted;
  relayed_.failures += counted;
}

std::uint64_t GuessThrottle::LongestRelayedWaitFor(std::uint32_t relay, int failures) const {
  // A console's own failures beyond its first count for it beside its relay's, so that of a
  // relay's consoles the one that failed least goes first.
  int cost = std::max(failures - 1, 0);
  if (const auto it = relays_.find(relay); it != relays_.end()) {
    // For example, a console with 2 failures, whose relay has 5 failures and 16 refused asks, has
    // cost 1 + 5 + 2 = 8. That gives 16000 / 9 = 1777 ms if a console logged in through the relay,
    // otherwise 16000 / 16 = 1000 ms.
    cost += it->second.failures + it->second.refused / kRefusedAsksPerFailure;
  }
  return LongestRelayedTurnWaitMs(cost, relay_logins_.contains(relay));
}

GuessThrottle::Peers::iterator GuessThrottle::Forget(Peers::iterator peer, Failures failures) {
  // Only a quiet relayed console that is no station leaves its failures behind with its relay;
  // every other forgotten client takes its failures back.
  if (failures == Failures::forgiven || !CountsForItsRelay(peer->first, peer->second)) {
    CountFailures(peer->first, peer->second, -peer->second.failures);
  }
  return peers_.erase(peer);
}

void GuessThrottle::ForgetQuietPeers(std::uint64_t now_ms) {
  if (now_ms < next_sweep_ms_) return;
  next_sweep_ms_ = now_ms + kSweepEveryMs;
  for (auto it = peers_.begin(); it != peers_.end();) {
    it = Quiet(it->second, now_ms) ? Forget(it, Failures::kept_by_relay) : std::next(it);
  }
  for (auto it = relays_.begin(); it != relays_.end();) {
    if (now_ms < it->second.active_until_ms + kGuessForgetMs) {
      ++it;
      continue;
    }
    // A relay's failures leave relayed_ together with the relay itself.
    relayed_.failures -= it->second.failures;
    it = relays_.erase(it);
  }
}

void GuessThrottle::RememberLogin(Key key) {
  if (!logins_.contains(key)) {
    if (logins_.size() >= kRememberedLogins) {
      // At the bound, the entry with the smallest login number (the oldest login) is dropped, and
      // its relay's count in relay_logins_ drops with it.
      const auto oldest = std::min_element(logins_.begin(), logins_.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
      if (const std::uint32_t relay = RelayOf(oldest->first); relay != 0 && --relay_logins_[relay] == 0) {
        relay_logins_.erase(relay);
      }
      logins_.erase(oldest);
    }
    if (const std::uint32_t relay = RelayOf(key); relay != 0) ++relay_logins_[relay];
  }
  logins_[key] = ++logins_counted_;
}

int GuessThrottle::RememberLoginsIn(const std::string& path) {
  int error = 0;
  // The file is read before the lock is taken. Its entries are numbered in file order, which
  // SaveLogins writes back oldest first.
  const std::vector<GuessSource> clients = ReadLoginFile(path, &error);
  std::lock_guard<std::mutex> lock(mutex_);
  logins_file_ = path;
  for (const GuessSource& client : clients) RememberLogin(KeyOf(client));
  return error;
}

std::optional<GuessThrottle::Turn> GuessThrottle::TakeTurn(const GuessSource& client,
                                                           std::uint64_t now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  ForgetQuietPeers(now_ms);
  const Key key = KeyOf(client);
  auto known = peers_.find(key);
  if (known != peers_.end() && Quiet(known->second, now_ms)) {
    Forget(known, Failures::kept_by_relay);
    known = peers_.end();
  }
  const bool clean = known == peers_.end();
  // A known client keeps the station flag it had at its first failure; only a clean client is
  // looked up in logins_.
  const bool station = clean ? logins_.contains(key) : known->second.station;
  const bool for_relay = client.via != 0 && !station;
  std::uint64_t start = clean ? now_ms : std::max(now_ms, known->second.next_turn_ms);
  Line* line = nullptr;
  // A clean client that is no station uses a new-client line, while a clean station is checked at
  // once. A known client joins its group's line only when the group has 64 or more failures
  // remembered.
  if (clean) {
    if (!station) line = for_relay ? &new_relayed_consoles_ : &new_clients_;
  } else if (FailedGroup& group = GroupOf(key, known->second); group.failures >= kServerWideFreeFailures) {
    line = &group.line;
  }
  if (line != nullptr) start = line->NextTurn(start);
  std::uint64_t longest_wait = kLongestTurnWaitMs;
  if (line != nullptr && for_relay) {
    longest_wait = LongestRelayedWaitFor(client.via, clean ? 0 : known->second.failures);
  } else if (line != nullptr && line != &new_clients_) {
    longest_wait = LongestFailedTurnWaitMs(known->second.failures, station);
  }
  if (start - now_ms > longest_wait) {
    // Asking again and again is not being quiet; a client without history leaves none, but a
    // relay's consoles asking in vain cost the relay.
    if (!clean) known->second.last_asked_ms = now_ms;
    if (for_relay) {
      Relay& relay = relays_[client.via];
      relay.refused = std::min(relay.refused + 1, kMostRefusedCounted);
      relay.active_until_ms = std::max(relay.active_until_ms, now_ms);
    }
    return std::nullopt;
  }

  // For example, a clean direct client at an idle line gets wait 0, 1 failure and pause 500.
  // Asking again 100 ms later, with its group below the bound, it starts at its next turn: wait
  // 400, 2 failures, pause 1000.
  if (line != nullptr) line->Take(start);
  Peer& entry = peers_[key];
  if (clean) entry.station = station;
  CountFailures(key, entry, 1);
  const std::uint64_t pause = FailedCheckPauseMs(entry.failures);
  entry.next_turn_ms = start + pause;
  entry.last_asked_ms = now_ms;
  if (for_relay) {
    Relay& relay = relays_[client.via];
    // The relay stays active until its console's pause ends, so the sweep keeps the relay's
    // standing meanwhile.
    relay.active_until_ms = std::max(relay.active_until_ms, entry.next_turn_ms);
  }
  return Turn{start - now_ms, pause};
}

int GuessThrottle::LoggedIn(const GuessSource& client) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const Key key = KeyOf(client);
    if (const auto it = peers_.find(key); it != peers_.end()) Forget(it, Failures::forgiven);
    RememberLogin(key);
  }
  // The file is written after mutex_ is released, so checks never wait on the file.
  return SaveLogins();
}

int GuessThrottle::SaveLogins() {
  std::lock_guard<std::mutex> saving(save_mutex_);
  std::string path;
  std::vector<std::pair<std::uint64_t, Key>> ordered;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (logins_file_.empty()) return 0;
    path = logins_file_;
    for (const auto& [key, number] : logins_) ordered.emplace_back(number, key);
  }
  std::sort(ordered.begin(), ordered.end());
  std::vector<GuessSource> clients;
  clients.reserve(ordered.size());
  for (const auto& [number, key] : ordered) {
    clients.push_back({static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32)});
  }
  // A file that cannot be written leaves the logins remembered until the process ends; the
  // next login writes it whole again.
  const int error = WriteLoginFile(path, clients);
  const bool first_failure = error != 0 && !save_failing_;
  save_failing_ = error != 0;
  // Only the first failure in a run of failed writes is reported, and a successful write resets
  // save_failing_.
  return first_failure ? error : 0;
}

bool GuessThrottle::LoggedInBefore(const GuessSource& client) {
  std::lock_guard<std::mutex> lock(mutex_);
  return logins_.contains(KeyOf(client));
}

void GuessThrottle::NotFailed(const GuessSource& client) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = peers_.find(KeyOf(client));
  if (it == peers_.end()) return;
  CountFailures(it->first, it->second, -1);
  // When no failures are left, the entry is erased, so the client's next check starts clean.
  if (it->second.failures == 0) peers_.erase(it);
}

GuessThrottle& password_guess_throttle() {
  static GuessThrottle throttle;
  return throttle;
}
