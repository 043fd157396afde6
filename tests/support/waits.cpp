#include "tests/support/waits.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/socket_io.h"

namespace rs::test {

bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds timeout,
                std::chrono::milliseconds poll) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (cond()) return true;
    std::this_thread::sleep_for(poll);
  }
  return cond();
}

bool accepting(const std::string& address, std::uint16_t port) {
  const int fd = connect_tcp(address, port);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

namespace {

// The inodes of the sockets listening on address:port in the process's network, as
// /proc/net/tcp lists them ("0100007F:0417" is 127.0.0.1:1047 on a little-endian machine).
std::vector<std::string> listening_inodes(const std::string& address, std::uint16_t port) {
  in_addr binary{};
  if (::inet_pton(AF_INET, address.c_str(), &binary) != 1) return {};
  char local[16], any[16];
  std::snprintf(local, sizeof local, "%08X:%04X", binary.s_addr, port);
  std::snprintf(any, sizeof any, "%08X:%04X", 0u, port);
  constexpr char kListen[] = "0A";
  std::vector<std::string> inodes;
  std::istringstream table(read_file("/proc/net/tcp"));
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, from, to, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> from >> to >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (state == kListen && (from == local || from == any)) inodes.push_back(inode);
  }
  return inodes;
}

}  // namespace

bool listening_in(pid_t pid, const std::string& address, std::uint16_t port) {
  const std::vector<std::string> inodes = listening_inodes(address, port);
  if (inodes.empty()) return false;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = ::opendir(fds.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    char target[64];
    const ssize_t length = ::readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    const std::string link(target, static_cast<std::size_t>(length));
    for (const std::string& inode : inodes) found = found || link == "socket:[" + inode + "]";
    if (found) break;
  }
  ::closedir(dir);
  return found;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace rs::test
