// raidserver's threads serve one connection after another with the same frame buffer, and one
// connection's requests one after another: no reply may carry bytes that an earlier client, or
// an earlier request of the same client, left in it. A gateway plug-in or the IDE adapter
// library that claims a whole data area it never wrote makes the server answer with the area
// as it holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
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
// Adapter numbers after the machine's one SCSI adapter are the IDE library's: the plug-in
// serves 0, the IDE library 1.
constexpr std::uint8_t kBesideIde = 0;
constexpr std::uint8_t kIdeAdapter = 1;

// The machine started with its password, the gateway plug-in beside its SCSI adapter and one
// IDE adapter.
void ServeWithPluginAndIde(TestMachine& machine) {
  machine.SetPassword("secret");
  machine.Enter();
  AddGatewayPlugin("alpha", FAKE_GATEWAY_A, kBesideIde, 0);
  CopyFile(FAKE_IDEBRIDGE, machine.root() + "/System32/idebridge.dll");
  std::ofstream(machine.root() + "/fake_ide_adapters") << 1;
  machine.Start();
}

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

// On one connection: a request that fills the data area, an answer of the plug-in, and then a
// command for which the gateway plug-in, or the IDE adapter library, claims the whole area and
// writes nothing: the whole area comes back as zeros.
TEST(RaidserverReplyBytes, NoReplyCarriesTheConnectionsEarlierRequestOrAnswer) {
  TestMachine machine("OSCAR", rs::test::test_address("raidserver_service.OSCAR"), "8ld");
  ServeWithPluginAndIde(machine);
  struct Case {
    const char* library;
    std::uint32_t cmd;
    std::int32_t claim_whole_area;
  };
  const Case cases[] = {
      {"gateway plug-in", TrcCommandWord(TRC_GATEWAY_CMD, kBesideIde), kClaimWholeArea},
      {"IDE adapter library", TrcCommandWord(TRC_ADP_INQUIRY, kIdeAdapter), 0x7FFFFFFF},
  };
  Client admin(machine.address());
  ASSERT_EQ(admin.Open("OSCAR", TRC_ACCESS_FULL).status, TRC_ST_OK);
  ASSERT_EQ(admin.CheckPassword("secret").status, TRC_ST_OK);
  const std::vector<std::uint8_t> whole_area(TRC_MAX_FRAME_DATA, kLeftBehind);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    ASSERT_EQ(admin.Call(kAdapterCounts, 0, 0, 0, 2, whole_area).status, TRC_ST_OK);
    const Reply answered = admin.Call(c.cmd, 1, 2, 3, 128);
    ASSERT_EQ(answered.status, TRC_ST_OK);
    ASSERT_FALSE(answered.data.empty());
    const Reply unwritten = admin.Call(c.cmd, c.claim_whole_area, 0, 0, TRC_MAX_FRAME_DATA);
    ASSERT_EQ(unwritten.data.size(), TRC_MAX_FRAME_DATA);
    EXPECT_EQ(std::count(unwritten.data.begin(), unwritten.data.end(), 0), std::ptrdiff_t{TRC_MAX_FRAME_DATA});
  }
  EXPECT_EQ(admin.Call(TRC_CLOSE_SESSION, 0).status, TRC_ST_OK);
}

// Every reply carries at most what its request asked for, the larger of its maxdata and the
// data it sent, whoever answered it: a command of this machine's adapter, the IDE adapter
// library or a gateway plug-in, each answering more than asked or claiming the whole data area.
// The transport commands answer what they define whatever the maxdata.
TEST(RaidserverReplyBytes, RepliesCarryNoMoreThanTheRequestAskedFor) {
  TestMachine machine("PAPA", rs::test::test_address("raidserver_service.PAPA"), "8ld");
  ServeWithPluginAndIde(machine);
  const std::uint32_t gateway = TrcCommandWord(TRC_GATEWAY_CMD, kBesideIde);
  const std::vector<std::uint8_t> sent(100, 0x11);
  struct Case {
    const char* what;
    std::uint32_t cmd;
    std::int32_t param1;
    std::uint32_t maxdata;
    std::vector<std::uint8_t> data;
    std::size_t size;  // of the reply's data
  };
  const Case cases[] = {
      {"adapter inquiry", TrcCommandWord(TRC_ADP_INQUIRY, 0), 0, 16, {}, 16},
      {"plug-in's answer", gateway, 1, 16, {}, 16},
      {"plug-in claiming the whole area", gateway, kClaimWholeArea, 16, {}, 16},
      {"plug-in claiming the whole area, asked for none", gateway, kClaimWholeArea, 0, {}, 0},
      {"plug-in claiming the whole area, sent 100 bytes", gateway, kClaimWholeArea, 16, sent, 100},
      {"IDE library's answer", TrcCommandWord(TRC_ADP_INQUIRY, kIdeAdapter), 1, 16, {}, 16},
      {"IDE library claiming the whole area", TrcCommandWord(TRC_ADP_INQUIRY, kIdeAdapter),
       0x7FFFFFFF, 16, {}, 16},
      {"adapter counts", kAdapterCounts, 0, 0, {}, 2},
  };
  Client admin(machine.address());
  ASSERT_EQ(admin.Open("PAPA", TRC_ACCESS_FULL).status, TRC_ST_OK);
  ASSERT_EQ(admin.CheckPassword("secret").status, TRC_ST_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Reply whole = admin.Call(c.cmd, c.param1, 0, 0, TRC_MAX_FRAME_DATA, c.data);
    ASSERT_EQ(whole.status, TRC_ST_OK);
    ASSERT_GE(whole.data.size(), c.size);
    const Reply cut = admin.Call(c.cmd, c.param1, 0, 0, c.maxdata, c.data);
    EXPECT_EQ(cut.status, TRC_ST_OK);
    EXPECT_EQ(cut.data, std::vector<std::uint8_t>(whole.data.begin(), whole.data.begin() + c.size));
  }
  EXPECT_EQ(admin.Call(TRC_CLOSE_SESSION, 0).status, TRC_ST_OK);
}

}  // namespace
}  // namespace srvtest
