/*
 * One thread per client asks for page 0 of the server list again and again; the destructor sets
 * stop_ and joins them all, while asking_ and answered_ count first sends and OK pages.
 */
#include "tests/raidserver/list_siege.h"

#include "adapter/trc.h"
#include "tests/raidserver/server_fixture.h"

namespace srvtest {
namespace {

constexpr std::uint32_t kServerListPart = 3;
constexpr std::uint32_t kPageSize = 768;

}  // namespace

ListSiege::ListSiege(const std::string& server, int clients, std::string_view block)
    : clients_(clients) {
  const auto from = rs::test::test_address_block(block);
  for (int i = 0; i < clients; ++i)
    threads_.emplace_back([this, server, source = from.at(i)] { Ask(server, source); });
}

ListSiege::~ListSiege() {
  // Threads see this only between requests, so joining may wait out a reply still being read.
  stop_ = true;
  for (std::thread& t : threads_) t.join();
}

void ListSiege::Ask(const std::string& server, rs::test::TestAddress source) {
  Client client(server, source);
  for (bool first = true; !stop_ && client.connected(); first = false) {
    if (!client.SendRaw(Frame(kServerListPart, 0, 0, 0, kPageSize, {}, 0))) return;
    // Counted only after the first send succeeds, so AllAsking means every client's request is
    // out.
    if (first) ++asking_;
    const Reply page = client.ReadReply();
    if (page.status < 0) return;  // no answer within the client's 10 s
    if (page.status == TRC_ST_OK) ++answered_;
  }
}

}  // namespace srvtest
