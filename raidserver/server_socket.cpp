#include "raidserver/server_socket.h"

#include <malloc.h>

#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/net/accept_loop.h"
#include "platform/system/descriptor_limit.h"
#include "raidserver/connection_count.h"
#include "raidserver/rpc_interface.h"
#include "raidserver/server_log.h"

namespace {

// Consoles connecting at once wait in the kernel's queue rather than being turned away.
constexpr int kListenBacklog = SOMAXCONN;
std::atomic<bool> g_checking{false};

void ReportSocketError(int error) {
  PrintAndLogMessage(RS_EVENT_ERROR, std::to_string(error) + " is the error", 1);
}

void ReportSocketError() { ReportSocketError(rs::net::WSAGetLastError()); }

}  // namespace

ServerSocket::ServerSocket(std::uint16_t port) {
  WSADATA wsa{};
  if (const int result = rs::net::WSAStartup(MAKEWORD(1, 1), &wsa); result != 0) {
    PrintAndLogMessage(RS_EVENT_ERROR, std::to_string(result) + " is the err", 1);
  }
  const SOCKET s = rs::net::socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) {
    LogStringResource(RS_EVENT_ERROR, RS_STR_SOCKET_FAILED, 1);
    return;
  }
  const sockaddr_in address = rs::net::make_address(in_addr{htonl(INADDR_ANY)}, port);
  if (rs::net::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
      SOCKET_ERROR) {
    ReportSocketError();
    rs::net::closesocket(s);
    return;
  }
  masterSocket = s;
}

void ServerSocket::CloseMaster() {
  const SOCKET s = masterSocket.exchange(INVALID_SOCKET);
  if (s == INVALID_SOCKET) return;
  rs::net::shutdown(s, SD_BOTH);
  rs::net::closesocket(s);
}

void ServerSocket::StartListen() {
  // Without a bound socket (the bind failed) the listen fails too and is reported as well.
  if (rs::net::listen(masterSocket, kListenBacklog) == SOCKET_ERROR) {
    ReportSocketError();
    CloseMaster();
    return;
  }
  try {
    std::thread(AcceptorThread, this).detach();
  } catch (const std::system_error& e) {
    PrintAndLogMessage(RS_EVENT_ERROR, std::string("No acceptor thread: ") + e.what(), 1);
    CloseMaster();
  }
}

void ServerSocket::AcceptorThread(ServerSocket* server) {
  // Refusals for want of a thread or memory are reported once for each run of them.
  bool refusing = false;
  for (;;) {
    sockaddr_in peer{};
    const SOCKET s = rs::net::accept_next(
        server->masterSocket, &peer, [](int error) { ReportSocketError(error); });
    if (s == INVALID_SOCKET) return;
    const std::uint32_t address = peer.sin_addr.s_addr;
    const Admission admission = connection_counts().Admits(address, rs::sys::descriptor_limit());
    // With every place taken, an address that holds fewer than another, or a station that
    // logged in before, takes a place of the address that holds the most: a crowd of idle
    // connections keeps no administrator out.
    if (admission == Admission::kAddressFull ||
        (admission == Admission::kAllTaken && !RpcInterface::TakePlaceFor(address))) {
      // Closed at once, without a reply and without a record (which the client could write
      // at will): its address holds its share, or the descriptors left are kept for commands
      // and no address holds more.
      rs::net::closesocket(s);
      continue;
    }
    try {
      new RpcInterface(s, peer.sin_addr);  // owned by the list; deleted by CheckAllThread
      refusing = false;
    } catch (const std::exception& e) {
      if (!refusing) {
        PrintAndLogMessage(RS_EVENT_ERROR,
                           std::string("Connection from ") + rs::net::inet_ntoa(peer.sin_addr) +
                               " refused: " + e.what(),
                           1);
      }
      refusing = true;
      rs::net::closesocket(s);
    }
  }
}

int ServerSocket::CheckAllThread() {
  if (g_checking.exchange(true)) return 1;
  // Collect under the list lock, delete outside it: deletion unlinks under the same lock.
  std::vector<RpcInterface*> ended;
  {
    std::lock_guard<std::mutex> lock(RpcInterface::ForList);
    for (RpcInterface* c = RpcInterface::GetHead(); c != nullptr; c = c->GetNext()) {
      if (c->CheckTimeOut()) ended.push_back(c);
    }
  }
  for (RpcInterface* c : ended) delete c;
  // What the ended connections held (their buffers, what their threads allocated) goes back
  // to the system: a burst of consoles does not leave the server large.
  if (!ended.empty()) ::malloc_trim(0);
  g_checking = false;
  return 1;
}
