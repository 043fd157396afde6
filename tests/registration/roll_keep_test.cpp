// roll_keep as a program: started on its own machine root, spoken to over loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/system/burst_cut.h"
#include "platform/system/descriptor_limit.h"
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
  // From as many client addresses as the names one address may hold ask for.
  const rs::test::TestAddressBlock clients = rs::test::test_address_block("roll_keep.pages.clients");
  ASSERT_GE(clients.count * registration::kMaxNamesPerAddress, registration::MAX_SERVER_POSSIBLE);
  auto add = [&](int i, const std::string& name) {
    return request(keeper.address(), 1, static_cast<std::uint8_t>(name.size()), name,
                   clients.at((i - 1) / registration::kMaxNamesPerAddress).text());
  };
  std::vector<std::string> all;
  for (int i = 1; i <= 770; ++i) {
    all.push_back("SERVER-" + std::to_string(i));
    ASSERT_EQ(add(i, all.back()), (Bytes{0, 0}));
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

  // The table holds 2000 names: a client holding as many as every other is refused until one
  // of its names goes.
  for (int i = 771; i <= registration::MAX_SERVER_POSSIBLE; ++i)
    ASSERT_EQ(add(i, "SERVER-" + std::to_string(i)), (Bytes{0, 0}));
  EXPECT_EQ(add(1, "EXTRA"), (Bytes{0xFF, 0}));
  EXPECT_EQ(request(keeper.address(), 3, 0).size(), 770u);
  EXPECT_EQ(request(keeper.address(), 0, 8, "SERVER-1"), (Bytes{0, 0}));
  EXPECT_EQ(add(1, "EXTRA"), (Bytes{0, 0}));
}

// Ten addresses fill the table with 200 names each. A real server's renewal of the name it
// holds, and its registration again, are still taken; a client holding fewer names than the
// fillers takes the place of the oldest name of one of them.
TEST(RollKeep, AFullTableRenewsHeldNamesAndMakesRoomForClientsHoldingFewer) {
  RollKeep keeper(rs::test::test_address("roll_keep.full").text());
  const std::string server = rs::test::test_address("roll_keep.full.server").text();
  const std::string newcomer = rs::test::test_address("roll_keep.full.newcomer").text();
  const rs::test::TestAddressBlock fillers = rs::test::test_address_block("roll_keep.full.fillers");
  ASSERT_GE(fillers.count * registration::kMaxNamesPerAddress, registration::MAX_SERVER_POSSIBLE);
  const std::string real = "RAIDSERVER (Windows NT 6.1)";
  const auto real_size = static_cast<std::uint8_t>(real.size());
  ASSERT_EQ(request(keeper.address(), 4, real_size, real, server), (Bytes{0, 0}));
  for (int i = 0; i < registration::MAX_SERVER_POSSIBLE; ++i) {
    const std::string name = "FILLER-" + std::to_string(i);
    request(keeper.address(), 1, static_cast<std::uint8_t>(name.size()), name,
            fillers.at(i / registration::kMaxNamesPerAddress).text());
  }
  ASSERT_EQ(list_names(keeper.address()).size(), static_cast<std::size_t>(registration::MAX_SERVER_POSSIBLE));

  EXPECT_EQ(request(keeper.address(), 4, real_size, real, server), (Bytes{0, 0}));
  EXPECT_EQ(request(keeper.address(), 1, real_size, real, server), (Bytes{0, 0}));
  EXPECT_EQ(request(keeper.address(), 1, 8, "NEWCOMER", newcomer), (Bytes{0, 0}));
  EXPECT_EQ(request(keeper.address(), 1, 5, "SPARE", fillers.at(9).text()), (Bytes{0xFF, 0}));
  const std::vector<std::string> names = list_names(keeper.address());
  EXPECT_EQ(names.size(), static_cast<std::size_t>(registration::MAX_SERVER_POSSIBLE));
  EXPECT_THAT(names, ::testing::Contains(real));
  EXPECT_THAT(names, ::testing::Contains("NEWCOMER"));
  // A filler takes the place the server's name freed (as the sweep frees it); the server
  // still gets back in.
  EXPECT_EQ(request(keeper.address(), 0, real_size, real, server), (Bytes{0, 0}));
  EXPECT_EQ(request(keeper.address(), 1, 5, "SPARE", fillers.at(0).text()), (Bytes{0, 0}));
  EXPECT_EQ(request(keeper.address(), 4, real_size, real, server), (Bytes{0, 0}));
  EXPECT_THAT(list_names(keeper.address()), ::testing::Contains(real));
  std::vector<std::string> warnings;
  for (const auto& e : keeper.events())
    if (e.type == "Warning") warnings.push_back(e.text);
  EXPECT_THAT(warnings, ::testing::Contains(::testing::HasSubstr(
                            "has been unregistered for a client that holds fewer names.")));
}

// The first of a text's records in the event log: "NAME (N similar records were left out)" -> N.
std::uint64_t left_out_count(const std::string& text) {
  const std::size_t at = text.rfind(" (");
  return at == std::string::npos ? 0 : std::stoull(text.substr(at + 2));
}

// What the event log holds of one kind of warning: the warnings written and the notes on
// those left out.
struct WarningsOfAKind {
  std::uint64_t written = 0;
  std::uint64_t notes = 0;
  std::uint64_t left_out = 0;
};

WarningsOfAKind warnings_starting(const std::vector<Event>& events, const std::string& start) {
  WarningsOfAKind found;
  for (const Event& e : events) {
    if (e.type != "Warning" || e.text.rfind(start, 0) != 0) continue;
    if (e.text.ends_with(" were left out)") || e.text.ends_with(" was left out)")) {
      ++found.notes;
      found.left_out += left_out_count(e.text);
    } else {
      ++found.written;
    }
  }
  return found;
}

// A full list, and eleven addresses registering name after name, each name their own: each
// registration takes the place of a filler's oldest name with a Warning naming it. The event
// log keeps a few of those Warnings and one note on the rest for each burst window, so that
// the records written before the flood are all still there.
TEST(RollKeep, AFloodOfRegistrationsPushesNoOtherRecordOutOfTheEventLog) {
  // Clock scale 1: the flood fits one burst window, or a few.
  RollKeep keeper(rs::test::test_address("roll_keep.flood").text(), 1.0);
  const rs::test::TestAddressBlock fillers = rs::test::test_address_block("roll_keep.full.fillers");
  const rs::test::TestAddressBlock flooders = rs::test::test_address_block("roll_keep.flood.flooders");
  auto long_name = [](const std::string& start) {
    std::string name = start;
    name.resize(255, 'x');
    return name;
  };
  for (int i = 0; i < registration::MAX_SERVER_POSSIBLE; ++i)
    ASSERT_EQ(request(keeper.address(), 1, 255, long_name("FILLER-" + std::to_string(i)),
                      fillers.at(i / registration::kMaxNamesPerAddress).text()),
              (Bytes{0, 0}));
  const std::vector<Event> before = keeper.events();
  ASSERT_FALSE(before.empty());

  // Each Warning takes some 400 bytes: 3,000 of them would fill Application.log and its
  // older file twice over.
  int evictions = 0;
  for (int i = 0; evictions < 3000; ++i) {
    ASSERT_LT(i, 10'000);
    evictions += request(keeper.address(), 1, 255, long_name("FLOOD-" + std::to_string(i)),
                         flooders.at(i % flooders.count).text()) == Bytes{0, 0};
  }
  // The notes of the bursts still open are written as roll_keep ends.
  keeper.process.signal(SIGTERM);
  EXPECT_TRUE(rs::test::ended_cleanly(keeper.process.end(), 0));

  const std::vector<Event> after = keeper.events();
  ASSERT_GE(after.size(), before.size());
  EXPECT_EQ(texts({after.begin(), after.begin() + static_cast<std::ptrdiff_t>(before.size())}), texts(before));
  const WarningsOfAKind table_full = warnings_starting(after, "Table full: RAIDServer: ");
  // Each burst window keeps its share; the last one's note is due only when it cut any.
  EXPECT_GE(table_full.notes, 1u);
  EXPECT_LE(table_full.written, (table_full.notes + 1) * rs::sys::kKindRecordsKept);
  EXPECT_EQ(table_full.written + table_full.left_out, static_cast<std::uint64_t>(evictions));
}

// Keep-alive names by the hundred expiring on the sweep, each name the client's: a few
// Warnings and a note on the rest, and the list empties all the same.
TEST(RollKeep, ASweepOfManyNamesWritesAFewWarningsAndANote) {
  // Clock scale 240: the 120 s sweep runs every half second, the 360 s expiry takes 1.5 s.
  RollKeep keeper(rs::test::test_address("roll_keep.sweep").text(), 240);
  constexpr int kNames = 150;
  for (int i = 0; i < kNames; ++i) {
    const std::string name = "EXPIRES-" + std::to_string(i);
    ASSERT_EQ(request(keeper.address(), 4, static_cast<std::uint8_t>(name.size()), name), (Bytes{0, 0}));
  }
  ASSERT_TRUE(eventually([&] { return list_names(keeper.address()).empty(); }));
  keeper.process.signal(SIGTERM);
  EXPECT_TRUE(rs::test::ended_cleanly(keeper.process.end(), 0));
  const WarningsOfAKind timeouts = warnings_starting(keeper.events(), "Connection timeout: RAIDServer: ");
  // The names may expire over two sweeps, each in a burst window of its own.
  EXPECT_GE(timeouts.notes, 1u);
  EXPECT_LE(timeouts.written, (timeouts.notes + 1) * rs::sys::kKindRecordsKept);
  EXPECT_EQ(timeouts.written + timeouts.left_out, static_cast<std::uint64_t>(kNames));
}

// A renewed server among a crowd of addresses that hold one name each, as many as the list
// holds: registration after registration from the crowd takes the places of names never
// renewed, and the server's name stays listed.
TEST(RollKeep, ACrowdOfAddressesDoesNotPushOutARenewedName) {
  // Clock scale 20: the 90 s after which a renewal gives standing take 4.5 s.
  RollKeep keeper(rs::test::test_address("roll_keep.crowd").text());
  const std::string server = rs::test::test_address("roll_keep.crowd.server").text();
  std::vector<std::string> crowd;
  for (int net = 0; net < 8; ++net) {
    const rs::test::TestAddressBlock block = rs::test::test_address_block("roll_keep.crowd." + std::to_string(net));
    for (int i = 0; i < block.count; ++i) crowd.push_back(block.at(i).text());
  }
  ASSERT_GE(crowd.size(), static_cast<std::size_t>(registration::MAX_SERVER_POSSIBLE));
  const std::string real = "RAIDSERVER (Windows NT 6.1)";
  // The server renews its name every 180 s (9 s at clock scale 20), as raidserver does.
  auto renewed = std::chrono::steady_clock::now();
  auto renew = [&] {
    renewed = std::chrono::steady_clock::now();
    return request(keeper.address(), 4, static_cast<std::uint8_t>(real.size()), real, server);
  };
  ASSERT_EQ(renew(), (Bytes{0, 0}));
  std::this_thread::sleep_for(std::chrono::milliseconds(
      registration::kRenewalStandingSeconds * 1000 / 20 + 200));
  ASSERT_EQ(renew(), (Bytes{0, 0}));
  // The first round fills the list, the next ones each time take the places of the names
  // the round before registered.
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < crowd.size(); ++i) {
      const std::string name = "CROWD-" + std::to_string(round) + "-" + std::to_string(i);
      ASSERT_EQ(request(keeper.address(), 1, static_cast<std::uint8_t>(name.size()), name, crowd[i]), (Bytes{0, 0}))
          << name;
      if (std::chrono::steady_clock::now() - renewed >= std::chrono::seconds(9)) {
        ASSERT_EQ(renew(), (Bytes{0, 0}));
      }
    }
    SCOPED_TRACE(round);
    const std::vector<std::string> names = list_names(keeper.address());
    EXPECT_EQ(names.size(), static_cast<std::size_t>(registration::MAX_SERVER_POSSIBLE));
    EXPECT_THAT(names, ::testing::Contains(real));
  }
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

// Walks of one address past part 255. A walk is told from another by the maximum-data byte
// of its requests: one that starts while another waits between its part 255 and its next
// part 0 gets every name, and so does the other. A walk not continued within the request
// time-out is over: the next part 0 with the same byte starts afresh.
TEST(RollKeep, WalksOfOneAddressPastPart255EachGetEveryName) {
  RollKeep keeper(rs::test::test_address("roll_keep.long_walks").text());
  const rs::test::TestAddressBlock clients = rs::test::test_address_block("roll_keep.pages.clients");
  std::vector<std::string> all;
  for (int i = 1; i <= 801; ++i) {
    all.push_back("SERVER-" + std::to_string(i));
    ASSERT_EQ(request(keeper.address(), 1, static_cast<std::uint8_t>(all.back().size()), all.back(),
                      clients.at((i - 1) / registration::kMaxNamesPerAddress).text()),
              (Bytes{0, 0}));
  }
  auto part_names = [&](std::uint8_t tag, std::uint8_t part) {
    const Bytes reply = exchange_bytes(keeper.address(), {3, tag, part}).value_or(Bytes{});
    std::vector<std::string> names;
    for (std::size_t i = 0; reply.size() >= 2 && i < reply[1] && 2 + (i + 1) * 256 <= reply.size(); ++i)
      names.emplace_back(reinterpret_cast<const char*>(reply.data() + 2 + i * 256));
    return names;
  };
  auto walk = [&](std::uint8_t tag) {
    std::vector<std::string> names;
    for (std::uint8_t part = 0;; ++part) {
      const auto got = part_names(tag, part);
      if (got.empty()) return names;
      names.insert(names.end(), got.begin(), got.end());
    }
  };
  for (int part = 0; part <= 255; ++part) ASSERT_EQ(part_names(7, static_cast<std::uint8_t>(part)).size(), 3u);
  EXPECT_EQ(walk(9), all);
  EXPECT_EQ(part_names(7, 0), (std::vector<std::string>{"SERVER-769", "SERVER-770", "SERVER-771"}));

  for (int part = 1; part <= 255; ++part) part_names(7, static_cast<std::uint8_t>(part));
  // roll_keep closes a connection that brings no request once the time-out has passed: by
  // then the walk has gone on for no longer.
  EXPECT_EQ(exchange_bytes(keeper.address(), {}), Bytes{});
  EXPECT_EQ(walk(7), all);
}

// As many walks at once from one address as it may keep going, through a full list: one more
// is the walk refused, its connection closed without a reply, and every other walk gets each
// name once.
TEST(RollKeep, AWalkPastTheAddressBoundIsTheOneRefused) {
  // Clock scale 5: a walk lives 2 s between its parts, far beyond the test's pace.
  RollKeep keeper(rs::test::test_address("roll_keep.walk_bound").text(), 5.0);
  const rs::test::TestAddressBlock clients = rs::test::test_address_block("roll_keep.pages.clients");
  std::vector<std::string> all;
  for (int i = 0; i < registration::MAX_SERVER_POSSIBLE; ++i) {
    all.push_back("SERVER-" + std::to_string(i + 1));
    ASSERT_EQ(request(keeper.address(), 1, static_cast<std::uint8_t>(all.back().size()), all.back(),
                      clients.at(i / registration::kMaxNamesPerAddress).text()),
              (Bytes{0, 0}));
  }
  constexpr std::size_t kWalks = registration::kWalksPerAddress + 1;
  std::vector<std::vector<std::string>> got(kWalks);
  std::vector<bool> walking(kWalks, true);
  std::vector<bool> refused(kWalks, false);
  for (std::uint8_t part = 0; std::count(walking.begin(), walking.end(), true) > 0; ++part) {
    for (std::size_t w = 0; w < kWalks; ++w) {
      if (!walking[w]) continue;
      const Bytes reply = exchange_bytes(keeper.address(), {3, static_cast<std::uint8_t>(w + 1), part}).value_or(Bytes{});
      refused[w] = reply.empty();
      walking[w] = reply.size() >= 2 && reply[1] > 0;
      for (std::size_t i = 0; walking[w] && i < reply[1] && 2 + (i + 1) * 256 <= reply.size(); ++i)
        got[w].emplace_back(reinterpret_cast<const char*>(reply.data() + 2 + i * 256));
      ASSERT_LE(got[w].size(), all.size()) << "walk " << w;
    }
  }
  for (std::size_t w = 0; w + 1 < kWalks; ++w) {
    EXPECT_FALSE(refused[w]) << "walk " << w;
    EXPECT_TRUE(got[w] == all) << "walk " << w << " got " << got[w].size() << " names";
  }
  EXPECT_TRUE(refused.back());
  EXPECT_TRUE(got.back().empty());
  // The walks have ended: the address walks again.
  EXPECT_EQ(list_names(keeper.address()), all);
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
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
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

// A connection from `source` that starts a request and leaves it waiting; -1 when refused.
int waiting_connection(const std::string& keeper, const std::string& source) {
  const int fd = rs::test::connect_tcp(keeper, 1048, source);
  if (fd >= 0) ::send(fd, "\x01", 1, MSG_NOSIGNAL);
  return fd;
}

// True while roll_keep keeps the connection open.
bool still_open(int fd) {
  char byte = 0;
  const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
  return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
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
    waiting.push_back(waiting_connection(keeper.address(), ""));
    ASSERT_GE(waiting.back(), 0);
  }
  EXPECT_EQ(request(keeper.address(), 1, 4, "REAL"), (Bytes{0, 0}));
  auto open_now = [&] { return std::count_if(waiting.begin(), waiting.end(), still_open); };
  EXPECT_TRUE(eventually([&] { return open_now() <= registration::ServerSocket::kMaxWaitingPerAddress; },
                         std::chrono::seconds(60)))
      << open_now() << " still open";
  for (const int s : waiting) ::close(s);
  EXPECT_EQ(list_names(keeper.address()), std::vector<std::string>{"REAL"});
}

// Thousands of connections from hundreds of addresses, each within its address's bound and
// each trickling a byte now and then, hold up no whole request: the list is walked at once
// from another address, and every trickling connection is still held afterwards.
TEST(RollKeep, AWholeListIsAnsweredAtOnceWhileThousandsOfConnectionsTrickle) {
  std::vector<std::string> sources;
  for (const char* block : {"roll_keep.trickle.first", "roll_keep.trickle.second"}) {
    const rs::test::TestAddressBlock addresses = rs::test::test_address_block(block);
    for (int i = 0; i < addresses.count; ++i) sources.push_back(addresses.at(i).text());
  }
  const int per_address = registration::ServerSocket::kMaxWaitingPerAddress;
  const std::size_t connections = sources.size() * per_address;  // 4800 from 300 addresses
  ASSERT_LE(connections, registration::ServerSocket::kMaxWaiting);
  ASSERT_GE(rs::sys::raise_descriptor_limit(), connections + 256) << "too few descriptors for the test";
  // Clock scale 0.25: the 10 s cut-off comes after 40 s, beyond the test's run.
  RollKeep keeper(rs::test::test_address("roll_keep.trickle").text(), 0.25);
  const std::string fresh = rs::test::test_address("roll_keep.trickle.fresh").text();
  std::vector<std::string> names;
  for (int i = 1; i <= 7; ++i) {
    names.push_back("NODE" + std::to_string(i));
    ASSERT_EQ(request(keeper.address(), 1, 5, names.back(), fresh), (Bytes{0, 0}));
  }

  std::vector<int> trickling;
  for (int round = 0; round < per_address; ++round) {
    for (const std::string& source : sources) {
      trickling.push_back(waiting_connection(keeper.address(), source));
      ASSERT_GE(trickling.back(), 0) << source;
    }
  }
  // A byte each for every connection every 200 ms: a register request of a 255-byte name
  // would be whole only after a minute.
  std::atomic<bool> trickle{true};
  std::thread trickler([&] {
    while (trickle) {
      for (const int fd : trickling) ::send(fd, "n", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  // The walk's connections queue behind every trickling one. Before, each acceptance
  // walked all waiting connections and started a thread: the walk took 20 s and more.
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::string> listed = list_names(keeper.address());
  const auto took = std::chrono::steady_clock::now() - start;
  trickle = false;
  trickler.join();
  EXPECT_EQ(listed, names);
  EXPECT_LT(took, std::chrono::seconds(5))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  EXPECT_EQ(std::count_if(trickling.begin(), trickling.end(), still_open),
            static_cast<std::ptrdiff_t>(connections));
  for (const int fd : trickling) ::close(fd);
  EXPECT_EQ(request(keeper.address(), 1, 1, "A"), (Bytes{0, 0}));
}

// At the bound on waiting connections over all addresses, each new one closes the one that
// has waited longest, whatever its address; a whole request is served all the while.
TEST(RollKeep, AtTheBoundTheOldestWaitingConnectionsGoFirst) {
  // Clock scale 0.25: no connection reaches its cut-off during the test.
  RollKeep keeper(rs::test::test_address("roll_keep.oldest_first").text(), 0.25);
  using registration::ServerSocket;
  // Descriptors for three addresses' worth of waiting connections.
  constexpr int kPerAddress = ServerSocket::kMaxWaitingPerAddress;
  const std::uint64_t limit = ServerSocket::kReservedDescriptors + 3 * kPerAddress;
  const std::size_t bound = ServerSocket::waiting_bound(limit);
  ASSERT_EQ(bound, 3u * kPerAddress);
  const rlimit descriptors{limit, limit};
  ASSERT_EQ(::prlimit(keeper.process.pid(), RLIMIT_NOFILE, &descriptors, nullptr), 0);

  const rs::test::TestAddressBlock clients = rs::test::test_address_block("roll_keep.oldest_first.clients");
  const std::string newcomer = clients.at(3).text();
  // A whole request is answered only once every connection made before it was taken.
  auto all_taken = [&] { return request(keeper.address(), 1, 1, "A", newcomer) == Bytes{0, 0}; };
  std::vector<int> waiting;
  for (int i = 0; i < static_cast<int>(bound); ++i) {
    waiting.push_back(waiting_connection(keeper.address(), clients.at(i / kPerAddress).text()));
    ASSERT_GE(waiting.back(), 0);
  }
  ASSERT_TRUE(all_taken());
  EXPECT_TRUE(std::all_of(waiting.begin(), waiting.end(), still_open));

  constexpr int kNewcomers = 8;
  for (int i = 0; i < kNewcomers; ++i) {
    waiting.push_back(waiting_connection(keeper.address(), newcomer));
    ASSERT_GE(waiting.back(), 0);
  }
  ASSERT_TRUE(all_taken());
  std::vector<bool> expected(waiting.size(), true);
  std::fill_n(expected.begin(), kNewcomers, false);
  auto open_now = [&] {
    std::vector<bool> open;
    for (const int fd : waiting) open.push_back(still_open(fd));
    return open;
  };
  EXPECT_TRUE(eventually([&] { return open_now() == expected; }, std::chrono::minutes(1)))
      << ::testing::PrintToString(open_now());
  for (const int fd : waiting) ::close(fd);
}

// One address registering name after name gets no more than kMaxNamesPerAddress into the
// list, so a real server's registration from another address is still taken.
TEST(RollKeep, OneAddressCannotFillTheList) {
  RollKeep keeper(rs::test::test_address("roll_keep.one_address_fills").text());
  const std::string filler = rs::test::test_address("roll_keep.one_address_fills.filler").text();
  const std::string server = rs::test::test_address("roll_keep.one_address_fills.server").text();
  auto long_name = [](int i) {
    std::string name = "FILLER-" + std::to_string(i);
    name.resize(255, 'x');
    return name;
  };
  int taken = 0;
  for (int i = 0; i < registration::MAX_SERVER_POSSIBLE; ++i)
    taken += request(keeper.address(), 1, 255, long_name(i), filler) == Bytes{0, 0} ? 1 : 0;
  EXPECT_EQ(taken, registration::kMaxNamesPerAddress);
  const std::string real = "RAIDSERVER (Windows NT 6.1)";
  EXPECT_EQ(request(keeper.address(), 4, static_cast<std::uint8_t>(real.size()), real, server),
            (Bytes{0, 0}));
  EXPECT_EQ(list_names(keeper.address()).size(), registration::kMaxNamesPerAddress + 1u);
  // A held name is renewed; a name removed, by anyone, gives its place back.
  EXPECT_EQ(request(keeper.address(), 4, 255, long_name(0), filler), (Bytes{0, 0}));
  EXPECT_EQ(request(keeper.address(), 0, 255, long_name(1), server), (Bytes{0, 0}));
  EXPECT_EQ(request(keeper.address(), 1, 255, long_name(5000), filler), (Bytes{0, 0}));
  EXPECT_EQ(request(keeper.address(), 1, 255, long_name(5001), filler), (Bytes{0xFF, 0}));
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
