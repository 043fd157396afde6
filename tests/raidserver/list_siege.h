// Clients without a session, each from an address of its own, asking for page 0 of the server
// list again and again until the siege is lifted: the load of the server-list tests and their
// benchmark.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/test_addresses.h"

namespace srvtest {

class ListSiege {
 public:
  // `clients` clients of `server`, leaving from the addresses of the test address block named
  // `block`.
  ListSiege(const std::string& server, int clients, std::string_view block);
  ~ListSiege();
  ListSiege(const ListSiege&) = delete;
  ListSiege& operator=(const ListSiege&) = delete;

  // True once every client has sent its first request.
  bool AllAsking() const { return asking_ == clients_; }
  int Answered() const { return answered_; }

 private:
  void Ask(const std::string& server, rs::test::TestAddress source);

  const int clients_;
  std::atomic<bool> stop_{false};
  std::atomic<int> asking_{0};
  std::atomic<int> answered_{0};
  std::vector<std::thread> threads_;
};

}  // namespace srvtest
