// The machine's identity, kept in its root: host name and IPv4 address in the registry under
// SYSTEM\CurrentControlSet\Services\Tcpip\Parameters (values Hostname and IPAddress, REG_SZ),
// empty for the real host name and for all addresses; and its hosts file
// $SystemRoot/System32/drivers/etc/hosts, consulted before the system's resolver.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/win32_types.h"

namespace rs::sys {

constexpr const char* kTcpipParametersKey = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";

struct MachineIdentity {
    std::string host;                // Hostname, else the real host name
    std::optional<in_addr> address;  // IPAddress (network byte order), or nullopt: all addresses
};
// The identity the root's registry holds; nullopt when the registry cannot be read: then the
// machine has no known name nor address, and this host's do not stand in for them.
std::optional<MachineIdentity> machine_identity();
// Its host name; empty when the registry cannot be read.
std::string machine_host_name();
// Its address, or nullopt: all addresses, or a registry that cannot be read (a caller that
// binds or leaves from the machine's address asks machine_identity()).
std::optional<in_addr> machine_address();
// Writes the identity (an empty host or address: this host's name, all addresses).
LONG set_machine_identity(const std::string& host, const std::string& address);

// The root's hosts file.
std::string hosts_file();
// A hosts file is a few lines: a larger one (a MiB) is read as none, and not read.
inline constexpr std::size_t kHostsFileLimit = 1 << 20;

// A name's IPv4 addresses: the hosts file first (case-insensitive names and aliases), then the
// machine's own name when the machine has an address, then the system's resolver (the machine's
// own name falls back to loopback). Dotted addresses resolve to themselves. Empty when unknown.
std::vector<in_addr> resolve_host(const std::string& name);
// The name of an address: the hosts file first, the machine's own address, then the resolver.
std::optional<std::string> host_of_address(in_addr address);
// The errno for which this thread's last resolve_host or host_of_address could not read the
// hosts file though something stands there (for open_error_text); 0 when it was read or is
// missing. A lookup that failed is said with it, naming the hosts file.
int hosts_file_error();
// "The hosts file <path> cannot be read: <what stands there>", for that errno.
std::string hosts_file_fault(int err);

// "127.0.2.2" -> address, or nullopt.
std::optional<in_addr> parse_ipv4(const std::string& text);
std::string format_ipv4(in_addr address);

}  // namespace rs::sys
