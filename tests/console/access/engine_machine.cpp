#include "tests/console/access/engine_machine.h"

#include <signal.h>

#include <stdexcept>

#include "platform/system/machine.h"

namespace enginetest {

EngineMachine::EngineMachine(const std::string& host_name, int address_host,
                             const std::string& preset)
    : host_(host_name), address_("127.0.7." + std::to_string(address_host)) {
  Enter();
  rs::sys::set_machine_identity(host_, address_);
  if (Emu({"create", "--preset", preset}) != 0) throw std::runtime_error("raidemu create");
}

void EngineMachine::Enter() const { root_.enter(); }

int EngineMachine::Emu(const std::vector<std::string>& args) const { return root_.emu(args); }

void EngineMachine::Start() {
  Enter();
  server_.start_listening("raidserver", address_, 1047);
}

void EngineMachine::Kill() { server_.stop(SIGKILL); }

}  // namespace enginetest
