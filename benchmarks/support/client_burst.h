// Bursts of clients that connect to a server at the same moment, each with one request, and
// the bare loopback server that answers them with nothing but accept, receive, send and close:
// the floor a real server's figures are measured against.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/reusable_threads.h"

namespace rs::bench {

// What one client of a burst found.
enum class Outcome { kAnswered, kLost, kCrossed };

struct BurstResult {
  double seconds = 0;  // from the release of the clients to the last one's end
  int lost = 0;        // no connection, or no complete reply
  int crossed = 0;     // a reply that belongs to another client's request
};

// One client's exchange on its connected socket (client numbers 0 ... clients - 1).
using Exchange = std::function<Outcome(int fd, int client)>;

// Starts `clients` threads, connects them to address:port at once and runs the exchange on
// each connection; a receive waits at most 20 s.
BurstResult RunBurst(const std::string& address, std::uint16_t port, int clients,
                     const Exchange& exchange);

// How a floor server serves its connections: one after the other on the thread that
// accepts them, or each at once on a thread of its own, kept for reuse as raidserver keeps
// its connection threads.
enum class FloorThreads { kAccepting, kOwnThread };

// Reads one request of `request_size` bytes from each connection and answers it with the
// reply's bytes, as fast as loopback goes.
class FloorServer {
 public:
  FloorServer(const std::string& address, std::uint16_t port, std::size_t request_size,
              std::vector<std::uint8_t> reply, FloorThreads threads = FloorThreads::kAccepting);
  ~FloorServer();
  FloorServer(const FloorServer&) = delete;
  FloorServer& operator=(const FloorServer&) = delete;

  // The exchange that the floor answers: send the request's bytes, read the whole reply.
  Exchange exchange() const;

 private:
  void Serve();
  // Reads the request into `request` and answers it; closes the connection.
  void Answer(int fd, std::vector<std::uint8_t>& request) const;

  int listener_ = -1;
  std::size_t request_size_;
  std::vector<std::uint8_t> reply_;
  std::atomic<bool> stop_{false};
  std::unique_ptr<rs::net::ReusableThreads> connection_threads_;  // for kOwnThread
  std::thread thread_;
};

// Where a burst goes: an address and port, and what each client does there.
struct BurstTarget {
  std::string address;
  std::uint16_t port;
  Exchange exchange;
};

// At every iteration of the benchmark, the burst of `state.range(0)` clients against the
// floor and then against the server; the iteration time is the server's. Counters: vs_floor
// (the server's time over the floor's), lost and crossed (over all iterations).
void MeasureBurstAgainstFloor(benchmark::State& state, const BurstTarget& floor,
                              const BurstTarget& server);

// Sends the bytes whole; false when the connection failed.
bool SendAll(int fd, const void* data, std::size_t length);

}  // namespace rs::bench
