// raidsuite svc install: creates the service entries RAID_SERVER and ROLL_KEEPER of the
// current machine root, with their images in the root's System32.
#include <strings.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/service/manager.h"
#include "platform/system/last_error.h"
#include "platform/system/machine_root.h"
#include "raidserver/server_main.h"
#include "tools/raidsuite/svc_install.h"

namespace rs::tool {
namespace {

constexpr const char* kName = "svc";

// Pairs a service entry's name and display name with its program's base name; install_one turns
// the base name into the image System32\<program>.exe under the machine root.
struct ServiceProgram {
  const char* service;
  const char* display_name;
  const char* program;  // its file in System32
};

// The order here is the install order when no names are given, so ROLL_KEEPER's entry is created
// before RAID_SERVER's.
constexpr ServiceProgram kServices[] = {
    {kRegistrationService, "RAID registration server", "roll_keep"},
    {kServerServiceName, "RAID server", "raidserver"},
};

// Matches ignoring case, so "raid_server" picks the same entry as "RAID_SERVER"; the pointer
// refers into the static table and stays valid.
const ServiceProgram* find_service(const std::string& name) {
  for (const ServiceProgram& s : kServices) {
    if (::strcasecmp(s.service, name.c_str()) == 0) return &s;
  }
  return nullptr;
}

// 0 created, 1 failed; an entry that exists already is reported and left alone.
int install_one(SC_HANDLE manager, const ServiceProgram& s, DWORD start_type) {
  // The image keeps %SystemRoot% unexpanded because that is the text stored in the service entry;
  // for "raidserver" it is "%SystemRoot%\System32\raidserver.exe".
  const std::string image = std::string("%SystemRoot%\\System32\\") + s.program + ".exe";
  const std::string file = rs::sys::map_path(rs::sys::executable_name(image));
  std::error_code ec;
  // The error_code overload turns a failing check into "missing" instead of throwing.
  if (!std::filesystem::exists(file, ec)) {
    return failure(kName, std::string("install ") + s.service + ": " + file +
                              " is missing (raidsuite machine init links the programs there)");
  }
  rs::service::ScHandle service(CreateService(manager, s.service, s.display_name, SERVICE_ALL_ACCESS,
                                              SERVICE_WIN32_OWN_PROCESS, start_type,
                                              SERVICE_ERROR_NORMAL, image.c_str(), nullptr,
                                              nullptr, nullptr, nullptr, nullptr));
  if (!service) {
    const DWORD error = GetLastError();
    // An existing entry counts as success, so running install again exits 0; its image and start
    // type stay as they were.
    if (error == ERROR_SERVICE_EXISTS) {
      std::cout << s.service << ": already installed, left as it is\n";
      return 0;
    }
    return failure(kName, std::string("install ") + s.service + ": service call failed (error " +
                              std::to_string(error) + ")");
  }
  std::cout << s.service << ": installed (" << image << ", "
            << (start_type == SERVICE_AUTO_START ? "AUTO_START" : "DEMAND_START") << ")\n";
  return 0;
}

}  // namespace

int run_svc_install(const Args& args) {
  // Defaults to automatic start; "--demand" anywhere, even after the names, applies to every
  // chosen service.
  DWORD start_type = SERVICE_AUTO_START;
  std::vector<const ServiceProgram*> chosen;
  for (const std::string& arg : args) {
    if (arg == "--demand") {
      start_type = SERVICE_DEMAND_START;
    } else if (const ServiceProgram* s = find_service(arg)) {
      chosen.push_back(s);
    } else {
      return usage_error(kName, "install knows RAID_SERVER and ROLL_KEEPER, not '" + arg + "'");
    }
  }
  // With no names given, every entry in kServices is installed.
  if (chosen.empty()) {
    for (const ServiceProgram& s : kServices) chosen.push_back(&s);
  }
  rs::service::ScHandle manager(OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) {
    return failure(kName, "cannot open the service control manager (error " +
                              std::to_string(GetLastError()) + ")");
  }
  // Each chosen service is still tried after one fails; the exit code is 1 if any of them failed.
  int result = 0;
  for (const ServiceProgram* s : chosen) {
    if (install_one(manager.get(), *s, start_type) != 0) result = 1;
  }
  return result;
}

}  // namespace rs::tool
