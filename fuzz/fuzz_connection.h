// What the connection harnesses share: a process cut off from the network, and one fuzz input
// played as a client over a socket pair against a server's connection object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/net/winsock.h"

namespace rs::fuzz {

// A network namespace of the process's own, so that no input makes the code under test reach
// a real resolver or host (relayed session opens name hosts); a no-op where it is not allowed.
void LeaveTheNetwork();

// The connection object under test, made on the server's end of the socket pair; ended()
// tells when its thread has finished, end() deletes it.
struct Connection {
  std::function<bool()> ended;
  std::function<void()> end;
};

// Sends the input as the client (then half-closes), reads the replies, and ends the connection
// once its thread has finished with the input.
void PlayAsClient(const std::uint8_t* data, std::size_t size,
                  const std::function<Connection(SOCKET server_end)>& open);

}  // namespace rs::fuzz
