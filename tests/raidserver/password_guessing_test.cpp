// raidserver's connections in the test process, on a manual clock: a guesser that opens a new
// connection and a view-only session (which needs no password) for each guess gets no more of
// its guesses checked than one that keeps its connection; checks that are not carried out
// cost the address nothing, nor do checks that could not open the password file.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <memory>

#include "adapter/password_file.h"
#include "adapter/trc.h"
#include "platform/system/clock.h"
#include "raidserver/ntrc/adapter_table.h"
#include "raidserver/rpc_interface.h"
#include "tests/raidserver/server_fixture.h"
#include "tests/support/machine_root.h"

namespace {

constexpr std::uint32_t kPasswordRefused = 0xFFFFFFFF;

// One of raidserver's connections on one end of a socket pair, accepted from `peer`; the
// client on the other end.
class PairedConnection {
 public:
  explicit PairedConnection(in_addr peer) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    server_ = std::make_unique<RpcInterface>(pair[0], peer);
    client_ = std::make_unique<srvtest::Client>(pair[1]);
  }
  ~PairedConnection() {
    client_.reset();  // the client's close ends the connection's thread
    server_.reset();
  }
  srvtest::Client& client() { return *client_; }

 private:
  std::unique_ptr<RpcInterface> server_;
  std::unique_ptr<srvtest::Client> client_;
};

class RaidserverConnections : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(root_.emu({"create", "--preset", "8ld"}), 0);
    root_.enter();
    ASSERT_EQ(write_admin_password("secret"), RaidpassWrite::ok);
    ServerContext context;
    context.scsi_adapters = MR_Init();
    SetServerContext(context);
  }

  rs::test::MachineRoot root_{"raidserver-guessing"};
  rs::sys::ManualClock clock;
  rs::sys::ScopedClock use_{clock};
};

TEST_F(RaidserverConnections, ReconnectingForEachGuessGetsNoMoreGuessesChecked) {
  // One connection after the other, each with one wrong guess. Kept on one connection, the
  // answers come after 0.5, 1.5, 3.5, 7.5, 15.5, 23.5 and 31.5 s: six within 30 s.
  const in_addr guesser{htonl(0x0A260001)};
  const std::uint64_t end = clock.tick_ms() + 30'000;
  int answered_in_time = 0;
  for (;;) {
    PairedConnection connection(guesser);
    ASSERT_EQ(connection.client().Open("localhost", TRC_ACCESS_VIEW_ONLY).status, TRC_ST_OK);
    ASSERT_EQ(static_cast<std::uint32_t>(connection.client().CheckPassword("guess").status), kPasswordRefused);
    if (clock.tick_ms() > end) break;
    ++answered_in_time;
  }
  EXPECT_EQ(answered_in_time, 6);

  // The right password is still recognised at the address's turn, and forgives the failures.
  PairedConnection right(guesser);
  ASSERT_EQ(right.client().Open("localhost", TRC_ACCESS_VIEW_ONLY).status, TRC_ST_OK);
  EXPECT_EQ(right.client().CheckPassword("secret").status, TRC_ST_OK);
  const std::uint64_t before = clock.tick_ms();
  EXPECT_EQ(static_cast<std::uint32_t>(right.client().CheckPassword("guess").status), kPasswordRefused);
  EXPECT_EQ(clock.tick_ms() - before, 500u) << "a first failure's pause again";
}

TEST_F(RaidserverConnections, ChecksWithoutASessionCostTheAddressNothing) {
  const in_addr station{htonl(0x0A260002)};
  {
    PairedConnection login(station);
    ASSERT_EQ(login.client().Open("localhost", TRC_ACCESS_FULL).status, TRC_ST_OK);
    ASSERT_EQ(login.client().CheckPassword("secret").status, TRC_ST_OK);
    ASSERT_EQ(login.client().Call(TRC_CLOSE_SESSION, 0).status, TRC_ST_OK);
  }
  // Five checks the access rules refuse (no session) are not carried out and take no turn.
  const std::uint64_t before = clock.tick_ms();
  PairedConnection connection(station);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(connection.client().CheckPassword("secret").status, TRC_ST_FAILED) << i;
  }
  ASSERT_EQ(connection.client().Open("localhost", TRC_ACCESS_FULL).status, TRC_ST_OK);
  EXPECT_EQ(connection.client().CheckPassword("secret").status, TRC_ST_OK);
  EXPECT_EQ(clock.tick_ms() - before, 0u) << "the right password is checked at once";
}

// Every open of the test process fails for want of descriptors (EMFILE) while it lives.
class NoDescriptorsLeft {
 public:
  NoDescriptorsLeft() {
    ::getrlimit(RLIMIT_NOFILE, &previous_);
    const rlimit none{0, previous_.rlim_max};
    ::setrlimit(RLIMIT_NOFILE, &none);
  }
  ~NoDescriptorsLeft() { ::setrlimit(RLIMIT_NOFILE, &previous_); }
  NoDescriptorsLeft(const NoDescriptorsLeft&) = delete;
  NoDescriptorsLeft& operator=(const NoDescriptorsLeft&) = delete;

 private:
  rlimit previous_{};
};

TEST_F(RaidserverConnections, ACheckThatCannotOpenThePasswordFileIsNotCarriedOutNorCounted) {
  const in_addr station{htonl(0x0A260003)};
  PairedConnection connection(station);
  ASSERT_EQ(connection.client().Open("localhost", TRC_ACCESS_FULL).status, TRC_ST_OK);
  std::uint64_t before = clock.tick_ms();
  {
    NoDescriptorsLeft none;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(connection.client().CheckPassword("secret").status, TRC_ST_FAILED) << i;
    }
  }
  EXPECT_EQ(clock.tick_ms() - before, 0u) << "no failed check's pause";
  // None of them was a failure: a wrong password now earns a first failure's pause, and the
  // right one is accepted.
  before = clock.tick_ms();
  EXPECT_EQ(static_cast<std::uint32_t>(connection.client().CheckPassword("guess").status), kPasswordRefused);
  EXPECT_EQ(clock.tick_ms() - before, 500u);
  EXPECT_EQ(connection.client().CheckPassword("secret").status, TRC_ST_OK);
}

}  // namespace
