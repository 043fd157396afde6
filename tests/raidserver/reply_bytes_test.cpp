// raidserver's threads serve one connection after another with the same frame buffer: no
// reply may carry bytes that an earlier client left in it. A gateway plug-in that claims a
// whole data area it never wrote makes the server answer with the area as it holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "adapter/trc.h"
#include "tests/raidserver/plugin_test_root.h"
#include "tests/raidserver/service_machine.h"

namespace srvtest {
namespace {

constexpr std::uint32_t kAdapterCounts = 247;
constexpr std::uint8_t kPluginClient = 7;
constexpr std::int32_t kClaimWholeArea = -1;  // the fake plug-in's oversized answer
constexpr std::uint8_t kLeftBehind = 0xA5;
// Connections come and go on the few threads the server keeps: over some rounds a later
// connection meets the buffer of each earlier one.
constexpr int kRounds = 6;

TEST(RaidserverReplyBytes, NoReplyCarriesAnEarlierConnectionsBytes) {
  TestMachine machine("NOVEMBER", rs::test::test_address("raidserver_service.NOVEMBER"), "8ld");
  machine.SetPassword("secret");
  machine.Enter();
  AddGatewayPlugin("alpha", FAKE_GATEWAY_A, kPluginClient, 0);
  machine.Start();
  const std::vector<std::uint8_t> whole_area(TRC_MAX_FRAME_DATA, kLeftBehind);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    {
      Client earlier(machine.address());
      ASSERT_EQ(earlier.Call(kAdapterCounts, 0, 0, 0, 2, whole_area).status, TRC_ST_OK);
    }
    Client later(machine.address());
    ASSERT_EQ(later.Open("NOVEMBER", TRC_ACCESS_FULL).status, TRC_ST_OK);
    ASSERT_EQ(later.CheckPassword("secret").status, TRC_ST_OK);
    const Reply unwritten = later.Call(TrcCommandWord(TRC_GATEWAY_CMD, kPluginClient),
                                       kClaimWholeArea, 0, 0, TRC_MAX_FRAME_DATA);
    ASSERT_EQ(unwritten.data.size(), TRC_MAX_FRAME_DATA);
    EXPECT_EQ(std::count(unwritten.data.begin(), unwritten.data.end(), kLeftBehind), 0);
    EXPECT_EQ(later.Call(TRC_CLOSE_SESSION, 0).status, TRC_ST_OK);
  }
}

}  // namespace
}  // namespace srvtest
