// A program of the build running on the current machine root, its output kept in a file of the
// root; ended (SIGTERM) at destruction when it still runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "tests/support/child_process.h"

namespace rs::test {

// The full path of a program of the build (a path from the root, such as a copy of a program
// elsewhere, is taken as it is).
std::string program_path(const std::string& program);

class ProgramProcess {
 public:
  ProgramProcess() = default;
  ~ProgramProcess();
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  // Starts the program and waits until it accepts connections on address:port; throws
  // std::runtime_error when it does not start or does not listen within `timeout`.
  void start_listening(const std::string& program, const std::string& address,
                       std::uint16_t port,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // The same for a service program, started as the service manager starts it for `service`.
  void start_service(const std::string& service, const std::string& program, const std::string& address,
                     std::uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Sends the signal and waits (up to ten seconds) for the end, which it answers (an end with
  // no code when it was not running).
  ProgramEnd stop(int signal);
  pid_t pid() const { return child_.pid(); }

 private:
  void start_and_wait(const std::string& service, const std::string& program, const std::string& address,
                      std::uint16_t port, std::chrono::milliseconds timeout);

  Child child_;
};

}  // namespace rs::test
