// Whether a process itself listens on a TCP port, read from /proc: a program started to serve
// an address is ready when its own socket listens there, not when anything on the host does.
#pragma once

#include <cstdint>
#include <string>

namespace rs::sys {

// True when process `pid` holds an IPv4 TCP socket listening on `port`, at `address` (dotted
// text) or at all addresses; an empty `address` takes the port at any address.
bool process_listens(int pid, std::uint16_t port, const std::string& address = {});

}  // namespace rs::sys
