#include "registration/core/server_list_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace registration {
namespace {

struct StoreFixture : ::testing::Test {
  std::uint32_t now = 1'000'000;
  std::vector<std::string> printed;
  std::vector<std::string> warnings;
  std::vector<std::string> warning_kinds;
  ServerListStore store{[this] { return now; },
                        [this](std::string_view text) { printed.emplace_back(text); },
                        [this](std::string_view text, std::string_view kind) {
                          warnings.emplace_back(text);
                          warning_kinds.emplace_back(kind);
                        }};

  void SetUp() override { store.InitialiseVariables(); }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (int i = 0; i < store.num_servers(); ++i) out.emplace_back(store.name_at(i));
    return out;
  }

  static constexpr std::uint32_t kConsole = 0x0100007F;
  static constexpr std::uint32_t kOtherConsole = 0x0200000A;

  // Part `part` of a walker's walk, its requests marked with `tag`: the names it delivered.
  std::vector<std::string> part_of(std::uint32_t walker, std::uint8_t part, std::uint8_t tag = 0) {
    int count = -1;
    std::array<std::string, 3> got;
    const int rc = store.query_server_inparts(count, got, part, walker, tag);
    EXPECT_EQ(rc, count > 0 ? 0 : 1);
    return {got.begin(), got.begin() + count};
  }

  // One list walk as roll_call runs it: parts 0, 1, ... (wrapping) until an empty part.
  std::vector<std::string> walk(int* parts_asked = nullptr, std::uint32_t walker = kConsole) {
    std::vector<std::string> out;
    int asked = 0;
    for (std::uint8_t part = 0;; ++part) {
      int count = -1;
      std::array<std::string, 3> got;
      const int rc = store.query_server_inparts(count, got, part, walker, 0);
      ++asked;
      EXPECT_EQ(rc, count > 0 ? 0 : 1);
      if (count == 0) break;
      out.insert(out.end(), got.begin(), got.begin() + count);
    }
    if (parts_asked) *parts_asked = asked;
    return out;
  }

  // Names prefix1 ... prefixN, from as many client addresses as their bound asks.
  void fill(int n, const std::string& prefix = "SRV") {
    for (int i = 1; i <= n; ++i)
      ASSERT_EQ(store.register_server(prefix + std::to_string(i), client_of(i)), 0);
  }
  static std::uint32_t client_of(int i) { return 0x0A000000u + static_cast<std::uint32_t>(i / kMaxNamesPerAddress); }
};

TEST_F(StoreFixture, RegisterKeepsOneEntryPerNameInItsFirstSpelling) {
  EXPECT_EQ(store.register_server("Node7", kConsole), 0);
  EXPECT_EQ(store.register_server("NODE7", kConsole), 0);
  EXPECT_EQ(store.re_register_server("node7", kConsole), 0);
  EXPECT_EQ(names(), std::vector<std::string>{"Node7"});
  EXPECT_EQ(printed, (std::vector<std::string>{
                         "\nRegistration    : NumServers = 1, ServerName = Node7",
                         "\nRegistration    :  Server <NODE7> is already registered",
                         "\nRegistration    :  Server <node7> is already registered"}));
}

TEST_F(StoreFixture, UnregisterClosesTheGapAndRefusesUnknownNames) {
  fill(3);
  EXPECT_EQ(store.unregister_server("srv1"), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"SRV2", "SRV3"}));
  EXPECT_EQ(store.unregister_server("SRV1"), -1);
  EXPECT_EQ(printed.end()[-2], "\nDeregistration : NumServers = 2, ServerName = srv1");
  EXPECT_EQ(printed.back(), "\nDeregistration Failed because ServerName <SRV1> not found");
}

// A full table still renews every name it holds, and an address holding fewer names than the
// address holding the most takes the place of that address's oldest name; an address holding
// as many as any other is refused until a name goes.
TEST_F(StoreFixture, FullTableRenewsHeldNamesAndMakesRoomForAddressesHoldingFewer) {
  fill(MAX_SERVER_POSSIBLE - 1);  // SRV1..SRV1999: client_of(1999) holds 200 like the others
  ASSERT_EQ(store.re_register_server("REAL", kOtherConsole), 0);
  now += 10;
  EXPECT_EQ(store.re_register_server("real", kOtherConsole), 0);
  EXPECT_EQ(store.register_server("REAL", kOtherConsole), 0);
  EXPECT_EQ(store.re_register_server("srv5", kConsole), 0);  // anyone renews a held name
  EXPECT_EQ(store.num_servers(), MAX_SERVER_POSSIBLE);

  // client_of(1) holds 199 (SRV1..SRV199), client_of(200) 200 from SRV200, whose oldest name
  // goes: SRV201, as SRV200 was renewed.
  EXPECT_EQ(store.re_register_server("srv200", kOtherConsole), 0);
  EXPECT_EQ(store.register_server("SECOND", kOtherConsole), 0);
  const std::vector<std::string> after = names();
  EXPECT_EQ(after.size(), static_cast<std::size_t>(MAX_SERVER_POSSIBLE));
  EXPECT_EQ(std::count(after.begin(), after.end(), "SRV201"), 0);
  EXPECT_EQ(std::count(after.begin(), after.end(), "SRV200"), 1);
  EXPECT_EQ(warnings.back(), "Table full: RAIDServer: SRV201 of client 1.0.0.10 has been "
                             "unregistered for a client that holds fewer names.");
  // The name is the client's: the event log takes the warnings of every name as one kind.
  EXPECT_EQ(warning_kinds.back(), "Table full: RAIDServer: # of client 1.0.0.10 has been "
                                  "unregistered for a client that holds fewer names.");
  EXPECT_EQ(store.re_register_server("REAL", kOtherConsole), 0);

  // kOtherConsole (2 names) goes on taking places, one from an address holding the most each
  // time, until it holds as many as they do.
  for (int i = 0; store.register_server("MORE" + std::to_string(i), kOtherConsole) == 0; ++i)
    ASSERT_LT(i, kMaxNamesPerAddress);
  EXPECT_EQ(printed.back(), "\nRegistration Failed because MAX_SERVER_POSSIBLE Limit reached\n");
  EXPECT_EQ(store.num_servers(), MAX_SERVER_POSSIBLE);
  EXPECT_EQ(store.unregister_server("REAL"), 0);
  EXPECT_EQ(store.register_server("EXTRA", kOtherConsole), 0);
  EXPECT_EQ(store.num_servers(), MAX_SERVER_POSSIBLE);
}

// Newcomers from as many addresses as the table holds names take the places of the oldest
// names never renewed after their standing time: a name renewed then stays, one renewed at
// once after its registration does not.
TEST_F(StoreFixture, ANameRenewedAfterItsStandingTimeOutlastsACrowd) {
  ASSERT_EQ(store.re_register_server("SERVER", kConsole), 0);
  ASSERT_EQ(store.re_register_server("EAGER", kOtherConsole), 0);
  now += kRenewalStandingSeconds - 1;
  ASSERT_EQ(store.re_register_server("EAGER", kOtherConsole), 0);
  now += 1;
  ASSERT_EQ(store.re_register_server("SERVER", kConsole), 0);
  for (std::uint32_t i = 0; i < 3 * MAX_SERVER_POSSIBLE; ++i)
    ASSERT_EQ(store.register_server("CROWD" + std::to_string(i), 0x0B000000u + i), 0);
  const std::vector<std::string> listed = names();
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "SERVER"), 1);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "EAGER"), 0);
  EXPECT_EQ(store.num_servers(), MAX_SERVER_POSSIBLE);
}

// One address holds at most kMaxNamesPerAddress names; what it holds stays renewable, other
// addresses register on, and each removal (by anyone, or by the sweep) gives a place back.
TEST_F(StoreFixture, OneAddressCannotFillTheTable) {
  for (int i = 0; i < kMaxNamesPerAddress; ++i)
    ASSERT_EQ(store.re_register_server("MINE" + std::to_string(i), kConsole), 0);
  EXPECT_EQ(store.register_server("ONE-MORE", kConsole), -1);
  EXPECT_EQ(printed.back(), "\nRegistration Failed because client 127.0.0.1 holds 200 names");
  EXPECT_EQ(store.re_register_server("ONE-MORE", kConsole), -1);
  EXPECT_EQ(store.re_register_server("mine7", kConsole), 0);  // a renewal takes no place
  EXPECT_EQ(store.register_server("MINE8", kConsole), 0);
  EXPECT_EQ(store.register_server("THEIRS", kOtherConsole), 0);
  EXPECT_EQ(store.num_servers(), kMaxNamesPerAddress + 1);

  EXPECT_EQ(store.unregister_server("MINE0"), 0);  // as a console removes a server
  EXPECT_EQ(store.register_server("ONE-MORE", kConsole), 0);
  EXPECT_EQ(store.register_server("TWO-MORE", kConsole), -1);
  now += kKeepAliveLifetimeSeconds;
  ASSERT_EQ(store.re_register_server("MINE1", kConsole), 0);
  ASSERT_EQ(store.re_register_server("MINE2", kConsole), 0);
  store.CheckRollKeepTimeout();  // every other keep-alive name of kConsole expires
  EXPECT_EQ(store.num_servers(), 4);  // MINE1, MINE2, THEIRS, ONE-MORE
  EXPECT_EQ(store.register_server("TWO-MORE", kConsole), 0);
  store.InitialiseVariables();
  for (int i = 0; i < kMaxNamesPerAddress; ++i)
    ASSERT_EQ(store.register_server("AGAIN" + std::to_string(i), kConsole), 0);
}

TEST_F(StoreFixture, NamesAreCutTo255BytesAndEndAtNul) {
  const std::string long_name(300, 'x');
  EXPECT_EQ(store.register_server(long_name, kConsole), 0);
  EXPECT_EQ(store.name_at(0), std::string(255, 'x'));
  EXPECT_EQ(store.register_server(std::string("abc\0def", 7), kConsole), 0);
  EXPECT_EQ(store.name_at(1), "abc");
}

TEST_F(StoreFixture, SweepRemovesOnlyKeepAliveNamesUnrenewedFor360Seconds) {
  ASSERT_EQ(store.register_server("PERMANENT", kConsole), 0);
  ASSERT_EQ(store.re_register_server("OLD", kConsole), 0);
  now += 1;
  ASSERT_EQ(store.re_register_server("FRESH", kConsole), 0);
  ASSERT_EQ(store.re_register_server("permanent", kConsole), 0);  // renews, stays permanent
  now += 359;  // OLD is 360 s old, FRESH and PERMANENT 359 s
  store.CheckRollKeepTimeout();
  EXPECT_EQ(names(), (std::vector<std::string>{"PERMANENT", "FRESH"}));
  EXPECT_EQ(warnings,
            std::vector<std::string>{"Connection timeout: RAIDServer: OLD has been unregistered."});
  now += 10'000;
  store.CheckRollKeepTimeout();
  EXPECT_EQ(names(), std::vector<std::string>{"PERMANENT"});
}

TEST_F(StoreFixture, SweepExaminesTheSameSlotAgainAfterARemoval) {
  for (const char* n : {"A", "B", "C"}) ASSERT_EQ(store.re_register_server(n, kConsole), 0);
  ASSERT_EQ(store.register_server("D", kConsole), 0);
  now += 360;
  store.CheckRollKeepTimeout();
  EXPECT_EQ(names(), std::vector<std::string>{"D"});
  EXPECT_EQ(warnings.size(), 3u);
}

TEST_F(StoreFixture, SweepWarningCarriesTheFirst200CharactersOfTheName) {
  const std::string name = std::string(200, 'a') + std::string(50, 'b');
  ASSERT_EQ(store.re_register_server(name, kConsole), 0);
  now += 400;
  store.CheckRollKeepTimeout();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Connection timeout: RAIDServer: " + std::string(200, 'a') +
                             " has been unregistered.");
  EXPECT_EQ(warning_kinds[0], "Connection timeout: RAIDServer: # has been unregistered.");
}

TEST_F(StoreFixture, ClockSetBackExpiresNothing) {
  ASSERT_EQ(store.re_register_server("A", kConsole), 0);
  now -= 1000;
  store.CheckRollKeepTimeout();
  EXPECT_EQ(store.num_servers(), 1);
}

TEST_F(StoreFixture, WalksDeliverEveryNameThenOneEmptyPart) {
  struct Case {
    int names;
    int parts;  // parts asked, the empty one included
  };
  for (const Case c : {Case{0, 1}, Case{1, 2}, Case{7, 4}, Case{768, 257}, Case{770, 258},
                       Case{2000, 668}}) {
    SCOPED_TRACE(c.names);
    store.InitialiseVariables();
    fill(c.names);
    int asked = 0;
    const auto got = walk(&asked);
    EXPECT_EQ(got, names());
    EXPECT_EQ(asked, c.parts);
    // The next walk starts afresh.
    EXPECT_EQ(walk(), names());
  }
}

TEST_F(StoreFixture, WalkOf770NamesContinuesAfterPart255) {
  fill(770);
  for (int part = 0; part <= 255; ++part)
    ASSERT_EQ(part_of(kConsole, static_cast<std::uint8_t>(part)).size(), 3u);
  EXPECT_EQ(part_of(kConsole, 0), (std::vector<std::string>{"SRV769", "SRV770"}));
  EXPECT_TRUE(part_of(kConsole, 1).empty());
  // A walk given up at part 255 is over once it has not gone on for the walk's lifetime:
  // part 0 then starts afresh.
  for (int part = 0; part <= 255; ++part) part_of(kConsole, static_cast<std::uint8_t>(part));
  now += kWalkLifetimeSeconds;
  EXPECT_EQ(part_of(kConsole, 0), (std::vector<std::string>{"SRV1", "SRV2", "SRV3"}));
}

// Walks of one address past part 255, beside each other or after one given up, each get
// every name once: a part continues the walk that asked for the part before it, and a part 0
// continues only a walk whose requests carry the same tag.
TEST_F(StoreFixture, WalksOfOneAddressPastPart255EachGetEveryName) {
  fill(801);
  const auto all = names();
  struct Case {
    const char* what;
    std::uint8_t other_tag;  // the other walk's (this walk's tag is 1)
    int parts_first;         // parts the other walk asks for before this walk starts
    bool interleaved;        // the other walk goes on part by part beside this one
    std::uint32_t pause;     // seconds between the other walk's last part and this walk
  };
  for (const Case c : {Case{"given up after part 255", 2, 256, false, 0},
                       Case{"given up after part 255, the same tag, over", 1, 256, false,
                            kWalkLifetimeSeconds},
                       Case{"two at once from part 0", 1, 0, true, 0},
                       Case{"two at once, one 100 parts ahead", 1, 100, true, 0},
                       Case{"two at once, one starting between part 255 and part 0", 2, 256, true,
                            0}}) {
    SCOPED_TRACE(c.what);
    store.InitialiseVariables();
    fill(801);
    std::vector<std::string> theirs;
    std::uint8_t their_part = 0;
    auto their_next = [&] {
      const auto got = part_of(kConsole, their_part++, c.other_tag);
      theirs.insert(theirs.end(), got.begin(), got.end());
      return !got.empty();
    };
    for (int part = 0; part < c.parts_first; ++part) their_next();
    now += c.pause;
    std::vector<std::string> mine;
    bool they_walk = c.interleaved;
    for (std::uint8_t part = 0;; ++part) {
      const auto got = part_of(kConsole, part, 1);
      if (they_walk) they_walk = their_next();
      if (got.empty()) break;
      mine.insert(mine.end(), got.begin(), got.end());
    }
    while (they_walk) they_walk = their_next();
    EXPECT_EQ(mine, all);
    if (c.interleaved) {
      EXPECT_EQ(theirs, all);
    }
  }
}

// Every walk sees every name, whatever other walks do at the same time or left undone.
TEST_F(StoreFixture, EachWalkSeesEveryNameWhateverOtherWalksDo) {
  fill(7);
  const auto all = names();
  struct Case {
    const char* what;
    std::uint32_t other;  // the other walker (the same address: two programs of one machine)
    int parts_first;      // parts the other walk asks for before this walk runs
    bool interleaved;     // the other walk goes on part by part beside this one
  };
  for (const Case c : {Case{"two machines at once", kOtherConsole, 0, true},
                       Case{"two programs of one machine at once", kConsole, 0, true},
                       Case{"a walk given up after part 0", kOtherConsole, 1, false},
                       Case{"a walk given up after part 2", kOtherConsole, 3, false},
                       Case{"own walk given up after part 1", kConsole, 2, false}}) {
    SCOPED_TRACE(c.what);
    for (int part = 0; part < c.parts_first; ++part)
      part_of(c.other, static_cast<std::uint8_t>(part));
    std::vector<std::string> mine;
    std::vector<std::string> theirs;
    for (std::uint8_t part = 0;; ++part) {
      const auto got = part_of(kConsole, part);
      if (c.interleaved) {
        const auto other = part_of(c.other, part);
        theirs.insert(theirs.end(), other.begin(), other.end());
      }
      if (got.empty()) break;
      mine.insert(mine.end(), got.begin(), got.end());
    }
    EXPECT_EQ(mine, all);
    if (c.interleaved) {
      EXPECT_EQ(theirs, all);
    }
  }
}

}  // namespace
}  // namespace registration
