// roll_call as a program: client machines with their own roots register at a roll_keep
// machine and fetch its list into their servlist.dat.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "platform/system/os_version.h"
#include "platform/system/registry.h"
#include "registration/core/server_list_store.h"
#include "tests/registration/registration_machine.h"
#include "tests/support/endless_registrar.h"
#include "tests/support/socket_io.h"
#include "tests/support/test_addresses.h"
#include "tests/support/waits.h"

namespace regtest {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string registered_name(const std::string& host) {
  OSVERSIONINFO version{};
  version.dwOSVersionInfoSize = sizeof version;
  EXPECT_TRUE(GetVersionEx(&version));
  std::string upper = host;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  return upper + " (Windows NT " + std::to_string(version.dwMajorVersion) + "." +
         std::to_string(version.dwMinorVersion) + ")";
}

int count_text(const std::vector<Event>& events, const std::string& text) {
  return static_cast<int>(std::count_if(events.begin(), events.end(),
                                        [&](const Event& e) { return e.text == text; }));
}

// The lines of a file (of servlist.dat: one name a line), each without its line end.
std::vector<std::string> lines_of(const std::optional<std::string>& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; text && (end = text->find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text->substr(start, end - start));
  return lines;
}

// A roll_keep machine and a client machine that finds it through rollkeep.dat and its hosts
// file, each test on addresses of its own.
struct Network {
  Machine keeper;
  Child keeper_process;
  Machine client;

  // The keeper's clock runs `keeper_scale` times faster than real time.
  Network(const std::string& keeper_address, const std::string& client_address, double keeper_scale = 20.0)
      : keeper("keeper", keeper_address, keeper_scale), client("node-a", client_address) {
    EXPECT_FALSE(accepting(keeper.address())) << "another server holds " << keeper.address();
    keeper_process = keeper.start("roll_keep", {}, "ROLL_KEEPER");
    EXPECT_TRUE(eventually([&] { return rs::test::listening_in(keeper_process.pid(), keeper.address(), 1048); }))
        << keeper_process.errors();
    point_at_keeper(client);
  }

  void point_at_keeper(const Machine& m) const {
    m.write_shared("hosts", keeper.address() + "  registrar keeper\n");
    m.write_shared("rollkeep.dat", "# where the registration server runs\n\t  \nkeeper:1048");
  }

  std::vector<std::string> listed() const { return list_names(keeper.address()); }
};

TEST(RollCall, TwoMachinesRegisterUnderTheirOwnNames) {
  Network net(rs::test::test_address("roll_call.two_machines.keeper").text(), rs::test::test_address("roll_call.two_machines.node_a").text());
  auto& client = net.client;
  Machine second("node-b", rs::test::test_address("roll_call.two_machines.node_b").text());
  net.point_at_keeper(second);
  EXPECT_EQ(client.run("roll_call", {"4", "hostname"}), 0);
  EXPECT_EQ(second.run("roll_call", {"1", "hostname"}), 0);
  const std::vector<std::string> both = {registered_name("node-a"), registered_name("node-b")};
  EXPECT_EQ(net.listed(), both);

  EXPECT_EQ(client.run("roll_call", {"3", "hostname"}), 0);
  EXPECT_EQ(client.read_shared("servlist.dat"), both[0] + "\n" + both[1] + "\n");

  EXPECT_EQ(client.run("roll_call", {"0", "hostname"}), 0);
  EXPECT_EQ(net.listed(), std::vector<std::string>{both[1]});
}

TEST(RollCall, ListWalkWritesServlist) {
  Network net(rs::test::test_address("roll_call.list_walk.keeper").text(), rs::test::test_address("roll_call.list_walk.node_a").text());
  auto& [keeper, keeper_process, client] = net;
  // An empty list: one connection, an empty file.
  EXPECT_EQ(client.run("roll_call", {"3", "hostname"}), 0);
  EXPECT_EQ(client.read_shared("servlist.dat"), "");
  EXPECT_EQ(count_text(keeper.events_of("ROLL_KEEPER"), "Query Server List Failed."), 1);

  std::string expected;
  for (int i = 1; i <= 7; ++i) {
    const std::string name = "RAID" + std::to_string(i) + " (Windows NT 4.0)";
    ASSERT_EQ(request(keeper.address(), 1, static_cast<std::uint8_t>(name.size()), name),
              (Bytes{0, 0}));
    expected += name + "\n";
  }
  EXPECT_EQ(client.run("roll_call", {"3", "hostname"}), 0);
  EXPECT_EQ(client.read_shared("servlist.dat"), expected);
  // Parts 0 to 3: three that deliver, one empty that ends the walk and is no failure (the
  // one failure is the empty list's above).
  const auto events = keeper.events_of("ROLL_KEEPER");
  EXPECT_EQ(count_text(events, "Query Server List Successful."), 3);
  EXPECT_EQ(count_text(events, "Query Server List Failed."), 1);

  // The whole-list operation is always refused: the list fetched in parts stays.
  EXPECT_EQ(client.run("roll_call", {"2", "hostname"}), 0);
  EXPECT_EQ(client.read_shared("servlist.dat"), expected);
  EXPECT_EQ(count_text(keeper.events_of("ROLL_KEEPER"), "Server List can not be found"), 1);
}

TEST(RollCall, NamesFromTheCommandLineAreSentWhole) {
  Network net(rs::test::test_address("roll_call.names.keeper").text(), rs::test::test_address("roll_call.names.node_a").text());
  auto& client = net.client;
  EXPECT_EQ(client.run("roll_call", {"1", "my raid server"}), 0);
  EXPECT_EQ(client.run("roll_call", {"1", "HOSTNAME"}), 0);  // only "hostname" stands for us
  EXPECT_EQ(client.run("roll_call", {"4", std::string(300, 'x')}), 0);
  EXPECT_EQ(net.listed(), (std::vector<std::string>{"my raid server", "HOSTNAME", std::string(255, 'x')}));
  EXPECT_EQ(client.run("roll_call", {"0", "My Raid Server"}), 0);
  EXPECT_EQ(net.listed(), (std::vector<std::string>{"HOSTNAME", std::string(255, 'x')}));
}

// A registration that goes nowhere ends with 0, as callers expect, and says so in the event
// log naming the registration server; a list operation that goes nowhere leaves servlist.dat.
TEST(RollCall, FailedRegistrationsAreReportedNamingTheServer) {
  Network net(rs::test::test_address("roll_call.unreachable.keeper").text(), rs::test::test_address("roll_call.unreachable.node_a").text());
  auto& client = net.client;
  const std::string silent = rs::test::test_address("roll_call.unreachable.registrar").text();
  for (const std::string& registrar : {silent, std::string("unknown-host")}) {  // nothing listens; no hosts line
    SCOPED_TRACE(registrar);
    client.write_shared("servlist.dat", "EARLIER\n");
    client.write_shared("rollkeep.dat", registrar + "\n");
    const auto before = client.events_of("ROLL_CALL").size();
    for (const char* op : {"3", "2", "1", "4", "0"}) EXPECT_EQ(client.run("roll_call", {op, "hostname"}), 0);
    EXPECT_EQ(client.read_shared("servlist.dat"), "EARLIER\n");
    const auto events = client.events_of("ROLL_CALL");
    ASSERT_EQ(events.size(), before + 2) << "operations 1 and 4";
    for (std::size_t i = before; i < events.size(); ++i) {
      EXPECT_EQ(events[i].type, "Error");
      EXPECT_EQ(events[i].text, "Registration failed: cannot reach Registration Server " + registrar + ".");
    }
  }
  // A registration the server refuses (a name that would split servlist.dat's lines).
  net.point_at_keeper(client);
  EXPECT_EQ(client.run("roll_call", {"1", "two\nlines"}), 0);
  const auto events = client.events_of("ROLL_CALL");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().text, "Registration failed: Registration Server keeper did not confirm it.");
}

// A registration server that takes connections and never answers, and one whose queue of
// connections is full so that a connect is never completed: each operation gives up within
// its bound, says what it says of a server it cannot reach, and leaves servlist.dat.
TEST(RollCall, AServerThatDoesNotAnswerIsGivenUpAsUnreachable) {
  Machine client("node-e", rs::test::test_address("roll_call.no_answer.node_e").text());
  const std::string registrar = rs::test::test_address("roll_call.no_answer.registrar").text();
  client.write_shared("rollkeep.dat", registrar + "\n");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(1048);
  ::inet_pton(AF_INET, registrar.c_str(), &address.sin_addr);
  for (const bool queue_full : {false, true}) {
    SCOPED_TRACE(queue_full ? "queue full" : "never answers");
    // Never accepts: the system completes connections into its queue until that is full.
    const int listener = rs::test::listen_tcp(registrar, 1048, queue_full ? 0 : SOMAXCONN);
    ASSERT_GE(listener, 0);
    std::vector<int> fillers;
    while (queue_full && fillers.size() < 8) {
      fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
      const timeval patience{0, 200000};  // a connect the queue has no room for gives up
      ::setsockopt(fillers.back(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
      if (::connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        break;
    }
    client.write_shared("servlist.dat", "EARLIER\n");
    const auto before = client.events_of("ROLL_CALL").size();
    std::vector<Child> calls;
    for (const char* op : {"3", "2", "1", "4", "0"}) calls.push_back(client.start("roll_call", {op, "hostname"}));
    for (Child& call : calls) EXPECT_EQ(call.wait(std::chrono::seconds(60)), 0) << "still waiting";
    EXPECT_EQ(client.read_shared("servlist.dat"), "EARLIER\n");
    const auto events = client.events_of("ROLL_CALL");
    ASSERT_EQ(events.size(), before + 2) << "operations 1 and 4";
    for (std::size_t i = before; i < events.size(); ++i)
      EXPECT_EQ(events[i].text, "Registration failed: cannot reach Registration Server " + registrar + ".");
    for (const int s : fillers) ::close(s);
    ::close(listener);
  }
}

// A registration server that reads each request and closes the connection without a reply:
// the list operations leave servlist.dat as it was, as for a server that cannot be reached.
TEST(RollCall, AServerThatClosesWithoutAReplyLeavesServlistAsItWas) {
  Machine client("node-f", rs::test::test_address("roll_call.closes.node_f").text());
  const std::string registrar = rs::test::test_address("roll_call.closes.registrar").text();
  client.write_shared("rollkeep.dat", registrar + "\n");
  const int listener = rs::test::listen_tcp(registrar, 1048, SOMAXCONN);
  ASSERT_GE(listener, 0);
  std::atomic<int> requests{0};
  std::thread server([&] {
    for (;;) {
      const int c = ::accept(listener, nullptr, nullptr);
      if (c < 0) return;  // the listener was shut down
      char request[3];
      if (rs::test::read_exactly(c, request, sizeof request)) ++requests;
      ::close(c);
    }
  });
  for (const char* op : {"3", "2"}) {
    SCOPED_TRACE(op);
    client.write_shared("servlist.dat", "EARLIER\n");
    const int before = requests;
    EXPECT_EQ(client.run("roll_call", {op, "hostname"}), 0);
    EXPECT_EQ(requests, before + 1);
    EXPECT_EQ(client.read_shared("servlist.dat"), "EARLIER\n");
  }
  ::shutdown(listener, SHUT_RDWR);
  server.join();
  ::close(listener);
}

// Beside as many list walks of its machine's address as roll_keep keeps going at once,
// roll_call's walk is the one refused: it leaves servlist.dat as it was and says so, on
// standard error and in the event log. Once those walks have ended its walk is whole.
TEST(RollCall, AWalkRefusedBesideOtherWalksOfItsAddressSaysSo) {
  // Clock scale 1: the walks under way live 10 s between their parts.
  Network net(rs::test::test_address("roll_call.walk_bound.keeper").text(),
              rs::test::test_address("roll_call.walk_bound.node").text(), 1.0);
  auto& [keeper, keeper_process, client] = net;
  std::string expected;
  for (int i = 1; i <= 7; ++i) {
    const std::string name = "RAID" + std::to_string(i);
    ASSERT_EQ(request(keeper.address(), 1, static_cast<std::uint8_t>(name.size()), name), (Bytes{0, 0}));
    expected += name + "\n";
  }
  auto walks_at = [&](std::uint8_t part) {
    for (std::size_t w = 0; w < registration::kWalksPerAddress; ++w)
      request(keeper.address(), 3, part, "", client.address());
  };
  walks_at(0);
  client.write_shared("servlist.dat", "EARLIER\n");
  std::string err;
  EXPECT_EQ(client.run("roll_call", {"3", "hostname"}, nullptr, &err), 0);
  EXPECT_EQ(client.read_shared("servlist.dat"), "EARLIER\n");
  const std::string said =
      "List walk cut: Registration Server keeper closed part 0 without an answer; servlist.dat was left as it was.";
  EXPECT_EQ(err, "roll_call: " + said + "\n");
  const auto events = client.events_of("ROLL_CALL");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().type, "Error");
  EXPECT_EQ(events.back().text, said);

  for (std::uint8_t part = 1; part <= 3; ++part) walks_at(part);
  EXPECT_EQ(client.run("roll_call", {"3", "hostname"}, nullptr, &err), 0);
  EXPECT_EQ(client.read_shared("servlist.dat"), expected);
  EXPECT_EQ(err, "");
}

// A registration server that hands out names it has handed out before in the same walk (the
// names of some other walk): roll_call writes each name once, stops there and says so.
TEST(RollCall, AWalkThatRepeatsNamesIsCutAndWritesEachNameOnce) {
  Machine client("node-r", rs::test::test_address("roll_call.repeats.node").text());
  const std::string registrar = rs::test::test_address("roll_call.repeats.registrar").text();
  rs::test::EndlessRegistrar repeating(registrar, rs::test::EndlessRegistrar::Pace::kAtOnce,
                                       std::chrono::milliseconds(0), 5);
  client.write_shared("rollkeep.dat", registrar + "\n");
  std::string err;
  EXPECT_EQ(client.run("roll_call", {"3", "hostname"}, nullptr, &err), 0);
  EXPECT_EQ(client.read_shared("servlist.dat"), "ENDLESS-1\nENDLESS-2\nENDLESS-3\nENDLESS-4\nENDLESS-5\n");
  const std::string said = "List walk cut: Registration Server " + registrar +
                           " sent a name again in part 1; servlist.dat holds the 5 names it got.";
  EXPECT_EQ(err, "roll_call: " + said + "\n");
  const auto events = client.events_of("ROLL_CALL");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, "Error");
  EXPECT_EQ(events[0].text, said);
}

// A registration server that never ends a list walk, answering at once, late or a byte at a
// time (each wait shorter than roll_call's limit for one receive): roll_call ends by its
// deadline all the same, with no more than the 2000 names a registration server holds, and a
// list of which not one whole part came leaves servlist.dat as it was.
TEST(RollCall, AWalkWithoutEndEndsByItsDeadline) {
  using Pace = rs::test::EndlessRegistrar::Pace;
  struct Case {
    const char* name;
    Pace pace;
    const char* op;
    const char* said;  // how roll_call's Error record on the walk begins after the server's name
  };
  const Case cases[] = {
      {"parts at once", Pace::kAtOnce, "3", " sent more than 2000 names; servlist.dat holds the 2000 names it got."},
      {"each part late", Pace::kLate, "3", " did not answer part "},
      {"a part a byte at a time", Pace::kTrickling, "3", nullptr},
      {"the one-piece list a byte at a time", Pace::kTrickling, "2", nullptr},
  };
  const auto registrar_addresses = rs::test::test_address_block("roll_call.endless.registrars");
  const auto client_addresses = rs::test::test_address_block("roll_call.endless.clients");
  std::vector<std::unique_ptr<rs::test::EndlessRegistrar>> registrars;
  std::vector<std::unique_ptr<Machine>> clients;
  std::vector<Child> calls;
  // All at once: each may take the whole deadline.
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const std::string registrar = registrar_addresses.at(i).text();
    registrars.push_back(std::make_unique<rs::test::EndlessRegistrar>(
        registrar, cases[i].pace, std::chrono::seconds(1)));
    clients.push_back(std::make_unique<Machine>("node-" + std::to_string(i),
                                                client_addresses.at(i).text()));
    clients.back()->write_shared("rollkeep.dat", registrar + "\n");
    clients.back()->write_shared("servlist.dat", "EARLIER\n");
    calls.push_back(clients.back()->start("roll_call", {cases[i].op, "hostname"}));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    // Without a deadline these walks go on for hours, or for ever.
    EXPECT_EQ(calls[i].wait(std::chrono::seconds(60)), 0) << "still walking";
    const std::string list = clients[i]->read_shared("servlist.dat").value_or("");
    const auto lines = std::count(list.begin(), list.end(), '\n');
    if (cases[i].pace == Pace::kTrickling) {
      EXPECT_EQ(list, "EARLIER\n");
    } else if (cases[i].pace == Pace::kAtOnce) {
      EXPECT_EQ(lines, 2000);
      EXPECT_EQ(list.rfind("ENDLESS-1\nENDLESS-2\n", 0), 0u);
      EXPECT_NE(list.find("\nENDLESS-2000\n"), std::string::npos);
    } else {
      EXPECT_EQ(list.rfind("ENDLESS-1\nENDLESS-2\nENDLESS-3\n", 0), 0u) << list;
      EXPECT_EQ(lines % 3, 0);
    }
    // A walk cut after names came says so; one not answered in time at its first part is a
    // server that cannot be reached.
    const auto events = clients[i]->events_of("ROLL_CALL");
    if (cases[i].said == nullptr) {
      EXPECT_TRUE(events.empty());
    } else {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].type, "Error");
      const std::string start = "List walk cut: Registration Server " + registrar_addresses.at(static_cast<int>(i)).text();
      EXPECT_EQ(events[0].text.rfind(start + cases[i].said, 0), 0u) << events[0].text;
    }
  }
}

// The deadline admits the longest list a registration server holds: a walk of 2000 names is
// written whole and ends with its empty part, so that the next walk is whole too.
TEST(RollCall, AWalkOfAFullListFitsItsDeadline) {
  Network net(rs::test::test_address("roll_call.full_list.keeper").text(),
              rs::test::test_address("roll_call.full_list.node_a").text());
  auto& [keeper, keeper_process, client] = net;
  // From as many addresses as the names one address may hold ask for.
  const auto registrants = rs::test::test_address_block("roll_call.full_list.registrants");
  ASSERT_GE(registrants.count * registration::kMaxNamesPerAddress, registration::MAX_SERVER_POSSIBLE);
  std::string expected;
  for (int i = 0; i < registration::MAX_SERVER_POSSIBLE; ++i) {
    const std::string name = "RAIDSERVER-" + std::to_string(i + 1) + " (Windows NT 4.0)";
    ASSERT_EQ(request(keeper.address(), 1, static_cast<std::uint8_t>(name.size()), name,
                      registrants.at(i / registration::kMaxNamesPerAddress).text()),
              (Bytes{0, 0}));
    expected += name + "\n";
  }
  for (int walk = 1; walk <= 2; ++walk) {
    SCOPED_TRACE(walk);
    EXPECT_EQ(client.run("roll_call", {"3", "hostname"}), 0);
    EXPECT_EQ(client.read_shared("servlist.dat"), expected);
  }
}

// With more names than 256 parts carry, every walk of one machine gets each name once: one
// after a walk given up after part 255, and two walks at once (raidserver's list and a
// console's, here two machine roots on one address), whatever parts they meet at.
TEST(RollCall, EveryWalkOfALongListGetsEachNameOnce) {
  Network net(rs::test::test_address("roll_call.long_walks.keeper").text(),
              rs::test::test_address("roll_call.long_walks.node").text());
  auto& [keeper, keeper_process, client] = net;
  Machine beside("node-b", client.address());
  net.point_at_keeper(beside);
  // Names, from addresses that never listen, in bulk: 801 takes part 0 after part 255.
  const auto registrants = rs::test::test_address_block("roll_call.full_list.registrants");
  constexpr int kNames = 801;
  std::vector<std::string> expected;
  for (int i = 0; i < kNames; ++i) {
    const std::string name = "RAIDSERVER-" + std::to_string(i + 1);
    ASSERT_EQ(request(keeper.address(), 1, static_cast<std::uint8_t>(name.size()), name,
                      registrants.at(i / registration::kMaxNamesPerAddress).text()),
              (Bytes{0, 0}));
    expected.push_back(name);
  }
  // A walk of this machine's address given up after part 255, as a program killed in its
  // walk leaves it; roll_call walks next.
  for (int part = 0; part <= 255; ++part)
    ASSERT_EQ(request(keeper.address(), 3, static_cast<std::uint8_t>(part), "", client.address()).size(), 770u);
  EXPECT_EQ(client.run("roll_call", {"3", "hostname"}), 0);
  EXPECT_EQ(lines_of(client.read_shared("servlist.dat")), expected);
  // Two at once, a few times over so that they meet at different parts.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    client.write_shared("servlist.dat", "");
    beside.write_shared("servlist.dat", "");
    Child first = client.start("roll_call", {"3", "hostname"});
    Child second = beside.start("roll_call", {"3", "hostname"});
    EXPECT_EQ(first.wait(std::chrono::seconds(60)), 0);
    EXPECT_EQ(second.wait(std::chrono::seconds(60)), 0);
    EXPECT_EQ(lines_of(client.read_shared("servlist.dat")), expected);
    EXPECT_EQ(lines_of(beside.read_shared("servlist.dat")), expected);
  }
}

// No rollkeep.dat: no registration server, said in the event log; one that names none (empty,
// or comments alone) is said as well, with the way to register nowhere (no file at all), and
// every word of an exit code 1 is on the terminal too.
TEST(RollCall, WithoutRegistrarEndsWithOne) {
  Machine client("node-c", rs::test::test_address("roll_call.without_registrar").text());
  client.write_shared("servlist.dat", "EARLIER\n");
  const std::string path = client.shared_file("rollkeep.dat");
  struct Case {
    const char* rollkeep;  // nullptr: no file
    std::string said;      // before "Unable to Find Registration Server name."
  };
  const Case cases[] = {
      {nullptr, ""},
      {"", "rollkeep.dat " + path + " names no registration server (it is empty): write the registration "
               "server's host in it (host:1048), or remove it to register nowhere"},
      {"# only a comment\n;\n@\n", "rollkeep.dat " + path + " names no registration server: write the "
                                     "registration server's host in it (host:1048), or remove it to register nowhere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rollkeep ? c.rollkeep : "(none)");
    std::filesystem::remove(path);
    if (c.rollkeep) client.write_shared("rollkeep.dat", c.rollkeep);
    const std::size_t before = client.events_of("ROLL_CALL").size();
    std::string errors;
    EXPECT_EQ(client.run("roll_call", {"3", "hostname"}, nullptr, &errors), 1);
    const auto events = client.events_of("ROLL_CALL");
    ASSERT_EQ(events.size(), before + (c.said.empty() ? 1 : 2));
    if (!c.said.empty()) {
      EXPECT_EQ(events[before].type, "Error");
      EXPECT_EQ(events[before].text, c.said);
      EXPECT_NE(errors.find("roll_call: " + c.said + "\n"), std::string::npos) << errors;
    }
    EXPECT_EQ(events.back().type, "Error");
    EXPECT_EQ(events.back().id, "0xC0000096");
    EXPECT_EQ(events.back().text, "Unable to Find Registration Server name.");
    EXPECT_NE(errors.find("roll_call: Unable to Find Registration Server name.\n"), std::string::npos) << errors;
  }
  EXPECT_EQ(client.read_shared("servlist.dat"), "EARLIER\n");
}

TEST(RollCall, AnswersVersionAndBadCommandLines) {
  Machine client("node-d", rs::test::test_address("roll_call.version").text());
  std::string out, err;
  EXPECT_EQ(client.run("roll_call", {"-VER"}, &out), 0);
  EXPECT_EQ(out, "Roll_call Version: RollKeep Client Ver1.18\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"9", "hostname"}, {"x"}, {}, {"1"}}) {
    EXPECT_EQ(client.run("roll_call", args, &out, &err), 0);
    EXPECT_EQ(err, "Roll_call: Invalid arguments!\nSyntax: roll_call 0/1/2/3/4 hostname\n");
  }
  EXPECT_FALSE(client.read_shared("servlist.dat").has_value());
  // The event source is registered with the program as its message file.
  client.as_current([] {
    rs::sys::RegKey key;
    ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE,
                       "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\ROLL_CALL"),
              ERROR_SUCCESS);
    EXPECT_EQ(key.get_string("EventMessageFile"), std::string(RAIDSUITE_BIN_DIR) + "/roll_call");
    EXPECT_EQ(key.get_dword("TypesSupported"), 7u);
  });
}

}  // namespace
}  // namespace regtest
