#include "registration/roll_call/roll_call_client.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/system/file_io.h"
#include "platform/system/machine_root.h"
#include "registration/core/registration_files.h"
#include "registration/core/registration_wire.h"

namespace registration {

std::optional<std::string> FindRegistrationServer(std::string* why) {
  std::string text;
  if (!rs::sys::read_bounded_file(rs::sys::shared_file(kRollKeepFile), kRollKeepFileLimit, text)) {
    if (errno != ENOENT) *why = std::string(kRollKeepFile) + " cannot be read: " + rs::sys::open_error_text(errno);
    return std::nullopt;
  }
  std::istringstream in(text);
  std::optional<std::string> host = parse_rollkeep(in);
  // A file that names nobody is no way to say "register nowhere": its absence is.
  if (!host)
    *why = std::string(kRollKeepFile) + " " + rs::sys::shared_file(kRollKeepFile) +
           " names no registration server" + (text.find_first_not_of(" \t\r\n") == std::string::npos ? " (it is empty)" : "") +
           ": write the registration server's host in it (host:1048), or remove it to register nowhere";
  return host;
}

namespace {

// Bounds the socket's next send, receive or connect by the deadline; false when no time is
// left.
bool BoundNextWait(SOCKET s, const Deadline& deadline) {
  const DWORD wait = deadline.next_wait_ms();
  if (wait == 0) return false;
  const auto* value = reinterpret_cast<const char*>(&wait);
  rs::net::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, value, sizeof wait);
  rs::net::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, value, sizeof wait);
  return true;
}

// What a transfer gives when the deadline passed before it.
constexpr int kOutOfTime = -2;

// Receives exactly `length` bytes, each receive bounded anew: a server that trickles its
// reply gets no more than the deadline. The bytes received (fewer when the server closed),
// SOCKET_ERROR when a receive failed, or kOutOfTime.
int ReceiveWithin(SOCKET s, std::uint8_t* into, int length, const Deadline& deadline) {
  int received = 0;
  while (received < length) {
    if (!BoundNextWait(s, deadline)) return kOutOfTime;
    const int n = rs::net::recv(s, reinterpret_cast<char*>(into + received), length - received, 0);
    if (n == SOCKET_ERROR) return SOCKET_ERROR;
    if (n == 0) break;
    received += n;
  }
  return received;
}

}  // namespace

DWORD Deadline::next_wait_ms() const {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      end_ - std::chrono::steady_clock::now());
  if (left.count() <= 0) return 0;
  return static_cast<DWORD>(std::min<std::int64_t>(left.count(), kRegistrationWaitMs));
}

SOCKET CreateSocket(const std::string& host, std::uint16_t port, const Deadline& deadline) {
  const hostent* entry = rs::net::gethostbyname(host.c_str());
  if (!entry || entry->h_addrtype != AF_INET || !entry->h_addr_list || !entry->h_addr_list[0])
    return INVALID_SOCKET;
  in_addr address;
  std::memcpy(&address, entry->h_addr_list[0], sizeof address);
  const SOCKET s = rs::net::socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) return INVALID_SOCKET;
  const sockaddr_in peer = rs::net::make_address(address, port);
  if (!BoundNextWait(s, deadline) ||
      rs::net::connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) ==
          SOCKET_ERROR) {
    rs::net::closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

std::uint8_t SendPacket(SOCKET s, std::uint8_t op, std::uint32_t maxdata, std::uint8_t& datasz,
                        const std::string& name, std::vector<std::uint8_t>& data,
                        std::size_t& received, const Deadline& deadline, bool* timed_out,
                        bool* answered) {
  received = 0;
  if (timed_out) *timed_out = false;
  if (answered) *answered = false;
  // Every short transfer below ends the exchange; a failed one that ran out of time says so
  // (a short one without failure is a server that closed the connection).
  auto fell_short = [timed_out](int moved) {
    if (timed_out && moved == kOutOfTime) *timed_out = true;
    if (timed_out && moved == SOCKET_ERROR)
      *timed_out = rs::net::WSAGetLastError() == WSAETIMEDOUT;
    return kResultFailure;
  };
  const std::vector<std::uint8_t> request =
      encode_request(op, static_cast<std::uint8_t>(maxdata & 0xFF), datasz, name);
  // The request (at most 258 bytes) goes into the socket's buffer in one send.
  if (!BoundNextWait(s, deadline)) return fell_short(kOutOfTime);
  if (const int sent = rs::net::send_all(s, request.data(), static_cast<int>(request.size()));
      sent != static_cast<int>(request.size()))
    return fell_short(sent);

  std::uint8_t header[kReplyHeaderSize] = {kResultFailure, 0};
  for (std::uint8_t& byte : header)
    if (const int n = ReceiveWithin(s, &byte, 1, deadline); n != 1) return fell_short(n);
  if (answered) *answered = true;
  datasz = header[1];

  std::size_t wanted = 0;
  if (op == QUERY_SERVER_LIST) wanted = datasz;
  if (op == QUERY_SERVER_LIST_EXT) wanted = std::size_t{datasz} * kNameSlotSize;
  wanted = std::min(wanted, data.size());  // the capacity bounds what a server may send
  if (wanted == 0) return header[0];
  const int n = ReceiveWithin(s, data.data(), static_cast<int>(wanted), deadline);
  if (n > 0) received = static_cast<std::size_t>(n);
  return n == static_cast<int>(wanted) ? header[0] : fell_short(n);
}

}  // namespace registration
