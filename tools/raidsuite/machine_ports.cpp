#include "tools/raidsuite/machine_ports.h"

#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace rs::tool {
namespace {

constexpr int kTcpListenState = 0x0A;

// The inodes of the IPv4 sockets listening on the port, from the kernel's table.
std::set<unsigned long> listening_inodes(std::uint16_t port) {
    std::set<unsigned long> inodes;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
        std::istringstream words(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        if (!(words >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode)) {
            continue;
        }
        const size_t colon = local.find(':');
        if (colon == std::string::npos) continue;
        if (std::stoul(local.substr(colon + 1), nullptr, 16) == port &&
            std::stoi(state, nullptr, 16) == kTcpListenState) {
            inodes.insert(inode);
        }
    }
    return inodes;
}

}  // namespace

std::optional<std::uint16_t> taken_service_port(in_addr address) {
    for (const ServicePort& s : kServicePorts) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return std::nullopt;
        // Connections of a machine that has gone (TIME_WAIT) do not take the port; a listener does.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(s.port);
        at.sin_addr = address;
        const bool taken = ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 && errno == EADDRINUSE;
        ::close(fd);
        if (taken) return s.port;
    }
    return std::nullopt;
}

bool process_listens_on(int pid, std::uint16_t port) {
    const std::set<unsigned long> inodes = listening_inodes(port);
    if (inodes.empty()) return false;
    const std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(fd_dir.c_str());
    if (dir == nullptr) return false;
    bool found = false;
    while (dirent* entry = ::readdir(dir)) {
        char target[64] = {};
        const std::string link = fd_dir + "/" + entry->d_name;
        if (::readlink(link.c_str(), target, sizeof target - 1) <= 0) continue;
        unsigned long inode = 0;
        if (std::sscanf(target, "socket:[%lu]", &inode) == 1 && inodes.count(inode) != 0) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace rs::tool
