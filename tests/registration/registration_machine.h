#pragma once
// Test machines for the registration programs: a temporary machine root with its identity
// (host name and loopback address), its clock scale and its shared files, the programs
// started on it with their output captured, and its Application event log read back.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/machine_root.h"

namespace regtest {

struct Event {
  std::string source;
  std::string type;  // "Error", "Warning", "Information"
  std::string id;    // "0x40000098"
  std::string text;  // the reported text (the %1 of the message)
};

using rs::test::Child;

class Machine {
 public:
  Machine(const std::string& host, const std::string& address, double clock_scale = 1.0);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const std::string& root() const { return root_.path(); }
  const std::string& address() const { return address_; }
  std::string shared_file(const std::string& name) const;
  void write_shared(const std::string& name, const std::string& text) const;
  std::optional<std::string> read_shared(const std::string& name) const;

  // Runs fn with this machine as the process's machine root (SystemRoot).
  void as_current(const std::function<void()>& fn) const;

  // Starts a program of the build with SystemRoot set to this root; a service program as the
  // service manager starts it for `service`, when one is named.
  Child start(const std::string& program, const std::vector<std::string>& args,
              const std::string& service = "") const;
  // Runs a program to its end: its exit code; its standard output in *out.
  int run(const std::string& program, const std::vector<std::string>& args,
          std::string* out = nullptr, std::string* err = nullptr, const std::string& service = "") const;

  std::vector<Event> events() const;
  std::vector<Event> events_of(const std::string& source) const;

 private:
  rs::test::MachineRoot root_{"regtest"};
  std::string address_;
  mutable int started_ = 0;
};

// Waits until cond holds (polling), up to timeout; true when it held.
bool eventually(const std::function<bool()>& cond,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A raw registration client over plain sockets, for byte-exact exchanges.
// Sends the bytes, half-closes when asked, and returns every byte the server sent until it
// closed the connection (nullopt when the connection could not be made).
std::optional<std::vector<std::uint8_t>> exchange_bytes(const std::string& address,
                                                  const std::vector<std::uint8_t>& request,
                                                  bool half_close = false);
// True when something accepts connections on address:1048.
bool accepting(const std::string& address);
// One request of the protocol, from the loopback address `source` when one is given; the
// reply bytes (none when the server closed the connection without a reply). Operation 3
// sends the maximum-data byte 0.
std::vector<std::uint8_t> request(const std::string& address, std::uint8_t op,
                                  std::uint8_t datasz, const std::string& name = "",
                                  const std::string& source = "");
// A whole list walk with operation 3, as roll_call does it.
std::vector<std::string> list_names(const std::string& address);

}  // namespace regtest
