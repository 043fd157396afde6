// The TCP route to a raidserver on port 1047: one request frame and one reply frame per
// adapter call over one connection.
#pragma once

#include <cstdint>
#include <mutex>

#include "adapter/adapter_call.h"
#include "platform/net/winsock.h"

inline constexpr std::uint16_t RAIDSERVER_PORT = 1047;
// How long a remote call waits for its server, on either route, in the time of the console's
// machine (its clock scale shortens it). On the TCP route each send and receive waits at most
// this long; then the call fails as a lost connection does.
inline constexpr long REMOTE_CALL_TIMEOUT_SECONDS = 180;
// The console's send buffer: the 24-byte header and at most 30,696 data bytes.
inline constexpr std::uint32_t CONSOLE_SEND_BUFFER_SIZE = 30720;
inline constexpr std::uint32_t CONSOLE_MAX_REQUEST_DATA =
    CONSOLE_SEND_BUFFER_SIZE - sizeof(AdapterCallHeader);

class TcpRoute {
 public:
  TcpRoute() = default;
  ~TcpRoute();
  TcpRoute(const TcpRoute&) = delete;
  TcpRoute& operator=(const TcpRoute&) = delete;

  // A connection to host (name or dotted address) and port, or INVALID_SOCKET. Starts
  // Windows Sockets once for the process.
  static SOCKET Connect(const char* host, std::uint16_t port);

  // Takes the socket as the route's connection, closing the previous one, and bounds its waits
  // (REMOTE_CALL_TIMEOUT_SECONDS).
  void Adopt(SOCKET socket);
  void Close();
  // True from Adopt to Close, also after the connection broke: the calls of the session
  // stay on this route (and fail) rather than moving to another one.
  bool HasSocket() const;
  // True while the connection is open and idle: not broken, not ended by the peer, nothing
  // unasked for waiting on it.
  bool IsUsable() const;
  // True from a transport failure (the connection closed by it) until the next Adopt.
  bool Broken() const;

  // One call. Without a connection 255 with datasz unchanged. A request with more than
  // 30,696 data bytes is refused (255, datasz 0). A transport failure gives 255 with datasz
  // 0 and closes the connection, so that every later call fails cleanly (255, datasz 0)
  // instead of reading the rest of this reply as its own. At most max(maxdata, datasz sent)
  // answer bytes are stored; the rest of a longer reply is received and dropped.
  int SocketCall(AdapterCall& call);

 private:
  bool Exchange(AdapterCall& call, int* status);

  mutable std::mutex lock_;
  SOCKET socket_ = INVALID_SOCKET;
  bool broken_ = false;  // the connection failed in mid-frame and was closed
  std::uint8_t send_buffer_[CONSOLE_SEND_BUFFER_SIZE];
};
