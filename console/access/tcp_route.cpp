#include "console/access/tcp_route.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "adapter/trc_opcodes.h"
#include "console/access/front_door.h"
#include "platform/system/clock.h"

namespace {

bool winsock_started = false;

// Receives and drops `length` bytes.
bool drain(SOCKET s, std::uint32_t length) {
  std::uint8_t scratch[4096];
  while (length > 0) {
    const int n = static_cast<int>(std::min<std::uint32_t>(length, sizeof scratch));
    if (rs::net::recv_all(s, scratch, n) != n) return false;
    length -= static_cast<std::uint32_t>(n);
  }
  return true;
}

// A server that stops answering but keeps its connection (stopped, or the network between them
// gone) would hold the call, and the console's window with it, for ever.
void bound_waits(SOCKET s) {
  const double ms = static_cast<double>(REMOTE_CALL_TIMEOUT_SECONDS) * 1000.0 / rs::sys::clock_scale();
  const DWORD limit = ms < 1.0 ? 1 : static_cast<DWORD>(ms);
  for (const int option : {SO_RCVTIMEO, SO_SNDTIMEO}) {
    rs::net::setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&limit), sizeof limit);
  }
}

// Real milliseconds of `machine_ms` of the console's machine time.
std::chrono::milliseconds real_time(double machine_ms) {
  const double ms = machine_ms / rs::sys::clock_scale();
  return std::chrono::milliseconds(ms < 1.0 ? 1 : static_cast<long long>(ms));
}

// Waits until the reply can be read, the give-up time at most (false then). A wait past the
// notice time is told to the console, which shows it; nothing else runs meanwhile.
bool await_reply(SOCKET s) {
  using std::chrono::milliseconds;
  const milliseconds limit = real_time(static_cast<double>(REMOTE_CALL_TIMEOUT_SECONDS) * 1000.0);
  const milliseconds notice = real_time(CALL_WAIT_NOTICE_MS);
  constexpr milliseconds kSlice{100};
  const auto start = std::chrono::steady_clock::now();
  bool told = false;
  bool readable = false;
  for (;;) {
    const auto waited = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    if (waited >= limit) break;
    if (waited >= notice) {
      told = true;
      show_call_wait(true);
    }
    // Up to the notice time, the give-up time, or a slice of the wait, whichever comes first.
    const milliseconds next = std::min({kSlice, limit - waited, waited < notice ? notice - waited : kSlice});
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(s, &ready);
    const timeval slice{static_cast<time_t>(next.count() / 1000), static_cast<suseconds_t>(next.count() % 1000 * 1000)};
    const int answer = rs::net::select(0, &ready, nullptr, nullptr, &slice);
    // An error other than a signal is left to the receive, which reports it.
    if (answer > 0 || (answer < 0 && rs::net::WSAGetLastError() != WSAEINTR)) {
      readable = true;
      break;
    }
  }
  if (told) show_call_wait(false);
  return readable;
}

}  // namespace

TcpRoute::~TcpRoute() { Close(); }

SOCKET TcpRoute::Connect(const char* host, std::uint16_t port) {
  if (!winsock_started) {
    WSADATA data;
    if (rs::net::WSAStartup(MAKEWORD(1, 1), &data) != 0) return INVALID_SOCKET;
    winsock_started = true;
  }
  if (host == nullptr) return INVALID_SOCKET;
  const hostent* entry = rs::net::gethostbyname(host);
  if (entry == nullptr || entry->h_addr_list[0] == nullptr) return INVALID_SOCKET;
  in_addr address{};
  std::memcpy(&address, entry->h_addr_list[0], sizeof address);
  const sockaddr_in target = rs::net::make_address(address, port);
  const SOCKET s = rs::net::socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) return INVALID_SOCKET;
  if (rs::net::connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    rs::net::closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

void TcpRoute::Adopt(SOCKET socket) {
  std::lock_guard<std::mutex> guard(lock_);
  if (socket_ != INVALID_SOCKET && socket_ != socket) rs::net::closesocket(socket_);
  if (socket != INVALID_SOCKET) bound_waits(socket);
  socket_ = socket;
  broken_ = false;
}

void TcpRoute::Close() { Adopt(INVALID_SOCKET); }

bool TcpRoute::HasSocket() const {
  std::lock_guard<std::mutex> guard(lock_);
  return socket_ != INVALID_SOCKET || broken_;
}

bool TcpRoute::Broken() const {
  std::lock_guard<std::mutex> guard(lock_);
  return broken_;
}

bool TcpRoute::IsUsable() const {
  std::lock_guard<std::mutex> guard(lock_);
  if (socket_ == INVALID_SOCKET) return false;
  // Between calls a server sends nothing: anything readable is its end of the connection.
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket_, &readable);
  const timeval now{0, 0};
  return rs::net::select(0, &readable, nullptr, nullptr, &now) == 0;
}

int TcpRoute::SocketCall(AdapterCall& call) {
  std::lock_guard<std::mutex> guard(lock_);
  if (socket_ == INVALID_SOCKET && !broken_) return TRC_ST_FAILED;
  if (broken_ || call.datasz > CONSOLE_MAX_REQUEST_DATA || (call.datasz > 0 && call.data == nullptr)) {
    call.datasz = 0;
    return TRC_ST_FAILED;
  }
  int status = TRC_ST_FAILED;
  if (!Exchange(call, &status)) {
    rs::net::closesocket(socket_);
    socket_ = INVALID_SOCKET;
    broken_ = true;
    call.datasz = 0;
    return TRC_ST_FAILED;
  }
  return status;
}

// False when the connection failed or went out of step.
bool TcpRoute::Exchange(AdapterCall& call, int* status) {
  const AdapterCallHeader header{call.cmd,
                                 static_cast<std::uint32_t>(call.param1),
                                 static_cast<std::uint32_t>(call.param2),
                                 static_cast<std::uint32_t>(call.param3),
                                 call.maxdata,
                                 call.datasz};
  std::memcpy(send_buffer_, &header, sizeof header);
  if (call.datasz > 0) std::memcpy(send_buffer_ + sizeof header, call.data, call.datasz);
  const int frame = static_cast<int>(sizeof header + call.datasz);
  if (rs::net::send_all(socket_, send_buffer_, frame) != frame) return false;

  AdapterCallReply reply{};
  if (!await_reply(socket_)) return false;
  if (rs::net::recv_all(socket_, &reply, sizeof reply) != static_cast<int>(sizeof reply)) {
    return false;
  }
  // A length no raidserver sends means the stream is out of step.
  if (reply.datasz > TRC_MAX_FRAME_DATA) return false;
  const std::uint32_t room = call.data == nullptr ? 0 : std::max(call.maxdata, call.datasz);
  const std::uint32_t stored = std::min(reply.datasz, room);
  if (stored > 0 &&
      rs::net::recv_all(socket_, call.data, static_cast<int>(stored)) != static_cast<int>(stored)) {
    return false;
  }
  if (!drain(socket_, reply.datasz - stored)) return false;
  call.datasz = stored;
  // The password check's refusal travels as 0xFFFFFFFF and stays -1, as the local layer
  // answers it.
  *status = static_cast<int>(reply.status);
  return true;
}
