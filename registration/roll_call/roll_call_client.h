#pragma once
// roll_call's client side: finding the registration server through rollkeep.dat, one connection
// per request, and the request/reply exchange of the registration protocol.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/winsock.h"

namespace registration {

// rollkeep.dat of the shared directory: the registration server's host, or nullopt when the
// file is missing or holds no host line. Read without waiting: when something other than a
// regular file of at most kRollKeepFileLimit bytes stands there, *why says what it is; when a
// file names no host, *why says so and how to register nowhere instead.
std::optional<std::string> FindRegistrationServer(std::string* why);

// How long (real milliseconds) roll_call waits for the registration server to take its
// connection, and then for each receive and send of an exchange. Its callers wait for
// roll_call, raidserver while it holds its command lock, so a server that takes connections
// and never answers (stopped, or its connections all taken) must not keep them waiting.
inline constexpr DWORD kRegistrationWaitMs = 5000;

// The end of an operation's time (kRollCallDeadline): a server that answers each receive just
// in time, or a list walk without end, must not keep the callers waiting either.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds limit)
      : end_(std::chrono::steady_clock::now() + limit) {}
  // The next wait's bound: kRegistrationWaitMs, or the time left when that is less; 0 once
  // the deadline has passed.
  DWORD next_wait_ms() const;

 private:
  std::chrono::steady_clock::time_point end_;
};

// A TCP connection to the first address of host and the port, its connect bounded by the
// deadline's next wait; INVALID_SOCKET on failure (an unanswered connect, or no time left,
// included).
SOCKET CreateSocket(const std::string& host, std::uint16_t port, const Deadline& deadline);

// Sends one request and receives its reply into `data` (its size is the receive capacity).
// Returns the reply's result byte, 0xFF when a send or receive fell short. `datasz` goes out
// as the request's length byte (or part number) and comes back as the reply's.
// Each send and receive waits at most the deadline's next wait.
// `received` is set to the reply data bytes that arrived; `*timed_out`, when given, to
// whether the exchange gave up waiting for the server; `*answered`, when given, to whether the
// reply's result and length arrived (a server that closes the connection unanswered sent none).
std::uint8_t SendPacket(SOCKET s, std::uint8_t op, std::uint32_t maxdata, std::uint8_t& datasz,
                        const std::string& name, std::vector<std::uint8_t>& data,
                        std::size_t& received, const Deadline& deadline,
                        bool* timed_out = nullptr, bool* answered = nullptr);

}  // namespace registration
