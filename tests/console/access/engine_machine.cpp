/*
 * Builds a test machine. The constructor enters its root, sets the host identity and creates the
 * emulated adapters from the preset, throwing when the emulator fails. The steps that work on the
 * machine enter the root first. Login writes the administrator password, can start raidserver and
 * adopt a TCP connection to it, and then logs in. Kill and Signal act on the server's process.
 */
#include "tests/console/access/engine_machine.h"

#include <signal.h>

#include <stdexcept>

#include "adapter/password_file.h"
#include "platform/system/machine.h"
#include "tests/console/access/engine_login.h"

namespace enginetest {

EngineMachine::EngineMachine(const std::string& host_name, rs::test::TestAddress address,
                             const std::string& preset)
    : host_(host_name), address_(address.text()) {
  Enter();
  rs::sys::set_machine_identity(host_, address_);
  if (Emu({"create", "--preset", preset}) != 0) throw std::runtime_error("raidemu create");
}

void EngineMachine::Enter() const { root_.enter(); }

int EngineMachine::Emu(const std::vector<std::string>& args) const { return root_.emu(args); }

void EngineMachine::Start() {
  Enter();
  server_.start_service("RAID_SERVER", "raidserver", address_, 1047);
}

bool EngineMachine::Login(ConsoleRoutes& routes, RequestQueue& queue, bool tcp) {
  static constexpr char kPassword[] = "engine-secret";
  Enter();
  // A failed password write returns false before raidserver is started or any request is sent.
  if (write_admin_password(kPassword) != RaidpassWrite::ok) return false;
  if (tcp) {
    Start();
    routes.SetLocal(false);
    const SOCKET s = TcpRoute::Connect(address_.c_str(), RAIDSERVER_PORT);
    if (s == INVALID_SOCKET) return false;
    routes.tcp().Adopt(s);
  }
  return login_full_access(queue, host_, kPassword) == 0;
}

void EngineMachine::Kill() { server_.stop(SIGKILL); }

void EngineMachine::Signal(int signal) const { ::kill(server_.pid(), signal); }

}  // namespace enginetest
