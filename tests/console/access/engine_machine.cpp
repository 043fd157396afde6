#include "tests/console/access/engine_machine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "emulator/cli.h"
#include "platform/system/kernel_object.h"
#include "platform/system/machine.h"
#include "platform/system/process.h"

namespace enginetest {

namespace {

bool CanConnect(const std::string& address) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(1047);
  ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

EngineMachine::EngineMachine(const std::string& host_name, int address_host,
                             const std::string& preset)
    : host_(host_name), address_("127.0.7." + std::to_string(address_host)) {
  char pattern[] = "/tmp/engine-test-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  root_ = pattern;
  Enter();
  rs::sys::set_machine_identity(host_, address_);
  if (Emu({"create", "--preset", preset}) != 0) throw std::runtime_error("raidemu create");
}

EngineMachine::~EngineMachine() {
  End(SIGTERM);
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void EngineMachine::Enter() const { ::setenv("SystemRoot", root_.c_str(), 1); }

int EngineMachine::Emu(const std::vector<std::string>& args) const {
  std::ostringstream out, err;
  return rs::emu::run_emulator_cli(root_, args, out, err);
}

void EngineMachine::Start() {
  Enter();
  rs::sys::SpawnOptions options;
  options.quiet = true;
  process_ = rs::sys::spawn_process(std::string(RAIDSUITE_BIN_DIR) + "/raidserver", {}, options);
  if (process_ == nullptr) throw std::runtime_error("raidserver did not start");
  for (int i = 0; i < 500; ++i) {
    if (CanConnect(address_)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("raidserver does not listen on " + address_);
}

void EngineMachine::Kill() { End(SIGKILL); }

void EngineMachine::End(int signal) {
  if (process_ == nullptr) return;
  ::kill(rs::sys::process_id(process_), signal);
  WaitForSingleObject(process_, 10000);
  CloseHandle(process_);
  process_ = nullptr;
}

}  // namespace enginetest
