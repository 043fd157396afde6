// The accept of a server's acceptor thread: waits for the next connection and rides out the
// failures that pass, so that a shortage (out of descriptors or memory) never ends a listener.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/net/winsock.h"

namespace rs::net {

// Pause of machine time before accept is tried again after a failure.
inline constexpr std::uint64_t kAcceptRetryPauseMs = 100;

// Accepts the next connection on the listener. A connection aborted before it was taken is
// passed over at once; any other failure is tried again after kAcceptRetryPauseMs, and
// report(Winsock error) is called for the first failure of each run of failures, so a long
// shortage is reported once. INVALID_SOCKET once the listener has been closed (set to
// INVALID_SOCKET), with an accepted socket closed on the way.
SOCKET accept_next(const std::atomic<SOCKET>& listener, sockaddr_in* peer,
                   const std::function<void(int)>& report);

}  // namespace rs::net
