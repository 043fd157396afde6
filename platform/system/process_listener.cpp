#include "platform/system/process_listener.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <vector>

#include "platform/system/file_io.h"

namespace rs::sys {
namespace {

// The inodes of the sockets listening on the port (at the address, when one is named) in this
// process's network, as /proc/net/tcp lists them ("0100007F:0417" is 127.0.0.1:1047 on a
// little-endian machine).
std::vector<std::string> listening_inodes(std::uint16_t port, const std::string& address) {
  char port_text[8];
  std::snprintf(port_text, sizeof port_text, ":%04X", port);
  char local[16] = {}, any[16] = {};
  if (!address.empty()) {
    in_addr binary{};
    if (::inet_pton(AF_INET, address.c_str(), &binary) != 1) return {};
    std::snprintf(local, sizeof local, "%08X%s", binary.s_addr, port_text);
    std::snprintf(any, sizeof any, "%08X%s", 0u, port_text);
  }
  constexpr char kListen[] = "0A";
  // The kernel's table of this network namespace: a line of 150 bytes per socket.
  constexpr std::size_t kTableLimit = 64u << 20;
  std::string text;
  if (!read_bounded_file("/proc/net/tcp", kTableLimit, text)) return {};
  std::vector<std::string> inodes;
  std::istringstream table(text);
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, from, to, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> from >> to >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (state != kListen) continue;
    const bool at = address.empty() ? from.size() > 5 && from.compare(from.size() - 5, 5, port_text) == 0
                                    : from == local || from == any;
    if (at) inodes.push_back(inode);
  }
  return inodes;
}

}  // namespace

bool process_listens(int pid, std::uint16_t port, const std::string& address) {
  const std::vector<std::string> inodes = listening_inodes(port, address);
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

}  // namespace rs::sys
