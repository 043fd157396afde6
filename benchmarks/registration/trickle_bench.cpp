// roll_keep's answer time while thousands of connections trickle. The trickling connections,
// up to 16 from each of hundreds of loopback addresses, each start a request and send one
// more byte of it every second; those roll_keep closes (at its 10 s cut-off, or at its bound
// over all addresses) are made anew at once, as a client bent on holding roll_keep would.
// Meanwhile a client from another address asks for a part of the list, one request after
// the other: the iteration time is the time to its answer (connect to last byte).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/descriptor_limit.h"
#include "platform/system/machine.h"
#include "platform/system/machine_root.h"
#include "registration/core/registration_wire.h"
#include "registration/roll_keep/request_server.h"
#include "tests/support/machine_root.h"
#include "tests/support/program_process.h"
#include "tests/support/socket_io.h"
#include "tests/support/test_addresses.h"

namespace {

const std::string kAddress = rs::test::test_address("bench.roll_keep_trickle").text();
const std::string kFresh = rs::test::test_address("bench.roll_keep_trickle.fresh").text();
constexpr std::uint16_t kPort = registration::kRegistrationPort;
constexpr int kPerAddress = registration::ServerSocket::kMaxWaitingPerAddress;
constexpr int kNames = 7;

// Part 0 of the list from the fresh address; the number of names, -1 without an answer.
int ask() {
  const int s = rs::test::connect_tcp(kAddress, kPort, kFresh);
  if (s < 0) return -1;
  timeval patience{30, 0};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  const std::array<std::uint8_t, 3> request{registration::QUERY_SERVER_LIST_EXT, 0, 0};
  ::send(s, request.data(), request.size(), MSG_NOSIGNAL);
  std::array<std::uint8_t, registration::kMaxReplySize> reply{};
  int names = -1;
  if (rs::test::read_exactly(s, reply.data(), 2) &&
      rs::test::read_exactly(s, reply.data() + 2, std::size_t{reply[1]} * registration::kNameSlotSize))
    names = reply[1];
  ::close(s);
  return names;
}

// roll_keep on a machine root of its own, at clock scale 1, for the whole run.
class Keeper {
 public:
  // The trickling connections need this process's descriptors raised.
  Keeper() : descriptors_(rs::sys::raise_descriptor_limit()) {
    root_.enter();
    rs::sys::machine_root();
    rs::sys::set_machine_identity("keeper", kAddress);
    try {
      keeper_.start_service("ROLL_KEEPER", "roll_keep", kAddress, kPort);
    } catch (const std::runtime_error&) {
      // Left as it is: every request then fails and the benchmark reports it.
    }
    for (int i = 1; i <= kNames; ++i) {
      const std::string name = "SERVER-" + std::to_string(i);
      const int s = rs::test::connect_tcp(kAddress, kPort, kFresh);
      if (s < 0) continue;
      std::vector<std::uint8_t> request{registration::REGISTER_SERVER, 0,
                                        static_cast<std::uint8_t>(name.size())};
      request.insert(request.end(), name.begin(), name.end());
      ::send(s, request.data(), request.size(), MSG_NOSIGNAL);
      std::array<std::uint8_t, 2> reply{};
      rs::test::read_exactly(s, reply.data(), reply.size());
      ::close(s);
    }
  }
  ~Keeper() { keeper_.stop(SIGKILL); }
  std::uint64_t descriptors() const { return descriptors_; }

 private:
  std::uint64_t descriptors_;
  rs::test::MachineRoot root_{"regtrickle"};
  rs::test::ProgramProcess keeper_;
};

Keeper& keeper() {
  static Keeper k;
  return k;
}

// The trickling connections, kept at their number by a thread of their own.
class Trickle {
 public:
  explicit Trickle(int connections) {
    for (const char* block : {"bench.roll_keep_trickle.clients0", "bench.roll_keep_trickle.clients1",
                              "bench.roll_keep_trickle.clients2"}) {
      const rs::test::TestAddressBlock addresses = rs::test::test_address_block(block);
      for (int i = 0; i < addresses.count; ++i) sources_.push_back(addresses.at(i).text());
    }
    for (int i = 0; i < connections; ++i) fds_.push_back(open(i));
    thread_ = std::thread([this] { run(); });
  }
  ~Trickle() {
    stop_ = true;
    thread_.join();
    for (const int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  bool enough_sources(int connections) const {
    return static_cast<int>(sources_.size()) * kPerAddress >= connections;
  }
  // Connections made anew since the start.
  long remade() const { return remade_; }
  // Connections open at the last pass.
  int open_now() const { return open_; }

 private:
  int open(int i) {
    const int fd = rs::test::connect_tcp(kAddress, kPort, sources_[i / kPerAddress % sources_.size()]);
    if (fd >= 0) ::send(fd, "\x01", 1, MSG_NOSIGNAL);
    return fd;
  }
  void run() {
    while (!stop_) {
      int open = 0;
      for (std::size_t i = 0; i < fds_.size() && !stop_; ++i) {
        char byte = 0;
        const ssize_t n = fds_[i] < 0 ? 0 : ::recv(fds_[i], &byte, 1, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
          ::send(fds_[i], "n", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
          ++open;
          continue;
        }
        if (fds_[i] >= 0) ::close(fds_[i]);
        fds_[i] = this->open(static_cast<int>(i));
        ++remade_;
      }
      open_ = open;
      for (int tenth = 0; tenth < 10 && !stop_; ++tenth)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  std::vector<std::string> sources_;
  std::vector<int> fds_;
  std::atomic<bool> stop_{false};
  std::atomic<long> remade_{0};
  std::atomic<int> open_{0};
  std::thread thread_;
};

// Argument: the trickling connections. Counters: max_ms (the longest answer), open (the
// trickling connections open at the end), remade_per_s (connections roll_keep closed and
// the trickle made anew).
void BM_AnswerWhileConnectionsTrickle(benchmark::State& state) {
  const int connections = static_cast<int>(state.range(0));
  if (keeper().descriptors() < static_cast<std::uint64_t>(connections) + 256) {
    state.SkipWithError("too few descriptors");
    return;
  }
  Trickle trickle(connections);
  if (!trickle.enough_sources(connections)) {
    state.SkipWithError("too few source addresses");
    return;
  }
  double longest = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const auto asked = std::chrono::steady_clock::now();
    const int names = ask();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    if (names != 3) state.SkipWithError("no answer");
    state.SetIterationTime(took);
    longest = std::max(longest, took);
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["max_ms"] = longest * 1000;
  state.counters["open"] = trickle.open_now();
  state.counters["remade_per_s"] = static_cast<double>(trickle.remade()) / seconds;
}
// 600 answers, 25 ms apart: over 15 s, a whole round of the cut-off after the opening.
BENCHMARK(BM_AnswerWhileConnectionsTrickle)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Iterations(600)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
