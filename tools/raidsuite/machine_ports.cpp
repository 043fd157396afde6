#include "tools/raidsuite/machine_ports.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace rs::tool {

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

}  // namespace rs::tool
