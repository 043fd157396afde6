/*
 * Answers name and address questions for the emulated machine. Its identity comes from the
 * registry key kTcpipParametersKey, and lookups try the root's hosts file first, then that
 * identity, then the system resolver. Each lookup rereads the hosts file and records in a
 * thread-local why it could not be read, which hosts_file_error reports afterward.
 * set_machine_identity writes both registry values, rejecting a malformed address before touching
 * the registry.
 */
#include "platform/system/machine.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/system/file_io.h"
#include "platform/system/machine_root.h"
#include "platform/system/registry.h"

namespace rs::sys {
namespace {

struct HostsEntry {
    in_addr address;
    std::vector<std::string> names;
};

// Why the hosts file could not be read at this thread's last lookup.
thread_local int t_hosts_error = 0;

std::vector<HostsEntry> read_hosts() {
    std::vector<HostsEntry> entries;
    // A hosts file that cannot be read (a FIFO, a directory or a huge file in its place) knows
    // no names; the lookup's caller may say why.
    std::string text;
    t_hosts_error = 0;
    // ENOENT leaves the error at 0, because a missing hosts file counts as an empty one; on any
    // failure text stays empty, so the loop below finds no lines.
    if (!read_bounded_file(hosts_file(), kHostsFileLimit, text) && errno != ENOENT) t_hosts_error = errno;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string addr;
        if (!(words >> addr)) continue;
        auto a = parse_ipv4(addr);
        if (!a) continue;
        HostsEntry e{*a, {}};
        for (std::string name; words >> name;) e.names.push_back(name);
        // A line whose first word is not a dotted IPv4 address, or one with an address but no
        // names, is dropped.
        if (!e.names.empty()) entries.push_back(std::move(e));
    }
    return entries;
}

std::string real_host_name() {
    char buf[256] = {};
    // Passing one byte less than the buffer keeps the last byte zero, so the result is terminated
    // even when the name is cut short.
    if (::gethostname(buf, sizeof buf - 1) != 0) return "localhost";
    return buf;
}

}  // namespace

std::string hosts_file() { return shared_file("hosts"); }

std::optional<in_addr> parse_ipv4(const std::string& text) {
    in_addr a {};
    if (::inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
    return a;
}

std::string format_ipv4(in_addr address) {
    char buf[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, buf, sizeof buf);
    return buf;
}

std::optional<MachineIdentity> machine_identity() {
    RegKey key;
    if (key.open(HKEY_LOCAL_MACHINE, kTcpipParametersKey) != ERROR_SUCCESS) return std::nullopt;
    MachineIdentity identity;
    identity.host = key.get_string("Hostname").value_or("");
    if (identity.host.empty()) identity.host = real_host_name();
    auto text = key.get_string("IPAddress");
    if (!text) {
        // Windows keeps IPAddress as a multi-string: the first address counts.
        auto v = key.get_value("IPAddress");
        if (v && v->type == REG_MULTI_SZ && !v->data.empty()) text = std::string(reinterpret_cast<const char*>(v->data.data()));
    }
    if (text && !text->empty()) {
        auto a = parse_ipv4(*text);
        if (a && a->s_addr != htonl(INADDR_ANY)) identity.address = a;
    }
    return identity;
}

std::string machine_host_name() {
    const auto identity = machine_identity();
    return identity ? identity->host : std::string();
}

std::optional<in_addr> machine_address() {
    const auto identity = machine_identity();
    return identity ? identity->address : std::nullopt;
}

LONG set_machine_identity(const std::string& host, const std::string& address) {
    if (!address.empty() && !parse_ipv4(address)) return ERROR_INVALID_PARAMETER;
    RegKey key;
    LONG r = key.create(HKEY_LOCAL_MACHINE, kTcpipParametersKey);
    if (r != ERROR_SUCCESS) return r;
    r = key.set_string("Hostname", host);
    // Hostname is written first, so if writing IPAddress then fails, the new host name stays with
    // the old address.
    return r != ERROR_SUCCESS ? r : key.set_string("IPAddress", address);
}

int hosts_file_error() { return t_hosts_error; }

std::string hosts_file_fault(int err) { return "The hosts file " + hosts_file() + " cannot be read: " + open_error_text(err); }

std::vector<in_addr> resolve_host(const std::string& name) {
    // Cleared first so that a lookup which never reads the hosts file (an empty or dotted name)
    // reports no stale error.
    t_hosts_error = 0;
    if (name.empty()) return {};
    if (auto a = parse_ipv4(name)) return {*a};
    std::vector<in_addr> out;
    for (const auto& e : read_hosts()) {
        for (const auto& n : e.names) {
            if (::strcasecmp(n.c_str(), name.c_str()) == 0) {
                out.push_back(e.address);
                // One match per hosts line is enough, so a line that lists the name twice adds its
                // address once; several matching lines still give several addresses.
                break;
            }
        }
    }
    if (!out.empty()) return out;
    // Reached only when the hosts file had no match: for the machine's own name, the registry's
    // address wins over the resolver.
    const bool own_name = ::strcasecmp(name.c_str(), machine_host_name().c_str()) == 0;
    if (own_name) {
        if (auto a = machine_address()) return {*a};
    }
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0) {
        // A machine whose name no resolver knows still reaches itself.
        if (!own_name) return {};
        in_addr loop {};
        loop.s_addr = htonl(INADDR_LOOPBACK);
        return {loop};
    }
    for (addrinfo* p = res; p; p = p->ai_next) {
        in_addr a = reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr;
        bool seen = false;
        // getaddrinfo can return the same address more than once, so repeats are dropped and the
        // first order is kept.
        for (const auto& o : out) seen = seen || o.s_addr == a.s_addr;
        if (!seen) out.push_back(a);
    }
    ::freeaddrinfo(res);
    return out;
}

std::optional<std::string> host_of_address(in_addr address) {
    t_hosts_error = 0;
    for (const auto& e : read_hosts()) {
        // The first name on the first matching line is the answer; read_hosts keeps only lines
        // with at least one name, so front() always exists.
        if (e.address.s_addr == address.s_addr) return e.names.front();
    }
    if (auto own = machine_address(); own && own->s_addr == address.s_addr) return machine_host_name();
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_addr = address;
    char host[NI_MAXHOST] = {};
    // NI_NAMEREQD makes an address with no name fail, instead of returning the address itself as
    // text.
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0) {
        return std::nullopt;
    }
    return std::string(host);
}

}  // namespace rs::sys
