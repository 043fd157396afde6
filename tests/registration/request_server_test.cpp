// roll_keep's request server in-process, over loopback: each connection is served at once
// whatever other clients hold, all of them by the one acceptor thread, and the server ends
// with connections still open.
#include "registration/roll_keep/request_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/clock.h"
#include "platform/system/machine.h"
#include "tests/support/machine_root.h"
#include "tests/support/socket_io.h"
#include "tests/support/test_addresses.h"

namespace registration {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A request server on a machine address of its own, with the threads that reported events.
class RequestServer {
 public:
  explicit RequestServer(const std::string& address) : address_(address) {
    root_.enter();
    rs::sys::set_machine_identity("keeper", address);
    store_.InitialiseVariables();
    server_ = std::make_unique<ServerSocket>(
        kRegistrationPort,
        RequestServerContext{&store_, &store_lock_, [this](std::uint32_t, std::string_view) {
                               std::lock_guard lock(reporters_lock_);
                               reporters_.insert(::syscall(SYS_gettid));
                             }});
    EXPECT_EQ(server_->StartListen(), 0);
  }
  ~RequestServer() { server_.reset(); }

  // A connection whose receives give up after 20 s, so that a client left unserved fails the
  // test instead of hanging it.
  int connect() const {
    const int s = rs::test::connect_tcp(address_, kRegistrationPort);
    timeval patience{20, 0};
    if (s >= 0) ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    return s;
  }
  // One request on its own connection; the reply's two header bytes (empty when none came).
  Bytes request(std::uint8_t op, const std::string& name) const {
    const int s = connect();
    if (s < 0) return {};
    const Bytes sent = encode_request(op, 0, static_cast<std::uint8_t>(name.size()), name);
    ::send(s, sent.data(), sent.size(), MSG_NOSIGNAL);
    Bytes reply(kReplyHeaderSize);
    if (!rs::test::read_exactly(s, reply.data(), reply.size())) reply.clear();
    ::close(s);
    return reply;
  }
  std::size_t reporting_threads() {
    std::lock_guard lock(reporters_lock_);
    return reporters_.size();
  }
  void close() { server_.reset(); }

 private:
  rs::test::MachineRoot root_{"reqserver"};
  std::string address_;
  ServerListStore store_{[] { return 1u; }, [](std::string_view) {}, [](std::string_view, std::string_view) {}};
  std::mutex store_lock_;
  std::mutex reporters_lock_;
  std::set<long> reporters_;
  std::unique_ptr<ServerSocket> server_;
};

// Clients that start a request and go silent, as many as one address may keep waiting, leave
// the next client served at once.
TEST(RequestServer, SilentClientsHoldUpNoOne) {
  RequestServer server(rs::test::test_address("request_server.silent_clients").text());
  std::vector<int> silent;
  for (int i = 0; i < ServerSocket::kMaxWaitingPerAddress; ++i) {
    silent.push_back(server.connect());
    ASSERT_GE(silent.back(), 0);
    ::send(silent.back(), "\x01\x05", 1 + i % 2, MSG_NOSIGNAL);
  }
  EXPECT_EQ(server.request(REGISTER_SERVER, "ALFA"), (Bytes{kResultSuccess, 0}));
  EXPECT_EQ(server.request(QUERY_SERVER_LIST_EXT, ""), (Bytes{kResultSuccess, 1}));
  for (const int s : silent) ::close(s);
}

// A request that comes in pieces is received whole and served, while the clients that come
// meanwhile are served.
TEST(RequestServer, ARequestInPiecesIsServedWhole) {
  RequestServer server(rs::test::test_address("request_server.in_pieces").text());
  const Bytes request = encode_request(REGISTER_SERVER, 0, 4, "ALFA");
  for (const std::size_t first_piece : {std::size_t{1}, std::size_t{3}, std::size_t{5}}) {
    SCOPED_TRACE(first_piece);
    const int slow = server.connect();
    ASSERT_GE(slow, 0);
    ::send(slow, request.data(), first_piece, MSG_NOSIGNAL);
    EXPECT_EQ(server.request(UNREGISTER_SERVER, "ALFA"), (Bytes{kResultFailure, 0}));
    ::send(slow, request.data() + first_piece, request.size() - first_piece, MSG_NOSIGNAL);
    Bytes reply(kReplyHeaderSize);
    EXPECT_TRUE(rs::test::read_exactly(slow, reply.data(), reply.size()));
    EXPECT_EQ(reply, (Bytes{kResultSuccess, 0}));
    ::close(slow);
    EXPECT_EQ(server.request(UNREGISTER_SERVER, "ALFA"), (Bytes{kResultSuccess, 0}));
  }
}

// A stream of connections one after the other is served by the one acceptor thread, not by
// a thread for each.
TEST(RequestServer, AStreamOfConnectionsIsServedByOneThread) {
  RequestServer server(rs::test::test_address("request_server.stream").text());
  constexpr int kConnections = 50;
  for (int i = 0; i < kConnections; ++i)
    ASSERT_EQ(server.request(REGISTER_SERVER, "NAME-" + std::to_string(i)),
              (Bytes{kResultSuccess, 0}));
  EXPECT_EQ(server.reporting_threads(), 1u);
}

// The server's end cuts off the connections still open and waits for its thread (a thread
// left waiting would hang the test); their clients see the connection closed without a reply.
TEST(RequestServer, EndsWithConnectionsStillOpen) {
  RequestServer server(rs::test::test_address("request_server.open_at_end").text());
  std::vector<int> silent;
  for (int i = 0; i < 3; ++i) {
    silent.push_back(server.connect());
    ASSERT_GE(silent.back(), 0);
    ::send(silent.back(), "\x01", 1, MSG_NOSIGNAL);
  }
  ASSERT_EQ(server.request(REGISTER_SERVER, "ALFA"), (Bytes{kResultSuccess, 0}));
  server.close();
  for (const int s : silent) {
    char byte = 0;
    EXPECT_LE(::recv(s, &byte, 1, 0), 0);
    ::close(s);
  }
  EXPECT_LT(server.connect(), 0) << "nobody listens any more";
}

// The sockets this process holds: its clients' ends, and the server's ends it accepted.
int open_sockets() {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code unreadable;
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), unreadable);
    if (!unreadable && target.string().rfind("socket:", 0) == 0) ++n;
  }
  return n;
}

// A client that connects and sends nothing is handed to the server only at the end of the
// kernel's deferral (a second): its 10 s for the request count from its connection, that
// second included. Before, the count began at the hand-over, and the cut came after 11 s.
TEST(RequestServer, ASilentClientIsCutTenSecondsAfterItConnected) {
  rs::sys::ManualClock clock(1000000000, 100000);
  rs::sys::set_clock(&clock);
  {
    RequestServer server(rs::test::test_address("request_server.silent_cut").text());
    const int before = open_sockets();
    const int silent = server.connect();
    ASSERT_GE(silent, 0);
    // Accepted once the server's end is a socket of this process too (the guard far above the
    // deferral's second).
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (open_sockets() < before + 2 && std::chrono::steady_clock::now() < guard)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(open_sockets(), before + 2) << "never accepted";
    clock.advance(9000);  // with the deferral's second: 10 s since it connected
    char byte = 0;
    EXPECT_EQ(::recv(silent, &byte, 1, 0), 0) << "still connected 10 s after it connected";
    ::close(silent);
  }
  rs::sys::set_clock(nullptr);
}

}  // namespace
}  // namespace registration
