/*
 * Waits and reads for the program tests: polling a condition against a steady deadline, probing a
 * port by connecting to it, asking the platform's process listener about one process's sockets,
 * and reading a whole file.
 */
#include "tests/support/waits.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/system/process_listener.h"
#include "tests/support/socket_io.h"

namespace rs::test {

bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds timeout,
                std::chrono::milliseconds poll) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (cond()) return true;
    std::this_thread::sleep_for(poll);
  }
  // One last look after the deadline: with a zero timeout, cond is still asked once.
  return cond();
}

bool accepting(const std::string& address, std::uint16_t port) {
  const int fd = connect_tcp(address, port);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool listening_in(pid_t pid, const std::string& address, std::uint16_t port) {
  return rs::sys::process_listens(static_cast<int>(pid), port, address);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace rs::test
