// The listening socket of TCP port 1047 and the upkeep of its connections.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/net/winsock.h"

class ServerSocket {
 public:
  // Creates and binds the listening socket on the machine's address; failures are reported
  // and leave no listening socket.
  explicit ServerSocket(std::uint16_t port);
  // Made once by the service's worker and kept while the process runs: never destroyed.
  ~ServerSocket() = delete;
  ServerSocket(const ServerSocket&) = delete;
  ServerSocket& operator=(const ServerSocket&) = delete;

  // listen with the system's largest backlog, and the acceptor thread (running until the
  // listening socket is closed); a failure is reported and closes the listening socket.
  void StartListen();
  bool listening() const { return masterSocket != INVALID_SOCKET; }

  // Deletes every connection that has ended or has been idle too long; returns 1.
  static int CheckAllThread();

 private:
  static void AcceptorThread(ServerSocket* server);
  void CloseMaster();

  std::atomic<SOCKET> masterSocket{INVALID_SOCKET};
};
