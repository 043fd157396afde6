// The listening socket of TCP port 1047 and the upkeep of its connections.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/net/winsock.h"

class ServerSocket {
 public:
  // Creates and binds the listening socket on the machine's address; failures are reported
  // and leave no listening socket.
  explicit ServerSocket(std::uint16_t port);
  // Closes the listening socket and ends the acceptor.
  ~ServerSocket();
  ServerSocket(const ServerSocket&) = delete;
  ServerSocket& operator=(const ServerSocket&) = delete;

  // listen with the system's largest backlog, and the acceptor thread; a failure is reported
  // and closes the listening socket.
  void StartListen();
  bool listening() const { return masterSocket != INVALID_SOCKET; }

  // Deletes every connection that has ended or has been idle too long; returns 1.
  static int CheckAllThread();

 private:
  static void AcceptorThread(ServerSocket* server);
  void CloseMaster();

  std::atomic<SOCKET> masterSocket{INVALID_SOCKET};
  std::thread acceptor_;
};
