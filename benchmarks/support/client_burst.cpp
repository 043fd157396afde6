/*
 * RunBurst parks one thread per client on a condition variable, releases them all at once and
 * times from the release until every thread is joined; each thread connects, runs the caller's
 * Exchange and resets the socket. MeasureBurstAgainstFloor runs a floor burst, then a server
 * burst, in each iteration. FloorServer binds a listener and starts Serve, which answers each
 * accepted connection either inline or on a ReusableThreads pool.
 */
#include "benchmarks/support/client_burst.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "tests/support/socket_io.h"

namespace rs::bench {
namespace {

// As raidserver keeps its connection threads: those beyond the kept ones wait a while for
// the next burst.
constexpr std::size_t kKeptFloorThreads = 16;
constexpr std::chrono::seconds kFloorThreadLinger{10};

// Reset rather than close: bursts of thousands of connections leave no TIME_WAIT behind.
void CloseAbruptly(int fd) {
  // l_onoff 1 with l_linger 0 makes close abort the connection with a reset and drop any unsent
  // data, so it is called only once the exchange is over.
  linger reset{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(fd);
}

}  // namespace

// send may take only part of the bytes, so it loops; a return of 0 counts as failure so the loop
// cannot spin, and MSG_NOSIGNAL makes a closed peer fail the send rather than raise SIGPIPE.
bool SendAll(int fd, const void* data, std::size_t length) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (length > 0) {
    const ssize_t n = ::send(fd, bytes, length, MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

BurstResult RunBurst(const std::string& address, std::uint16_t port, int clients,
                     const Exchange& exchange) {
  std::mutex mutex;
  std::condition_variable cv;
  int ready = 0;
  bool go = false;
  // Every slot starts as kLost, so a client that cannot connect and returns early counts as lost;
  // each thread writes only its own slot, and the slots are read after the joins.
  std::vector<Outcome> outcomes(static_cast<std::size_t>(clients), Outcome::kLost);
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&, i] {
      {
        std::unique_lock lock(mutex);
        ++ready;
        cv.notify_all();
        cv.wait(lock, [&] { return go; });
      }
      const int fd = rs::test::connect_tcp(address, port);
      if (fd < 0) return;
      timeval patience{20, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
      outcomes[static_cast<std::size_t>(i)] = exchange(fd, i);
      CloseAbruptly(fd);
    });
  }
  {
    std::unique_lock lock(mutex);
    // The clock starts only after every thread has checked in (for 1000 clients, after the
    // 1000th), so thread start-up is left out of the burst time.
    cv.wait(lock, [&] { return ready == clients; });
  }
  const auto start = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex);
    go = true;
  }
  cv.notify_all();
  for (std::thread& t : threads) t.join();
  BurstResult result;
  result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (Outcome o : outcomes) {
    if (o == Outcome::kLost) ++result.lost;
    if (o == Outcome::kCrossed) ++result.crossed;
  }
  return result;
}

void MeasureBurstAgainstFloor(benchmark::State& state, const BurstTarget& floor,
                              const BurstTarget& server) {
  const int clients = static_cast<int>(state.range(0));
  double server_seconds = 0;
  double floor_seconds = 0;
  int lost = 0;
  int crossed = 0;
  for (auto _ : state) {
    // The floor burst only feeds the vs_floor ratio: floor bursts totalling 0.5 s against server
    // bursts totalling 1.5 s give 3.
    floor_seconds += RunBurst(floor.address, floor.port, clients, floor.exchange).seconds;
    const BurstResult burst = RunBurst(server.address, server.port, clients, server.exchange);
    state.SetIterationTime(burst.seconds);
    server_seconds += burst.seconds;
    lost += burst.lost;
    crossed += burst.crossed;
  }
  state.counters["vs_floor"] = server_seconds / floor_seconds;
  state.counters["lost"] = lost;
  state.counters["crossed"] = crossed;
}

FloorServer::FloorServer(const std::string& address, std::uint16_t port,
                         std::size_t request_size, std::vector<std::uint8_t> reply,
                         FloorThreads threads)
    : request_size_(request_size), reply_(std::move(reply)) {
  if (threads == FloorThreads::kOwnThread) {
    connection_threads_ = std::make_unique<rs::net::ReusableThreads>(
        kKeptFloorThreads, kFloorThreadLinger);
  }
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
  // The destructor does not run when the constructor throws, so the listener is closed here.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
      ::listen(listener_, SOMAXCONN) != 0) {
    ::close(listener_);
    throw std::runtime_error("the floor server cannot listen on " + address);
  }
  thread_ = std::thread(&FloorServer::Serve, this);
}

// stop_ is set before shutdown wakes the blocked accept4, so Serve leaves its loop; the pool is
// dropped only after the join, when no more tasks can be queued.
FloorServer::~FloorServer() {
  stop_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  thread_.join();
  connection_threads_.reset();
  ::close(listener_);
}

void FloorServer::Serve() {
  std::vector<std::uint8_t> request(request_size_);
  while (!stop_) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (!connection_threads_) {
      Answer(fd, request);
      continue;
    }
    // Each pooled task gets its own buffer, as tasks may run at the same time; the inline path
    // reuses one.
    connection_threads_->Run([this, fd] {
      std::vector<std::uint8_t> own(request_size_);
      Answer(fd, own);
    });
  }
}

void FloorServer::Answer(int fd, std::vector<std::uint8_t>& request) const {
  if (rs::test::read_exactly(fd, request.data(), request.size()))
    SendAll(fd, reply_.data(), reply_.size());
  ::close(fd);
}

Exchange FloorServer::exchange() const {
  // The sizes are captured by value, so the exchange does not refer to the server; it sends zeros,
  // ignores the client number and never reports kCrossed.
  return [request_size = request_size_, reply_size = reply_.size()](int fd, int) {
    const std::vector<std::uint8_t> request(request_size, 0);
    std::vector<std::uint8_t> reply(reply_size);
    if (!SendAll(fd, request.data(), request.size())) return Outcome::kLost;
    return rs::test::read_exactly(fd, reply.data(), reply.size()) ? Outcome::kAnswered
                                                                  : Outcome::kLost;
  };
}

}  // namespace rs::bench
