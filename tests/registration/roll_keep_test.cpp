// roll_keep as a program: started on its own machine root, spoken to over loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "registration/roll_keep/request_server.h"
#include "tests/registration/registration_machine.h"
#include "tests/support/program_end.h"
#include "tests/support/socket_io.h"
#include "tests/support/test_addresses.h"
#include "tests/support/waits.h"

namespace regtest {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes slot_reply(std::uint8_t result, const std::vector<std::string>& names) {
  Bytes reply{result, static_cast<std::uint8_t>(names.size())};
  for (const auto& name : names) {
    Bytes slot(256, 0);
    std::memcpy(slot.data(), name.data(), name.size());
    reply.insert(reply.end(), slot.begin(), slot.end());
  }
  return reply;
}

std::vector<std::string> texts(const std::vector<Event>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.text);
  return out;
}

// Starts roll_keep on a machine whose address nothing else serves yet.
Child start_alone(const Machine& machine) {
  EXPECT_FALSE(accepting(machine.address())) << "another server holds " << machine.address();
  return machine.start("roll_keep", {}, "ROLL_KEEPER");
}

// One roll_keep on a machine of its own, run in the foreground as a service process. Its clock
// runs 20 times faster than real time by default, so finished connections are closed within
// 25 ms instead of 500 ms; keep-alive names then expire after 18 s.
struct RollKeep {
  Machine machine;
  Child process;

  explicit RollKeep(const std::string& address, double scale = 20.0)
      : machine("keeper", address, scale), process(start_alone(machine)) {
    EXPECT_TRUE(eventually([&] { return rs::test::listening_in(process.pid(), address, 1048); })) << process.errors();
  }
  const std::string& address() const { return machine.address(); }
  std::vector<Event> events() const { return machine.events_of("ROLL_KEEPER"); }
};

TEST(RollKeep, RepliesByteExactToEveryOperation) {
  RollKeep keeper(rs::test::test_address("roll_keep.replies").text());
  const std::string& at = keeper.address();
  const std::string name255(255, 'n');
  struct Step {
    const char* what;
    Bytes request;
    Bytes reply;
  };
  const Step steps[] = {
      {"register", {1, 5, 5, 'N', 'O', 'D', 'E', '1'}, {0, 0}},
      {"register again, other case", {1, 5, 5, 'n', 'o', 'd', 'e', '1'}, {0, 0}},
      {"keep-alive", {4, 5, 5, 'N', 'O', 'D', 'E', '2'}, {0, 0}},
      {"whole list", {2, 0, 0}, {0xFF, 0}},
      {"unknown op echoes datasz", {7, 0, 3, 'a', 'b', 'c'}, {0, 3}},
      {"unregister unknown", {0, 1, 1, 'X'}, {0xFF, 0}},
      {"part 0", {3, 0, 0}, slot_reply(0, {"NODE1", "NODE2"})},
      {"end of walk", {3, 0, 1}, {0xFF, 0}},
      {"unregister", {0, 5, 5, 'N', 'O', 'D', 'E', '2'}, {0, 0}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(exchange_bytes(at, step.request), step.reply);
  }
  // A name of 255 bytes arrives whole; extra bytes after a list request are ignored.
  Bytes long_register{1, 255, 255};
  long_register.insert(long_register.end(), name255.begin(), name255.end());
  EXPECT_EQ(exchange_bytes(at, long_register), (Bytes{0, 0}));
  EXPECT_EQ(exchange_bytes(at, {3, 0, 0, 'j', 'u', 'n', 'k'}), slot_reply(0, {"NODE1", name255}));
  EXPECT_EQ(exchange_bytes(at, {3, 0, 1}), (Bytes{0xFF, 0}));
}

TEST(RollKeep, ShortRequestGetsNoReplyAndCostsNothing) {
  RollKeep keeper(rs::test::test_address("roll_keep.short_request").text());
  const auto before = keeper.events().size();
  EXPECT_EQ(exchange_bytes(keeper.address(), {1, 5}, true), Bytes{});
  EXPECT_EQ(exchange_bytes(keeper.address(), {1, 5, 5, 'N', 'O'}, true), Bytes{});
  EXPECT_EQ(exchange_bytes(keeper.address(), {}, true), Bytes{});
  EXPECT_EQ(keeper.events().size(), before);
  EXPECT_TRUE(list_names(keeper.address()).empty());
  EXPECT_EQ(request(keeper.address(), 1, 1, "Z"), (Bytes{0, 0}));  // still serving
}

TEST(RollKeep, PagesThroughLargeLists) {
  RollKeep keeper(rs::test::test_address("roll_keep.pages").text());
  std::vector<std::string> all;
  for (int i = 1; i <= 770; ++i) {
    all.push_back("SERVER-" + std::to_string(i));
    ASSERT_EQ(request(keeper.address(), 1, static_cast<std::uint8_t>(all.back().size()),
                      all.back()),
              (Bytes{0, 0}));
    if (i == 7 || i == 768) {
      SCOPED_TRACE(i);
      EXPECT_EQ(list_names(keeper.address()), all);
    }
  }
  // 770 names: part 255 ends the first block; part 0 of the next carries names 769 and 770.
  for (int part = 0; part <= 255; ++part)
    ASSERT_EQ(request(keeper.address(), 3, static_cast<std::uint8_t>(part)).size(), 770u);
  EXPECT_EQ(request(keeper.address(), 3, 0), slot_reply(0, {"SERVER-769", "SERVER-770"}));
  EXPECT_EQ(request(keeper.address(), 3, 1), (Bytes{0xFF, 0}));

  // The table holds 2000 names: the next one is refused until one goes.
  for (int i = 771; i <= 2000; ++i) {
    const std::string name = "SERVER-" + std::to_string(i);
    ASSERT_EQ(request(keeper.address(), 1, static_cast<std::uint8_t>(name.size()), name),
              (Bytes{0, 0}));
  }
  EXPECT_EQ(request(keeper.address(), 1, 5, "EXTRA"), (Bytes{0xFF, 0}));
  EXPECT_EQ(request(keeper.address(), 3, 0).size(), 770u);
  EXPECT_EQ(request(keeper.address(), 0, 8, "SERVER-1"), (Bytes{0, 0}));
  EXPECT_EQ(request(keeper.address(), 1, 5, "EXTRA"), (Bytes{0, 0}));
}

// Walks beside each other, or after one given up, each get every name.
TEST(RollKeep, EveryListWalkSeesEveryName) {
  RollKeep keeper(rs::test::test_address("roll_keep.walks").text());
  std::vector<std::string> all;
  for (int i = 1; i <= 7; ++i) {
    all.push_back("NODE" + std::to_string(i));
    ASSERT_EQ(request(keeper.address(), 1, 5, all.back()), (Bytes{0, 0}));
  }
  // Two clients walking part by part at the same time.
  std::vector<std::string> first;
  std::vector<std::string> second;
  for (std::uint8_t part = 0; part < 4; ++part) {
    for (auto* names : {&first, &second}) {
      const Bytes reply = request(keeper.address(), 3, part);
      ASSERT_GE(reply.size(), 2u);
      for (int i = 0; i < reply[1]; ++i)
        names->emplace_back(reinterpret_cast<const char*>(reply.data() + 2 + i * 256));
    }
  }
  EXPECT_EQ(first, all);
  EXPECT_EQ(second, all);
  // Walks given up after part 0 and after part 2, each followed by a whole walk.
  for (const int given_up_after : {0, 2}) {
    SCOPED_TRACE(given_up_after);
    for (int part = 0; part <= given_up_after; ++part)
      request(keeper.address(), 3, static_cast<std::uint8_t>(part));
    EXPECT_EQ(list_names(keeper.address()), all);
  }
}

TEST(RollKeep, KeepAliveNamesExpireOnTheSweep) {
  // Clock scale 240: the 120 s sweep runs every half second, the 360 s expiry takes 1.5 s.
  RollKeep keeper(rs::test::test_address("roll_keep.keep_alive").text(), 240);
  ASSERT_EQ(request(keeper.address(), 1, 9, "PERMANENT"), (Bytes{0, 0}));
  ASSERT_EQ(request(keeper.address(), 4, 7, "EXPIRES"), (Bytes{0, 0}));
  ASSERT_EQ(request(keeper.address(), 4, 9, "permanent"), (Bytes{0, 0}));  // stays permanent
  ASSERT_TRUE(eventually([&] {
    return list_names(keeper.address()) == std::vector<std::string>{"PERMANENT"};
  }));
  std::vector<Event> warnings;
  for (const auto& e : keeper.events())
    if (e.type == "Warning") warnings.push_back(e);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].id, "0x80000097");
  EXPECT_EQ(warnings[0].text, "Connection timeout: RAIDServer: EXPIRES has been unregistered.");
}

// A request must come whole within its bound from the connection's opening (10 s of machine
// time, half a second at clock scale 20): a client that sends nothing, one that stops
// half-way, and one that trickles a byte every 50 ms are all closed without a reply.
TEST(RollKeep, ClientsWithoutAWholeRequestAreCutOff) {
  RollKeep keeper(rs::test::test_address("roll_keep.silent_clients").text());
  struct Client {
    const char* what;
    Bytes first;
    bool trickles;
    int fd = -1;
    bool closed = false;
  };
  // The trickle would make a whole request (3 + 255 bytes) only after 13 s.
  Client clients[] = {{"silent", {}, false}, {"half a request", {1, 5}, false},
                      {"trickling", {1, 255, 255}, true}};
  for (Client& c : clients) {
    c.fd = rs::test::connect_tcp(keeper.address(), 1048);
    ASSERT_GE(c.fd, 0);
    if (!c.first.empty()) ::send(c.fd, c.first.data(), c.first.size(), MSG_NOSIGNAL);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto all_closed = [&] {
    return std::all_of(std::begin(clients), std::end(clients), [](const Client& c) { return c.closed; });
  };
  while (!all_closed() && std::chrono::steady_clock::now() < deadline) {
    for (Client& c : clients) {
      if (c.closed) continue;
      if (c.trickles) ::send(c.fd, "n", 1, MSG_NOSIGNAL);
      char byte = 0;
      const ssize_t n = ::recv(c.fd, &byte, 1, MSG_DONTWAIT);
      EXPECT_LE(n, 0) << c.what << " got a reply";
      c.closed = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (const Client& c : clients) {
    EXPECT_TRUE(c.closed) << c.what << " is still connected";
    ::close(c.fd);
  }
  EXPECT_EQ(request(keeper.address(), 1, 1, "A"), (Bytes{0, 0}));
}

// One address cannot take roll_keep's descriptors: with 64 of them, 100 connections that each
// start a request and wait leave no more than kMaxWaitingPerAddress open, and a client that
// sends its request whole is answered, from that same address too.
TEST(RollKeep, OneAddressHoldsFewConnectionsAndOthersAreStillServed) {
  // Clock scale 1: no connection reaches its deadline during the test.
  RollKeep keeper(rs::test::test_address("roll_keep.one_address").text(), 1.0);
  const rlimit descriptors{64, 64};
  ASSERT_EQ(::prlimit(keeper.process.pid(), RLIMIT_NOFILE, &descriptors, nullptr), 0);
  std::vector<int> waiting;
  for (int i = 0; i < 100; ++i) {
    waiting.push_back(rs::test::connect_tcp(keeper.address(), 1048));
    ASSERT_GE(waiting.back(), 0);
    ::send(waiting.back(), "\x01", 1, MSG_NOSIGNAL);
  }
  EXPECT_EQ(request(keeper.address(), 1, 4, "REAL"), (Bytes{0, 0}));
  auto still_open = [&] {
    int open = 0;
    for (const int s : waiting) {
      char byte = 0;
      const ssize_t n = ::recv(s, &byte, 1, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) ++open;
    }
    return open;
  };
  EXPECT_TRUE(eventually([&] { return still_open() <= registration::ServerSocket::kMaxWaitingPerAddress; },
                         std::chrono::seconds(5)))
      << still_open() << " still open";
  for (const int s : waiting) ::close(s);
  EXPECT_EQ(list_names(keeper.address()), std::vector<std::string>{"REAL"});
}

TEST(RollKeep, ReportsProgressLinesAndEvents) {
  RollKeep keeper(rs::test::test_address("roll_keep.progress").text());
  request(keeper.address(), 1, 4, "ALFA");
  request(keeper.address(), 1, 4, "alfa");
  request(keeper.address(), 0, 4, "ALFA");
  request(keeper.address(), 0, 4, "BETA");
  ASSERT_TRUE(eventually([&] { return keeper.events().size() >= 4; }));
  keeper.process.signal(SIGTERM);
  EXPECT_TRUE(rs::test::ended_cleanly(keeper.process.end(), 0));
  EXPECT_EQ(keeper.process.output(),
            "roll keeper is running."
            "\nRegistration    : NumServers = 1, ServerName = ALFA"
            "\nRegistration    :  Server <alfa> is already registered"
            "\nDeregistration : NumServers = 0, ServerName = ALFA"
            "\nDeregistration Failed because ServerName <BETA> not found");
  const auto events = keeper.events();
  EXPECT_EQ(texts(events),
            (std::vector<std::string>{"ROLL_KEEP Service Started.", "Register Server Successful.",
                                      "Register Server Successful.",
                                      "UnRegister Server Successful.", "UnRegister Server Failed."}));
  EXPECT_EQ(events[0].type, "Information");
  EXPECT_EQ(events[0].id, "0x40000098");
  EXPECT_EQ(events[4].type, "Error");
  EXPECT_EQ(events[4].id, "0xC0000096");
}

TEST(RollKeep, PrintsItsVersion) {
  Machine machine("keeper", rs::test::test_address("roll_keep.version").text());
  for (const char* flag : {"-ver", "-VER"}) {
    std::string out;
    EXPECT_EQ(machine.run("roll_keep", {flag}, &out), 0);
    EXPECT_EQ(out, "Version # : ROLL Keeper Ver1.16\n");
  }
}

TEST(RollKeep, SecondInstanceOnOneMachineIsRefused) {
  RollKeep keeper(rs::test::test_address("roll_keep.second_instance").text());
  std::string out;
  EXPECT_EQ(keeper.machine.run("roll_keep", {}, &out, nullptr, "ROLL_KEEPER"), 0);  // the service is taken: no output
  EXPECT_EQ(out, "");
  EXPECT_EQ(request(keeper.address(), 1, 1, "A"), (Bytes{0, 0}));
}

TEST(RollKeep, RunsOnWhenItsPortIsTaken) {
  Machine machine("keeper", rs::test::test_address("roll_keep.port_taken").text());
  const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(1048);
  ::inet_pton(AF_INET, machine.address().c_str(), &address.sin_addr);
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(blocker, 1), 0);
  Child keeper = machine.start("roll_keep", {}, "ROLL_KEEPER");
  ASSERT_TRUE(eventually([&] { return machine.events_of("ROLL_KEEPER").size() >= 3; }));
  const auto events = machine.events_of("ROLL_KEEPER");
  EXPECT_THAT(events[0].text, ::testing::EndsWith(" is the Binding error"));
  EXPECT_EQ(events[1].text, "ROLL_KEEP Service Started.");
  EXPECT_THAT(events[2].text, ::testing::EndsWith(" is the Listen error"));
  EXPECT_FALSE(keeper.wait(std::chrono::milliseconds(300)).has_value());  // still running
  ::close(blocker);
}

}  // namespace
}  // namespace regtest
