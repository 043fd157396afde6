// The TCP ports on which a machine's network services listen at the machine's address:
// svc boot waits until each service listens on its own, and machine init refuses an address
// that is not this host's or where one of them is taken already.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>

#include "raidserver/rpc_interface.h"
#include "raidserver/server_main.h"
#include "registration/core/registration_wire.h"
#include "tools/raidsuite/svc_install.h"

namespace rs::tool {

struct ServicePort {
    const char* service;
    std::uint16_t port;
};

inline constexpr ServicePort kServicePorts[] = {
    {kRegistrationService, registration::kRegistrationPort},
    {kServerServiceName, kRequestPort},
};

// What binding a TCP socket to the address and port (0: any) answers now, without listening or
// sending anything: 0 when it could be bound, else the errno (EADDRINUSE: something listens
// there; EADDRNOTAVAIL: the address is none of this host's).
int bind_result(in_addr address, std::uint16_t port);
// Whether the address is one of this host's, where a machine's services can listen.
bool is_host_address(in_addr address);
// The first of the ports that something on this host already listens on at the address.
std::optional<std::uint16_t> taken_service_port(in_addr address);

}  // namespace rs::tool
