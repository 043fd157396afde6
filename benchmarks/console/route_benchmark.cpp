// One adapter call (read the rebuild rate of adapter 0) through the front door over each of
// the console's three routes: the local adapter layer, TCP to raidserver, and ONC RPC to a
// server that carries the call out on the same emulated machine.
#include <benchmark/benchmark.h>

#include <cstring>

#include "adapter/trc.h"
#include "console/access/console_routes.h"
#include "console/access/front_door.h"
#include "console/access/ntrc/local_exec.h"
#include "console/access/rpc_route.h"
#include "tests/console/access/engine_machine.h"
#include "tests/console/access/rpc_test_server.h"

namespace {


// Opens a view-only session by calling exec_cmd directly rather than through the front door, with
// a 4-byte buffer for the answer.
void OpenLocalSession() {
  std::uint8_t session[4] = {};
  std::uint32_t datasz = 0;
  exec_cmd(TRC_OPEN_SESSION, TRC_ACCESS_VIEW_ONLY, 0, 0, sizeof session, &datasz, session);
}

// Each iteration sends one call through the front door over whichever route set_route_selector
// last installed. maxdata is 1, which fits the one-byte rate, and the first failure ends the run
// with an error.
void CallRebuildRate(benchmark::State& state) {
  std::uint8_t rate = 0;
  for (auto _ : state) {
    std::uint32_t datasz = 0;
    const int status = issue_adapter_call(TrcCommandWord(TRC_GET_REBUILD_RATE, 0), 0, 0, 0, 1,
                                          &datasz, &rate);
    if (status != TRC_ST_OK) {
      state.SkipWithError("the adapter call failed");
      break;
    }
    benchmark::DoNotOptimize(rate);
  }
}

void BM_LocalRoute(benchmark::State& state) {
  enginetest::EngineMachine machine("BENCHLOCAL", rs::test::test_address("bench.route_local"), "8ld");
  machine.Enter();
  // With no selector set, calls take the local adapter layer that this benchmark measures.
  set_route_selector(nullptr);
  OpenLocalSession();
  CallRebuildRate(state);
  CloseLocalLayer();
}
BENCHMARK(BM_LocalRoute);

void BM_TcpRoute(benchmark::State& state) {
  enginetest::EngineMachine machine("BENCHTCP", rs::test::test_address("bench.route_tcp"), "8ld");
  machine.Start();
  ConsoleRoutes routes;
  routes.SetLocal(false);
  // SetLocal(false) above keeps calls off the local layer, so they go through this adopted TCP
  // connection to raidserver.
  routes.tcp().Adopt(TcpRoute::Connect(machine.address().c_str(), RAIDSERVER_PORT));
  set_route_selector(&routes);
  char name[32] = "BENCHTCP";
  // The machine name is sent with its terminator: "BENCHTCP" is 8 characters, so datasz is 9.
  std::uint32_t datasz = std::strlen(name) + 1;
  issue_adapter_call(TRC_OPEN_SESSION, TRC_ACCESS_VIEW_ONLY, 0, 0, datasz, &datasz,
                     reinterpret_cast<std::uint8_t*>(name));
  CallRebuildRate(state);
  // Cleared before routes goes out of scope, because the selector holds its address.
  set_route_selector(nullptr);
}
BENCHMARK(BM_TcpRoute);

void BM_RpcRoute(benchmark::State& state) {
  enginetest::EngineMachine machine("BENCHRPC", rs::test::test_address("bench.route_local"), "8ld");
  machine.Enter();
  OpenLocalSession();
  // The server side carries each call out on the machine's adapters.
  const std::string rpc_address = rs::test::test_address("bench.route_rpc").text();
  enginetest::RemoteExecServer server(rpc_address, [](const enginetest::RemoteExecCall& call) {
    enginetest::RemoteExecAnswer answer;
    answer.maxdata = call.maxdata;
    answer.data = call.data;
    // The buffer grows to at least maxdata so exec_cmd can write up to that many bytes. For
    // example, 0 data bytes with maxdata 1 gives a 1-byte buffer, which is then trimmed to the
    // datasz that exec_cmd reports.
    answer.data.resize(std::max<std::size_t>(call.data.size(), call.maxdata));
    std::uint32_t datasz = call.datasz;
    answer.status = exec_cmd(static_cast<std::uint32_t>(call.cmd), call.param1, call.param2,
                             call.param3, static_cast<std::uint32_t>(call.maxdata), &datasz,
                             answer.data.data());
    answer.data.resize(datasz);
    return answer;
  });
  ConsoleRoutes routes;
  routes.SetLocal(false);
  set_route_selector(&routes);
  // A null transport means there is no RPC client, so the benchmark is skipped instead of timed.
  if (pv_open_transport(rpc_address.c_str(), 0, 0, server.udp_port()) == nullptr) {
    state.SkipWithError("no RPC client");
  } else {
    CallRebuildRate(state);
  }
  // The transport is closed and the selector cleared before routes and server are destroyed.
  close_transport(nullptr);
  set_route_selector(nullptr);
  CloseLocalLayer();
}
BENCHMARK(BM_RpcRoute);

}  // namespace

BENCHMARK_MAIN();
