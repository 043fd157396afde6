// roll_keep's connection object fed one client's byte stream, against one store that keeps
// what earlier inputs registered (up to the full 2000 names: the inputs come from sixteen
// client addresses, by their length).
#include <poll.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "fuzz/fuzz_connection.h"
#include "registration/roll_keep/rpc_interface.h"

namespace {

std::uint32_t g_seconds = 0;

registration::ServerListStore& Store() {
  static registration::ServerListStore store([] { return ++g_seconds; },
                                             [](std::string_view) {}, [](std::string_view, std::string_view) {});
  return store;
}

std::mutex g_lock;

const registration::RequestServerContext& Context() {
  static const registration::RequestServerContext context{&Store(), &g_lock,
                                                          [](std::uint32_t, std::string_view) {}};
  return context;
}

// Serves the connection as the acceptor does: its request taken as it arrives, carried out
// and answered once whole.
void Serve(registration::RpcInterface& connection) {
  for (;;) {
    pollfd input{connection.socket(), POLLIN, 0};
    ::poll(&input, 1, -1);
    switch (connection.Receive()) {
      case registration::RpcInterface::Arrival::kWhole:
        connection.Serve(Context());
        return;
      case registration::RpcInterface::Arrival::kGone:
        return;
      case registration::RpcInterface::Arrival::kComing:
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rs::fuzz::LeaveTheNetwork();
  Store().InitialiseVariables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto client = htonl(INADDR_LOOPBACK + static_cast<std::uint32_t>(size % 16));
  rs::fuzz::PlayAsClient(data, size, [client](SOCKET server_end) {
    auto connection = std::make_shared<registration::RpcInterface>(server_end, client, 0);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto server = std::make_shared<std::thread>([connection, ended] {
      Serve(*connection);
      *ended = true;
    });
    return rs::fuzz::Connection{[ended] { return ended->load(); },
                                [server] { server->join(); }};
  });
  return 0;
}
