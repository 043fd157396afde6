// Connections and byte-exact reads of the test clients that speak the programs' wire formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rs::test {

// A TCP connection to address:port (the socket closes on exec), leaving from the loopback
// address `source` when one is given; -1 when refused.
int connect_tcp(const std::string& address, std::uint16_t port, const std::string& source = "");

// A TCP socket listening on address:port with the given backlog (it closes on exec, and the
// address is taken again at once after an earlier listener); -1 when it cannot listen there.
int listen_tcp(const std::string& address, std::uint16_t port, int backlog);

// Reads exactly `length` bytes from the socket; false when the peer closed it or a read
// failed (a receive time-out included) before that.
bool read_exactly(int fd, void* out, std::size_t length);

}  // namespace rs::test
