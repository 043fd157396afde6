#include "registration/core/server_list_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace registration {
namespace {

struct StoreFixture : ::testing::Test {
  std::uint32_t now = 1'000'000;
  std::vector<std::string> printed;
  std::vector<std::string> warnings;
  ServerListStore store{[this] { return now; },
                        [this](std::string_view text) { printed.emplace_back(text); },
                        [this](std::string_view text) { warnings.emplace_back(text); }};

  void SetUp() override { store.InitialiseVariables(); }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (int i = 0; i < store.num_servers(); ++i) out.emplace_back(store.name_at(i));
    return out;
  }

  // One list walk as roll_call runs it: parts 0, 1, ... (wrapping) until an empty part.
  std::vector<std::string> walk(int* parts_asked = nullptr) {
    std::vector<std::string> out;
    int asked = 0;
    for (std::uint8_t part = 0;; ++part) {
      int count = -1;
      std::array<std::string, 3> got;
      const int rc = store.query_server_inparts(count, got, part);
      ++asked;
      EXPECT_EQ(rc, count > 0 ? 0 : 1);
      if (count == 0) break;
      out.insert(out.end(), got.begin(), got.begin() + count);
    }
    if (parts_asked) *parts_asked = asked;
    return out;
  }

  void fill(int n, const std::string& prefix = "SRV") {
    for (int i = 1; i <= n; ++i) ASSERT_EQ(store.register_server(prefix + std::to_string(i)), 0);
  }
};

TEST_F(StoreFixture, RegisterKeepsOneEntryPerNameInItsFirstSpelling) {
  EXPECT_EQ(store.register_server("Node7"), 0);
  EXPECT_EQ(store.register_server("NODE7"), 0);
  EXPECT_EQ(store.re_register_server("node7"), 0);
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

TEST_F(StoreFixture, FullStoreRefusesEveryRegistrationUntilOneIsRemoved) {
  fill(MAX_SERVER_POSSIBLE);
  store.re_register_server("SRV5");  // no-op renewal is refused too when full
  EXPECT_EQ(store.register_server("EXTRA"), -1);
  EXPECT_EQ(printed.back(), "\nRegistration Failed because MAX_SERVER_POSSIBLE Limit reached\n");
  EXPECT_EQ(store.register_server("SRV5"), -1);
  EXPECT_EQ(store.re_register_server("SRV5"), -1);
  EXPECT_EQ(printed.back(), "\nRegistration Failed because MAX_SERVER_POSSIBLE Limit reached.");
  EXPECT_EQ(store.unregister_server("SRV1"), 0);
  EXPECT_EQ(store.register_server("EXTRA"), 0);
  EXPECT_EQ(store.num_servers(), MAX_SERVER_POSSIBLE);
}

TEST_F(StoreFixture, NamesAreCutTo255BytesAndEndAtNul) {
  const std::string long_name(300, 'x');
  EXPECT_EQ(store.register_server(long_name), 0);
  EXPECT_EQ(store.name_at(0), std::string(255, 'x'));
  EXPECT_EQ(store.register_server(std::string("abc\0def", 7)), 0);
  EXPECT_EQ(store.name_at(1), "abc");
}

TEST_F(StoreFixture, SweepRemovesOnlyKeepAliveNamesUnrenewedFor360Seconds) {
  ASSERT_EQ(store.register_server("PERMANENT"), 0);
  ASSERT_EQ(store.re_register_server("OLD"), 0);
  now += 1;
  ASSERT_EQ(store.re_register_server("FRESH"), 0);
  ASSERT_EQ(store.re_register_server("permanent"), 0);  // renews, stays permanent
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
  for (const char* n : {"A", "B", "C"}) ASSERT_EQ(store.re_register_server(n), 0);
  ASSERT_EQ(store.register_server("D"), 0);
  now += 360;
  store.CheckRollKeepTimeout();
  EXPECT_EQ(names(), std::vector<std::string>{"D"});
  EXPECT_EQ(warnings.size(), 3u);
}

TEST_F(StoreFixture, SweepWarningCarriesTheFirst200CharactersOfTheName) {
  const std::string name = std::string(200, 'a') + std::string(50, 'b');
  ASSERT_EQ(store.re_register_server(name), 0);
  now += 400;
  store.CheckRollKeepTimeout();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Connection timeout: RAIDServer: " + std::string(200, 'a') +
                             " has been unregistered.");
}

TEST_F(StoreFixture, ClockSetBackExpiresNothing) {
  ASSERT_EQ(store.re_register_server("A"), 0);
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
  int count = 0;
  std::array<std::string, 3> got;
  for (int part = 0; part <= 255; ++part)
    ASSERT_EQ(store.query_server_inparts(count, got, static_cast<std::uint8_t>(part)), 0);
  ASSERT_EQ(store.query_server_inparts(count, got, 0), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(got[0], "SRV769");
  EXPECT_EQ(got[1], "SRV770");
  EXPECT_EQ(store.nNumServerCount(), 0);
  EXPECT_EQ(store.query_server_inparts(count, got, 1), 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(store.nNumServerCount(), -1);
}

TEST_F(StoreFixture, AbandonedWalkShortensTheNextOneByWhatItReceived) {
  fill(7);
  int count = 0;
  std::array<std::string, 3> got;
  ASSERT_EQ(store.query_server_inparts(count, got, 0), 0);  // given up after one part
  // The store counts names handed out: after 3 + 6 it takes the walk as complete.
  const auto all = names();
  EXPECT_EQ(walk(), std::vector<std::string>(all.begin(), all.begin() + 6));
  EXPECT_EQ(walk(), names());  // the walk after that is whole again
}

}  // namespace
}  // namespace registration
