#include "fuzz/fuzz_connection.h"

#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace rs::fuzz {

void LeaveTheNetwork() { ::unshare(CLONE_NEWNET); }

void PlayAsClient(const std::uint8_t* data, std::size_t size,
                  const std::function<Connection(SOCKET server_end)>& open) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
  const Connection connection = open(pair[1]);
  // One thread plays the client without ever blocking: it sends what the server takes,
  // half-closes after the last byte and drains the replies, until the connection has ended.
  std::size_t sent = 0;
  bool half_closed = false;
  char sink[4096];
  while (!connection.ended()) {
    if (sent < size) {
      const ssize_t n = ::send(pair[0], data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else if (errno != EAGAIN) {
        sent = size;  // the server has gone
      }
    }
    if (sent == size && !half_closed) {
      ::shutdown(pair[0], SHUT_WR);
      half_closed = true;
    }
    while (::recv(pair[0], sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
    std::this_thread::yield();
  }
  connection.end();
  ::close(pair[0]);
}

}  // namespace rs::fuzz
