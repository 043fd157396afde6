// Waits of the program tests: for a condition and for a listening port.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace rs::test {

// Polls cond every `poll` until it holds or `timeout` has passed (it is asked once more
// then); true when it held.
bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds timeout,
                std::chrono::milliseconds poll = std::chrono::milliseconds(10));

// True when something accepts TCP connections on address:port.
bool accepting(const std::string& address, std::uint16_t port);

// True when process `pid` itself holds a TCP socket listening on address:port (read from
// /proc): a listener of another process on that address does not count.
bool listening_in(pid_t pid, const std::string& address, std::uint16_t port);

// A whole file's bytes; "" when it cannot be read.
std::string read_file(const std::string& path);

}  // namespace rs::test
