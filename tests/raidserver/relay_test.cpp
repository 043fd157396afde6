// The gateway relay across two machines on two loopback addresses.
#include <gtest/gtest.h>

#include "adapter/trc.h"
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

}  // namespace
}  // namespace srvtest
