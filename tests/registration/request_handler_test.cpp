#include "registration/core/request_handler.h"

#include <gtest/gtest.h>

#include "registration/core/registration_wire.h"

#include <utility>
#include <vector>

namespace registration {
namespace {

using Events = std::vector<std::pair<std::uint32_t, std::string>>;

struct HandlerFixture : ::testing::Test {
  std::mutex lock;
  Events events;
  ServerListStore store{[] { return 5000u; }, [](std::string_view) {}, [](std::string_view, std::string_view) {}};

  // The store is initialised before each test, so every test starts with no names.
  void SetUp() override { store.InitialiseVariables(); }

  RequestOutcome run(std::uint8_t op, std::uint8_t datasz, std::string_view name = "") {
    events.clear();
    return carry_out_request(store, lock,
                             [this](std::uint32_t id, std::string_view text) {
                               events.emplace_back(id, std::string(text));
                             },
                             op, 0, datasz, name, 0x0100007F);
  }
};

TEST_F(HandlerFixture, RegistrationOperationsReportTheirOutcome) {
  struct Case {
    std::uint8_t op;
    const char* name;
    std::uint8_t result;
    Events events;
  };
  // The cases run in order on one store. Unregistering "a" succeeds after "A" was registered, so
  // names match without regard to case, and the second attempt fails because the name is gone.
  // Names containing "\n" or "\r" are refused, and a successful re-register logs nothing.
  const Case cases[] = {
      {REGISTER_SERVER, "A", 0, {{kEventInformation, "Register Server Successful."}}},
      {RE_REGISTER_SERVER, "B", 0, {}},
      {UNREGISTER_SERVER, "a", 0, {{kEventInformation, "UnRegister Server Successful."}}},
      {UNREGISTER_SERVER, "a", 0xFF, {{kEventError, "UnRegister Server Failed."}}},
      {REGISTER_SERVER, "two\nlines", 0xFF, {{kEventError, "Register Server Failed."}}},
      {RE_REGISTER_SERVER, "cr\r", 0xFF, {{kEventError, "Register Server Failed."}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RequestOutcome out = run(c.op, 9, c.name);
    EXPECT_EQ(out.result, c.result);
    EXPECT_EQ(out.datasz, 0);
    EXPECT_EQ(events, c.events);
  }
  // After the cases, only B is left registered.
  EXPECT_EQ(store.num_servers(), 1);  // B
}

// The client (127.0.0.1) holds as many names as every other address of the full table.
TEST_F(HandlerFixture, FullStoreRefusesNewKeepAlivesWithAnEventAndRenewsHeldOnes) {
  for (int i = 0; i < MAX_SERVER_POSSIBLE; ++i)
    store.register_server("S" + std::to_string(i),
                          i < kMaxNamesPerAddress ? 0x0100007Fu : static_cast<std::uint32_t>(i / kMaxNamesPerAddress));
  // A new name is refused and logged, while S1, already held, is renewed with no event.
  EXPECT_EQ(run(RE_REGISTER_SERVER, 3, "NEW").result, 0xFF);
  EXPECT_EQ(events, (Events{{kEventError, "Register Server Failed."}}));
  EXPECT_EQ(run(RE_REGISTER_SERVER, 4, "S1").result, 0);
  EXPECT_EQ(events, Events{});
}

TEST_F(HandlerFixture, WholeListIsAlwaysRefused) {
  store.register_server("A", 0x0100007F);
  // The whole-list operation fails even with a name present and logs two errors.
  const RequestOutcome out = run(QUERY_SERVER_LIST, 0);
  EXPECT_EQ(out.result, 0xFF);
  EXPECT_EQ(out.datasz, 0);
  EXPECT_EQ(events, (Events{{kEventError, "Server List can not be found"},
                            {kEventError, "Query Server List Failed."}}));
}

TEST_F(HandlerFixture, ListPartsCarryUpToThreeNames) {
  for (const char* n : {"A", "B", "C", "D"}) store.register_server(n, 0x0100007F);
  // For the list-part operation, datasz is the part number: part 0 gives A, B and C, part 1 gives
  // D, and part 2 is empty and ends the walk with 0xFF.
  RequestOutcome out = run(QUERY_SERVER_LIST_EXT, 0);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.datasz, 3);
  EXPECT_EQ(out.names, (std::array<std::string, 3>{"A", "B", "C"}));
  EXPECT_EQ(events, (Events{{kEventInformation, "Query Server List Successful."}}));
  out = run(QUERY_SERVER_LIST_EXT, 1);
  EXPECT_EQ(out.datasz, 1);
  EXPECT_EQ(out.names[0], "D");
  out = run(QUERY_SERVER_LIST_EXT, 2);  // the empty part that ends the walk: no error logged
  EXPECT_EQ(out.result, 0xFF);
  EXPECT_EQ(out.datasz, 0);
  EXPECT_TRUE(events.empty());
  // A walk that follows finds its names again, and its end is no error either.
  EXPECT_EQ(run(QUERY_SERVER_LIST_EXT, 0).datasz, 3);
  EXPECT_EQ(run(QUERY_SERVER_LIST_EXT, 1).datasz, 1);
  EXPECT_EQ(run(QUERY_SERVER_LIST_EXT, 2).datasz, 0);
  EXPECT_TRUE(events.empty());
}

TEST_F(HandlerFixture, EmptyListEndsAtOnceWithoutNotFoundEvent) {
  // With no names at all, part 0 fails and logs only the query failure.
  const RequestOutcome out = run(QUERY_SERVER_LIST_EXT, 0);
  EXPECT_EQ(out.result, 0xFF);
  EXPECT_EQ(out.datasz, 0);
  EXPECT_EQ(events, (Events{{kEventError, "Query Server List Failed."}}));
}

TEST_F(HandlerFixture, UnknownOperationsEchoTheirLengthAndChangeNothing) {
  // Unknown operation 7 returns 42 as its datasz.
  const RequestOutcome out = run(7, 42, "ignored");
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.datasz, 42);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(store.num_servers(), 0);
}

}  // namespace
}  // namespace registration
