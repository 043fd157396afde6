#pragma once
// One connection of roll_keep's request server: it takes the client's request as its bytes
// arrive, without ever waiting for them, and once the request is whole carries it out on the
// server-list store and replies. Each connection carries one request and one reply.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/winsock.h"
#include "registration/core/registration_events.h"
#include "registration/core/registration_wire.h"
#include "registration/core/server_list_store.h"

namespace registration {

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
  // closed, however many bytes trickle in meanwhile. A connection the kernel held back
  // until its deferral ended counts from its connection.
  static constexpr std::uint64_t kRequestTimeoutMs = 10000;

  enum class Arrival {
    kComing,  // part of the request is still to come
    kWhole,   // the whole request is in
    kGone,    // the client closed or broke the connection before its request was whole
  };

  // `peer` is the client's IPv4 address (network order); `accepted_ms` the machine time from
  // which the request's time counts (its connection).
  RpcInterface(SOCKET socket, std::uint32_t peer, std::uint64_t accepted_ms);
  // Closes the socket, taking first what the client still sent, so that a closing with
  // unread bytes does not reset a reply on its way.
  ~RpcInterface();
  RpcInterface(const RpcInterface&) = delete;
  RpcInterface& operator=(const RpcInterface&) = delete;

  // Takes what has arrived of the request, without waiting.
  Arrival Receive();
  // Carries out the whole request on the store, sends the reply (none for a list walk
  // refused) and ends the sending side of the connection, so that the client sees the
  // reply's end at once.
  void Serve(const RequestServerContext& context);
  // Reads and drops whatever a served client still sends; true once it has closed its side
  // (or the connection broke).
  bool Drain();

  SOCKET socket() const { return socket_; }
  std::uint32_t peer() const { return peer_; }
  // Machine time by which the request must be whole.
  std::uint64_t deadline_ms() const { return accepted_ms_ + kRequestTimeoutMs; }

 private:
  // The whole request's length as far as its header tells it.
  std::size_t request_length() const;
  // Each returns the current datasz.
  int GetAndParseFullPacket();
  int RpcFunc(const RequestServerContext& context);
  int PackAndSendFullPacket();

  SOCKET socket_;
  const std::uint32_t peer_;
  const std::uint64_t accepted_ms_;
  std::uint8_t op_ = 0;
  std::uint8_t maxdata_ = 0;
  int datasz_ = 0;
  std::uint8_t* data_ = nullptr;
  bool replies_ = true;  // false: the request is refused by closing without a reply
  std::uint8_t result_ = 0;
  int part_ = 0;
  std::vector<std::string> names_;  // operation 3: the names of the reply
  std::array<std::uint8_t, kBufferSize> buffer_{};
  std::size_t received_ = 0;  // bytes of the request in the buffer
};

}  // namespace registration
