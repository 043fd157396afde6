/*
 * Implements the test Machine and the raw protocol helpers the registration tests use. Each
 * Machine owns a temporary root, and as_current makes it the process's system root while a
 * function runs; the constructor uses this to create the shared directory and record the machine's
 * identity and clock scale. Programs started from a Machine get that root and numbered output
 * files, and their events are read back from the root's Application log. The free functions talk
 * to port 1048 directly: exchange_bytes reads until the server closes, request reads a reply of
 * known length, and list_names repeats operation 3 with rising part numbers until a part comes
 * back empty.
 */
#include "tests/registration/registration_machine.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/system/clock.h"
#include "platform/system/eventlog.h"
#include "platform/system/machine.h"
#include "platform/system/machine_root.h"
#include "tests/support/event_log.h"
#include "tests/support/socket_io.h"
#include "tests/support/waits.h"

namespace regtest {
namespace fs = std::filesystem;

namespace {

using rs::test::read_file;

}  // namespace

Machine::Machine(const std::string& host, const std::string& address, double clock_scale)
    : address_(address) {
  // Identity and clock scale are set while this root is current, so they apply to this machine; a
  // scale of exactly 1.0 is left as it is.
  as_current([&] {
    rs::sys::machine_root();  // creates the shared directory
    rs::sys::set_machine_identity(host, address);
    if (clock_scale != 1.0) rs::sys::set_clock_scale(clock_scale);
  });
}

void Machine::as_current(const std::function<void()>& fn) const {
  rs::test::ScopedSystemRoot scoped(root_.path());
  fn();
}

std::string Machine::shared_file(const std::string& name) const {
  // For example, shared_file("hosts") gives "<root>/System32/drivers/etc/hosts".
  return root_.path() + "/System32/drivers/etc/" + name;
}

void Machine::write_shared(const std::string& name, const std::string& text) const {
  // The file is written in binary mode, so text such as "EARLIER\n" is stored byte for byte, and
  // an existing file is truncated.
  std::ofstream(shared_file(name), std::ios::binary) << text;
}

std::optional<std::string> Machine::read_shared(const std::string& name) const {
  // A missing file gives nullopt, which keeps it apart from an empty file, which gives "".
  if (!fs::exists(shared_file(name))) return std::nullopt;
  return read_file(shared_file(name));
}

Child Machine::start(const std::string& program, const std::vector<std::string>& args,
                     const std::string& service) const {
  // started_ is mutable so that a const start can number its runs. Each start gets its own files,
  // so the second roll_call run writes roll_call.2.out and roll_call.2.err and leaves the first
  // run's output in place.
  const int n = ++started_;
  const std::string out = root_.path() + "/" + program + "." + std::to_string(n) + ".out";
  const std::string err = root_.path() + "/" + program + "." + std::to_string(n) + ".err";
  // A non-empty service name starts the program as a service under that name; otherwise it starts
  // as a plain program.
  if (!service.empty()) return rs::test::start_service_program(service, program, args, root_.path(), out, err);
  return rs::test::start_program(program, args, root_.path(), out, err);
}

int Machine::run(const std::string& program, const std::vector<std::string>& args,
                 std::string* out, std::string* err, const std::string& service) const {
  Child child = start(program, args, service);
  // When wait gives no exit code, the result is -1, and output and errors are still collected.
  const std::optional<int> code = child.wait();
  if (out) *out = child.output();
  if (err) *err = child.errors();
  return code.value_or(-1);
}

std::vector<Event> Machine::events() const {
  std::vector<Event> events;
  for (const rs::test::LogRecord& r : rs::test::application_log(root_.path())) {
    // The alert prefix is taken off so that Event.text holds only the reported text, which is what
    // the tests compare.
    events.push_back({r.source, r.type, r.id,
                      rs::test::without_prefix(r.text, "Registration Server Alert / Message  : ")});
  }
  return events;
}

std::vector<Event> Machine::events_of(const std::string& source) const {
  std::vector<Event> out;
  // The whole log is read again on every call and then filtered on an exact source match.
  for (auto& e : events())
    if (e.source == source) out.push_back(e);
  return out;
}

bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  // The condition is polled every 20 ms.
  return rs::test::eventually(cond, timeout, std::chrono::milliseconds(20));
}

namespace {

int connect_to(const std::string& address) { return rs::test::connect_tcp(address, 1048); }

}  // namespace

std::optional<std::vector<std::uint8_t>> exchange_bytes(const std::string& address,
                                                  const std::vector<std::uint8_t>& request,
                                                  bool half_close) {
  const int s = connect_to(address);
  if (s < 0) return std::nullopt;
  // A 10 s receive timeout bounds the read loop when the server neither replies nor closes. A
  // timeout ends the loop like a close and returns the bytes read so far.
  timeval limit{10, 0};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  // An empty request sends nothing, so the exchange is only the connection and whatever the server
  // sends.
  if (!request.empty()) ::send(s, request.data(), request.size(), MSG_NOSIGNAL);
  // Half-closing marks the end of the request while the socket can still receive the reply.
  if (half_close) ::shutdown(s, SHUT_WR);
  std::vector<std::uint8_t> reply;
  std::uint8_t buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
    // A close, an error and a timeout all end the loop. An empty reply here still differs from
    // nullopt, which means the connection failed.
    if (n <= 0) break;
    reply.insert(reply.end(), buffer, buffer + n);
  }
  ::close(s);
  return reply;
}

bool accepting(const std::string& address) { return rs::test::accepting(address, 1048); }

std::vector<std::uint8_t> request(const std::string& address, std::uint8_t op,
                                  std::uint8_t datasz, const std::string& name,
                                  const std::string& source) {
  // The parts of a list walk all carry one maximum-data byte, 0 as other roll_calls send; a
  // registration's is its name's length.
  const std::uint8_t maxdata = op == 3 ? 0 : datasz;
  // The layout is op, the maximum-data byte, the data length, then the name. For example, op 1,
  // datasz 4 and "ALFA" give {1,4,4,'A','L','F','A'}; the name is not cut to datasz.
  std::vector<std::uint8_t> bytes{op, maxdata, datasz};
  bytes.insert(bytes.end(), name.begin(), name.end());
  const int s = rs::test::connect_tcp(address, 1048, source);
  if (s < 0) return {};
  timeval limit{10, 0};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  // The reply's own length, without waiting for the server to close the connection.
  std::vector<std::uint8_t> reply(2);
  // Exactly two header bytes are read first. For operation 3, the second byte counts the names,
  // each in a 256-byte slot, so reply[1] == 2 means 512 more bytes.
  bool whole = rs::test::read_exactly(s, reply.data(), 2);
  if (whole && op == 3) {
    // The count is widened before multiplying, so 255 names give 65280 slot bytes.
    reply.resize(2 + std::size_t{reply[1]} * 256);
    whole = rs::test::read_exactly(s, reply.data() + 2, reply.size() - 2);
  }
  ::close(s);
  // Any short read gives an empty vector, the same as a reply that never came.
  return whole ? reply : std::vector<std::uint8_t>{};
}

std::vector<std::string> list_names(const std::string& address) {
  std::vector<std::string> names;
  // The part number travels in the data-length byte. The walk stops at the first reply that failed
  // or that holds zero names.
  for (std::uint8_t part = 0;; ++part) {
    const auto reply = request(address, 3, part);
    if (reply.size() < 2 || reply[1] == 0) break;
    // The size check keeps a short reply to its whole slots only.
    for (std::size_t i = 0; i < reply[1] && 2 + (i + 1) * 256 <= reply.size(); ++i) {
      const char* slot = reinterpret_cast<const char*>(reply.data() + 2 + i * 256);
      // strnlen stops at 256, so a slot with no zero byte yields all 256 characters.
      names.emplace_back(slot, ::strnlen(slot, 256));
    }
  }
  return names;
}

}  // namespace regtest
