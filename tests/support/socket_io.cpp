#include "tests/support/socket_io.h"

#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>

namespace rs::test {

bool read_exactly(int fd, void* out, std::size_t length) {
  auto* p = static_cast<std::uint8_t*>(out);
  while (length > 0) {
    const ssize_t n = ::recv(fd, p, length, 0);
    if (n <= 0) return false;
    p += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace rs::test
