#include "raidserver/guess_throttle.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kFirstFailedCheckPauseMs = 500;
constexpr std::uint32_t kFailedCheckPauseCapMs = 8000;

}  // namespace

std::uint32_t FailedCheckPauseMs(int failures) {
  std::uint32_t pause = kFirstFailedCheckPauseMs;
  for (int n = 1; n < failures && pause < kFailedCheckPauseCapMs; ++n) pause *= 2;
  return std::min(pause, kFailedCheckPauseCapMs);
}

void GuessThrottle::ForgetQuietPeers(std::uint64_t now_ms) {
  for (auto it = peers_.begin(); it != peers_.end();) {
    if (now_ms >= it->second.next_turn_ms + kGuessForgetMs) {
      failures_ -= it->second.failures;
      it = peers_.erase(it);
    } else {
      ++it;
    }
  }
}

std::optional<GuessThrottle::Turn> GuessThrottle::TakeTurn(std::uint32_t peer, std::uint64_t now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  ForgetQuietPeers(now_ms);
  const auto known = peers_.find(peer);
  const bool clean = known == peers_.end();
  std::uint64_t start = clean ? now_ms : std::max(now_ms, known->second.next_turn_ms);
  const bool in_server_line =
      clean ? !logins_.contains(peer) : failures_ >= kServerWideFreeFailures;
  if (in_server_line) start = std::max(start, next_server_turn_ms_);
  if (start - now_ms > kLongestTurnWaitMs) return std::nullopt;

  if (in_server_line) next_server_turn_ms_ = start + kServerTurnMs;
  Peer& entry = peers_[peer];
  ++entry.failures;
  ++failures_;
  const std::uint64_t pause = FailedCheckPauseMs(entry.failures);
  entry.next_turn_ms = start + pause;
  return Turn{start - now_ms, pause};
}

void GuessThrottle::LoggedIn(std::uint32_t peer, std::uint64_t now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = peers_.find(peer);
  if (it != peers_.end()) {
    failures_ -= it->second.failures;
    peers_.erase(it);
  }
  if (!logins_.contains(peer) && logins_.size() >= kRememberedLogins) {
    logins_.erase(std::min_element(logins_.begin(), logins_.end(), [](const auto& a, const auto& b) {
      return a.second < b.second;
    }));
  }
  logins_[peer] = now_ms;
}

void GuessThrottle::NotFailed(std::uint32_t peer) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = peers_.find(peer);
  if (it == peers_.end()) return;
  --failures_;
  if (--it->second.failures == 0) peers_.erase(it);
}

GuessThrottle& password_guess_throttle() {
  static GuessThrottle throttle;
  return throttle;
}
