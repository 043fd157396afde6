#include "tests/raidserver/service_machine.h"

#include <signal.h>

#include <stdexcept>

#include "platform/service/manager.h"
#include "platform/system/process.h"
#include "tests/support/waits.h"

namespace srvtest {

namespace {

using rs::service::ScHandle;

}  // namespace

bool Eventually(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  return rs::test::eventually(cond, timeout, std::chrono::milliseconds(20));
}

ServiceEntry::ServiceEntry(const TestMachine& machine, const std::string& name)
    : machine_(machine), name_(name) {
  machine_.Enter();
  ScHandle manager(OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  const std::string image = std::string(RAIDSUITE_BIN_DIR) + "/raidserver";
  ScHandle service(CreateService(manager.get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                 SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                 SERVICE_ERROR_NORMAL, image.c_str(), nullptr, nullptr, nullptr,
                                 nullptr, nullptr));
  if (!service) throw std::runtime_error("cannot create the service " + name);
}

ServiceEntry::~ServiceEntry() {
  if (Pid() == 0) return;
  Control(SERVICE_CONTROL_STOP);
  Eventually([this] { return Pid() == 0; });
}

bool ServiceEntry::Start() const {
  machine_.Enter();
  ScHandle manager(OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  ScHandle service(OpenService(manager.get(), name_.c_str(), SERVICE_ALL_ACCESS));
  return service && StartService(service.get(), 0, nullptr);
}

DWORD ServiceEntry::Control(DWORD code) const {
  machine_.Enter();
  ScHandle manager(OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  ScHandle service(OpenService(manager.get(), name_.c_str(), SERVICE_ALL_ACCESS));
  SERVICE_STATUS status{};
  return service && ControlService(service.get(), code, &status) ? status.dwCurrentState : 0;
}

DWORD ServiceEntry::State() const {
  machine_.Enter();
  ScHandle manager(OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  ScHandle service(OpenService(manager.get(), name_.c_str(), SERVICE_ALL_ACCESS));
  SERVICE_STATUS status{};
  if (service) QueryServiceStatus(service.get(), &status);
  return status.dwCurrentState;
}

DWORD ServiceEntry::Pid() const {
  machine_.Enter();
  ScHandle manager(OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  ScHandle service(OpenService(manager.get(), name_.c_str(), SERVICE_ALL_ACCESS));
  rs::service::ServiceInfo info;
  if (!service || !rs::service::query_service(service.get(), info)) return 0;
  return info.pid;
}

KeeperProcess::KeeperProcess(const TestMachine& machine) {
  machine.Enter();
  keeper_.start_listening("roll_keep", machine.address(), 1048, std::chrono::seconds(15));
}

void KeeperProcess::Stop() { keeper_.stop(SIGTERM); }

void PointToKeeper(const TestMachine& client, const TestMachine& keeper) {
  client.AddHost("keeper", keeper.address());
  client.WriteSharedFile("rollkeep.dat", "keeper\n");
}

std::string ListedServers(const TestMachine& machine) {
  machine.Enter();
  rs::sys::run_process(std::string(RAIDSUITE_BIN_DIR) + "/roll_call", {"3", "hostname"});
  return machine.ReadSharedFile("servlist.dat");
}

bool Serving(const TestMachine& machine) { return rs::test::accepting(machine.address(), 1047); }

}  // namespace srvtest
