/*
 * Probes addresses and ports by binding a throwaway TCP socket, closed at once so nothing listens
 * and nothing is sent; the other two functions read the errno that bind_result answers.
 */
#include "tools/raidsuite/machine_ports.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace rs::tool {

int bind_result(in_addr address, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    // Connections of a machine that has gone (TIME_WAIT) do not take the port; a listener does.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr = address;
    const int result = ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

// Port 0 lets any free port be chosen, so only the address itself can make the bind answer
// EADDRNOTAVAIL.
bool is_host_address(in_addr address) { return bind_result(address, 0) != EADDRNOTAVAIL; }

std::optional<std::uint16_t> taken_service_port(in_addr address) {
    for (const ServicePort& s : kServicePorts) {
        if (bind_result(address, s.port) == EADDRINUSE) return s.port;
    }
    return std::nullopt;
}

}  // namespace rs::tool
