// raidserver's connection object fed one client's byte stream: frames of every length, split
// anywhere, on a machine root of its own with two emulated adapters (one of each class), so
// the input meets the framing, the transport commands, the access rules, session opens,
// relays, Log.dat and, once a session is open, the adapter commands. Time is a manual clock,
// so the pauses after failed password checks cost nothing.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "emulator/cli.h"
#include "fuzz/fuzz_connection.h"
#include "platform/system/clock.h"
#include "platform/system/machine.h"
#include "raidserver/ntrc/adapter_table.h"
#include "raidserver/rpc_interface.h"

namespace {

rs::sys::ManualClock g_clock;
std::string g_root = "/tmp/raidserver-fuzz-XXXXXX";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rs::fuzz::LeaveTheNetwork();
  if (::mkdtemp(g_root.data()) != nullptr) {
    ::setenv("SystemRoot", g_root.c_str(), 1);
    std::atexit([] { std::filesystem::remove_all(g_root); });
    std::ostringstream ignored;
    if (rs::emu::run_emulator_cli(g_root, {"create", "--preset", "both"}, ignored, ignored) != 0)
      std::abort();  // a harness without its adapters would fuzz less than it claims
  }
  rs::sys::set_machine_identity("FUZZ", "127.0.0.1");
  rs::sys::set_clock(&g_clock);
  ServerContext context;
  context.scsi_adapters = MR_Init();
  SetServerContext(context);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rs::fuzz::PlayAsClient(data, size, [](SOCKET server_end) {
    auto* connection = new RpcInterface(server_end, in_addr{htonl(INADDR_LOOPBACK)});
    return rs::fuzz::Connection{[connection] { return connection->Ended(); },
                                [connection] { delete connection; }};
  });
  return 0;
}
