// raidserver's connection object fed one client's byte stream: frames of every length, split
// anywhere, on a machine root of its own. The machine has no adapters (the emulator is not
// built with clang), so the input meets what any client meets before it holds a session: the
// framing, the transport commands, the access rules, session opens, relays and Log.dat. Time
// is a manual clock, so the pauses after failed password checks cost nothing.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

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
