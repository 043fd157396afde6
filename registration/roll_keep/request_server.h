#pragma once
// roll_keep's request server on TCP port 1048: `ServerSocket` owns the listening socket and
// its acceptor thread; each accepted connection is one `RpcInterface` that receives one
// request, carries it out on the server-list store and replies. A connection whose request
// has arrived whole by the time it is accepted (the listening socket wakes the acceptor only
// once a client has sent something) is served by the acceptor at once, as nothing of it
// waits on its client; one whose request is still coming is served at once on a thread of
// its own (kept for reuse), so that a slow or silent client holds up no one. Such waiting
// connections are bounded in time and per client address, so that no client can take all of
// roll_keep's descriptors.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/reusable_threads.h"
#include "platform/net/winsock.h"
#include "registration/core/registration_events.h"
#include "registration/core/registration_wire.h"
#include "registration/core/server_list_store.h"

namespace registration {

class ServerSocket;

// What every connection works on: the store, the lock held around every store call (the
// sweep takes it too), and the program's event reporter.
struct RequestServerContext {
  ServerListStore* store;
  std::mutex* ForRpcFunc;
  EventReporter report;
};

class RpcInterface {
 public:
  // The largest request with its terminator.
  static constexpr std::size_t kBufferSize = kMaxRequestSize + 1;
  // A client sends its whole request (at most 258 bytes) as soon as it has connected. A
  // connection whose request is not whole this long (machine time) after it was accepted is
  // closed, however many bytes trickle in meanwhile, so slow clients cannot hold roll_keep's
  // descriptors and threads.
  static constexpr std::uint64_t kRequestTimeoutMs = 10000;

  // Links the connection, running, at the head of the owner's list, for one thread to serve
  // and then finish. `peer` is the client's IPv4 address (network order): its list walk.
  RpcInterface(SOCKET socket, std::uint32_t peer, ServerSocket& owner);
  // Closes the socket and waits until its thread is done with it; the owner has unlinked it.
  ~RpcInterface();
  RpcInterface(const RpcInterface&) = delete;
  RpcInterface& operator=(const RpcInterface&) = delete;

  // True once the connection has been served or its socket is closed.
  bool Ended() const;
  // True while the connection waits for (the rest of) its request.
  bool Waiting() const;
  // 1 when the connection has ended or its request has not come whole within
  // kRequestTimeoutMs of its acceptance, else 0.
  int CheckTimeOut() const;
  RpcInterface* GetNext() const { return next_; }
  // Receives what has arrived of the request without waiting; true when serving it waits
  // on nothing the client has yet to send (the request is whole, or the client has gone).
  bool RequestArrived();
  // Receives (the rest of) the request, carries it out and replies.
  void Serve();
  // Marks the connection finished: the serving thread's last touch of it.
  void Finish();

 private:
  friend class ServerSocket;
  // One receive into the rest of the buffer, as recv answers.
  int receive(int flags);
  // The whole request's length as far as its header tells it.
  std::size_t request_length() const;
  // Each returns the current datasz; GetAndParseFullPacket -1 when the peer left early.
  int GetAndParseFullPacket();
  int RpcFunc();
  int PackAndSendFullPacket();

  ServerSocket& owner_;
  std::atomic<SOCKET> socket_;
  std::uint32_t peer_;
  // Cleared under the owner's list lock by Finish.
  std::atomic<int> running_{1};
  const std::uint64_t accepted_ms_;
  // Set by the serving thread once the whole request is in the buffer.
  std::atomic<bool> request_whole_{false};
  std::uint8_t op_ = 0;
  int maxdata_ = 0;
  int datasz_ = 0;
  std::uint8_t* data_ = nullptr;
  std::uint8_t result_ = 0;
  int part_ = 0;
  std::vector<std::string> names_;  // operation 3: the names of the reply
  std::array<std::uint8_t, kBufferSize> buffer_{};
  std::size_t received_ = 0;  // bytes of the request in the buffer
  bool closed_by_peer_ = false;
  RpcInterface* next_ = nullptr;
};

class ServerSocket {
 public:
  // Threads kept waiting for the next connection once theirs is served.
  static constexpr std::size_t kIdleThreads = 16;
  // Connections of one client address that may wait for their requests at once; one more
  // is closed at once. A client has one connection at a time, so this leaves room for the
  // few programs of one machine, or behind one gateway, registering and listing together.
  static constexpr int kMaxWaitingPerAddress = 16;

  // Opens the listening socket (bound to the machine's address); set-up failures are
  // reported as error events and leave the socket closed.
  ServerSocket(std::uint16_t port, RequestServerContext context);
  // Stops accepting and ends every connection (roll_keep keeps its one for the process).
  ~ServerSocket();
  ServerSocket(const ServerSocket&) = delete;
  ServerSocket& operator=(const ServerSocket&) = delete;

  // Listens (with the system's largest backlog) and starts the acceptor thread; 0, or -1
  // after a reported failure.
  int StartListen();
  // Deletes every finished connection and every one whose request is overdue; returns 1.
  int CheckAllThread();

 private:
  friend class RpcInterface;
  static void AcceptorThread(ServerSocket* self);
  void close_master();
  // Unlinks and deletes the finished connections and those whose request is overdue (waiting
  // until their threads are done with them).
  void delete_connections();
  // The connections of the address, other than `except`, still waiting for their requests.
  int waiting_from(std::uint32_t peer, const RpcInterface* except);

  RequestServerContext context_;
  std::atomic<SOCKET> masterSocket{INVALID_SOCKET};
  std::thread acceptor_;
  std::atomic<bool> busy_{false};
  RpcInterface* Head = nullptr;
  std::mutex ForList;
  // Told (under ForList) each time a connection is finished.
  std::condition_variable served_;
  // Last, so it is joined only after the destructor has deleted every connection. Threads
  // beyond the idle ones end as soon as their connection does.
  rs::net::ReusableThreads threads_{kIdleThreads, std::chrono::milliseconds::zero()};
};

}  // namespace registration
