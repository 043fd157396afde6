#include "registration/roll_keep/request_server.h"

#include <netinet/tcp.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "platform/net/accept_loop.h"
#include "platform/system/clock.h"
#include "registration/core/registration_wire.h"
#include "registration/core/request_handler.h"

namespace registration {
namespace {

// Clients connecting at once wait in the kernel's queue rather than being turned away.
constexpr int kListenBacklog = SOMAXCONN;

std::string numbered(int code, const char* text) { return std::to_string(code) + text; }

}  // namespace

// ---- RpcInterface ----

RpcInterface::RpcInterface(SOCKET socket, std::uint32_t peer, ServerSocket& owner)
    : owner_(owner), socket_(socket), peer_(peer), accepted_ms_(rs::sys::clock().tick_ms()) {
  data_ = buffer_.data() + kRequestHeaderSize;
  std::lock_guard lock(owner_.ForList);
  next_ = owner_.Head;
  owner_.Head = this;
}

RpcInterface::~RpcInterface() {
  const SOCKET s = socket_.exchange(INVALID_SOCKET);
  if (s != INVALID_SOCKET) {
    if (running_.load() != 0) rs::net::shutdown(s, SD_BOTH);  // wakes a thread still waiting
    rs::net::closesocket(s);
  }
  std::unique_lock lock(owner_.ForList);
  owner_.served_.wait(lock, [this] { return running_.load() == 0; });
}

bool RpcInterface::Ended() const {
  return running_.load() == 0 || socket_.load() == INVALID_SOCKET;
}

bool RpcInterface::Waiting() const { return !Ended() && !request_whole_.load(); }

int RpcInterface::CheckTimeOut() const {
  const bool overdue = Waiting() && rs::sys::clock().tick_ms() - accepted_ms_ >= kRequestTimeoutMs;
  return (Ended() || overdue) ? 1 : 0;
}

bool RpcInterface::RequestArrived() {
  if (receive(MSG_DONTWAIT) < 0) {
    // Nothing yet: a blocking socket's empty receive that may not wait reads as its time-out.
    const int error = rs::net::WSAGetLastError();
    if (error == WSAEWOULDBLOCK || error == WSAETIMEDOUT) return false;
  }
  return received_ >= request_length() || closed_by_peer_;
}

void RpcInterface::Serve() {
  if (GetAndParseFullPacket() >= 0) {
    RpcFunc();
    PackAndSendFullPacket();
  }
}

void RpcInterface::Finish() {
  ServerSocket& owner = owner_;
  {
    std::lock_guard lock(owner.ForList);
    running_ = 0;
  }
  owner.served_.notify_all();
}

int RpcInterface::receive(int flags) {
  char* buffer = reinterpret_cast<char*>(buffer_.data());
  const int n = rs::net::recv(socket_.load(), buffer + received_,
                              static_cast<int>(kBufferSize - received_), flags);
  if (n > 0) {
    received_ += static_cast<std::size_t>(n);
    if (received_ >= request_length()) request_whole_ = true;
  } else if (n == 0) {
    closed_by_peer_ = true;
  }
  return n;
}

std::size_t RpcInterface::request_length() const {
  if (received_ < kRequestHeaderSize) return kRequestHeaderSize;
  return kRequestHeaderSize + request_data_length(buffer_[0], buffer_[2]);
}

int RpcInterface::GetAndParseFullPacket() {
  auto receive_until = [this](std::size_t wanted) {
    while (received_ < wanted)
      if (receive(0) <= 0) return false;
    return true;
  };
  if (!receive_until(kRequestHeaderSize)) return -1;
  op_ = buffer_[0];
  maxdata_ = buffer_[1];
  datasz_ = buffer_[2];
  if (op_ == QUERY_SERVER_LIST_EXT) part_ = datasz_;
  datasz_ = static_cast<int>(request_data_length(op_, static_cast<std::uint8_t>(datasz_)));
  // The request's own datasz byte is echoed for unknown operations; its data (at most 255
  // bytes) always fits the buffer with room for the terminator.
  if (!receive_until(kRequestHeaderSize + static_cast<std::size_t>(datasz_))) return -1;
  data_[datasz_] = 0;
  return datasz_;
}

int RpcInterface::RpcFunc() {
  const char* name = reinterpret_cast<const char*>(data_);
  const std::uint8_t datasz_byte = op_ == QUERY_SERVER_LIST_EXT
                                       ? static_cast<std::uint8_t>(part_)
                                       : buffer_[2];
  const RequestOutcome outcome =
      carry_out_request(*owner_.context_.store, *owner_.context_.ForRpcFunc,
                        owner_.context_.report, op_, datasz_byte,
                        carries_name(op_) ? std::string_view(name, ::strnlen(name, datasz_))
                                          : std::string_view(),
                        peer_);
  result_ = outcome.result;
  datasz_ = outcome.datasz;
  names_.assign(outcome.names.begin(), outcome.names.begin() + std::min<int>(datasz_, kNamesPerPart));
  return datasz_;
}

int RpcInterface::PackAndSendFullPacket() {
  const std::vector<std::uint8_t> reply =
      encode_reply(op_, result_, static_cast<std::uint8_t>(datasz_), names_);
  const int length = static_cast<int>(reply.size());
  const SOCKET s = socket_.load();
  if (rs::net::send_all(s, reply.data(), length) != length)
    rs::net::send(s, reinterpret_cast<const char*>(reply.data()), 1, 0);
  return datasz_;
}

// ---- ServerSocket ----

ServerSocket::ServerSocket(std::uint16_t port, RequestServerContext context)
    : context_(std::move(context)) {
  WSADATA data;
  if (const int rc = rs::net::WSAStartup(MAKEWORD(1, 1), &data); rc != 0)
    context_.report(kEventError, numbered(rc, " is the err"));
  const SOCKET s = rs::net::socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) {
    context_.report(kEventError, "socket creation failed");
    return;
  }
  in_addr any{};
  any.s_addr = htonl(INADDR_ANY);
  const sockaddr_in address = rs::net::make_address(any, port);
  if (rs::net::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
      SOCKET_ERROR) {
    context_.report(kEventError, numbered(rs::net::WSAGetLastError(), " is the Binding error"));
    rs::net::closesocket(s);
    return;
  }
  masterSocket = s;
}

ServerSocket::~ServerSocket() {
  close_master();
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<RpcInterface*> all;
  {
    std::lock_guard lock(ForList);
    for (RpcInterface* c = Head; c; c = c->next_) all.push_back(c);
    Head = nullptr;
  }
  for (RpcInterface* c : all) delete c;
}

void ServerSocket::close_master() {
  const SOCKET s = masterSocket.exchange(INVALID_SOCKET);
  if (s != INVALID_SOCKET) {
    rs::net::shutdown(s, SD_BOTH);  // wakes the acceptor
    rs::net::closesocket(s);
  }
}

int ServerSocket::StartListen() {
  const SOCKET s = masterSocket.load();
  // A client connects and sends its request at once: woken only when the request is there,
  // the acceptor can serve it then and there. A client that sends nothing is accepted after
  // a second and served like any slow client (the option is an optimisation: its failure
  // changes nothing else).
  const int defer_seconds = 1;
  rs::net::setsockopt(s, IPPROTO_TCP, TCP_DEFER_ACCEPT,
                      reinterpret_cast<const char*>(&defer_seconds), sizeof defer_seconds);
  if (rs::net::listen(s, kListenBacklog) == SOCKET_ERROR) {
    context_.report(kEventError, numbered(rs::net::WSAGetLastError(), " is the Listen error"));
    close_master();
    return -1;
  }
  try {
    acceptor_ = std::thread(AcceptorThread, this);
  } catch (const std::system_error&) {
    close_master();
    return -1;
  }
  return 0;
}

void ServerSocket::AcceptorThread(ServerSocket* self) {
  // Refusals for want of a thread are reported once for each run of them.
  bool refusing = false;
  for (;;) {
    sockaddr_in peer{};
    const SOCKET s = rs::net::accept_next(self->masterSocket, &peer, [self](int error) {
      self->context_.report(kEventError, numbered(error, " is the AcceptorThread Error"));
    });
    if (s == INVALID_SOCKET) return;
    // owned by the list
    auto* connection = new RpcInterface(s, peer.sin_addr.s_addr, *self);
    if (connection->RequestArrived()) {
      // Served here: handing it to another thread would cost more than serving it.
      connection->Serve();
    } else if (self->waiting_from(peer.sin_addr.s_addr, connection) >=
               kMaxWaitingPerAddress) {
      // Closed at once below, without a reply and without an event (which the client could
      // have written at will).
      connection->Finish();
      connection = nullptr;
    } else {
      try {
        self->threads_.Run([connection] {
          connection->Serve();
          connection->Finish();
        });
        connection = nullptr;
        refusing = false;
      } catch (const std::system_error& e) {
        if (!refusing)
          self->context_.report(kEventError, std::string("Connection refused: ") + e.what());
        refusing = true;
      }
    }
    // Each connection lives for one request: the finished ones are deleted here, at the pace
    // of the connections, rather than piling up until the worker's next tick; after the new
    // one is on its way, so that its client does not wait for them, and before one served
    // (or refused) here is finished, so that it stays open for its client a while longer.
    self->delete_connections();
    if (connection) connection->Finish();
  }
}

int ServerSocket::CheckAllThread() {
  if (busy_.exchange(true)) return 1;
  delete_connections();
  busy_ = false;
  return 1;
}

int ServerSocket::waiting_from(std::uint32_t peer, const RpcInterface* except) {
  std::lock_guard lock(ForList);
  int count = 0;
  for (const RpcInterface* c = Head; c; c = c->next_)
    if (c != except && c->peer_ == peer && c->Waiting()) ++count;
  return count;
}

void ServerSocket::delete_connections() {
  std::vector<RpcInterface*> finished;
  {
    std::lock_guard lock(ForList);
    RpcInterface** link = &Head;
    while (RpcInterface* c = *link) {
      if (c->CheckTimeOut() != 0) {
        *link = c->next_;
        finished.push_back(c);
      } else {
        link = &c->next_;
      }
    }
  }
  for (RpcInterface* c : finished) delete c;
}

}  // namespace registration
