// The front door: configuration transfers in pieces on the remote routes, the route choice,
// the exit-code bits and the suspended state.
#include <gtest/gtest.h>

#include <numeric>

#include "console/access/front_door.h"
#include "tests/console/access/engine_fakes.h"

namespace enginetest {
namespace {

// For split transfers, maxdata of each recorded call is that piece's length.
std::vector<std::uint32_t> PieceLengths(const ScriptedRoutes& routes) {
  std::vector<std::uint32_t> lengths;
  for (const SeenCall& c : routes.calls) lengths.push_back(c.maxdata);
  return lengths;
}

// 1436 bytes give pieces of 1000 and 436. Exactly 1000 adds a zero-length piece, 0 still sends one
// empty piece, and 25412 gives 25 full pieces and 412.
TEST(FrontDoorPieces, SplitsConfigurationTransfersIntoThousandBytePieces) {
  struct Case {
    std::uint8_t opcode;
    std::uint32_t maxdata;
    std::uint8_t piece_opcode;
    std::vector<std::uint32_t> pieces;
  };
  const Case cases[] = {
      {TRC_READ_CONFIG, 0, TRC_READ_CONFIG_PART, {0}},
      {TRC_READ_CONFIG, 999, TRC_READ_CONFIG_PART, {999}},
      {TRC_READ_CONFIG, 1000, TRC_READ_CONFIG_PART, {1000, 0}},
      {TRC_READ_CONFIG, 1436, TRC_READ_CONFIG_PART, {1000, 436}},
      {TRC_WRITE_CONFIG, 1436, TRC_WRITE_CONFIG_PART, {1000, 436}},
      {TRC_READ_CONFIG2, 2204, TRC_READ_CONFIG2_PART, {1000, 1000, 204}},
      {TRC_WRITE_CONFIG2, 2204, TRC_WRITE_CONFIG2_PART, {1000, 1000, 204}},
      {TRC_READ_CONFIG2, 25412, TRC_READ_CONFIG2_PART,
       {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000,
        1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 412}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "opcode " << int{c.opcode} << " maxdata " << c.maxdata);
    EngineEnvironment env;
    const bool write = c.opcode == TRC_WRITE_CONFIG || c.opcode == TRC_WRITE_CONFIG2;
    // One extra byte past maxdata, checked at the end, shows any write beyond the transfer.
    std::vector<std::uint8_t> buffer(c.maxdata + 1);
    // iota makes byte i hold i mod 256, so the first byte a piece sends shows the offset it was
    // taken from.
    std::iota(buffer.begin(), buffer.end(), 0);
    // Reads answer each piece with bytes that name the piece.
    env.routes.script = [&](AdapterCall& call) {
      if (!write) std::fill(call.data, call.data + call.maxdata, 0xA0 + call.param1);
      // Writes answer no data; reads fill and claim the whole piece.
      call.datasz = write ? 0 : call.maxdata;
      return TRC_ST_OK;
    };
    // The extra bits 0x00050000 must come through unchanged in every piece's command word.
    const std::uint32_t cmd = TrcCommandWord(c.opcode, 3) | 0x00050000;
    // Writes pass the whole record size; reads start at 0.
    std::uint32_t datasz = write ? c.maxdata : 0;
    // param1 77 never reaches the route, because each piece sends its own number in its place.
    ASSERT_EQ(issue_adapter_call(cmd, 77, 5, 6, c.maxdata, &datasz, buffer.data()), TRC_ST_OK);

    EXPECT_EQ(PieceLengths(env.routes), c.pieces);
    for (std::size_t i = 0; i < env.routes.calls.size(); ++i) {
      const SeenCall& piece = env.routes.calls[i];
      EXPECT_EQ(piece.cmd, (cmd & 0xFFFFFF00u) | c.piece_opcode) << "bits 8-31 stay";
      EXPECT_EQ(piece.p1, static_cast<std::int32_t>(i)) << "the piece number replaces param1";
      EXPECT_EQ(piece.p2, 5);
      EXPECT_EQ(piece.p3, 6);
      EXPECT_EQ(piece.datasz, write ? c.pieces[i] : 0u);
      if (write && !piece.sent.empty()) {
        // For example, piece 1 starts at offset 1000, and 1000 mod 256 = 232.
        EXPECT_EQ(piece.sent[0], std::uint8_t(i * 1000));
      }
    }
    // Only transfers with a second piece are checked: offset 999 ends piece 0 and offset 1000
    // starts piece 1.
    if (!write && c.maxdata >= 1001) {
      EXPECT_EQ(buffer[999], 0xA0);
      EXPECT_EQ(buffer[1000], 0xA1) << "piece 1 lands at offset 1000";
    }
    // The guard byte still holds iota's value, maxdata mod 256.
    EXPECT_EQ(buffer[c.maxdata], std::uint8_t(c.maxdata)) << "nothing beyond maxdata";
  }
}

TEST(FrontDoorPieces, FirstFailedPieceEndsTheTransfer) {
  EngineEnvironment env;
  // Piece 1 of the 2204-byte write fails with 3. The transfer stops after two calls and returns 3,
  // with no exit flag set.
  env.routes.script = [](AdapterCall& call) { return call.param1 == 1 ? 3 : TRC_ST_OK; };
  std::vector<std::uint8_t> record(2204);
  std::uint32_t datasz = 2204;
  EXPECT_EQ(issue_adapter_call(TRC_WRITE_CONFIG2, 0, 0, 0, 2204, &datasz, record.data()), 3);
  EXPECT_EQ(env.routes.calls.size(), 2u);
  EXPECT_EQ(ExitCodeFlags, 0u) << "a failed write sets nothing";
}

TEST(FrontDoorRoutes, ChoosesTcpWhileConnectedElseRpcAndSendsOtherCallsWhole) {
  EngineEnvironment env;
  std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::uint32_t datasz = 8;
  // Sent on the socket whole: all 8 bytes go, even though the answer limit is 1.
  issue_adapter_call(TrcCommandWord(TRC_VIRTUAL_SIZE_MAP, 1), 2, 0, 0, 1, &datasz, data);
  env.routes.socket = false;
  datasz = 0;
  // With no socket, the 1436-byte read goes over RPC in two pieces, which makes three calls in
  // all.
  issue_adapter_call(TrcCommandWord(TRC_READ_CONFIG, 0), 9, 0, 0, 1436, &datasz, nullptr);
  ASSERT_EQ(env.routes.calls.size(), 3u);
  EXPECT_FALSE(env.routes.calls[0].rpc);
  EXPECT_EQ(env.routes.calls[0].sent.size(), 8u);
  EXPECT_EQ(env.routes.calls[0].maxdata, 1u);
  EXPECT_TRUE(env.routes.calls[1].rpc);
  EXPECT_EQ(env.routes.calls[1].opcode(), TRC_READ_CONFIG_PART);

  // Local mode never reaches the remote routes.
  env.routes.local = true;
  env.routes.calls.clear();
  PowerSuspended = 1;  // and nothing at all is sent while suspended
  EXPECT_EQ(issue_adapter_call(TRC_READ_CONFIG, 0, 0, 0, 1436, &datasz, nullptr), TRC_ST_OK);
  EXPECT_TRUE(env.routes.calls.empty());
}

// Successful config writes, including the extended WRITE_CONFIG40, set EXIT_FLAG_CONFIG_WRITTEN,
// and a successful TRC_START_INIT sets EXIT_FLAG_INITIALISED. A read, a status of 1 or a failure
// leaves the flags at 0.
TEST(FrontDoorExitCode, SuccessfulWritesAndInitialisationsSetTheirBits) {
  struct Case {
    std::uint8_t opcode;
    std::int32_t param1;
    int status;
    std::uint32_t flags;
  };
  const Case cases[] = {
      {TRC_WRITE_CONFIG, 0, TRC_ST_OK, EXIT_FLAG_CONFIG_WRITTEN},
      {TRC_WRITE_CONFIG2, 0, TRC_ST_OK, EXIT_FLAG_CONFIG_WRITTEN},
      {TRC_EXT_CMD, TRC_EXT_WRITE_CONFIG40, TRC_ST_OK, EXIT_FLAG_CONFIG_WRITTEN},
      {TRC_EXT_CMD, TRC_EXT_READ_CONFIG40, TRC_ST_OK, 0},
      {TRC_START_INIT, 2, TRC_ST_OK, EXIT_FLAG_INITIALISED},
      {TRC_START_INIT, 2, 1, 0},
      {TRC_WRITE_CONFIG2, 0, TRC_ST_FAILED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "opcode " << int{c.opcode} << " p1 " << c.param1);
    EngineEnvironment env;
    env.routes.script = [&](AdapterCall& call) { return Reply(call, c.status); };
    // Sized for the largest configuration transfer in these tests, although each call here asks
    // for 1436 bytes.
    std::vector<std::uint8_t> buffer(25412);
    std::uint32_t datasz = 0;
    issue_adapter_call(TrcCommandWord(c.opcode, 0), c.param1, 0, 0, 1436, &datasz, buffer.data());
    EXPECT_EQ(ExitCodeFlags, c.flags);
  }
}

TEST(FrontDoorSuspend, SuspendedCallsAnswerZeroAndLeaveTheBufferAndBits) {
  EngineEnvironment env;
  // While suspended, the call answers OK, leaves datasz and the data as they were, sets no bits
  // and sends nothing. Once resumed, the same write goes out and sets its bit.
  PowerSuspended = 1;
  std::uint8_t data[4] = {9, 9, 9, 9};
  std::uint32_t datasz = 3;
  EXPECT_EQ(issue_adapter_call(TRC_WRITE_CONFIG2, 0, 0, 0, 4, &datasz, data), TRC_ST_OK);
  EXPECT_EQ(datasz, 3u);
  EXPECT_EQ(data[0], 9);
  EXPECT_EQ(ExitCodeFlags, 0u);
  EXPECT_TRUE(env.routes.calls.empty());
  PowerSuspended = 0;
  std::vector<std::uint8_t> record(2204);
  datasz = 2204;
  EXPECT_EQ(issue_adapter_call(TRC_WRITE_CONFIG2, 0, 0, 0, 2204, &datasz, record.data()), TRC_ST_OK);
  EXPECT_EQ(ExitCodeFlags, EXIT_FLAG_CONFIG_WRITTEN);
}

TEST(FrontDoorExit, ExitConsoleRunsTheTeardownThenEndsWithTheFlags) {
  EngineEnvironment env;
  // It is static so the captureless teardown lambda can count its runs.
  static int teardowns = 0;
  set_console_teardown([] { ++teardowns; });
  ExitCodeFlags = EXIT_FLAG_CONFIG_WRITTEN | EXIT_FLAG_INITIALISED;
  exit_console();
  // Cleared so that later tests do not run this teardown.
  set_console_teardown(nullptr);
  EXPECT_EQ(teardowns, 1);
  // The two flags together give exit code 3, so one is bit value 1 and the other 2.
  EXPECT_EQ(env.services.ended_with, std::vector<std::uint32_t>{3});
}

}  // namespace
}  // namespace enginetest
