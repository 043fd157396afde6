#include "registration/roll_keep/request_server.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "platform/net/accept_loop.h"
#include "registration/core/registration_wire.h"
#include "registration/core/request_handler.h"

namespace registration {
namespace {

// Clients connecting at once wait in the kernel's queue rather than being turned away.
constexpr int kListenBacklog = SOMAXCONN;

std::string numbered(int code, const char* text) { return std::to_string(code) + text; }

}  // namespace

// ---- RpcInterface ----

RpcInterface::RpcInterface(SOCKET socket, ServerSocket& owner)
    : owner_(owner), socket_(socket) {
  data_ = buffer_.data() + kRequestHeaderSize;
  std::lock_guard lock(owner_.ForList);
  // A connection linked after the owner's destructor took the list would never be cut off.
  if (owner_.closing_) {
    running_ = 0;
    return;
  }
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

int RpcInterface::CheckTimeOut() { return (Ended() || ++checks_ > kIdleChecks) ? 1 : 0; }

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

int RpcInterface::GetAndParseFullPacket() {
  const SOCKET s = socket_.load();
  char* buffer = reinterpret_cast<char*>(buffer_.data());
  std::size_t got = 0;
  auto receive_until = [&](std::size_t wanted) {
    while (got < wanted) {
      const int n = rs::net::recv(s, buffer + got, static_cast<int>(kBufferSize - got), 0);
      if (n <= 0) return false;
      checks_ = 0;
      got += static_cast<std::size_t>(n);
    }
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
                                          : std::string_view());
  result_ = outcome.result;
  datasz_ = outcome.datasz;
  if (op_ == QUERY_SERVER_LIST_EXT) {
    // The slots replace the request in place, each zero-padded after its name.
    std::memset(data_, 0, kNamesPerPart * kNameSlotSize);
    for (int i = 0; i < datasz_; ++i)
      std::memcpy(data_ + i * kNameSlotSize, outcome.names[i].data(),
                  std::min(outcome.names[i].size(), kMaxNameLength));
  }
  return datasz_;
}

int RpcInterface::PackAndSendFullPacket() {
  checks_ = 0;
  buffer_[1] = result_;
  buffer_[2] = static_cast<std::uint8_t>(datasz_);
  std::size_t length = kReplyHeaderSize;
  if (op_ == QUERY_SERVER_LIST_EXT) length += static_cast<std::size_t>(datasz_) * kNameSlotSize;
  const SOCKET s = socket_.load();
  if (rs::net::send_all(s, buffer_.data() + 1, static_cast<int>(length)) !=
      static_cast<int>(length))
    rs::net::send(s, reinterpret_cast<const char*>(buffer_.data() + 1), 1, 0);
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
  close_master();  // the waiting acceptor threads end
  std::vector<RpcInterface*> all;
  {
    std::lock_guard lock(ForList);
    closing_ = true;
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
  if (rs::net::listen(s, kListenBacklog) == SOCKET_ERROR) {
    context_.report(kEventError, numbered(rs::net::WSAGetLastError(), " is the Listen error"));
    close_master();
    return -1;
  }
  try {
    threads_.Start([this] { AcceptorThread(this); });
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
    ++self->waiting_;
    const SOCKET s = rs::net::accept_next(self->masterSocket, nullptr, [self](int error) {
      // Every waiting thread meets a shortage: it is reported once, as by one acceptor.
      if (!self->accept_failing_.exchange(true))
        self->context_.report(kEventError, numbered(error, " is the AcceptorThread Error"));
    });
    const int others_waiting = --self->waiting_;
    if (s == INVALID_SOCKET) return;
    self->accept_failing_ = false;
    if (others_waiting == 0) {
      try {
        self->threads_.Start([self] { AcceptorThread(self); });
      } catch (const std::system_error& e) {
        // Nobody else would take the next connection while this one is served.
        if (!refusing)
          self->context_.report(kEventError, std::string("Connection refused: ") + e.what());
        refusing = true;
        rs::net::closesocket(s);
        continue;
      }
    }
    refusing = false;
    auto* connection = new RpcInterface(s, *self);  // owned by the list once linked
    if (connection->running_.load() == 0) {
      delete connection;  // left out of the list: the server is closing
      return;
    }
    connection->Serve();
    // Each connection lives for one request: the finished ones are deleted here, at the pace
    // of the connections, rather than piling up until the worker's next tick; after the reply,
    // so that no client waits for it, and before this connection is finished, so that it
    // stays open for its client a while longer.
    self->delete_connections(false);
    connection->Finish();
    if (self->waiting_.load() >= kIdleThreads) return;
  }
}

int ServerSocket::CheckAllThread() {
  if (busy_.exchange(true)) return 1;
  delete_connections(true);
  busy_ = false;
  return 1;
}

void ServerSocket::delete_connections(bool count_checks) {
  std::vector<RpcInterface*> finished;
  {
    std::lock_guard lock(ForList);
    RpcInterface** link = &Head;
    while (RpcInterface* c = *link) {
      if (count_checks ? c->CheckTimeOut() != 0 : c->Ended()) {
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
