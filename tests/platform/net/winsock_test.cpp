/*
 * Tests a Winsock-style socket and name layer in which each test machine root carries its own host
 * name and address. Listeners bound to any address land on the machine's own address, so two
 * machines can listen on one port, and clients leave from whichever machine is current when they
 * connect. Names resolve from the root's hosts file first, and every failure shows as a Winsock
 * number through WSAGetLastError. Order matters: each listener and client takes the identity set
 * by the most recent Machine.
 */
#include "platform/net/winsock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/system/machine.h"
#include "platform/system/machine_root.h"
#include "tests/platform/system/temp_root.h"
#include "tests/support/test_addresses.h"

namespace net = rs::net;

namespace {

// A machine root with its own identity.
struct Machine {
    // Members are built before the constructor body runs, so the identity below is written into
    // this fresh root.
    rs::test::TempRoot root;
    Machine(const std::string& host, const std::string& address) {
        // The tests rely on this identity for the addresses that listen_on binds to, that
        // connect_tcp leaves from, and that gethostname returns.
        EXPECT_EQ(rs::sys::set_machine_identity(host, address), ERROR_SUCCESS);
    }
};

// A listener as the servers make theirs: socket, bind to any address, listen.
SOCKET listen_on(std::uint16_t port) {
    // The handle stays owned by s until release, so a failed bind or listen leaves the caller
    // nothing but INVALID_SOCKET, with the failing step's number still in WSAGetLastError.
    net::Socket s(net::socket(AF_INET, SOCK_STREAM, 0));
    // Binding to any address still reports the machine's own address as the local one, which
    // local_of checks.
    const sockaddr_in any = net::make_address(in_addr{htonl(INADDR_ANY)}, port);
    if (!s || net::bind(s.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) == SOCKET_ERROR ||
        net::listen(s.get(), SOMAXCONN) == SOCKET_ERROR)
        return INVALID_SOCKET;
    return s.release();
}

// Only the address is compared, not the ephemeral port the client happened to get.
std::string peer_of(SOCKET s) {
    sockaddr_in a {};
    socklen_t len = sizeof a;
    EXPECT_EQ(::getpeername(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
    return rs::sys::format_ipv4(a.sin_addr);
}

std::string local_of(SOCKET s) {
    sockaddr_in a {};
    socklen_t len = sizeof a;
    EXPECT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
    // The port comes back in network order, so ntohs gives text such as the machine's address
    // followed by ":1047".
    return rs::sys::format_ipv4(a.sin_addr) + ":" + std::to_string(ntohs(a.sin_port));
}

}  // namespace

TEST(Winsock, StartupAcceptsVersionOneOneAndLater) {
    WSADATA data {};
    // Asking for 1.1 reports 1.1 as the version in use; 2.2 is accepted, and 1.0 is below the
    // oldest version taken.
    EXPECT_EQ(net::WSAStartup(MAKEWORD(1, 1), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
    EXPECT_EQ(net::WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(net::WSAStartup(MAKEWORD(1, 0), &data), WSAVERNOTSUPPORTED);
    EXPECT_EQ(net::WSACleanup(), 0);
}

TEST(Winsock, TwoMachinesListenOnOnePortAndClientsLeaveFromTheirAddress) {
    const std::string alpha = rs::test::test_address("winsock.alpha").text();
    const std::string beta = rs::test::test_address("winsock.beta").text();
    const std::string gamma = rs::test::test_address("winsock.gamma").text();
    Machine a("alpha", alpha);
    net::Socket listen_a(listen_on(1047));
    ASSERT_TRUE(listen_a) << net::WSAGetLastError();
    EXPECT_EQ(local_of(listen_a.get()), alpha + ":1047");

    Machine b("beta", beta);
    net::Socket listen_b(listen_on(1047));
    ASSERT_TRUE(listen_b) << net::WSAGetLastError();
    EXPECT_EQ(local_of(listen_b.get()), beta + ":1047");
    // The same address and port twice is refused with the Winsock number.
    EXPECT_FALSE(net::Socket(listen_on(1047)));
    EXPECT_EQ(net::WSAGetLastError(), WSAEADDRINUSE);

    // Clients connect while gamma is current, so each accepted connection sees gamma as its peer.
    Machine c("gamma", gamma);
    for (SOCKET listener : {listen_a.get(), listen_b.get()}) {
        const std::string target = listener == listen_a.get() ? alpha : beta;
        net::Socket client(net::connect_tcp(target.c_str(), 1047));
        ASSERT_TRUE(client) << net::WSAGetLastError();
        net::Socket served(net::accept(listener, nullptr, nullptr));
        ASSERT_TRUE(served);
        EXPECT_EQ(peer_of(served.get()), gamma);
        EXPECT_EQ(net::send(client.get(), "ping", 4, 0), 4);
        char buf[8] = {};
        // recv_all loops until all four bytes arrive, however the stream splits them.
        EXPECT_EQ(net::recv_all(served.get(), buf, 4), 4);
        EXPECT_STREQ(buf, "ping");
    }
}

TEST(Winsock, NamesFromTheRootsHostsFileFirst) {
    Machine m("delta", "127.0.2.5");
    {
        // The file lies in the active root, and closing the scope closes the stream so every line
        // is on disk before the lookups.
        std::ofstream hosts(rs::sys::hosts_file());
        // The lines cover a comment line, an entry with two names and a trailing comment, a line
        // without an address that must be skipped, and an entry overriding localhost.
        hosts << "# test machines\n127.0.2.9\traidhost  RAIDHOST.alias # trailing comment\n"
              << "not-an-address ignored\n127.0.2.10 localhost\n";
    }
    struct Case {
        const char* name;
        const char* address;
    };
    const Case cases[] = {
        {"RaidHost", "127.0.2.9"},  // names match without regard to case
        {"raidhost.ALIAS", "127.0.2.9"},
        {"localhost", "127.0.2.10"},  // the hosts file wins over the resolver
        {"DELTA", "127.0.2.5"},       // the machine's own name
        {"127.0.2.77", "127.0.2.77"},
    };
    for (const Case& c : cases) {
        hostent* h = net::gethostbyname(c.name);
        ASSERT_NE(h, nullptr) << c.name;
        ASSERT_EQ(h->h_length, 4);
        in_addr a {};
        // The entry's first address, four bytes as h_length confirmed, is copied out of the char
        // array into an in_addr.
        std::memcpy(&a, h->h_addr_list[0], 4);
        EXPECT_EQ(rs::sys::format_ipv4(a), c.address) << c.name;
    }
    // With no hosts entry and no resolver match, the lookup yields null and sets
    // WSAHOST_NOT_FOUND.
    EXPECT_EQ(net::gethostbyname("no-such-host.invalid"), nullptr);
    EXPECT_EQ(net::WSAGetLastError(), WSAHOST_NOT_FOUND);

    in_addr a {};
    a.s_addr = net::inet_addr("127.0.2.9");
    // A reverse lookup returns the entry's first name, "raidhost", not its alias; the machine's
    // own address gives its own name.
    hostent* h = net::gethostbyaddr(reinterpret_cast<const char*>(&a), 4, AF_INET);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->h_name, "raidhost");
    a.s_addr = net::inet_addr("127.0.2.5");
    h = net::gethostbyaddr(reinterpret_cast<const char*>(&a), 4, AF_INET);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->h_name, "delta");

    char name[80];
    ASSERT_EQ(net::gethostname(name, sizeof name), 0);
    EXPECT_STREQ(name, "delta");
    // Three bytes cannot hold "delta" plus its terminator, so the call fails with WSAEFAULT.
    EXPECT_EQ(net::gethostname(name, 3), SOCKET_ERROR);
    EXPECT_EQ(net::WSAGetLastError(), WSAEFAULT);
    // A part above 255 makes the whole text invalid.
    EXPECT_EQ(net::inet_addr("300.1.1.1"), INADDR_NONE);
    // a still holds the machine's own address from the second reverse lookup.
    EXPECT_STREQ(net::inet_ntoa(a), "127.0.2.5");
}

TEST(Winsock, ErrorsAreWinsockNumbers) {
    const std::string epsilon = rs::test::test_address("winsock.epsilon").text();
    Machine m("epsilon", epsilon);
    // Nobody listens on this port.
    net::Socket refused(net::connect_tcp(epsilon.c_str(), 1049));
    EXPECT_FALSE(refused);
    EXPECT_EQ(net::WSAGetLastError(), WSAECONNREFUSED);
    // 12345 is no socket handle this layer gave out.
    EXPECT_EQ(net::closesocket(12345), SOCKET_ERROR);
    EXPECT_EQ(net::WSAGetLastError(), WSAENOTSOCK);

    net::Socket listener(listen_on(1047));
    ASSERT_TRUE(listener);
    // The machine's own name resolves to its address, so a connect by name reaches the listener.
    net::Socket client(net::connect_tcp("epsilon", 1047));
    ASSERT_TRUE(client);
    net::Socket served(net::accept(listener.get(), nullptr, nullptr));
    ASSERT_TRUE(served);

    // A receive time-out given in milliseconds, as Winsock takes it.
    DWORD ms = 30;
    ASSERT_EQ(net::setsockopt(served.get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms), 0);
    char buf[16];
    // No data is ever sent, so the receive waits about 30 ms and then fails with WSAETIMEDOUT.
    EXPECT_EQ(net::recv(served.get(), buf, sizeof buf, 0), SOCKET_ERROR);
    EXPECT_EQ(net::WSAGetLastError(), WSAETIMEDOUT);

    // A peer that is gone: sending fails with a number, never with SIGPIPE.
    client.reset();
    int result = 0;
    // The first sends after the close may still succeed until the peer's reset comes back, hence
    // up to a hundred tries.
    for (int i = 0; i < 100 && result != SOCKET_ERROR; ++i) result = net::send(served.get(), "x", 1, 0);
    EXPECT_EQ(result, SOCKET_ERROR);
    EXPECT_EQ(net::WSAGetLastError(), WSAECONNRESET);

    // A listener that takes no connection: once its queue is full, a connect bounded by a
    // send time-out gives up instead of waiting for the system's own (minutes).
    net::Socket full(net::socket(AF_INET, SOCK_STREAM, 0));
    const sockaddr_in any = net::make_address(in_addr{htonl(INADDR_ANY)}, 1050);
    ASSERT_EQ(net::bind(full.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    ASSERT_EQ(net::listen(full.get(), 0), 0);
    const sockaddr_in target = net::make_address(in_addr{net::inet_addr(epsilon.c_str())}, 1050);
    DWORD patience = 200;
    // Each attempt stays open in this vector, so its pending connection keeps filling the
    // listener's queue of zero.
    std::vector<net::Socket> waiting;
    int error = 0;
    // The loop stops at the first time-out, after at most eight attempts.
    for (int i = 0; i < 8 && error != WSAETIMEDOUT; ++i) {
        waiting.emplace_back(net::socket(AF_INET, SOCK_STREAM, 0));
        net::setsockopt(waiting.back().get(), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&patience),
                        sizeof patience);
        if (net::connect(waiting.back().get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
            error = net::WSAGetLastError();
    }
    EXPECT_EQ(error, WSAETIMEDOUT);
}

TEST(Winsock, FullLoopsMoveLargeBuffersAndStopAtClose) {
    const std::string zeta = rs::test::test_address("winsock.zeta").text();
    Machine m("zeta", zeta);
    net::Socket listener(listen_on(1047));
    ASSERT_TRUE(listener);
    net::Socket client(net::connect_tcp(zeta.c_str(), 1047));
    ASSERT_TRUE(client);
    net::Socket served(net::accept(listener.get(), nullptr, nullptr));
    ASSERT_TRUE(served);

    std::vector<char> out(4 << 20);
    // The index times seven, truncated to char, fills the buffer with a pattern that exposes any
    // misplaced or lost byte.
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(i * 7);
    // Four megabytes exceed what the socket buffers hold, so the sender must run on its own thread
    // while the receive below drains the stream.
    std::thread sender([&] {
        EXPECT_EQ(net::send_all(client.get(), out.data(), static_cast<int>(out.size())), static_cast<int>(out.size()));
        EXPECT_EQ(net::send_all(client.get(), "tail", 4), 4);
        // Closing after the tail lets the last recv_all see the peer's close.
        client.reset();
    });
    std::vector<char> in(out.size());
    // Exactly the big buffer's size is asked for, so the four tail bytes stay unread.
    EXPECT_EQ(net::recv_all(served.get(), in.data(), static_cast<int>(in.size())), static_cast<int>(in.size()));
    sender.join();
    EXPECT_EQ(in, out);
    char rest[16];
    // Four bytes remain, then the peer's close ends the loop early.
    EXPECT_EQ(net::recv_all(served.get(), rest, sizeof rest), 4);
}
