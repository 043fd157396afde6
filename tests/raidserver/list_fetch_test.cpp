// raidserver's server lists while the registration server cannot answer (stopped) or never
// ends a list walk: the lists wait for roll_call outside the command lock, one fetch at a time,
// so that the administrator's keep-alives and new opens are answered meanwhile, however many
// clients ask for the list; and a roll_call that does not end is ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "adapter/trc.h"
#include "tests/raidserver/list_siege.h"
#include "tests/raidserver/service_machine.h"
#include "tests/support/endless_registrar.h"
#include "tests/support/socket_io.h"

namespace srvtest {
namespace {

constexpr std::uint32_t kServerListPart = 3;
constexpr std::uint32_t kPageSize = 768;

// The administrator's keep-alives and a newcomer's open while the siege goes on. Each is
// answered at once; held behind the sieging lists, ten keep-alives took a minute and more.
void AdministratorIsServed(const TestMachine& server, Client& admin) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) ASSERT_EQ(admin.Call(TRC_KEEP_ALIVE, 0).status, TRC_ST_OK) << i;
  Client newcomer(server.address());
  EXPECT_EQ(newcomer.Open(server.host_name(), TRC_ACCESS_VIEW_ONLY).status, TRC_ST_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// roll_keep is let go again however a test ends, so that it can be stopped.
struct Thaw {
  pid_t stopped;
  ~Thaw() { ::kill(stopped, SIGCONT); }
};

TEST(RaidserverListFetch, ListsForManyClientsHoldUpNoOneWhileTheRegistrationServerIsStopped) {
  TestMachine keeper("KEEPER", rs::test::test_address("raidserver_service.list_siege.KEEPER"), "");
  PointToKeeper(keeper, keeper);
  KeeperProcess roll_keep(keeper);
  TestMachine server("JULIET", rs::test::test_address("raidserver_service.list_siege.JULIET"), "8ld");
  PointToKeeper(server, keeper);
  server.Start();
  Client admin(server.address());
  ASSERT_EQ(admin.Open(server.host_name(), TRC_ACCESS_FULL).status, TRC_ST_OK);
  ASSERT_EQ(::kill(roll_keep.pid(), SIGSTOP), 0);
  const Thaw thaw{roll_keep.pid()};

  for (const int clients : {12, 32}) {
    SCOPED_TRACE(std::to_string(clients) + " clients");
    ListSiege siege(server.address(), clients, "raidserver_service.list_siege.clients");
    ASSERT_TRUE(Eventually([&] { return siege.AllAsking(); }));
    AdministratorIsServed(server, admin);
    // The lists are answered too, from the list fetched last (here none: this machine alone).
    EXPECT_TRUE(Eventually([&] { return siege.Answered() >= clients; }, std::chrono::seconds(30)));
  }
}

TEST(RaidserverListFetch, ListsHoldUpNoOneWhileTheRegistrationServerNeverEndsAWalk) {
  const std::string registrar = rs::test::test_address("raidserver_service.list_endless.REGISTRAR").text();
  rs::test::EndlessRegistrar endless(registrar, rs::test::EndlessRegistrar::Pace::kLate,
                                     std::chrono::seconds(1));
  TestMachine server("JULIET", rs::test::test_address("raidserver_service.list_endless.JULIET"), "8ld");
  server.WriteSharedFile("rollkeep.dat", registrar + "\n");
  server.Start();
  Client admin(server.address());
  ASSERT_EQ(admin.Open(server.host_name(), TRC_ACCESS_FULL).status, TRC_ST_OK);
  {
    ListSiege siege(server.address(), 12, "raidserver_service.list_siege.clients");
    ASSERT_TRUE(Eventually([&] { return siege.AllAsking(); }));
    AdministratorIsServed(server, admin);
  }
  // The walk ended by its deadline with the names it had.
  EXPECT_TRUE(Eventually([&] { return server.ReadSharedFile("servlist.dat").rfind("ENDLESS-1\n", 0) == 0; },
                         std::chrono::seconds(30)));
}

// A roll_call that does not end by its own deadline (here it is stopped) is ended by
// raidserver, and the list is answered without it: this machine alone.
TEST(RaidserverListFetch, ARollCallThatDoesNotEndIsEnded) {
  TestMachine keeper("KEEPER", rs::test::test_address("raidserver_service.roll_call_wait.KEEPER"), "");
  PointToKeeper(keeper, keeper);
  KeeperProcess roll_keep(keeper);
  TestMachine server("JULIET", rs::test::test_address("raidserver_service.roll_call_wait.JULIET"), "8ld");
  PointToKeeper(server, keeper);
  server.Start();
  // roll_call waits for the stopped registration server long enough to be stopped itself.
  ASSERT_EQ(::kill(roll_keep.pid(), SIGSTOP), 0);
  const Thaw thaw_keeper{roll_keep.pid()};

  const int s = rs::test::connect_tcp(server.address(), 1047);
  ASSERT_GE(s, 0);
  const timeval patience{90, 0};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  const auto frame = Frame(kServerListPart, 0, 0, 0, kPageSize, {}, 0);
  ASSERT_EQ(::send(s, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
  pid_t roll_call = 0;
  ASSERT_TRUE(Eventually([&] { return (roll_call = ChildNamed(server.server_pid(), "roll_call")) != 0; }));
  ASSERT_EQ(::kill(roll_call, SIGSTOP), 0);
  const Thaw thaw_roll_call{roll_call};

  AdapterCallReply reply{};
  ASSERT_TRUE(rs::test::read_exactly(s, &reply, sizeof reply)) << "no answer";
  std::vector<char> entry(reply.datasz);
  ASSERT_TRUE(rs::test::read_exactly(s, entry.data(), entry.size()));
  ::close(s);
  EXPECT_EQ(reply.status, static_cast<std::uint32_t>(TRC_ST_OK));
  EXPECT_EQ(std::string(entry.data(), entry.size()), std::string("localhost (WinNT)#", 19));
  EXPECT_EQ(ChildNamed(server.server_pid(), "roll_call"), 0) << "left running";
}

}  // namespace
}  // namespace srvtest
