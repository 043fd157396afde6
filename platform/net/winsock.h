// Windows Sockets 1.1 over BSD sockets.
//
// The calls keep their Winsock names and shapes in namespace rs::net. Call them qualified
// (rs::net::bind, rs::net::recv ...): unqualified, argument-dependent lookup also finds the BSD
// functions of the same name and the call is ambiguous. failures return SOCKET_ERROR / INVALID_SOCKET / nullptr and
// leave a Winsock error number (WSAE*) for WSAGetLastError. What the machine root adds:
// - bind of INADDR_ANY binds the machine's address (IPAddress of the root) when it has one,
//   always with SO_REUSEADDR;
// - connect from an unbound socket leaves from the machine's address;
// - gethostname is the machine's host name; gethostbyname and gethostbyaddr consult the root's
//   hosts file before the system's resolver;
// - send never raises SIGPIPE; SO_RCVTIMEO/SO_SNDTIMEO take a DWORD of milliseconds, and a
//   receive that times out fails with WSAETIMEDOUT; SO_SNDTIMEO bounds connect too, which
//   then fails with WSAETIMEDOUT.
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>

#include <cstdint>

#include "platform/system/win32_types.h"

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;
using SOCKADDR = sockaddr;
using SOCKADDR_IN = sockaddr_in;
using IN_ADDR = in_addr;
using HOSTENT = hostent;
using LPHOSTENT = hostent*;
using PHOSTENT = hostent*;
using LPSOCKADDR = sockaddr*;

constexpr WORD MAKEWORD(BYTE low, BYTE high) { return static_cast<WORD>(low | (high << 8)); }

constexpr int WSADESCRIPTION_LEN = 256;
constexpr int WSASYS_STATUS_LEN = 128;
struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};
using LPWSADATA = WSADATA*;

constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;

// Winsock error numbers.
constexpr int WSABASEERR = 10000;
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEPFNOSUPPORT = 10046;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTDOWN = 10064;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

namespace rs::net {

// Version 1.1 or later: 0. Earlier: WSAVERNOTSUPPORTED.
int WSAStartup(WORD version_requested, LPWSADATA data);
int WSACleanup();
int WSAGetLastError();

SOCKET socket(int af, int type, int protocol);
int bind(SOCKET s, const sockaddr* name, int name_len);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr* addr, int* addr_len);
int connect(SOCKET s, const sockaddr* name, int name_len);
// Single calls: what one send or receive moved (recv: 0 when the peer closed).
int send(SOCKET s, const char* buf, int len, int flags);
int recv(SOCKET s, char* buf, int len, int flags);
int closesocket(SOCKET s);
int shutdown(SOCKET s, int how);
int setsockopt(SOCKET s, int level, int option, const char* value, int value_len);
// nfds is ignored, as in Winsock.
int select(int nfds, fd_set* read_fds, fd_set* write_fds, fd_set* except_fds, const timeval* timeout);

// Per-thread results, valid until the thread's next call.
hostent* gethostbyname(const char* name);
hostent* gethostbyaddr(const char* addr, int len, int type);
int gethostname(char* name, int name_len);
// INADDR_NONE for text that is not a dotted address.
std::uint32_t inet_addr(const char* text);
// Per-thread buffer.
char* inet_ntoa(in_addr address);

// Full loops beside the single calls.
// Sends all len bytes: len, or SOCKET_ERROR.
int send_all(SOCKET s, const void* data, int len);
// Receives exactly len bytes: len; fewer when the peer closed first; SOCKET_ERROR on failure.
int recv_all(SOCKET s, void* data, int len);

// An IPv4 socket address.
sockaddr_in make_address(in_addr host, std::uint16_t port);

// Owns a socket; closes it on destruction.
class Socket {
public:
    Socket() = default;
    explicit Socket(SOCKET s) : s_(s) {}
    ~Socket() { reset(); }
    Socket(Socket&& o) noexcept : s_(o.release()) {}
    Socket& operator=(Socket&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    SOCKET get() const { return s_; }
    explicit operator bool() const { return s_ != INVALID_SOCKET; }
    SOCKET release() {
        SOCKET s = s_;
        s_ = INVALID_SOCKET;
        return s;
    }
    void reset(SOCKET s = INVALID_SOCKET) {
        if (s_ != INVALID_SOCKET) closesocket(s_);
        s_ = s;
    }

private:
    SOCKET s_ = INVALID_SOCKET;
};

// A TCP connection to host (name or dotted address) and port, leaving from the machine's
// address. INVALID_SOCKET on failure.
SOCKET connect_tcp(const char* host, std::uint16_t port);

}  // namespace rs::net
