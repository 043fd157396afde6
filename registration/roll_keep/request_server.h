#pragma once
// roll_keep's request server on TCP port 1048: `ServerSocket` owns the listening socket and
// the acceptor threads that wait on it; each accepted connection is one `RpcInterface`,
// served at once by the thread that accepted it, which receives one request, carries it out
// on the server-list store and replies. Before serving, a thread that leaves no other
// waiting on the socket starts one, so a silent client holds up no one; once done, it waits
// for the next connection itself while fewer than kIdleThreads others wait, so a stream of
// short connections needs neither a new thread nor a hand-over per connection.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/net/winsock.h"
#include "registration/core/registration_events.h"
#include "registration/core/registration_wire.h"
#include "registration/core/server_list_store.h"
#include "registration/roll_keep/joined_threads.h"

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
  // The largest request with its terminator, and the largest reply built in place from byte 1.
  static constexpr std::size_t kBufferSize = 1 + kMaxReplySize;
  static_assert(kBufferSize >= kMaxRequestSize + 1);
  // A connection that neither receives nor sends for more of the worker's checks than this
  // (about 60 s of 500 ms ticks) is closed, so a silent client does not hold its thread.
  static constexpr int kIdleChecks = 120;

  // Links the connection, running, at the head of the owner's list, for the calling thread to
  // serve and finish. When the owner is closing it is left out of the list and
  // ended at once: the caller deletes it.
  RpcInterface(SOCKET socket, ServerSocket& owner);
  // Closes the socket and waits until its thread is done with it; the owner has unlinked it.
  ~RpcInterface();
  RpcInterface(const RpcInterface&) = delete;
  RpcInterface& operator=(const RpcInterface&) = delete;

  // True once the connection has been served or its socket is closed.
  bool Ended() const;
  // 1 when the connection has ended or has been idle for more than kIdleChecks checks, else 0.
  int CheckTimeOut();
  RpcInterface* GetNext() const { return next_; }
  // Receives the request, carries it out and replies.
  void Serve();
  // Marks the connection finished: the serving thread's last touch of it.
  void Finish();

 private:
  friend class ServerSocket;
  // Each returns the current datasz; GetAndParseFullPacket -1 when the peer left early.
  int GetAndParseFullPacket();
  int RpcFunc();
  int PackAndSendFullPacket();

  ServerSocket& owner_;
  std::atomic<SOCKET> socket_;
  // Cleared under the owner's list lock by Finish.
  std::atomic<int> running_{1};
  std::atomic<int> checks_{0};
  std::uint8_t op_ = 0;
  int maxdata_ = 0;
  int datasz_ = 0;
  std::uint8_t* data_ = nullptr;
  std::uint8_t result_ = 0;
  int part_ = 0;
  std::array<std::uint8_t, kBufferSize> buffer_{};
  RpcInterface* next_ = nullptr;
};

class ServerSocket {
 public:
  // Threads that wait on the listening socket beyond which one whose connection is served
  // ends instead of waiting too.
  static constexpr int kIdleThreads = 16;

  // Opens the listening socket (bound to the machine's address); set-up failures are
  // reported as error events and leave the socket closed.
  ServerSocket(std::uint16_t port, RequestServerContext context);
  // Stops accepting and ends every connection (roll_keep keeps its one for the process).
  ~ServerSocket();
  ServerSocket(const ServerSocket&) = delete;
  ServerSocket& operator=(const ServerSocket&) = delete;

  // Listens (with the system's largest backlog) and starts the first acceptor thread; 0, or
  // -1 after a reported failure.
  int StartListen();
  // Deletes every finished or idle connection; returns 1.
  int CheckAllThread();

 private:
  friend class RpcInterface;
  // An acceptor thread: accepts connections and serves each (see above) until the listening
  // socket is closed or enough other threads wait on it.
  static void AcceptorThread(ServerSocket* self);
  void close_master();
  // Unlinks and deletes the finished connections and, when counting the worker's checks, the
  // idle ones (waiting until their threads are done with them).
  void delete_connections(bool count_checks);

  RequestServerContext context_;
  std::atomic<SOCKET> masterSocket{INVALID_SOCKET};
  // Acceptor threads waiting on the listening socket (or about to).
  std::atomic<int> waiting_{0};
  // Set from an accept failure until the next connection is accepted.
  std::atomic<bool> accept_failing_{false};
  std::atomic<bool> busy_{false};
  RpcInterface* Head = nullptr;
  bool closing_ = false;  // set (under ForList) when the destructor takes the list
  std::mutex ForList;
  // Told (under ForList) each time a connection is finished.
  std::condition_variable served_;
  // Last, so it is joined only after the destructor has deleted every connection.
  JoinedThreads threads_;
};

}  // namespace registration
