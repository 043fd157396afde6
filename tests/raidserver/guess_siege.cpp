/*
 * Replays a password siege on a GuessThrottle in simulated time. The constructor queues one ask
 * per guesser at start_ms. RunUntil then takes the earliest asks in turn and reschedules each one.
 * An ask with a turn comes back after its wait and pause, and a refused ask comes back after
 * kRetryMs. next_new_ starts past the fixed addresses, so ever-new addresses never reuse one of
 * them.
 */
#include "tests/raidserver/guess_siege.h"

#include <arpa/inet.h>

#include <functional>

namespace srvtest {

GuessSiege::GuessSiege(GuessThrottle& throttle, int guessers, Addresses addresses,
                       std::uint32_t first, std::uint32_t via, std::uint64_t start_ms)
    : throttle_(throttle),
      addresses_(addresses),
      first_(first),
      via_(via),
      next_new_(first + static_cast<std::uint32_t>(guessers)) {
  for (int i = 0; i < guessers; ++i) asks_.emplace(start_ms, i);
}

void GuessSiege::RunUntil(std::uint64_t until_ms) {
  while (!asks_.empty() && asks_.top().first < until_ms) {
    const auto [now, guesser] = asks_.top();
    asks_.pop();
    const std::uint32_t address =
        addresses_ == Addresses::fixed ? first_ + static_cast<std::uint32_t>(guesser) : next_new_++;
    // The relay's host-order address is offset by the console's address modulo relays_. For
    // example, with 4 relays and console 0x0A000006, the peer is via plus 2.
    const std::uint32_t peer = via_ == 0 ? 0 : htonl(ntohl(via_) + address % static_cast<std::uint32_t>(relays_));
    const auto turn = throttle_.TakeTurn(ClientAt(address, peer), now);
    if (turn) {
      ++checked_;
      // Only a pause equal to the pause after one failure marks an address's first failure.
      if (turn->pause_ms == FailedCheckPauseMs(1)) ++first_failures_;
      asks_.emplace(now + turn->wait_ms + turn->pause_ms, guesser);
    } else {
      ++refused_;
      asks_.emplace(now + kRetryMs, guesser);
    }
  }
}

std::optional<std::uint64_t> LoginWait(GuessThrottle& throttle, const GuessSource& client,
                                       std::uint64_t now_ms) {
  const auto turn = throttle.TakeTurn(client, now_ms);
  if (!turn) return std::nullopt;
  throttle.LoggedIn(client);
  return turn->wait_ms;
}

GuessSource ClientAt(std::uint32_t address, std::uint32_t via) { return {htonl(address), via}; }

}  // namespace srvtest
