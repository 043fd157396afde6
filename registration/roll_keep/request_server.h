#pragma once
// roll_keep's request server on TCP port 1048: `ServerSocket` owns the listening socket and
// one thread, the acceptor, which accepts connections and serves all of them as their bytes
// arrive (each connection is one `RpcInterface`). Nothing waits on a client: a slow or silent
// client holds up no one, and a whole request is carried out and answered the moment it is
// in. Connections whose requests are still coming are bounded in time (their cut-off), per
// client address and over all addresses, so that no client, and no number of them, can take
// roll_keep's descriptors or hold up its answers.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <thread>
#include <unordered_map>

#include "platform/net/winsock.h"
#include "registration/roll_keep/rpc_interface.h"

namespace registration {

class ServerSocket {
 public:
  // Connections of one client address that may wait for their requests at once; one more
  // is closed at once. A client has one connection at a time, so this leaves room for the
  // few programs of one machine, or behind one gateway, registering and listing together.
  static constexpr int kMaxWaitingPerAddress = 16;
  // Connections that may wait for their requests over all addresses; when one more comes,
  // the one that has waited longest is closed. Room for a few hundred addresses at their
  // own bound; far beyond what raidservers renewing every 180 s ever keep waiting.
  static constexpr std::size_t kMaxWaiting = 8192;
  // Descriptors kept out of that bound for everything else of the process: the listening
  // socket, the event log, the service's own, and the served connections on their way out.
  static constexpr std::uint64_t kReservedDescriptors = 64;

  // The bound on waiting connections under a limit of `descriptors` open files.
  static constexpr std::size_t waiting_bound(std::uint64_t descriptors) {
    const std::uint64_t room = descriptors > kReservedDescriptors ? descriptors - kReservedDescriptors : 0;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(room, kMaxWaitingPerAddress, kMaxWaiting));
  }

  // Opens the listening socket (bound to the machine's address); set-up failures are
  // reported as error events and leave the socket closed.
  ServerSocket(std::uint16_t port, RequestServerContext context);
  // Stops the acceptor and closes every connection (roll_keep keeps its one for the process).
  ~ServerSocket();
  ServerSocket(const ServerSocket&) = delete;
  ServerSocket& operator=(const ServerSocket&) = delete;

  // Listens (with the system's largest backlog) and starts the acceptor thread; 0, or -1
  // after a reported failure.
  int StartListen();
  // Has the acceptor close every served connection (their clients have had their replies);
  // returns 1. roll_keep's worker calls it every 500 ms.
  int CheckAllThread();

 private:
  // A connection and where it stands.
  struct Held {
    std::unique_ptr<RpcInterface> rpc;
    bool served = false;
    bool closed = false;  // closed during the current round of events
    std::list<Held>::iterator at;
  };

  // The acceptor thread.
  void run();
  // Accepts every connection the listener has ready.
  void accept_ready(std::uint64_t now);
  // Takes a new connection: served at once when its request is in, else kept waiting
  // within the bounds.
  void admit(SOCKET s, std::uint32_t peer, std::uint64_t now);
  // Keeps the connection in `list` (waiting_ or served_) and watches its input; closes it
  // when it cannot be watched.
  void hold(std::list<Held>& list, std::unique_ptr<RpcInterface> rpc);
  void on_input(Held& held);
  // Carries out the waiting connection's request and keeps it until its client closes.
  void serve(Held& held);
  // Takes the connection off its address's count of waiting ones.
  void leave_waiting(const Held& held);
  // Closes the connection; its object goes at the end of the round of events.
  void close(Held& held);
  // Closes the waiting connections whose cut-off has passed.
  void cut_off_overdue(std::uint64_t now);
  // Out of descriptors: closes the served connections, or else the one that has waited
  // longest; false when there is none.
  bool make_room();
  // Real milliseconds until the acceptor has something to do by the clock.
  int wait_ms(std::uint64_t now) const;
  void watch_listener(bool on);
  void close_master();

  RequestServerContext context_;
  SOCKET masterSocket = INVALID_SOCKET;
  int poll_ = -1;   // the acceptor's epoll set
  int wake_ = -1;   // eventfd: CheckAllThread and the destructor wake the acceptor
  std::atomic<bool> close_served_{false};
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;

  // The acceptor's own, in the order of acceptance (waiting) and of reply (served).
  std::list<Held> waiting_;
  std::list<Held> served_;
  std::list<Held> closed_;
  std::unordered_map<std::uint32_t, int> waiting_from_;
  // Accepting stops for a moment after a failure that passing time may mend.
  bool accept_failing_ = false;
  bool listener_paused_ = false;
  std::uint64_t accept_again_ms_ = 0;
};

}  // namespace registration
