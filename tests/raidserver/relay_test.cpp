// The gateway relay across two machines on two loopback addresses.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "adapter/trc.h"
#include "raidserver/connection_count.h"
#include "tests/raidserver/server_fixture.h"

namespace srvtest {
namespace {

TEST(RaidserverRelay, SessionOpenNamingAnotherHostRelaysEveryFrame) {
  TestMachine alpha("ALPHA", rs::test::test_address("raidserver.relay.ALPHA"), "8ld");
  TestMachine bravo("BRAVO", rs::test::test_address("raidserver.relay.BRAVO"), "both");
  alpha.AddHost("BRAVO", bravo.address());
  alpha.Start();
  bravo.Start();

  Client console(alpha.address(), 41);
  const Reply opened = console.Open("bravo", TRC_ACCESS_VIEW_ONLY);
  ASSERT_EQ(opened.status, TRC_ST_OK);
  EXPECT_EQ(opened.word(), 1u);
  // BRAVO's two adapters answer, not ALPHA's one.
  EXPECT_EQ(console.Call(TRC_ADAPTER_COUNT, 0, 0, 0, 1).data, std::vector<std::uint8_t>{2});
  EXPECT_EQ(console.Call(TRC_POLL_CHANGES, 1, 0, 0, 20).status, TRC_ST_NO_CHANGE);
  EXPECT_NE(bravo.ReadSharedFile("Log.dat").find(
                "Connected (View Only) from " + LoopbackAddress(41) + " via " + alpha.address()),
            std::string::npos)
      << bravo.ReadSharedFile("Log.dat");

  // The close ends the relay; the connection is ALPHA's own again.
  EXPECT_EQ(console.Call(TRC_CLOSE_SESSION, 1).status, TRC_ST_OK);
  ASSERT_EQ(console.Open("ALPHA", TRC_ACCESS_VIEW_ONLY).status, TRC_ST_OK);
  EXPECT_EQ(console.Call(TRC_ADAPTER_COUNT, 0, 0, 0, 1).data, std::vector<std::uint8_t>{1});

  // A host that cannot be reached answers 255.
  Client other(alpha.address());
  EXPECT_EQ(other.Open("NOWHERE.invalid", TRC_ACCESS_VIEW_ONLY).status, TRC_ST_FAILED);
}

TEST(RaidserverRelay, RelayToItselfOrBackAlongItsChainIsRefused) {
  TestMachine alpha("ALPHA", rs::test::test_address("raidserver.relay_refused.ALPHA"), "8ld");
  TestMachine bravo("BRAVO", rs::test::test_address("raidserver.relay_refused.BRAVO"), "8ld");
  // "LOOP" leads from ALPHA to BRAVO and from BRAVO back to ALPHA.
  alpha.AddHost("LOOP", bravo.address());
  bravo.AddHost("LOOP", alpha.address());
  alpha.Start();
  bravo.Start();

  for (const std::string& name : {alpha.address(), std::string("LOOP")}) {
    SCOPED_TRACE(name);
    Client console(alpha.address());
    EXPECT_EQ(console.Open(name, TRC_ACCESS_VIEW_ONLY).status, TRC_ST_FAILED);
  }
  // A session open that claims to be relayed is never relayed again.
  Client forged(bravo.address());
  EXPECT_EQ(forged.Call(TRC_OPEN_SESSION, TRC_ACCESS_VIEW_ONLY, 255, 0, 4, Text("LOOP")).status,
            TRC_ST_FAILED);
  // Both servers still serve their own sessions.
  Client local(bravo.address());
  EXPECT_EQ(local.Open("BRAVO", TRC_ACCESS_VIEW_ONLY).status, TRC_ST_OK);
}

// A target machine and a relay whose hosts file names it, the target's password "secret".
struct RelayedTarget {
  TestMachine target{"TR", rs::test::test_address("raidserver.crowd.TARGET"), "8ld"};
  TestMachine relay{"RR", rs::test::test_address("raidserver.crowd.RELAY"), "8ld"};
  const rs::test::TestAddress outsider = rs::test::test_address("raidserver.crowd.outsider");
  RelayedTarget() {
    relay.AddHost("TR", target.address());
    target.SetPassword("secret");
    target.Start();
    relay.Start();
  }
  // A console behind the relay opening a session on the target.
  std::unique_ptr<Client> Open(const rs::test::TestAddress& console, std::int32_t access, std::int64_t* status) {
    auto client = std::make_unique<Client>(relay.address(), console);
    *status = client->Open("TR", access).status;
    return client;
  }
};

// One outsider holds every connection the target allows the relay's address, each a full-access
// open without a password: the administrator behind the relay still logs in, and a viewer
// behind it gets in, each taking the place of one of the outsider's (the oldest idle one first:
// the target sees a relay given up close only once its answer under way is sent), which the
// outsider cannot take back while it holds the most.
TEST(RaidserverRelay, OneConsoleHoldingTheRelaysConnectionsKeepsItsOtherConsolesOutOfNothing) {
  constexpr std::int64_t kWrongPassword = -1;
  RelayedTarget machines;
  std::vector<std::unique_ptr<Client>> outsider;
  for (int i = 0; i < kConnectionsPerAddress; ++i) {
    std::int64_t status = 0;
    outsider.push_back(machines.Open(machines.outsider, TRC_ACCESS_FULL, &status));
    ASSERT_EQ(status, TRC_ST_OK) << i;
  }
  // The outsider's oldest relay is busy: its third wrong password is answered after the 2 s
  // pause its failures earned.
  Client& busy = *outsider.front();
  for (int failure = 0; failure < 2; ++failure) ASSERT_EQ(busy.CheckPassword("guess").status, kWrongPassword);
  std::int64_t busy_status = 0;
  std::thread busy_check([&] { busy_status = busy.CheckPassword("guess").status; });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::int64_t status = 0;
  const auto admin = machines.Open(rs::test::test_address("raidserver.crowd.admin"), TRC_ACCESS_FULL, &status);
  busy_check.join();
  ASSERT_EQ(status, TRC_ST_OK) << "the administrator's open reached the target";
  EXPECT_EQ(busy_status, kWrongPassword) << "the busy relay kept its place";

  // The outsider's oldest idle relay was given up: its next request is refused, and its open
  // again finds no place at the target.
  Client& given_up = *outsider[1];
  EXPECT_EQ(given_up.Call(TRC_ADAPTER_COUNT, 0, 0, 0, 1).status, TRC_ST_FAILED);
  EXPECT_EQ(given_up.Call(TRC_CLOSE_SESSION, 0).status, TRC_ST_FAILED);
  EXPECT_EQ(given_up.Open("TR", TRC_ACCESS_FULL).status, TRC_ST_FAILED);
  EXPECT_EQ(outsider.back()->Call(TRC_ADAPTER_COUNT, 0, 0, 0, 1).status, TRC_ST_OK) << "its newest kept its place";

  EXPECT_EQ(admin->CheckPassword("secret").status, TRC_ST_OK);
  EXPECT_EQ(admin->Call(TRC_KEEP_ALIVE, 0).status, TRC_ST_OK);
  const auto viewer = machines.Open(rs::test::test_address("raidserver.crowd.viewer"), TRC_ACCESS_VIEW_ONLY, &status);
  EXPECT_EQ(status, TRC_ST_OK);
  EXPECT_NE(machines.target.ReadSharedFile("Log.dat").find("Connected from " +
                                                           rs::test::test_address("raidserver.crowd.admin").text() +
                                                           " via " + machines.relay.address()),
            std::string::npos);
  machines.relay.Stop();
  machines.target.Stop();
}

// One outsider behind the relay holds every view-only session of the target: another console
// behind the relay takes the place of one of them, and the outsider gets none back.
TEST(RaidserverRelay, OneConsoleHoldingEveryViewOnlySessionMakesRoomForTheRelaysOthers) {
  RelayedTarget machines;
  struct Viewer {
    std::unique_ptr<Client> client;
    std::int32_t slot;
  };
  std::vector<Viewer> outsider;
  for (int i = 0; i < 63; ++i) {
    auto client = std::make_unique<Client>(machines.relay.address(), machines.outsider);
    const Reply open = client->Open("TR", TRC_ACCESS_VIEW_ONLY);
    ASSERT_EQ(open.status, TRC_ST_OK) << i;
    outsider.push_back({std::move(client), static_cast<std::int32_t>(open.word())});
  }
  Client viewer(machines.relay.address(), rs::test::test_address("raidserver.crowd.viewer"));
  const Reply open = viewer.Open("TR", TRC_ACCESS_VIEW_ONLY);
  ASSERT_EQ(open.status, TRC_ST_OK);
  int lost = 0;
  for (const Viewer& held : outsider) {
    if (held.client->Call(TRC_KEEP_ALIVE, held.slot).status == TRC_ST_OK) continue;
    ++lost;
    EXPECT_EQ(held.slot, static_cast<std::int32_t>(open.word()));
    // Its session ended, the outsider opens again on the same connection: nothing.
    EXPECT_EQ(held.client->Open("TR", TRC_ACCESS_VIEW_ONLY).status, TRC_ST_NO_SESSION_SLOT);
  }
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(viewer.Call(TRC_KEEP_ALIVE, static_cast<std::int32_t>(open.word())).status, TRC_ST_OK);
  machines.relay.Stop();
  machines.target.Stop();
}

}  // namespace
}  // namespace srvtest
