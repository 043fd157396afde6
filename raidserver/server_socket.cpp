#include "raidserver/server_socket.h"

#include <string>
#include <vector>

#include "raidserver/rpc_interface.h"
#include "raidserver/server_log.h"

namespace {

constexpr int kListenBacklog = 4;
std::atomic<bool> g_checking{false};

void ReportSocketError() {
  PrintAndLogMessage(RS_EVENT_ERROR, std::to_string(rs::net::WSAGetLastError()) + " is the error",
                     1);
}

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

ServerSocket::~ServerSocket() {
  CloseMaster();
  if (acceptor_.joinable()) acceptor_.join();
}

void ServerSocket::CloseMaster() {
  const SOCKET s = masterSocket.exchange(INVALID_SOCKET);
  if (s == INVALID_SOCKET) return;
  rs::net::shutdown(s, SD_BOTH);
  rs::net::closesocket(s);
}

void ServerSocket::StartListen() {
  if (masterSocket == INVALID_SOCKET) return;
  if (rs::net::listen(masterSocket, kListenBacklog) == SOCKET_ERROR) {
    ReportSocketError();
    CloseMaster();
    return;
  }
  acceptor_ = std::thread(AcceptorThread, this);
}

void ServerSocket::AcceptorThread(ServerSocket* server) {
  while (server->masterSocket != INVALID_SOCKET) {
    sockaddr_in peer{};
    int peer_length = sizeof peer;
    const SOCKET s =
        rs::net::accept(server->masterSocket, reinterpret_cast<sockaddr*>(&peer), &peer_length);
    if (server->masterSocket == INVALID_SOCKET) {
      if (s != INVALID_SOCKET) rs::net::closesocket(s);
      return;
    }
    if (s == INVALID_SOCKET) {
      // A connection that was aborted before it was taken is no fault of the listener.
      const int error = rs::net::WSAGetLastError();
      if (error == WSAEINTR || error == WSAECONNABORTED) continue;
      ReportSocketError();
      server->CloseMaster();
      return;
    }
    new RpcInterface(s, peer.sin_addr);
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
  g_checking = false;
  return 1;
}
