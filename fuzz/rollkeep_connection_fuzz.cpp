// roll_keep's connection object fed one client's byte stream, against one store that keeps
// what earlier inputs registered (up to the full 2000 names).
#include <cstdint>
#include <mutex>
#include <string_view>
#include <thread>

#include "fuzz/fuzz_connection.h"
#include "registration/roll_keep/request_server.h"

namespace {

std::uint32_t g_seconds = 0;

registration::ServerListStore& Store() {
  static registration::ServerListStore store([] { return ++g_seconds; },
                                             [](std::string_view) {}, [](std::string_view) {});
  return store;
}

registration::ServerSocket& Server() {
  static std::mutex lock;
  // Port 0 and never listening: the owner of the connection list, nothing more.
  static registration::ServerSocket server(
      0, registration::RequestServerContext{&Store(), &lock,
                                            [](std::uint32_t, std::string_view) {}});
  return server;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rs::fuzz::LeaveTheNetwork();
  Store().InitialiseVariables();
  Server();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rs::fuzz::PlayAsClient(data, size, [](SOCKET server_end) {
    auto* connection = new registration::RpcInterface(server_end, htonl(INADDR_LOOPBACK), Server());
    // Served on a thread of its own, as an acceptor thread serves it; deleted by the list.
    std::thread([connection] {
      connection->Serve();
      connection->Finish();
    }).detach();
    return rs::fuzz::Connection{[connection] { return connection->Ended(); },
                                [] { Server().CheckAllThread(); }};
  });
  return 0;
}
