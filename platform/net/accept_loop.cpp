/*
 * Loops on accept until a connection arrives or the listener is closed, re-reading the shared
 * listener each pass so that a close from another thread ends the wait.
 */
#include "platform/net/accept_loop.h"

#include "platform/system/clock.h"

namespace rs::net {

SOCKET accept_next(const std::atomic<SOCKET>& listener, sockaddr_in* peer,
                   const std::function<void(int)>& report) {
  bool reported = false;
  for (;;) {
    const SOCKET s = listener.load();
    if (s == INVALID_SOCKET) return INVALID_SOCKET;
    sockaddr_in address{};
    int length = sizeof address;
    const SOCKET c = accept(s, reinterpret_cast<sockaddr*>(&address), &length);
    // Checked after accept returns, so a connection taken just as the listener was closed is
    // closed, not handed out.
    if (listener.load() == INVALID_SOCKET) {
      if (c != INVALID_SOCKET) closesocket(c);
      return INVALID_SOCKET;
    }
    if (c != INVALID_SOCKET) {
      if (peer != nullptr) *peer = address;
      return c;
    }
    const int error = WSAGetLastError();
    if (error == WSAEINTR || error == WSAECONNABORTED || error == WSAECONNRESET) continue;
    if (!reported) report(error);
    reported = true;
    rs::sys::clock().sleep_ms(kAcceptRetryPauseMs);
  }
}

}  // namespace rs::net
