// raidserver under the machine's service manager, beside a registration server: service
// entries of a test machine, a roll_keep process on another machine, and the server list
// that roll_call fetches.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/system/win32_types.h"
#include "tests/raidserver/server_fixture.h"

namespace srvtest {

// Waits until cond holds (polling), up to timeout; true when it held.
bool Eventually(const std::function<bool()>& cond,
                std::chrono::milliseconds timeout = std::chrono::seconds(15));

// A service entry of a machine's manager whose image is the built raidserver. Stops the
// service at destruction when it still runs.
class ServiceEntry {
 public:
  ServiceEntry(const TestMachine& machine, const std::string& name);
  ~ServiceEntry();
  ServiceEntry(const ServiceEntry&) = delete;
  ServiceEntry& operator=(const ServiceEntry&) = delete;

  bool Start() const;
  // The state the service reports after the control; 0 when the control failed.
  DWORD Control(DWORD code) const;
  DWORD State() const;
  // The process that runs the service, 0 when none.
  DWORD Pid() const;

 private:
  const TestMachine& machine_;
  std::string name_;
};

// roll_keep running on a machine (its address, port 1048), stopped at destruction.
class KeeperProcess {
 public:
  explicit KeeperProcess(const TestMachine& machine);
  KeeperProcess(const KeeperProcess&) = delete;
  KeeperProcess& operator=(const KeeperProcess&) = delete;
  void Stop();
  pid_t pid() const { return keeper_.pid(); }

 private:
  rs::test::ProgramProcess keeper_;
};

// Makes `client` find the registration server of `keeper` (rollkeep.dat and hosts file).
void PointToKeeper(const TestMachine& client, const TestMachine& keeper);
// servlist.dat after roll_call "3" on the machine: the registered names, one a line.
std::string ListedServers(const TestMachine& machine);
// True when something accepts connections on the machine's TCP port 1047.
bool Serving(const TestMachine& machine);
// The process of `parent` named `name` (its first such child that is not a zombie), or 0.
pid_t ChildNamed(pid_t parent, const std::string& name);
// True when no process has that id, or only its zombie is left.
bool ProcessGone(pid_t pid);

}  // namespace srvtest
