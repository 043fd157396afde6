// Byte-exact reads of the test clients that speak the programs' wire formats.
#pragma once

#include <cstddef>

namespace rs::test {

// Reads exactly `length` bytes from the socket; false when the peer closed it or a read
// failed (a receive time-out included) before that.
bool read_exactly(int fd, void* out, std::size_t length);

}  // namespace rs::test
