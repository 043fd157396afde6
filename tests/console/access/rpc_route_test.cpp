// The ONC RPC route against the test server: remote_exec with data both ways over UDP and
// TCP, the bounds of the answer, and a failing call.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/system/machine.h"

#include "console/access/console_routes.h"
#include "console/access/rpc_route.h"
#include "tests/console/access/engine_fakes.h"
#include "tests/console/access/rpc_test_server.h"
#include "tests/support/machine_root.h"
#include "tests/support/test_addresses.h"

namespace enginetest {
namespace {

// Taken from the shared test address table; each test starts a RemoteExecServer on this address
// and points the route at that server's own UDP or TCP port.
const std::string kAddress = rs::test::test_address("route.rpc_peer").text();

class RpcRouteTest : public testing::Test {
 protected:
  // Runs after every test, so no client opened here is carried into the next test; the last test
  // expects no client at all for its first call.
  ~RpcRouteTest() override { close_transport(nullptr); }
  EngineEnvironment env;
};

TEST_F(RpcRouteTest, RemoteExecCarriesDataBothWays) {
  RemoteExecServer server(kAddress, [](const RemoteExecCall& call) {
    RemoteExecAnswer answer = ReverseData(call);
    answer.status = 3;  // a firmware status still brings its data
    answer.data.push_back(0x99);
    return answer;
  });
  ASSERT_TRUE(server.ok());
  CLIENT* client = pv_open_transport(kAddress.c_str(), 0, 0, server.udp_port());
  ASSERT_NE(client, nullptr);
  set_call_timeout(nullptr, 180, 0);
  set_retry_timeout(nullptr, 60, 0);

  std::uint8_t data[16] = {1, 2, 3, 4, 5};
  std::uint32_t datasz = 5;
  const std::uint32_t cmd = TrcCommandWord(TRC_DEVICE_CMD_31, 2);
  // Five bytes are sent with room for six: the server reverses them to 5,4,3,2,1 and appends 0x99,
  // which exactly fills maxdata. The returned 3 is the server's status passed through, and the
  // data still comes back with it.
  EXPECT_EQ(call_remote_exec(cmd, 1, 2, 3, 6, &datasz, data), 3);
  EXPECT_EQ(datasz, 6u);
  EXPECT_EQ(data[0], 5);
  EXPECT_EQ(data[4], 1);
  EXPECT_EQ(data[5], 0x99);
  // Only the six answered bytes are copied, so the seventh byte keeps its zero.
  EXPECT_EQ(data[6], 0) << "nothing beyond maxdata";

  const RemoteExecCall seen = server.Calls().back();
  EXPECT_EQ(seen.reserved, 0);
  EXPECT_EQ(static_cast<std::uint32_t>(seen.cmd), cmd);
  EXPECT_EQ(seen.param1, 1);
  EXPECT_EQ(seen.param3, 3);
  EXPECT_EQ(seen.maxdata, 6);
  // has_length shows that the length pointer travelled with the call, alongside the five data
  // bytes.
  EXPECT_TRUE(seen.has_length);
  EXPECT_EQ(seen.data, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(env.services.boxes.empty());
}

TEST_F(RpcRouteTest, CallsTooLargeForADatagramTakeTcpToTheSameServer) {
  RemoteExecServer server(kAddress, ReverseData);
  ASSERT_TRUE(server.ok());
  ASSERT_NE(pv_open_transport(kAddress.c_str(), 0, 0, server.udp_port()), nullptr);
  set_call_timeout(nullptr, 180, 0);
  struct Case {
    std::uint32_t sent, maxdata;
    bool stream;
  };
  // A 40-LD configuration piece of 1000 bytes fits; a whole configuration does not, nor does
  // the room for a large answer.
  const Case cases[] = {{1000, 1000, false}, {4096, 4096, true}, {0, 6000, true}, {16, 16, false}};
  for (const Case& c : cases) {
    // The buffer holds the larger of what is sent and what may come back, so the reversed answer
    // always fits.
    std::vector<std::uint8_t> data(std::max(c.sent, c.maxdata));
    for (std::uint32_t i = 0; i < c.sent; ++i) data[i] = static_cast<std::uint8_t>(i);
    std::uint32_t datasz = c.sent;
    EXPECT_EQ(call_remote_exec(TRC_WRITE_CONFIG, 0, 0, 0, c.maxdata, &datasz, data.data()), 0) << c.sent;
    EXPECT_EQ(datasz, c.sent);
    if (c.sent > 1) {
      // ReverseData moves the last byte sent to the front; for 1000 bytes that is 999, which
      // becomes 231 as a byte.
      EXPECT_EQ(data[0], static_cast<std::uint8_t>(c.sent - 1));
    }
    ASSERT_FALSE(server.Calls().empty());
    // The stream flag shows which transport reached the server. The 1000- and 16-byte calls come
    // as datagrams. 4096 bytes sent, or 6000 bytes of room with nothing sent, come over TCP.
    EXPECT_EQ(server.Calls().back().stream, c.stream) << c.sent << " " << c.maxdata;
    EXPECT_EQ(server.Calls().back().data.size(), c.sent);
  }
  EXPECT_TRUE(env.services.boxes.empty());
}

TEST_F(RpcRouteTest, AHostNameIsLookedUpInTheMachinesHostsFile) {
  rs::test::MachineRoot root("rpcroute");
  root.enter();
  std::filesystem::create_directories(std::filesystem::path(rs::sys::hosts_file()).parent_path());
  // The hosts line has mixed case, while the lookup below uses lower case, so the match must
  // ignore case.
  std::ofstream(rs::sys::hosts_file()) << kAddress << "  RaidHost7\n";
  RemoteExecServer server(kAddress, ReverseData);
  ASSERT_NE(pv_open_transport("raidhost7", 0, 0, server.udp_port()), nullptr);
  std::uint8_t data[2] = {1, 2};
  std::uint32_t datasz = 2;
  EXPECT_EQ(call_remote_exec(TRC_CHECK_PASSWORD, 0, 0, 0, 2, &datasz, data), 0);
  EXPECT_EQ(data[0], 2);
  EXPECT_EQ(pv_open_transport("nosuchraidhost.invalid", 0, 0, server.udp_port()), nullptr);
}

TEST_F(RpcRouteTest, TheSameRecordsTravelOverTcp) {
  RemoteExecServer server(kAddress, ReverseData);
  // Calls the generated RPC stub directly over TCP, skipping call_remote_exec, to show the same
  // argument and result records decode over a stream.
  CLIENT* client = open_transport_by_address(kAddress.c_str(), PV_PROG, PV_VERS, "tcp", server.tcp_port());
  ASSERT_NE(client, nullptr);
  std::uint8_t bytes[3] = {7, 8, 9};
  std::uint32_t sent = 3;
  remote_exec_args args;
  args.cmd = TRC_CHECK_PASSWORD;
  args.maxdata = 3;
  args.datasz = &sent;
  args.data.data_len = 3;
  args.data.data_val = bytes;
  remote_exec_res res;
  ASSERT_EQ(remote_exec_V1(&args, client, &res, timeval{5, 0}), RPC_SUCCESS);
  EXPECT_EQ(res.status, 0);
  ASSERT_NE(res.datasz, nullptr);
  EXPECT_EQ(*res.datasz, 3u);
  ASSERT_EQ(res.data.data_len, 3u);
  EXPECT_EQ(res.data.data_val[0], 9);
  // Frees the buffers XDR allocated while decoding the reply, then the client itself.
  clnt_freeres(client, reinterpret_cast<xdrproc_t>(xdr_remote_exec_res),
               reinterpret_cast<char*>(&res));
  clnt_destroy(client);
}

TEST_F(RpcRouteTest, AnswersAreBoundedByTheLargerOfMaxdataAndTheLengthSent) {
  RemoteExecServer server(kAddress, [](const RemoteExecCall& call) {
    RemoteExecAnswer answer = ReverseData(call);
    if (call.param1 == 1) answer.has_length = false;
    if (call.param1 == 2) answer.data.assign(40, 0x77);
    answer.maxdata = 40;
    return answer;
  });
  ASSERT_NE(pv_open_transport(kAddress.c_str(), 0, 0, server.udp_port()), nullptr);
  // The virtual-size map: 8 bytes sent with a maximum of 1 come back whole.
  std::uint8_t map[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::uint32_t datasz = 8;
  // The bound is the larger of maxdata 1 and the 8 bytes sent, so all 8 reversed bytes return and
  // map[0] becomes 8.
  EXPECT_EQ(call_remote_exec(TRC_VIRTUAL_SIZE_MAP, 0, 0, 0, 1, &datasz, map), 0);
  EXPECT_EQ(datasz, 8u);
  EXPECT_EQ(map[0], 8);

  datasz = 8;
  EXPECT_EQ(call_remote_exec(TRC_VIRTUAL_SIZE_MAP, 1, 0, 0, 1, &datasz, map), 0);
  // map[0] is still 8 from the reversal above, which shows nothing was copied.
  EXPECT_EQ(datasz, 0u) << "a reply without a data length copies nothing";
  EXPECT_EQ(map[0], 8);

  std::uint8_t room[12] = {};
  datasz = 0;
  // Nothing is sent and the room is 4, so only 4 of the 40 answered bytes land and room[4] stays
  // zero.
  EXPECT_EQ(call_remote_exec(TRC_GET_VERSION, 2, 0, 0, 4, &datasz, room), 0);
  EXPECT_EQ(datasz, 4u) << "a longer answer is cut to the caller's room";
  EXPECT_EQ(room[4], 0);
}

TEST_F(RpcRouteTest, TheFrontDoorUsesRpcWhenNoSocketIsOpen) {
  RemoteExecServer server(kAddress, ReverseData);
  ASSERT_NE(pv_open_transport(kAddress.c_str(), 0, 0, server.udp_port()), nullptr);
  ConsoleRoutes routes;
  // Marks the route as not local and makes it the selector, so with no socket open
  // issue_adapter_call goes through the RPC client opened above.
  routes.SetLocal(false);
  set_route_selector(&routes);
  std::vector<std::uint8_t> record(1436);
  std::uint32_t datasz = 0;
  EXPECT_EQ(issue_adapter_call(TRC_READ_CONFIG, 0, 0, 0, 1436, &datasz, record.data()), 0);
  const std::vector<RemoteExecCall> calls = server.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].cmd, TRC_READ_CONFIG_PART);
  EXPECT_EQ(calls[1].param1, 1);
  // Two calls reach the server for the 1436-byte read. The second asks for part 1 with room for
  // 436 bytes, which is 1436 less 1000.
  EXPECT_EQ(calls[1].maxdata, 436);
}

TEST_F(RpcRouteTest, FailedCallsShowMessage100AndAnswer255) {
  std::uint8_t data[4] = {9, 9, 9, 9};
  std::uint32_t datasz = 4;
  // No client is open yet, so the call fails at once and the length is reset to 0.
  EXPECT_EQ(call_remote_exec(TRC_GET_VERSION, 0, 0, 0, 4, &datasz, data), TRC_ST_FAILED)
      << "no client";
  EXPECT_EQ(datasz, 0u);

  EXPECT_EQ(open_transport_by_address(kAddress.c_str(), PV_PROG, PV_VERS, "tcp", 9), nullptr);
  EXPECT_EQ(open_transport_by_address(kAddress.c_str(), PV_PROG, PV_VERS, "sctp", 9), nullptr);
  EXPECT_EQ(open_transport_by_address("10.1", PV_PROG, PV_VERS, "udp", 9), nullptr);
  // Together these failures leave exactly one box: text 100, caption 160, at information severity.
  ASSERT_EQ(env.services.boxes.size(), 1u);
  EXPECT_EQ(env.services.boxes[0].text, 100);
  EXPECT_EQ(env.services.boxes[0].severity, SEVERITY_INFORMATION);
  EXPECT_EQ(env.services.boxes[0].caption, 160);
}

}  // namespace
}  // namespace enginetest
