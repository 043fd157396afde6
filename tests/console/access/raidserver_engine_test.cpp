// The engine against the real raidserver on loopback: a configuration read in pieces, a
// change poll that reports a failed drive, and a server that dies mid-session.
#include <gtest/gtest.h>

#include <cstring>

#include "adapter/password_file.h"
#include "console/access/console_routes.h"
#include "console/access/engine_globals.h"
#include "console/access/ntrc/local_exec.h"
#include "console/access/request_queue.h"
#include "tests/console/access/engine_fakes.h"
#include "tests/console/access/engine_login.h"
#include "tests/console/access/engine_machine.h"

namespace enginetest {
namespace {

class RaidserverEngineTest : public testing::Test {
 protected:
  // Connects the engine to the machine's raidserver and opens the session as the server
  // list does (request 34 with the server's name).
  void Connect(EngineMachine& machine) {
    machine.Start();
    routes.SetLocal(false);
    const SOCKET s = TcpRoute::Connect(machine.address().c_str(), RAIDSERVER_PORT);
    ASSERT_NE(s, INVALID_SOCKET);
    routes.tcp().Adopt(s);
    set_route_selector(&routes);
    char name[64] = {};
    std::strncpy(name, machine.host_name().c_str(), sizeof name - 1);
    RequestBlock open;
    open.data = name;
    open.status = REQUEST_PENDING;
    ASSERT_EQ(queue.post_request(34, 0, store_request_status, &open), 0);
    ASSERT_EQ(open.status, TRC_ST_OK);
    ASSERT_EQ(SessionOpen, 1);
  }
  // One queue run, then the main loop's side: one notification handed over.
  std::vector<NotifyRecord> RunAndHandOver() {
    queue.run_requests();
    std::vector<NotifyRecord> records = env.Drain();
    PollState = POLL_IDLE;
    return records;
  }

  EngineEnvironment env;
  ConsoleRoutes routes;
  RequestQueue queue;
};

TEST_F(RaidserverEngineTest, ConfigurationReadInPiecesEqualsTheWholeRecord) {
  EngineMachine machine("ENGCFG", rs::test::test_address("engine.ENGCFG"), "8ld");
  Connect(machine);
  struct Case {
    std::uint8_t opcode;
    std::uint32_t length;
  };
  int compared = 0;
  for (const Case c : {Case{TRC_READ_CONFIG, 1436}, Case{TRC_READ_CONFIG2, 2204}}) {
    SCOPED_TRACE(int{c.opcode});
    // The whole record in one frame, as raidserver reads it from the adapter.
    std::vector<std::uint8_t> whole(c.length, 0xCC);
    AdapterCall direct{TrcCommandWord(c.opcode, 0), 0, 0, 0, c.length, 0, whole.data()};
    const int direct_status = routes.SocketCall(direct);

    std::vector<std::uint8_t> pieces(c.length, 0x33);
    std::uint32_t datasz = 0;
    const int status = issue_adapter_call(TrcCommandWord(c.opcode, 0), 0, 0, 0, c.length,
                                          &datasz, pieces.data());
    EXPECT_EQ(status, direct_status);
    if (status != TRC_ST_OK) continue;  // the adapter speaks the other record size
    EXPECT_EQ(direct.datasz, c.length);
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(datasz, c.length - 1000 * (c.length / 1000)) << "the last piece's answer";
    ++compared;
  }
  EXPECT_GE(compared, 1);
}

TEST_F(RaidserverEngineTest, ChangePollReportsAFailedDrive) {
  EngineMachine machine("ENGPOLL", rs::test::test_address("engine.ENGPOLL"), "40ld");
  Connect(machine);
  PollState = POLL_PRIME;
  queue.run_requests();  // primes the server's snapshot
  PollState = POLL_IDLE;  // start-up finished
  EXPECT_TRUE(RunAndHandOver().empty());

  ASSERT_EQ(machine.Emu({"fail", "1", "1"}), 0);
  std::vector<NotifyRecord> drive_changes;
  for (int run = 0; run < 10 && drive_changes.empty(); ++run) {
    for (const NotifyRecord& r : RunAndHandOver()) {
      if (r.code == NOTIFY_DRIVE_STATE) drive_changes.push_back(r);
    }
  }
  ASSERT_EQ(drive_changes.size(), 1u);
  EXPECT_EQ(drive_changes[0].first, 1);
  EXPECT_EQ(drive_changes[0].second, 1);
  EXPECT_EQ(drive_changes[0].refresh, 1);
  EXPECT_EQ(PollFailures, 0);
  EXPECT_TRUE(env.services.boxes.empty());
}

TEST_F(RaidserverEngineTest, ServerKilledMidSessionEndsTheConsole) {
  EngineMachine machine("ENGLOST", rs::test::test_address("engine.ENGLOST"), "8ld");
  Connect(machine);
  ExitCodeFlags = EXIT_FLAG_INITIALISED;
  RunAndHandOver();
  EXPECT_TRUE(env.services.boxes.empty());

  machine.Kill();
  RunAndHandOver();
  ASSERT_EQ(env.services.boxes.size(), 1u);
  EXPECT_TRUE(env.services.boxes[0].message);
  EXPECT_EQ(env.services.boxes[0].text, 100);
  EXPECT_EQ(routes.tcp().HasSocket(), true) << "the calls stayed on the TCP route";
  EXPECT_TRUE(env.services.ended_with.empty());

  // The next run (the timer's, or a post) tells the user and ends the console.
  RequestBlock block;
  block.status = REQUEST_PENDING;
  queue.post_request(71, 0, store_request_status, &block);
  ASSERT_EQ(env.services.boxes.size(), 2u);
  EXPECT_EQ(env.services.boxes[1].text, 315);
  EXPECT_EQ(env.services.boxes[1].caption, 161);
  EXPECT_EQ(env.services.ended_with, std::vector<std::uint32_t>{EXIT_FLAG_INITIALISED});
  EXPECT_EQ(block.status, REQUEST_PENDING) << "the request was never run";
}

// A request whose call the lost connection cut is never completed as a failure: neither a
// rebuild's progress read (which hides the call's status behind its own failure code) nor the
// password check (whose failure would be a wrong password). The console says that the server
// cannot be reached and that the connection was lost, and ends, and no completion runs for it
// nor for a request posted afterwards.
int completions = 0;
void CountCompletion(int, int, RequestBlock*) { ++completions; }

class CutRequestTest : public RaidserverEngineTest, public testing::WithParamInterface<int> {};

TEST_P(CutRequestTest, ARequestCutByTheLostConnectionEndsTheConsoleUncompleted) {
  const int code = GetParam();
  EngineMachine machine("ENGCUT", rs::test::test_address("engine.ENGCUT." + std::to_string(code)), "8ld");
  Connect(machine);
  ExitCodeFlags = EXIT_FLAG_CONFIG_WRITTEN;
  completions = 0;
  machine.Kill();
  std::uint8_t record[128] = {};
  RequestBlock cut;
  cut.data = record;
  cut.status = REQUEST_PENDING;
  queue.post_request(code, code == 22 ? 1 * 16 + 2 : 0, CountCompletion, &cut);
  queue.run_requests();
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(cut.status, TRC_ST_FAILED) << "a waiter on the block is not left waiting";
  ASSERT_EQ(env.services.boxes.size(), 2u);
  EXPECT_TRUE(env.services.boxes[0].message);
  EXPECT_EQ(env.services.boxes[0].text, 100);
  EXPECT_EQ(env.services.boxes[1].text, 315);
  EXPECT_EQ(env.services.boxes[1].caption, 161);
  EXPECT_EQ(env.services.ended_with, std::vector<std::uint32_t>{EXIT_FLAG_CONFIG_WRITTEN});

  RequestBlock later;
  later.status = REQUEST_PENDING;
  queue.post_request(71, 0, CountCompletion, &later);
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(env.services.boxes.size(), 2u) << "said once";
}

INSTANTIATE_TEST_SUITE_P(RebuildProgressAndPasswordCheck, CutRequestTest, testing::Values(22, 79));

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

TEST(LocalRouteEngine, LocalModeSendsConfigurationRecordsWhole) {
  EngineMachine machine("ENGLOCAL", rs::test::test_address("engine.ENGLOCAL"), "8ld");
  machine.Enter();
  EngineEnvironment env;
  set_route_selector(nullptr);
  std::uint8_t session[4] = {};
  std::uint32_t datasz = 0;
  ASSERT_EQ(issue_adapter_call(TRC_OPEN_SESSION, TRC_ACCESS_VIEW_ONLY, 0, 0, 4, &datasz, session),
            TRC_ST_OK);
  int whole = 0;
  for (const std::uint32_t length : {1436u, 2204u}) {
    const std::uint8_t opcode = length == 1436 ? TRC_READ_CONFIG : TRC_READ_CONFIG2;
    std::vector<std::uint8_t> record(length);
    datasz = 0;
    if (issue_adapter_call(TrcCommandWord(opcode, 0), 0, 0, 0, length, &datasz, record.data()) ==
        TRC_ST_OK) {
      EXPECT_EQ(datasz, length) << "one call, not pieces";
      ++whole;
    }
  }
  EXPECT_GE(whole, 1);
  CloseLocalLayer();
}

// A full-access open on raidserver whose password nobody checked keeps the machine's own console
// out of nothing: the console in local mode with the right password gets full access, without
// the question whether view-only access will do; the open's own right password then finds full
// access taken and its session ended. Once the local console has left, the remote session with
// its password checked holds full access, and the local console is asked.
TEST(LocalRouteEngine, AFullAccessOpenWithoutItsPasswordKeepsNoLocalConsoleOut) {
  constexpr char kPassword[] = "local-secret";
  EngineMachine machine("ENGUNCHECKED", rs::test::test_address("engine.ENGUNCHECKED"), "8ld");
  machine.Enter();
  ASSERT_EQ(write_admin_password(kPassword), RaidpassWrite::ok);
  machine.Start();
  TcpRoute remote;
  remote.Adopt(TcpRoute::Connect(machine.address().c_str(), RAIDSERVER_PORT));
  const auto call = [&](std::uint32_t cmd, std::int32_t param1, std::vector<std::uint8_t> data = {}) {
    const auto length = static_cast<std::uint32_t>(data.size());
    data.resize(std::max<std::size_t>(data.size(), 4));
    AdapterCall c{cmd, param1, 0, 0, static_cast<std::uint32_t>(data.size()), length, data.data()};
    return remote.SocketCall(c);
  };
  std::vector<std::uint8_t> host(machine.host_name().begin(), machine.host_name().end());
  host.push_back(0);
  const PasswordRecord record = password_record(kPassword);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
  const std::vector<std::uint8_t> right(bytes, bytes + sizeof record);
  ASSERT_EQ(call(TRC_OPEN_SESSION, TRC_ACCESS_FULL, host), TRC_ST_OK);
  ASSERT_EQ(call(TRC_KEEP_ALIVE, 0), TRC_ST_OK);

  EngineEnvironment env;
  set_route_selector(nullptr);
  {
    RequestQueue queue;
    EXPECT_EQ(login_full_access(queue, machine.host_name(), kPassword), TRC_ST_OK);
    EXPECT_TRUE(env.services.boxes.empty()) << "no question about view-only access";
    EXPECT_EQ(AccessMode, TRC_ACCESS_FULL);
    EXPECT_EQ(call(TRC_CHECK_PASSWORD, 0, right), TRC_ST_FULL_ACCESS_TAKEN);
    EXPECT_EQ(call(TRC_KEEP_ALIVE, 0), TRC_ST_FAILED) << "the remote session ended";
    CloseLocalLayer();
  }

  ASSERT_EQ(call(TRC_OPEN_SESSION, TRC_ACCESS_FULL, host), TRC_ST_OK);
  ASSERT_EQ(call(TRC_CHECK_PASSWORD, 0, right), TRC_ST_OK);
  RequestQueue queue;
  EXPECT_EQ(login_full_access(queue, machine.host_name(), kPassword), TRC_ST_FULL_ACCESS_TAKEN);
  ASSERT_EQ(env.services.boxes.size(), 1u);
  EXPECT_EQ(env.services.boxes[0].text, 317) << "whether view-only access will do";
  EXPECT_EQ(call(TRC_KEEP_ALIVE, 0), TRC_ST_OK);
  CloseLocalLayer();
}

}  // namespace
}  // namespace enginetest
