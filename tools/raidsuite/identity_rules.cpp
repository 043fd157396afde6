#include "tools/raidsuite/identity_rules.h"

#include <netinet/in.h>

#include <algorithm>

#include "platform/service/manager.h"
#include "platform/system/machine.h"
#include "tools/raidsuite/machine_ports.h"

namespace rs::tool {

std::optional<std::string> host_name_fault(const std::string& host) {
    // The hosts file holds the name on the machine's own line, where a line end would start a
    // line of its own and '#' a comment; a control character none of its readers takes.
    const bool control = std::any_of(host.begin(), host.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    if (control) return std::string("invalid host name: it holds a line end or another control character");
    if (host.empty() || host.find_first_of(" \t\\/#") != std::string::npos) return "invalid host name '" + host + "'";
    return std::nullopt;
}

std::optional<std::string> address_text_fault(const std::string& address) {
    if (!rs::sys::parse_ipv4(address)) return "invalid IPv4 address '" + address + "'";
    return std::nullopt;
}

std::optional<std::string> identity_change_fault(const std::optional<MachineIdentity>& before,
                                                 const MachineIdentity& after) {
    if (before && after != *before) {
        std::string running;
        for (const rs::service::ServiceProcess& p : rs::service::running_service_processes()) {
            running += (running.empty() ? "" : ", ") + p.name;
        }
        if (!running.empty()) {
            return "the machine's services run (" + running +
                   "): its host name and address change only while it is shut down (raidsuite svc shutdown, then "
                   "machine init again)";
        }
    }
    if (before && before->address == after.address) return std::nullopt;
    if (after.address.empty()) {
        // Listening at every address takes the ports at each of them: one listener on any is in the way.
        in_addr any{};
        any.s_addr = htonl(INADDR_ANY);
        if (const auto port = taken_service_port(any)) {
            return "something on this host listens on port " + std::to_string(*port) +
                   " already (another machine): a machine at all addresses serves on it at every address of the "
                   "host; give this one an address of its own (--address)";
        }
        return std::nullopt;
    }
    const in_addr address = *rs::sys::parse_ipv4(after.address);
    // Its services could never listen there; say so now rather than at every boot.
    if (!is_host_address(address)) {
        return after.address +
               " is not an address of this host: a machine serves at one of the host's own addresses (several "
               "machines on one host take 127.0.0.x addresses of their own)";
    }
    if (const auto port = taken_service_port(address)) {
        return "another machine on this host serves at " + after.address + " already (its port " +
               std::to_string(*port) + " is taken): choose another address";
    }
    return std::nullopt;
}

}  // namespace rs::tool
