// raidserver as the service RAID_SERVER, as real programs: started by the machine's service
// manager it registers with the roll_keep of another machine and unregisters at stop, serves
// while paused, renews its registration on a scaled clock, refuses a second instance, and
// answers "-ver"; one that cannot listen leaves the registration server's list.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adapter/trc.h"
#include "platform/service/service_types.h"
#include "platform/system/process.h"
#include "tests/raidserver/plugin_test_root.h"
#include "tests/raidserver/service_machine.h"
#include "tests/support/program_end.h"
#include "tests/support/socket_io.h"
#include "tests/support/waits.h"

namespace srvtest {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The registration server's machine of a test (the table's row raidserver_service.<test>.KEEPER),
// which finds itself, with roll_keep running on it.
struct Keeper : TestMachine {
  explicit Keeper(const std::string& test)
      : TestMachine("KEEPER", rs::test::test_address("raidserver_service." + test + ".KEEPER"), "") {
    PointToKeeper(*this, *this);
    roll_keep = std::make_unique<KeeperProcess>(*this);
  }
  std::unique_ptr<KeeperProcess> roll_keep;
};

int CountEvents(const TestMachine& machine, const std::string& text) {
  const auto events = ServerEvents(machine.root());
  return static_cast<int>(std::count_if(events.begin(), events.end(),
                                        [&](const ServerEvent& e) { return e.text == text; }));
}

TEST(RaidserverService, RegistersServesWhilePausedAndUnregistersAtStop) {
  Keeper keeper("registers");
  TestMachine server("ALPHA", rs::test::test_address("raidserver_service.registers.ALPHA"), "8ld");
  PointToKeeper(server, keeper);

  ServiceEntry service(server, "RAID_SERVER");
  ASSERT_TRUE(service.Start());
  ASSERT_TRUE(Eventually([&] { return Serving(server); }));
  EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_TRUE(Contains(ListedServers(keeper), "ALPHA (Windows NT"));
  // The boot is reported just after the socket listens.
  EXPECT_TRUE(Eventually([&] { return CountEvents(server, "RAID_SERV Service Booted") == 1; }));
  EXPECT_TRUE(Eventually(
      [&] { return Contains(server.ReadSharedFile("Log.dat"), "@i$RAID_SERV Service Booted&\n"); }));

  // Paused, the connections are still served.
  ASSERT_EQ(service.Control(SERVICE_CONTROL_PAUSE), static_cast<DWORD>(SERVICE_PAUSED));
  EXPECT_EQ(service.Control(SERVICE_CONTROL_INTERROGATE), static_cast<DWORD>(SERVICE_PAUSED));
  Client client(server.address());
  const Reply counts = client.Call(TrcCommandWord(247, 0));
  ASSERT_EQ(counts.status, TRC_ST_OK);
  EXPECT_EQ(counts.data, (std::vector<std::uint8_t>{1, 0}));
  ASSERT_EQ(service.Control(SERVICE_CONTROL_CONTINUE), static_cast<DWORD>(SERVICE_RUNNING));

  service.Control(SERVICE_CONTROL_STOP);
  ASSERT_TRUE(Eventually([&] { return service.State() == SERVICE_STOPPED; }));
  // Stopped means unregistered already: the list no longer names the machine.
  EXPECT_FALSE(Contains(ListedServers(keeper), "ALPHA"));
  EXPECT_TRUE(Eventually([&] { return service.Pid() == 0 && !Serving(server); }));
  EXPECT_TRUE(rs::test::ended_cleanly(rs::test::service_end(server.root(), "RAID_SERVER"), std::nullopt));
}

TEST(RaidserverService, RegistrationLostAndFoundOnAScaledClock) {
  Keeper keeper("lost_and_found");
  TestMachine server("BRAVO", rs::test::test_address("raidserver_service.lost_and_found.BRAVO"), "8ld");
  PointToKeeper(server, keeper);
  server.SetClockScale(60);  // renewal every 3 s

  ServiceEntry service(server, "RAID_SERVER");
  ASSERT_TRUE(service.Start());
  ASSERT_TRUE(Eventually([&] { return Contains(ListedServers(keeper), "BRAVO"); }));

  // A rollkeep.dat that names no server makes roll_call answer 1: the loss is reported once.
  server.WriteSharedFile("rollkeep.dat", "");
  ASSERT_TRUE(Eventually([&] { return CountEvents(server, "Registration Server Connection Lost") > 0; }));

  // A fresh registration server knows nobody until the next renewal finds it.
  keeper.roll_keep.reset();
  keeper.roll_keep = std::make_unique<KeeperProcess>(keeper);
  EXPECT_FALSE(Contains(ListedServers(keeper), "BRAVO"));
  PointToKeeper(server, keeper);
  ASSERT_TRUE(Eventually([&] { return CountEvents(server, "Re-register successful") > 0; }));
  EXPECT_TRUE(Contains(ListedServers(keeper), "BRAVO"));
  EXPECT_EQ(CountEvents(server, "Registration Server Connection Lost"), 1);
  EXPECT_EQ(CountEvents(server, "Re-register successful"), 1);
  EXPECT_TRUE(Contains(server.ReadSharedFile("Log.dat"), "@e$Registration Server Connection Lost&\n"));
}

// A machine without rollkeep.dat registers nowhere: neither the start nor the renewals try, and
// nothing is reported, until a rollkeep.dat appears and the next renewal registers.
TEST(RaidserverService, RegistersNowhereWithoutRollkeepAndSaysNothing) {
  Keeper keeper("nowhere");
  TestMachine server("DELTA", rs::test::test_address("raidserver_service.nowhere.DELTA"), "8ld");
  constexpr double kScale = 60;  // renewal every 3 s
  server.SetClockScale(kScale);
  ServiceEntry service(server, "RAID_SERVER");
  ASSERT_TRUE(service.Start());
  ASSERT_TRUE(Eventually([&] { return Serving(server); }));
  // Three renewal periods of machine time.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(Eventually([&] { return (std::chrono::steady_clock::now() - started) * kScale >= std::chrono::seconds(540); }));
  EXPECT_EQ(CountEvents(server, "Registration Server Connection Lost"), 0);
  const std::string log_file = server.root() + "/System32/winevt/Application.log";
  EXPECT_FALSE(Contains(rs::test::read_file(log_file), "ROLL_CALL")) << rs::test::read_file(log_file);

  PointToKeeper(server, keeper);
  ASSERT_TRUE(Eventually([&] { return Contains(ListedServers(keeper), "DELTA"); }));
  EXPECT_EQ(CountEvents(server, "Registration Server Connection Lost"), 0);
}

// The paged listing gives each registered name whole, also one of 255 characters, and the whole
// list (255) leaves the list that later pages read.
TEST(RaidserverService, ServerListsKeepTheListAndWholeNames) {
  Keeper keeper("lists");
  const std::string longest(255, 'N');
  keeper.Enter();
  for (const std::string& name : {std::string("AAA"), longest, std::string("CCC"), std::string("DDD")})
    ASSERT_EQ(rs::sys::run_process(std::string(RAIDSUITE_BIN_DIR) + "/roll_call", {"1", name}, std::chrono::minutes(1)), 0);
  TestMachine server("ECHO", rs::test::test_address("raidserver_service.lists.ECHO"), "8ld");
  PointToKeeper(server, keeper);
  server.Start();
  Client client(server.address());
  auto slot = [](const Reply& page, int i) {
    return std::string(reinterpret_cast<const char*>(page.data.data() + i * 256));
  };

  const Reply first = client.Call(3, 0, 0, 0, 768);
  ASSERT_EQ(first.status, TRC_ST_OK);
  ASSERT_EQ(first.data.size(), 768u);
  EXPECT_EQ(slot(first, 0), "AAA\n");
  EXPECT_EQ(slot(first, 1), longest);
  EXPECT_EQ(slot(first, 2), "CCC\n");

  const Reply whole = client.Call(255, 0, 0, 0, 61440);
  EXPECT_EQ(whole.status, TRC_ST_OK);
  const Reply second = client.Call(3, 0, 1, 0, 768);
  ASSERT_EQ(second.status, TRC_ST_OK);
  ASSERT_FALSE(second.data.empty()) << "the list was emptied";
  EXPECT_EQ(slot(second, 0), "DDD\n");
  EXPECT_TRUE(Contains(server.ReadSharedFile("servlist.dat"), "AAA\n" + longest + "\nCCC\nDDD\n"));
}

// A server list asked for while the registration server cannot answer (stopped, or its
// descriptors taken by connections that trickle in) holds raidserver's command lock only as
// long as roll_call waits for an answer: the administrator's keep-alive and a new open
// meanwhile are answered, and so is the list.
TEST(RaidserverService, AServerListWaitingForTheRegistrationServerHoldsUpNoOne) {
  for (const std::string frozen : {"keeper_stopped", "keeper_flooded"}) {
    SCOPED_TRACE(frozen);
    Keeper keeper(frozen);
    TestMachine server("INDIGO", rs::test::test_address("raidserver_service." + frozen + ".INDIGO"), "8ld");
    PointToKeeper(server, keeper);
    server.Start();
    Client admin(server.address());
    ASSERT_EQ(admin.Open(server.host_name(), 0).status, TRC_ST_OK);
    Client viewer(server.address());
    ASSERT_EQ(viewer.Open(server.host_name(), 1).status, TRC_ST_OK);

    // roll_keep is let go again however the test ends, so that it can be stopped.
    struct Thaw {
      pid_t keeper;
      std::vector<int> flood;
      ~Thaw() {
        for (const int s : flood) ::close(s);
        ::kill(keeper, SIGCONT);
      }
    } frost{keeper.roll_keep->pid(), {}};
    if (frozen == "keeper_stopped") {
      ASSERT_EQ(::kill(frost.keeper, SIGSTOP), 0);
    } else {
      const rlimit descriptors{64, 64};
      ASSERT_EQ(::prlimit(frost.keeper, RLIMIT_NOFILE, &descriptors, nullptr), 0);
      for (int i = 0; i < 100; ++i) {
        frost.flood.push_back(rs::test::connect_tcp(keeper.address(), 1048));
        ::send(frost.flood.back(), "\x01", 1, MSG_NOSIGNAL);
      }
    }
    ASSERT_TRUE(viewer.SendRaw(Frame(3, 0, 0, 0, 768, {}, 0)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the list is under way
    // The clients wait up to 10 s for each answer.
    EXPECT_EQ(admin.Call(TRC_KEEP_ALIVE, 0).status, TRC_ST_OK);
    Client newcomer(server.address());
    EXPECT_EQ(newcomer.Open(server.host_name(), 1).status, TRC_ST_OK);
    EXPECT_EQ(viewer.ReadReply().status, TRC_ST_OK);
  }
}

TEST(RaidserverService, SecondInstanceExitsAndLeavesTheFirstServing) {
  Keeper keeper("second_instance");
  TestMachine server("CHARLIE", rs::test::test_address("raidserver_service.second_instance.CHARLIE"), "8ld");
  PointToKeeper(server, keeper);
  ServiceEntry first(server, "RAID_SERVER");
  ServiceEntry second(server, "RAID_SERVER_B");
  ASSERT_TRUE(first.Start());
  ASSERT_TRUE(Eventually([&] { return Serving(server); }));

  // Another entry with the same program: the instance semaphore turns it away.
  ASSERT_TRUE(second.Start());
  ASSERT_TRUE(Eventually([&] { return CountEvents(server, "RAID server is already running") == 1; }));
  EXPECT_TRUE(Eventually([&] { return second.Pid() == 0; }));
  // Started from a shell, the program has no service manager to connect to: it ends and leaves
  // the running instance's registration alone.
  server.Enter();
  EXPECT_EQ(rs::sys::run_process(std::string(RAIDSUITE_BIN_DIR) + "/raidserver", {}, std::chrono::minutes(1)), 0);
  EXPECT_TRUE(Serving(server));
  EXPECT_TRUE(Contains(ListedServers(keeper), "CHARLIE")) << "the first keeps its registration";
  EXPECT_EQ(first.State(), static_cast<DWORD>(SERVICE_RUNNING));
}

// Another program holds the machine's address and port 1047: the server reports the failed bind
// and runs on without listening, and the registration server stops listing it, also after the
// renewals that follow.
TEST(RaidserverService, AServerThatCannotListenIsNotListed) {
  Keeper keeper("cannot_listen");
  TestMachine server("DELTA", rs::test::test_address("raidserver_service.cannot_listen.DELTA"), "8ld");
  PointToKeeper(server, keeper);
  server.SetClockScale(60);  // renewal every 3 s
  const int other = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(other, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(1047);
  ASSERT_EQ(::inet_pton(AF_INET, server.address().c_str(), &at.sin_addr), 1);
  ASSERT_EQ(::bind(other, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(other, 4), 0);

  ServiceEntry service(server, "RAID_SERVER");
  ASSERT_TRUE(service.Start());
  ASSERT_TRUE(Eventually([&] {
    const auto events = ServerEvents(server.root());
    return std::any_of(events.begin(), events.end(), [](const ServerEvent& e) { return Contains(e.text, " is the error"); });
  }));
  const auto listed = [&] { return Contains(ListedServers(keeper), "DELTA"); };
  EXPECT_TRUE(rs::test::eventually([&] { return !listed(); }, std::chrono::seconds(15), std::chrono::milliseconds(200)));
  // Three renewal periods: none puts it back.
  EXPECT_FALSE(rs::test::eventually(listed, std::chrono::seconds(10), std::chrono::milliseconds(500)));
  EXPECT_EQ(CountEvents(server, "RAID_SERV Service Booted"), 0);
  EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_RUNNING));
  ::close(other);
}

TEST(RaidserverService, VersionOption) {
  for (const char* option : {"-ver", "-VER"}) {
    SCOPED_TRACE(option);
    const std::string command = std::string(RAIDSUITE_BIN_DIR) + "/raidserver " + option;
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, out) != nullptr) text += buffer;
    EXPECT_EQ(::pclose(out), 0);
    EXPECT_EQ(text, "Version # : RAID Server Ver2.16\n");
  }
}

}  // namespace
}  // namespace srvtest
