#include "tests/support/program_process.h"

#include <signal.h>

#include <stdexcept>

#include "platform/system/kernel_object.h"
#include "platform/system/process.h"
#include "tests/support/waits.h"

namespace rs::test {

std::string program_path(const std::string& program) {
  if (!program.empty() && program.front() == '/') return program;
  return std::string(RAIDSUITE_BIN_DIR) + "/" + program;
}

ProgramProcess::~ProgramProcess() { stop(SIGTERM); }

void ProgramProcess::start_listening(const std::string& program, const std::string& address,
                                     std::uint16_t port, std::chrono::milliseconds timeout) {
  rs::sys::SpawnOptions options;
  options.quiet = true;
  process_ = rs::sys::spawn_process(program_path(program), {}, options);
  if (process_ == nullptr) throw std::runtime_error(program + " did not start");
  if (!eventually([&] { return accepting(address, port); }, timeout)) {
    throw std::runtime_error(program + " does not listen on " + address);
  }
}

void ProgramProcess::stop(int signal) {
  if (process_ == nullptr) return;
  ::kill(rs::sys::process_id(process_), signal);
  WaitForSingleObject(process_, 10000);
  CloseHandle(process_);
  process_ = nullptr;
}

}  // namespace rs::test
