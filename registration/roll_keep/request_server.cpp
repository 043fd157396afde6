#include "registration/roll_keep/request_server.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "platform/net/accept_loop.h"
#include "platform/system/clock.h"
#include "platform/system/descriptor_limit.h"

namespace registration {
namespace {

// Clients connecting at once wait in the kernel's queue rather than being turned away.
constexpr int kListenBacklog = SOMAXCONN;
// Events taken, and connections accepted, in one round: a flood of connections takes turns
// with the clients already connected.
constexpr int kEventsPerRound = 256;
constexpr int kAcceptsPerRound = 256;
// The longest the acceptor sleeps without looking at the clock (real milliseconds).
constexpr int kLongestWaitMs = 1000;
// A connection without its request is handed to the acceptor this long (real seconds) after
// it was made.
constexpr int kDeferAcceptSeconds = 1;

std::string numbered(int code, const char* text) { return std::to_string(code) + text; }

std::uint64_t now_ms() { return rs::sys::clock().tick_ms(); }

}  // namespace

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
  stopping_ = true;
  if (wake_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
  }
  if (acceptor_.joinable()) acceptor_.join();
  waiting_.clear();
  served_.clear();
  closed_.clear();
  close_master();
  if (poll_ >= 0) ::close(poll_);
  if (wake_ >= 0) ::close(wake_);
}

void ServerSocket::close_master() {
  if (masterSocket != INVALID_SOCKET) rs::net::closesocket(masterSocket);
  masterSocket = INVALID_SOCKET;
}

int ServerSocket::StartListen() {
  const SOCKET s = masterSocket;
  // A client connects and sends its request at once: woken only when the request is there,
  // the acceptor can serve it then and there. A client that sends nothing is accepted after
  // a second and waits like any slow client (the option is an optimisation: its failure
  // changes nothing else).
  rs::net::setsockopt(s, IPPROTO_TCP, TCP_DEFER_ACCEPT,
                      reinterpret_cast<const char*>(&kDeferAcceptSeconds), sizeof kDeferAcceptSeconds);
  if (rs::net::listen(s, kListenBacklog) == SOCKET_ERROR) {
    context_.report(kEventError, numbered(rs::net::WSAGetLastError(), " is the Listen error"));
    close_master();
    return -1;
  }
  poll_ = ::epoll_create1(EPOLL_CLOEXEC);
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event listener{EPOLLIN, {.ptr = &masterSocket}};
  epoll_event wake{EPOLLIN, {.ptr = &wake_}};
  if (poll_ < 0 || wake_ < 0 || ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK) != 0 ||
      ::epoll_ctl(poll_, EPOLL_CTL_ADD, s, &listener) != 0 ||
      ::epoll_ctl(poll_, EPOLL_CTL_ADD, wake_, &wake) != 0) {
    context_.report(kEventError, numbered(errno, " is the Listen error"));
    close_master();
    return -1;
  }
  try {
    acceptor_ = std::thread(&ServerSocket::run, this);
  } catch (const std::system_error&) {
    close_master();
    return -1;
  }
  return 0;
}

int ServerSocket::CheckAllThread() {
  close_served_ = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
  return 1;
}

void ServerSocket::run() {
  epoll_event events[kEventsPerRound];
  while (!stopping_) {
    const int n = ::epoll_wait(poll_, events, kEventsPerRound, wait_ms(now_ms()));
    const std::uint64_t now = now_ms();
    for (int i = 0; i < n && !stopping_; ++i) {
      void* tag = events[i].data.ptr;
      if (tag == &masterSocket) {
        accept_ready(now);
      } else if (tag == &wake_) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(wake_, &count, sizeof count);
      } else {
        on_input(*static_cast<Held*>(tag));
      }
    }
    if (close_served_.exchange(false)) {
      while (!served_.empty()) close(served_.front());
    }
    cut_off_overdue(now);
    if (listener_paused_ && now >= accept_again_ms_) watch_listener(true);
    // Only now, with the round's events handled, do the closed connections' objects go.
    closed_.clear();
  }
}

void ServerSocket::accept_ready(std::uint64_t now) {
  for (int accepted = 0; accepted < kAcceptsPerRound; ++accepted) {
    sockaddr_in peer{};
    int length = sizeof peer;
    const SOCKET s = rs::net::accept(masterSocket, reinterpret_cast<sockaddr*>(&peer), &length);
    if (s != INVALID_SOCKET) {
      accept_failing_ = false;
      admit(s, peer.sin_addr.s_addr, now);
      continue;
    }
    const int error = rs::net::WSAGetLastError();
    if (error == WSAEWOULDBLOCK) return;
    if (error == WSAEINTR || error == WSAECONNABORTED || error == WSAECONNRESET) continue;
    if (error == WSAEMFILE && make_room()) continue;
    // Reported once for each run of failures; accepting rests a moment.
    if (!accept_failing_)
      context_.report(kEventError, numbered(error, " is the AcceptorThread Error"));
    accept_failing_ = true;
    accept_again_ms_ = now + rs::net::kAcceptRetryPauseMs;
    watch_listener(false);
    return;
  }
}

void ServerSocket::admit(SOCKET s, std::uint32_t peer, std::uint64_t now) {
  // One handed over without a byte waited out the deferral in the kernel: its time to send
  // the request counts from its connection, not from now.
  int pending = 0;
  const bool deferred = ::ioctl(s, FIONREAD, &pending) == 0 && pending == 0;
  const auto deferral = static_cast<std::uint64_t>(kDeferAcceptSeconds * 1000 * rs::sys::clock_scale());
  const std::uint64_t connected = deferred ? now - std::min(now, deferral) : now;
  auto rpc = std::make_unique<RpcInterface>(s, peer, connected);
  const RpcInterface::Arrival arrival = rpc->Receive();
  // A client gone before its request was whole gets no reply and leaves no event.
  if (arrival == RpcInterface::Arrival::kGone) return;
  if (arrival == RpcInterface::Arrival::kWhole) {
    rpc->Serve(context_);
    hold(served_, std::move(rpc));
    return;
  }
  // Closed at once, without a reply and without an event (which the client could have
  // written at will).
  if (const auto from = waiting_from_.find(peer);
      from != waiting_from_.end() && from->second >= kMaxWaitingPerAddress)
    return;
  const std::size_t bound = waiting_bound(rs::sys::descriptor_limit());
  while (waiting_.size() >= bound) close(waiting_.front());
  ++waiting_from_[peer];
  hold(waiting_, std::move(rpc));
}

void ServerSocket::hold(std::list<Held>& list, std::unique_ptr<RpcInterface> rpc) {
  Held& held = list.emplace_back();
  held.rpc = std::move(rpc);
  held.served = &list == &served_;
  held.at = std::prev(list.end());
  epoll_event input{EPOLLIN | EPOLLRDHUP, {.ptr = &held}};
  if (::epoll_ctl(poll_, EPOLL_CTL_ADD, held.rpc->socket(), &input) != 0) close(held);
}

void ServerSocket::on_input(Held& held) {
  if (held.closed) return;
  if (held.served) {
    if (held.rpc->Drain()) close(held);
    return;
  }
  switch (held.rpc->Receive()) {
    case RpcInterface::Arrival::kWhole:
      serve(held);
      break;
    case RpcInterface::Arrival::kGone:
      close(held);
      break;
    case RpcInterface::Arrival::kComing:
      break;
  }
}

void ServerSocket::serve(Held& held) {
  leave_waiting(held);
  held.rpc->Serve(context_);
  held.served = true;
  served_.splice(served_.end(), waiting_, held.at);
}

void ServerSocket::leave_waiting(const Held& held) {
  const auto from = waiting_from_.find(held.rpc->peer());
  if (from != waiting_from_.end() && --from->second <= 0) waiting_from_.erase(from);
}

void ServerSocket::close(Held& held) {
  ::epoll_ctl(poll_, EPOLL_CTL_DEL, held.rpc->socket(), nullptr);
  std::list<Held>& from = held.served ? served_ : waiting_;
  if (!held.served) leave_waiting(held);
  held.rpc.reset();
  held.closed = true;
  closed_.splice(closed_.end(), from, held.at);
}

void ServerSocket::cut_off_overdue(std::uint64_t now) {
  while (!waiting_.empty() && waiting_.front().rpc->deadline_ms() <= now) close(waiting_.front());
}

bool ServerSocket::make_room() {
  if (!served_.empty()) {
    while (!served_.empty()) close(served_.front());
    return true;
  }
  if (waiting_.empty()) return false;
  close(waiting_.front());
  return true;
}

int ServerSocket::wait_ms(std::uint64_t now) const {
  std::uint64_t due = std::numeric_limits<std::uint64_t>::max();
  if (!waiting_.empty()) due = waiting_.front().rpc->deadline_ms();
  if (listener_paused_) due = std::min(due, accept_again_ms_);
  if (due == std::numeric_limits<std::uint64_t>::max()) return kLongestWaitMs;
  if (due <= now) return 0;
  const double real_ms = std::ceil(static_cast<double>(due - now) / rs::sys::clock_scale());
  return static_cast<int>(std::min<double>(real_ms, kLongestWaitMs));
}

void ServerSocket::watch_listener(bool on) {
  listener_paused_ = !on;
  epoll_event listener{on ? std::uint32_t{EPOLLIN} : 0u, {.ptr = &masterSocket}};
  ::epoll_ctl(poll_, EPOLL_CTL_MOD, masterSocket, &listener);
}

}  // namespace registration
