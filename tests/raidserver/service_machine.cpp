#include "tests/raidserver/service_machine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "platform/service/manager.h"
#include "platform/system/process.h"

namespace srvtest {

namespace {

using rs::service::ScHandle;

bool Accepting(const std::string& address, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

bool Eventually(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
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
  rs::sys::SpawnOptions options;
  options.quiet = true;
  process_ = rs::sys::spawn_process(std::string(RAIDSUITE_BIN_DIR) + "/roll_keep", {}, options);
  if (process_ == nullptr ||
      !Eventually([&] { return Accepting(machine.address(), 1048); })) {
    throw std::runtime_error("roll_keep does not listen on " + machine.address());
  }
}

KeeperProcess::~KeeperProcess() { Stop(); }

void KeeperProcess::Stop() {
  if (process_ == nullptr) return;
  ::kill(rs::sys::process_id(process_), SIGTERM);
  WaitForSingleObject(process_, 10000);
  CloseHandle(process_);
  process_ = nullptr;
}

void PointToKeeper(const TestMachine& client, const TestMachine& keeper) {
  client.AddHost("keeper", keeper.address());
  client.WriteSharedFile("rollkeep.dat", "keeper\n");
}

std::string ListedServers(const TestMachine& machine) {
  machine.Enter();
  rs::sys::run_process(std::string(RAIDSUITE_BIN_DIR) + "/roll_call", {"3", "hostname"});
  return machine.ReadSharedFile("servlist.dat");
}

bool Serving(const TestMachine& machine) { return Accepting(machine.address(), 1047); }

}  // namespace srvtest
