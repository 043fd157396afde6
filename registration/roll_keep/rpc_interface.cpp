#include "registration/roll_keep/rpc_interface.h"

#include <algorithm>
#include <cstring>

#include "registration/core/request_handler.h"

namespace registration {
namespace {

// A receive that may not wait and found nothing; the socket layer reports it on a blocking
// socket as its time-out.
bool nothing_yet(int error) { return error == WSAEWOULDBLOCK || error == WSAETIMEDOUT; }

}  // namespace

RpcInterface::RpcInterface(SOCKET socket, std::uint32_t peer, std::uint64_t accepted_ms)
    : socket_(socket), peer_(peer), accepted_ms_(accepted_ms) {
  data_ = buffer_.data() + kRequestHeaderSize;
}

RpcInterface::~RpcInterface() {
  if (socket_ == INVALID_SOCKET) return;
  Drain();
  rs::net::closesocket(socket_);
}

RpcInterface::Arrival RpcInterface::Receive() {
  char* buffer = reinterpret_cast<char*>(buffer_.data());
  while (received_ < request_length()) {
    // The rest of the buffer: bytes after the request are taken and ignored.
    const int n = rs::net::recv(socket_, buffer + received_,
                                static_cast<int>(kBufferSize - received_), MSG_DONTWAIT);
    if (n > 0) {
      received_ += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) return Arrival::kGone;
    return nothing_yet(rs::net::WSAGetLastError()) ? Arrival::kComing : Arrival::kGone;
  }
  return Arrival::kWhole;
}

void RpcInterface::Serve(const RequestServerContext& context) {
  GetAndParseFullPacket();
  RpcFunc(context);
  if (replies_) PackAndSendFullPacket();
  rs::net::shutdown(socket_, SD_SEND);
}

bool RpcInterface::Drain() {
  char sink[512];
  for (;;) {
    const int n = rs::net::recv(socket_, sink, static_cast<int>(sizeof sink), MSG_DONTWAIT);
    if (n > 0) continue;
    return n == 0 || !nothing_yet(rs::net::WSAGetLastError());
  }
}

std::size_t RpcInterface::request_length() const {
  if (received_ < kRequestHeaderSize) return kRequestHeaderSize;
  return kRequestHeaderSize + request_data_length(buffer_[0], buffer_[2]);
}

int RpcInterface::GetAndParseFullPacket() {
  op_ = buffer_[0];
  maxdata_ = buffer_[1];
  datasz_ = buffer_[2];
  if (op_ == QUERY_SERVER_LIST_EXT) part_ = datasz_;
  datasz_ = static_cast<int>(request_data_length(op_, static_cast<std::uint8_t>(datasz_)));
  // The request's data (at most 255 bytes) always fits the buffer with room for the
  // terminator.
  data_[datasz_] = 0;
  return datasz_;
}

int RpcInterface::RpcFunc(const RequestServerContext& context) {
  const char* name = reinterpret_cast<const char*>(data_);
  // The request's own datasz byte is echoed for unknown operations.
  const std::uint8_t datasz_byte = op_ == QUERY_SERVER_LIST_EXT
                                       ? static_cast<std::uint8_t>(part_)
                                       : buffer_[2];
  const RequestOutcome outcome =
      carry_out_request(*context.store, *context.ForRpcFunc, context.report, op_, maxdata_,
                        datasz_byte,
                        carries_name(op_) ? std::string_view(name, ::strnlen(name, datasz_))
                                          : std::string_view(),
                        peer_);
  replies_ = outcome.replies;
  result_ = outcome.result;
  datasz_ = outcome.datasz;
  names_.assign(outcome.names.begin(), outcome.names.begin() + std::min<int>(datasz_, kNamesPerPart));
  return datasz_;
}

int RpcInterface::PackAndSendFullPacket() {
  const std::vector<std::uint8_t> reply =
      encode_reply(op_, result_, static_cast<std::uint8_t>(datasz_), names_);
  const int length = static_cast<int>(reply.size());
  // A fresh connection's send buffer takes the largest reply (770 bytes) whole, so the send
  // never waits on the client.
  const char* bytes = reinterpret_cast<const char*>(reply.data());
  if (rs::net::send(socket_, bytes, length, MSG_DONTWAIT) != length)
    rs::net::send(socket_, bytes, 1, MSG_DONTWAIT);
  return datasz_;
}

}  // namespace registration
