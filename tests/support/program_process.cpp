#include "tests/support/program_process.h"

#include <signal.h>

#include <stdexcept>

#include <atomic>

#include "platform/system/machine_root.h"
#include "tests/support/waits.h"

namespace rs::test {

std::string program_path(const std::string& program) {
  if (!program.empty() && program.front() == '/') return program;
  return std::string(RAIDSUITE_BIN_DIR) + "/" + program;
}

ProgramProcess::~ProgramProcess() { stop(SIGTERM); }

void ProgramProcess::start_listening(const std::string& program, const std::string& address,
                                     std::uint16_t port, std::chrono::milliseconds timeout) {
  static std::atomic<int> started{0};
  const std::string root = rs::sys::machine_root();
  const std::string out = root + "/" + program + "-" + std::to_string(started++) + ".out";
  child_ = start_program(program, {}, root, out, out + ".err");
  if (!eventually([&] { return accepting(address, port); }, timeout)) {
    throw std::runtime_error(program + " does not listen on " + address);
  }
}

ProgramEnd ProgramProcess::stop(int signal) {
  if (child_.pid() <= 0) return ProgramEnd{};
  child_.signal(signal);
  return child_.end(std::chrono::seconds(10));
}

}  // namespace rs::test
