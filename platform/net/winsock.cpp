/*
 * Implements the Winsock 1.1 calls on BSD sockets: each wrapper calls the system function, and on
 * failure fail() turns errno into a WSAE* number kept in a per-thread slot that WSAGetLastError
 * reads, while success leaves the slot as it was. bind and connect consult the machine identity to
 * put the machine's address in place of INADDR_ANY or of an unbound source. Host lookups fill a
 * per-thread HostResult whose strings and vectors back the hostent handed out, so a result lasts
 * until the same thread's next lookup. send_all, recv_all and connect_tcp are loops built on the
 * single calls.
 */
#include "platform/net/winsock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/system/machine.h"

namespace rs::net {
namespace {

// The last Winsock error of this thread; failing paths write it, and the host lookups also clear
// it on success.
thread_local int t_error = 0;

// Several errno values share one Winsock number (EMFILE and ENFILE give WSAEMFILE, EPIPE gives
// WSAECONNRESET), and any errno not listed becomes WSAEINVAL.
int wsa_from_errno(int e) {
    switch (e) {
        case 0: return 0;
        case EINTR: return WSAEINTR;
        case EBADF:
        case ENOTSOCK: return WSAENOTSOCK;
        case EACCES:
        case EPERM: return WSAEACCES;
        case EFAULT: return WSAEFAULT;
        case EINVAL: return WSAEINVAL;
        case EMFILE:
        case ENFILE: return WSAEMFILE;
        case EAGAIN:
        case EINPROGRESS: return WSAEWOULDBLOCK;
        case EALREADY: return WSAEALREADY;
        case EDESTADDRREQ: return WSAEDESTADDRREQ;
        case EMSGSIZE: return WSAEMSGSIZE;
        case EPROTOTYPE: return WSAEPROTOTYPE;
        case ENOPROTOOPT: return WSAENOPROTOOPT;
        case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
        case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
        case EOPNOTSUPP: return WSAEOPNOTSUPP;
        case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
        case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
        case EADDRINUSE: return WSAEADDRINUSE;
        case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
        case ENETDOWN: return WSAENETDOWN;
        case ENETUNREACH: return WSAENETUNREACH;
        case ENETRESET: return WSAENETRESET;
        case ECONNABORTED: return WSAECONNABORTED;
        case ECONNRESET:
        case EPIPE: return WSAECONNRESET;
        case ENOBUFS:
        case ENOMEM: return WSAENOBUFS;
        case EISCONN: return WSAEISCONN;
        case ENOTCONN: return WSAENOTCONN;
        case ESHUTDOWN: return WSAESHUTDOWN;
        case ETIMEDOUT: return WSAETIMEDOUT;
        case ECONNREFUSED: return WSAECONNREFUSED;
        case EHOSTDOWN: return WSAEHOSTDOWN;
        case EHOSTUNREACH: return WSAEHOSTUNREACH;
        default: return WSAEINVAL;
    }
}

// Reads errno at once, before another call can change it, and answers SOCKET_ERROR so that callers
// can return fail() directly.
int fail() {
    t_error = wsa_from_errno(errno);
    return SOCKET_ERROR;
}

// Success leaves the last error as it was, as in Winsock (and keeps a failure's number
// across the clean-up that follows it).
int ok(int r) { return r; }

bool is_loopback(in_addr a) { return (ntohl(a.s_addr) >> 24) == 127; }

// Per-thread storage behind the hostent results.
struct HostResult {
    // The hostent's name and list pointers refer to this object's own members below.
    hostent h {};
    std::string name;
    std::vector<std::string> alias_store;
    std::vector<char*> aliases;
    std::vector<in_addr> addresses;
    std::vector<char*> address_list;

    // Copies the name and addresses in first, then builds null-terminated pointer arrays over
    // those copies; the alias list holds only its terminator. Each fill overwrites the previous
    // result of the thread.
    hostent* fill(const std::string& official, const std::vector<in_addr>& addrs) {
        name = official;
        alias_store.clear();
        aliases = {nullptr};
        addresses = addrs;
        address_list.clear();
        // The pointers are taken after addresses has its final size, so nothing later moves the
        // elements they point to.
        for (auto& a : addresses) address_list.push_back(reinterpret_cast<char*>(&a));
        address_list.push_back(nullptr);
        h.h_name = name.data();
        h.h_aliases = aliases.data();
        h.h_addrtype = AF_INET;
        h.h_length = 4;
        h.h_addr_list = address_list.data();
        return &h;
    }
};

thread_local HostResult t_host;
thread_local char t_ntoa[INET_ADDRSTRLEN];

// Blocking means O_NONBLOCK is clear; a failing fcntl counts as non-blocking.
bool blocking(SOCKET s) {
    int flags = ::fcntl(s, F_GETFL);
    return flags >= 0 && !(flags & O_NONBLOCK);
}

// One send or recv of len bytes, retried when a signal interrupts it; a time-out of a
// blocking socket reports WSAETIMEDOUT.
template <typename Io>
int transfer(SOCKET s, int len, Io io) {
    // A negative length would become a huge size_t below, so it fails with WSAEINVAL before any
    // I/O.
    if (len < 0) {
        t_error = WSAEINVAL;
        return SOCKET_ERROR;
    }
    ssize_t n;
    do {
        n = io(static_cast<size_t>(len));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        // A blocking socket whose SO_RCVTIMEO/SO_SNDTIMEO ran out fails with EAGAIN and is
        // reported as WSAETIMEDOUT; a non-blocking socket gets WSAEWOULDBLOCK through fail().
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && blocking(s)) {
            t_error = WSAETIMEDOUT;
            return SOCKET_ERROR;
        }
        return fail();
    }
    return ok(static_cast<int>(n));
}

}  // namespace

int WSAStartup(WORD version_requested, LPWSADATA data) {
    // The low byte is the major version and the high byte the minor, as MAKEWORD packs them:
    // 0x0101 is 1.1 and 0x0002 (2.0) pass, 0x0001 (1.0) fails.
    const BYTE major = static_cast<BYTE>(version_requested & 0xFF);
    const BYTE minor = static_cast<BYTE>(version_requested >> 8);
    if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
    // data is optional; when given, it reports version 1.1 whatever version was asked for.
    if (data) {
        std::memset(data, 0, sizeof *data);
        data->wVersion = MAKEWORD(1, 1);
        data->wHighVersion = MAKEWORD(1, 1);
        std::strcpy(data->szDescription, "raidsuite sockets 1.1");
        std::strcpy(data->szSystemStatus, "Running");
        data->iMaxSockets = 1024;
        data->iMaxUdpDg = 65467;
    }
    return 0;
}

int WSACleanup() { return 0; }

int WSAGetLastError() { return t_error; }

SOCKET socket(int af, int type, int protocol) {
    // SOCK_CLOEXEC keeps the descriptor out of programs started with exec.
    int s = ::socket(af, type | SOCK_CLOEXEC, protocol);
    if (s < 0) {
        fail();
        return INVALID_SOCKET;
    }
    return ok(s);
}

int bind(SOCKET s, const sockaddr* name, int name_len) {
    // A null name or one shorter than sockaddr fails with WSAEFAULT before the socket is touched.
    if (!name || name_len < static_cast<int>(sizeof(sockaddr))) {
        t_error = WSAEFAULT;
        return SOCKET_ERROR;
    }
    // Set on every bind; its result is not checked.
    int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (name->sa_family == AF_INET && name_len >= static_cast<int>(sizeof(sockaddr_in))) {
        sockaddr_in a = *reinterpret_cast<const sockaddr_in*>(name);
        // Only the wildcard is replaced; when the identity carries no address, the wildcard stays
        // and the socket binds to all local addresses.
        if (a.sin_addr.s_addr == htonl(INADDR_ANY)) {
            // A machine whose identity cannot be read does not serve at this host's addresses.
            const auto identity = rs::sys::machine_identity();
            if (!identity) {
                t_error = WSASYSNOTREADY;
                return SOCKET_ERROR;
            }
            if (identity->address) a.sin_addr = *identity->address;
        }
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return fail();
        return ok(0);
    }
    // Other families, and IPv4 names shorter than sockaddr_in, go to the system unchanged.
    if (::bind(s, name, static_cast<socklen_t>(name_len)) != 0) return fail();
    return ok(0);
}

int listen(SOCKET s, int backlog) {
    if (::listen(s, backlog) != 0) return fail();
    return ok(0);
}

SOCKET accept(SOCKET s, sockaddr* addr, int* addr_len) {
    // With addr null, no length pointer is passed; addr_len is written back only on success.
    socklen_t len = addr_len ? static_cast<socklen_t>(*addr_len) : 0;
    int c;
    do {
        c = ::accept4(s, addr, addr ? &len : nullptr, SOCK_CLOEXEC);
    } while (c < 0 && errno == EINTR);
    if (c < 0) {
        fail();
        return INVALID_SOCKET;
    }
    if (addr_len) *addr_len = static_cast<int>(len);
    return ok(c);
}

int connect(SOCKET s, const sockaddr* name, int name_len) {
    if (!name) {
        t_error = WSAEFAULT;
        return SOCKET_ERROR;
    }
    // Source selection applies only to IPv4; other families connect unchanged.
    if (name->sa_family == AF_INET && name_len >= static_cast<int>(sizeof(sockaddr_in))) {
        sockaddr_in local {};
        socklen_t len = sizeof local;
        const auto* dest = reinterpret_cast<const sockaddr_in*>(name);
        // A machine whose identity cannot be read does not leave from this host's addresses.
        const auto identity = rs::sys::machine_identity();
        if (!identity) {
            t_error = WSASYSNOTREADY;
            return SOCKET_ERROR;
        }
        const auto own = identity->address;
        // Leave from the machine's address, unless the caller bound the socket already or
        // a loopback machine is asked to reach a real network.
        if (own && ::getsockname(s, reinterpret_cast<sockaddr*>(&local), &len) == 0 && local.sin_port == 0 &&
            (!is_loopback(*own) || is_loopback(dest->sin_addr))) {
            // Port 0 lets the system choose the source port; only the source address is fixed.
            sockaddr_in from = make_address(*own, 0);
            if (::bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) return fail();
        }
    }
    int r;
    do {
        r = ::connect(s, name, static_cast<socklen_t>(name_len));
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        // A blocking connect that ran out of its SO_SNDTIMEO reports "in progress".
        if (errno == EINPROGRESS && blocking(s)) {
            t_error = WSAETIMEDOUT;
            return SOCKET_ERROR;
        }
        return fail();
    }
    return ok(0);
}

int send(SOCKET s, const char* buf, int len, int flags) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE, reported as WSAECONNRESET,
    // instead of raising SIGPIPE.
    return transfer(s, len, [&](size_t n) { return ::send(s, buf, n, flags | MSG_NOSIGNAL); });
}

int recv(SOCKET s, char* buf, int len, int flags) {
    return transfer(s, len, [&](size_t n) { return ::recv(s, buf, n, flags); });
}

int closesocket(SOCKET s) {
    if (::close(s) != 0) return fail();
    return ok(0);
}

int shutdown(SOCKET s, int how) {
    if (::shutdown(s, how) != 0) return fail();
    return ok(0);
}

int setsockopt(SOCKET s, int level, int option, const char* value, int value_len) {
    if (level == SOL_SOCKET && (option == SO_RCVTIMEO || option == SO_SNDTIMEO) &&
        value_len == static_cast<int>(sizeof(DWORD))) {
        DWORD ms = 0;
        std::memcpy(&ms, value, sizeof ms);
        // A DWORD of milliseconds becomes a timeval: 2500 gives 2 seconds and 500000 microseconds.
        // Any other length goes through unchanged below.
        timeval tv {static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
        if (::setsockopt(s, level, option, &tv, sizeof tv) != 0) return fail();
        return ok(0);
    }
    if (::setsockopt(s, level, option, value, static_cast<socklen_t>(value_len)) != 0) return fail();
    return ok(0);
}

int select(int, fd_set* read_fds, fd_set* write_fds, fd_set* except_fds, const timeval* timeout) {
    // The caller's timeout is const and the system select may change the timeval it gets, so a
    // copy is passed.
    timeval copy {};
    timeval* t = nullptr;
    if (timeout) {
        copy = *timeout;
        t = &copy;
    }
    // FD_SETSIZE stands in for the ignored nfds, so every descriptor in the sets is examined.
    int r = ::select(FD_SETSIZE, read_fds, write_fds, except_fds, t);
    if (r < 0) return fail();
    return ok(r);
}

hostent* gethostbyname(const char* name) {
    if (!name) {
        t_error = WSAEFAULT;
        return nullptr;
    }
    auto addrs = rs::sys::resolve_host(name);
    // An empty list is the only failure sign from the resolver and is reported as
    // WSAHOST_NOT_FOUND.
    if (addrs.empty()) {
        t_error = WSAHOST_NOT_FOUND;
        return nullptr;
    }
    // Unlike the other calls, a successful lookup clears the error.
    t_error = 0;
    return t_host.fill(name, addrs);
}

hostent* gethostbyaddr(const char* addr, int len, int type) {
    // Only a 4-byte IPv4 address is accepted; anything else is WSAEFAULT.
    if (!addr || type != AF_INET || len != 4) {
        t_error = WSAEFAULT;
        return nullptr;
    }
    in_addr a {};
    std::memcpy(&a, addr, 4);
    auto name = rs::sys::host_of_address(a);
    if (!name) {
        t_error = WSAHOST_NOT_FOUND;
        return nullptr;
    }
    t_error = 0;
    // The answer carries the queried address as its only entry.
    return t_host.fill(*name, {a});
}

int gethostname(char* name, int name_len) {
    // A machine whose identity cannot be read has no name: this host's is not it.
    const std::string host = rs::sys::machine_host_name();
    if (host.empty()) {
        t_error = WSASYSNOTREADY;
        return SOCKET_ERROR;
    }
    // The buffer must hold the name and its terminating null: a 5-character name needs name_len of
    // at least 6.
    if (!name || name_len <= static_cast<int>(host.size())) {
        t_error = WSAEFAULT;
        return SOCKET_ERROR;
    }
    std::memcpy(name, host.c_str(), host.size() + 1);
    return ok(0);
}

std::uint32_t inet_addr(const char* text) {
    if (!text) return INADDR_NONE;
    auto a = rs::sys::parse_ipv4(text);
    return a ? a->s_addr : INADDR_NONE;
}

char* inet_ntoa(in_addr address) {
    ::inet_ntop(AF_INET, &address, t_ntoa, sizeof t_ntoa);
    return t_ntoa;
}

int send_all(SOCKET s, const void* data, int len) {
    const char* p = static_cast<const char*>(data);
    int done = 0;
    // One send may move fewer bytes than asked, so it loops; the first failure ends it without
    // telling how much was already sent.
    while (done < len) {
        int n = send(s, p + done, len - done, 0);
        if (n == SOCKET_ERROR) return SOCKET_ERROR;
        done += n;
    }
    return ok(done);
}

int recv_all(SOCKET s, void* data, int len) {
    char* p = static_cast<char*>(data);
    int done = 0;
    while (done < len) {
        int n = recv(s, p + done, len - done, 0);
        if (n == SOCKET_ERROR) return SOCKET_ERROR;
        // Zero means the peer closed: the loop stops and answers the bytes so far, such as 6 of
        // 10.
        if (n == 0) break;
        done += n;
    }
    return ok(done);
}

sockaddr_in make_address(in_addr host, std::uint16_t port) {
    // Zero-initialized so that the padding and unset fields are 0; the port is stored in network
    // order.
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr = host;
    a.sin_port = htons(port);
    return a;
}

SOCKET connect_tcp(const char* host, std::uint16_t port) {
    hostent* h = rs::net::gethostbyname(host);
    if (!h) return INVALID_SOCKET;
    std::vector<in_addr> addrs;
    // The addresses are copied into a local list before any connect is tried.
    for (char** p = h->h_addr_list; *p; ++p) {
        in_addr a {};
        std::memcpy(&a, *p, 4);
        addrs.push_back(a);
    }
    int error = WSAHOST_NOT_FOUND;
    // Each address is tried in order with a fresh socket, which Socket closes when its connect
    // fails; only the last failure's error is kept.
    for (const auto& addr : addrs) {
        Socket s(rs::net::socket(AF_INET, SOCK_STREAM, 0));
        // A socket that cannot be made ends the attempt at once, leaving socket's own error.
        if (!s) return INVALID_SOCKET;
        sockaddr_in a = make_address(addr, port);
        if (rs::net::connect(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s.release();
        error = rs::net::WSAGetLastError();
    }
    t_error = error;
    return INVALID_SOCKET;
}

}  // namespace rs::net
