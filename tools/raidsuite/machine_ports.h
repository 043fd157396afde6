// The TCP ports on which a machine's network services listen at the machine's address:
// svc boot waits until each service listens on its own, and machine init refuses an address
// where one of them is taken already.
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

// The first of the ports that something on this host already listens on at the address.
std::optional<std::uint16_t> taken_service_port(in_addr address);

}  // namespace rs::tool
