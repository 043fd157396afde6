/*
 * Starts a program of the build under the machine root, with its output in files of the root named
 * after the program plus a per-process counter. It then polls until that same child process
 * listens on address:port or has ended, and otherwise throws with the captured output and errors.
 * start_listening and start_service differ only in whether a service name goes to start_and_wait.
 * stop signals the child and waits for it to end, and the destructor calls stop with SIGTERM.
 */
#include "tests/support/program_process.h"

#include <signal.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "platform/system/machine_root.h"
#include "tests/support/waits.h"

namespace rs::test {

// An absolute path is kept as given. Anything else is joined to the build's program directory, so
// "raidserver" becomes RAIDSUITE_BIN_DIR + "/raidserver", and an empty name gives the directory
// followed by "/".
std::string program_path(const std::string& program) {
  if (!program.empty() && program.front() == '/') return program;
  return std::string(RAIDSUITE_BIN_DIR) + "/" + program;
}

// A ProgramProcess that never started a child returns at once here, because stop checks pid()
// first.
ProgramProcess::~ProgramProcess() { stop(SIGTERM); }

void ProgramProcess::start_listening(const std::string& program, const std::string& address,
                                     std::uint16_t port, std::chrono::milliseconds timeout) {
  start_and_wait("", program, address, port, timeout);
}

void ProgramProcess::start_service(const std::string& service, const std::string& program,
                                   const std::string& address, std::uint16_t port,
                                   std::chrono::milliseconds timeout) {
  start_and_wait(service, program, address, port, timeout);
}

void ProgramProcess::start_and_wait(const std::string& service, const std::string& program,
                                    const std::string& address, std::uint16_t port,
                                    std::chrono::milliseconds timeout) {
  // The counter is shared by every ProgramProcess in the test process and is atomic for starts on
  // several threads. Two starts of one program therefore write "raidserver-0.out" and then
  // "raidserver-1.out" and never share a file.
  static std::atomic<int> started{0};
  const std::string root = rs::sys::machine_root();
  const std::string out =
      root + "/" + std::filesystem::path(program).filename().string() + "-" + std::to_string(started++) + ".out";
  child_ = service.empty() ? start_program(program, {}, root, out, out + ".err")
                           : start_service_program(service, program, {}, root, out, out + ".err");
  // Our program's own listener, not whatever listens there; a program that ended (one that
  // could not bind, say) fails the wait at once.
  std::optional<int> ended;
  const bool listening = eventually(
      [&] {
        ended = child_.wait(std::chrono::milliseconds(0));
        return ended.has_value() || listening_in(child_.pid(), address, port);
      },
      timeout);
  // The poll also stops when the child ended, so `listening` is true then as well; the ended case
  // must be checked first to report the exit value.
  if (ended.has_value()) {
    throw std::runtime_error(program + " ended (" + std::to_string(*ended) + ") before it listened on " + address +
                             ":\n" + child_.output() + child_.errors());
  }
  if (!listening) {
    throw std::runtime_error(program + " does not listen on " + address + ":\n" + child_.output() + child_.errors());
  }
}

ProgramEnd ProgramProcess::stop(int signal) {
  // A pid of zero or less means no child was started, so no signal goes out.
  if (child_.pid() <= 0) return ProgramEnd{};
  child_.signal(signal);
  return child_.end(std::chrono::seconds(10));
}

}  // namespace rs::test
