/*
 * Serves registration requests on one thread. The constructor listens and starts Serve; Serve
 * accepts one connection at a time and hands it to Answer; the destructor sets stop_ under lock_
 * and wakes any Pause before joining. Answer builds the whole reply before sending it at the
 * chosen pace, and names_ is touched only by the server thread.
 */
#include "tests/support/endless_registrar.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "registration/core/registration_wire.h"
#include "tests/support/socket_io.h"

namespace rs::test {

EndlessRegistrar::EndlessRegistrar(const std::string& address, Pace pace,
                                   std::chrono::milliseconds gap, int distinct)
    : pace_(pace), gap_(gap), distinct_(distinct) {
  listener_ = listen_tcp(address, registration::kRegistrationPort, SOMAXCONN);
  if (listener_ < 0) throw std::runtime_error("cannot listen on " + address);
  // The thread starts last, so Serve polls a listener that is already open.
  server_ = std::thread([this] { Serve(); });
}

EndlessRegistrar::~EndlessRegistrar() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    stop_ = true;
  }
  stopping_.notify_all();
  // Joined before the listener is closed, so Serve never polls a closed descriptor.
  server_.join();
  ::close(listener_);
}

bool EndlessRegistrar::Pause() {
  std::unique_lock<std::mutex> lock(lock_);
  return !stopping_.wait_for(lock, gap_, [this] { return stop_; });
}

void EndlessRegistrar::Serve() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(lock_);
      if (stop_) return;
    }
    pollfd waiting{listener_, POLLIN, 0};
    // The 50 ms poll bounds how long a stop waits when no client connects.
    if (::poll(&waiting, 1, 50) <= 0) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    Answer(connection);
    ::close(connection);
  }
}

void EndlessRegistrar::Answer(int connection) {
  // A client that never sends its request gives up the thread after five seconds instead of
  // holding it.
  const timeval patience{5, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  std::uint8_t request[registration::kRequestHeaderSize] = {};
  if (!read_exactly(connection, request, sizeof request)) return;
  std::vector<std::uint8_t> reply{0, 0};
  if (request[0] == registration::QUERY_SERVER_LIST_EXT) {
    reply[1] = registration::kNamesPerPart;
    for (std::size_t i = 0; i < registration::kNamesPerPart; ++i) {
      // With distinct 2 the names run 1, 2, 1, 2, ...; with 0 they run 1, 2, 3, ...
      const int number = distinct_ > 0 ? names_++ % distinct_ + 1 : ++names_;
      const std::string name = "ENDLESS-" + std::to_string(number);
      std::vector<std::uint8_t> slot(registration::kNameSlotSize, 0);
      std::copy(name.begin(), name.end(), slot.begin());
      reply.insert(reply.end(), slot.begin(), slot.end());
    }
  } else if (request[0] == registration::QUERY_SERVER_LIST) {
    // Any other request gets only the two zero bytes.
    reply[1] = 255;
    reply.resize(reply.size() + 255, 'W');
  }
  if (pace_ == Pace::kLate && !Pause()) return;
  for (std::size_t sent = 0; sent < reply.size();) {
    const std::size_t piece = pace_ == Pace::kTrickling ? 1 : reply.size() - sent;
    if (::send(connection, reply.data() + sent, piece, MSG_NOSIGNAL) <= 0) return;
    sent += piece;
    if (pace_ == Pace::kTrickling && sent < reply.size() && !Pause()) return;
  }
}

}  // namespace rs::test
