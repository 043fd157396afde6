/*
 * Helpers for running raidserver under the machine's service manager and alongside a roll_keep
 * registration server. ServiceEntry, KeeperProcess and ListedServers enter the given machine's
 * root before calling into the service or process layer, so one test process can drive several
 * machines in turn. ServiceEntry creates its service when constructed and, when destroyed, stops
 * it if a process still runs it. ChildNamed and ProcessGone inspect processes through /proc and
 * their start ticks.
 */
#include "tests/raidserver/service_machine.h"

#include <dirent.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/system/process.h"
#include "tests/support/program_end.h"
#include "tests/support/program_process.h"
#include "tests/support/service_calls.h"
#include "tests/support/waits.h"

namespace srvtest {

bool Eventually(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  // Checks the condition every 20 ms until it holds or the timeout passes.
  return rs::test::eventually(cond, timeout, std::chrono::milliseconds(20));
}

ServiceEntry::ServiceEntry(const TestMachine& machine, const std::string& name)
    : machine_(machine), name_(name) {
  machine_.Enter();
  if (!rs::test::create_service(name, rs::test::program_path("raidserver"))) {
    throw std::runtime_error("cannot create the service " + name);
  }
}

ServiceEntry::~ServiceEntry() {
  // A pid of 0 means nothing runs the service. Otherwise it sends a stop control and waits up to
  // Eventually's default 15 s for the pid to clear; the wait's result is not checked.
  if (Pid() == 0) return;
  Control(SERVICE_CONTROL_STOP);
  Eventually([this] { return Pid() == 0; });
}

bool ServiceEntry::Start() const {
  machine_.Enter();
  return rs::test::start_service(name_);
}

DWORD ServiceEntry::Control(DWORD code) const {
  machine_.Enter();
  return rs::test::control_service(name_, code);
}

DWORD ServiceEntry::State() const {
  machine_.Enter();
  return rs::test::service_status(name_).dwCurrentState;
}

DWORD ServiceEntry::Pid() const {
  machine_.Enter();
  return rs::test::service_pid(name_);
}

KeeperProcess::KeeperProcess(const TestMachine& machine) {
  machine.Enter();
  // roll_keep listens on this machine's address at port 1048, with up to 15 s allowed for it to
  // start accepting.
  keeper_.start_service("ROLL_KEEPER", "roll_keep", machine.address(), 1048, std::chrono::seconds(15));
}

void KeeperProcess::Stop() { EXPECT_TRUE(rs::test::ended_cleanly(keeper_.stop(SIGTERM), 0)); }

void PointToKeeper(const TestMachine& client, const TestMachine& keeper) {
  client.AddHost("keeper", keeper.address());
  client.WriteSharedFile("rollkeep.dat", "keeper\n");
}

std::string ListedServers(const TestMachine& machine) {
  machine.Enter();
  // roll_call runs with a one-minute limit; servlist.dat is read only after it returns.
  rs::sys::run_process(std::string(RAIDSUITE_BIN_DIR) + "/roll_call", {"3", "hostname"}, std::chrono::minutes(1));
  return machine.ReadSharedFile("servlist.dat");
}

// The process of `parent` named `name` (its first such child), or 0.
pid_t ChildNamed(pid_t parent, const std::string& name) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return 0;
  pid_t found = 0;
  while (const dirent* entry = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The name lies between the first '(' and the last ')', so a name containing spaces or ')'
    // still parses. After the ')' come the state and then the parent pid.
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    // A zombie child (state Z) is skipped, so an exited child is not reported.
    if (ppid == parent && line.substr(open + 1, close - open - 1) == name && state != "Z") {
      found = pid;
      break;
    }
  }
  ::closedir(proc);
  return found;
}

bool ProcessGone(pid_t pid) { return rs::sys::process_start_ticks(pid) == 0; }

// Port 1047 is the same port the fixture's clients connect to.
bool Serving(const TestMachine& machine) { return rs::test::accepting(machine.address(), 1047); }

}  // namespace srvtest
