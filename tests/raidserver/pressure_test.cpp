// raidserver under pressure, as a real program: accept failing for want of file descriptors,
// threads that cannot be created, and TCP port 1047 taken by another program. The server
// reports each, keeps running and serves again once the pressure is off.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adapter/trc.h"
#include "tests/raidserver/plugin_test_root.h"
#include "tests/raidserver/service_machine.h"
#include "tests/support/child_process.h"

namespace srvtest {
namespace {

constexpr std::uint32_t kAdapterCounts = 247;
// raidserver keeps at most this many threads waiting for connections.
constexpr int kMostWaitingThreads = 16;

int CountEvents(const TestMachine& machine, const std::string& text) {
  const auto events = ServerEvents(machine.root());
  return static_cast<int>(std::count_if(events.begin(), events.end(),
                                        [&](const ServerEvent& e) { return e.text == text; }));
}

// How often the fake gateway plug-in A has been polled.
int PollCount(const TestMachine& machine) {
  std::ifstream polls(machine.root() + "/fake_poll_A");
  int lines = 0;
  for (std::string line; std::getline(polls, line);) ++lines;
  return lines;
}

// raidserver run in the foreground on its machine with the fault shim preloaded; faults are
// switched on and off by files in the machine root.
class PressedServer {
 public:
  explicit PressedServer(TestMachine& machine) : machine_(machine) {
    machine.Enter();
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The shim comes before the sanitizer's runtime in the library order.
    const std::string asan_options =
        std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
    ::setenv("LD_PRELOAD", FAULT_SHIM, 1);
    ::setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
    process_ = rs::test::start_service_program("RAID_SERVER", "raidserver", {}, machine.root(),
                                               machine.root() + "/raidserver.out",
                                               machine.root() + "/raidserver.err");
    ::unsetenv("LD_PRELOAD");
    if (asan != nullptr) {
      ::setenv("ASAN_OPTIONS", asan, 1);
    } else {
      ::unsetenv("ASAN_OPTIONS");
    }
  }

  void Fault(const std::string& name, bool on) const {
    const std::string path = machine_.root() + "/fault_" + name;
    if (on) {
      std::ofstream(path) << "on\n";
    } else {
      std::remove(path.c_str());
    }
  }

  bool Running() { return !process_.wait(std::chrono::milliseconds(0)).has_value(); }

  // SIGTERM: the exit code, and what the program wrote besides its start line.
  int Stop(std::string* errors) {
    process_.signal(SIGTERM);
    const std::optional<int> code = process_.wait();
    *errors = process_.errors();
    return code.value_or(-1);
  }

 private:
  TestMachine& machine_;
  rs::test::Child process_;
};

void ExpectCleanEnd(PressedServer& server) {
  std::string errors;
  EXPECT_EQ(server.Stop(&errors), 0);
  for (const char* sign : {"terminate", "Abort", "Sanitizer", "runtime error"}) {
    EXPECT_EQ(errors.find(sign), std::string::npos) << errors;
  }
}

TEST(RaidserverPressure, FailedAcceptsAreReportedOnceAndRetried) {
  TestMachine machine("KILO", rs::test::test_address("raidserver_service.KILO"), "8ld");
  PressedServer server(machine);
  ASSERT_TRUE(Eventually([&] { return Serving(machine); }));

  server.Fault("accept", true);
  Client waiting(machine.address());  // queued by the kernel while accept fails
  ASSERT_TRUE(Eventually([&] { return CountEvents(machine, "10024 is the error") == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // a few more failed tries
  EXPECT_EQ(CountEvents(machine, "10024 is the error"), 1) << "one report for a run of failures";
  server.Fault("accept", false);

  EXPECT_EQ(waiting.Call(kAdapterCounts).status, TRC_ST_OK) << "the queued console is served";
  Client later(machine.address());
  EXPECT_EQ(later.Call(kAdapterCounts).status, TRC_ST_OK);
  ExpectCleanEnd(server);
}

TEST(RaidserverPressure, NoThreadRefusesTheConnectionAndKeepsServing) {
  TestMachine machine("LIMA", rs::test::test_address("raidserver_service.LIMA"), "8ld");
  machine.Enter();
  AddGatewayPlugin("alpha", FAKE_GATEWAY_A, 7, 1);  // polled on every tick
  PressedServer server(machine);
  ASSERT_TRUE(Eventually([&] { return Serving(machine); }));
  {
    Client loader(machine.address());  // the first command loads the plug-ins
    ASSERT_EQ(loader.Open("LIMA", TRC_ACCESS_VIEW_ONLY).status, TRC_ST_OK);
  }
  ASSERT_TRUE(Eventually([&] { return PollCount(machine) > 0; }));

  server.Fault("threads", true);
  // Threads kept from earlier connections serve new ones without being made; once each holds
  // a connection, the next connection needs a new thread and is refused.
  std::vector<std::unique_ptr<Client>> holding;
  Reply last;
  for (int i = 0; i <= kMostWaitingThreads; ++i) {
    holding.push_back(std::make_unique<Client>(machine.address()));
    last = holding.back()->Call(kAdapterCounts);
    if (last.status != TRC_ST_OK) break;
  }
  EXPECT_EQ(last.status, -2) << "closed without an answer";
  // Reported once for the run of refusals (which may have begun with the probe of Serving).
  EXPECT_TRUE(Eventually([&] {
    const auto events = ServerEvents(machine.root());
    return std::count_if(events.begin(), events.end(), [](const ServerEvent& e) {
             return e.text.rfind("Connection from ", 0) == 0 &&
                    e.text.find(" refused: Resource temporarily unavailable") != std::string::npos;
           }) == 1;
  }));
  // The one-second tick needs no thread: it goes on polling while none can be made.
  const int polls = PollCount(machine);
  EXPECT_TRUE(Eventually([&] { return PollCount(machine) >= polls + 2; }));
  EXPECT_TRUE(server.Running());
  server.Fault("threads", false);

  Client served(machine.address());
  EXPECT_EQ(served.Call(kAdapterCounts).status, TRC_ST_OK);
  ExpectCleanEnd(server);
}

TEST(RaidserverPressure, PortTakenReportsTheBindAndTheListenFailure) {
  TestMachine machine("MIKE", rs::test::test_address("raidserver_service.MIKE"), "8ld");
  const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(1047);
  ::inet_pton(AF_INET, machine.address().c_str(), &address.sin_addr);
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(blocker, 1), 0);

  PressedServer server(machine);
  std::vector<ServerEvent> errors;
  ASSERT_TRUE(Eventually([&] {
    errors.clear();
    for (const ServerEvent& e : ServerEvents(machine.root()))
      if (e.type == "Error") errors.push_back(e);
    return errors.size() >= 2;
  }));
  EXPECT_EQ(errors[0].text, "10048 is the error");  // bind: the address is in use
  EXPECT_NE(errors[1].text.find(" is the error"), std::string::npos);  // listen
  EXPECT_TRUE(server.Running());
  ::close(blocker);
  ExpectCleanEnd(server);
}

}  // namespace
}  // namespace srvtest
