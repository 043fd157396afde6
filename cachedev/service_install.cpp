#include "cachedev/service_install.h"

#include <string>

#include "platform/service/manager.h"
#include "platform/system/eventlog.h"
#include "platform/system/machine_root.h"
#include "platform/system/registry.h"

namespace {

constexpr DWORD kTypesSupported = 7;

// The running executable as the service's image path; quoted when it holds a blank, so that
// the manager cannot take a part of it for another program.
std::string own_image_path() {
    const std::string path = rs::sys::program_path();
    return path.find(' ') == std::string::npos ? path : "\"" + path + "\"";
}

}  // namespace

int IsServiceInstalled(const char* name) {
    rs::service::ScHandle manager(OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) return 0;
    rs::service::ScHandle service(OpenService(manager.get(), name, SERVICE_QUERY_CONFIG));
    return service ? 1 : 0;
}

int InstallService(const char* name) {
    if (IsServiceInstalled(name)) return 1;
    rs::service::ScHandle manager(OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) return 0;
    const std::string image = own_image_path();
    rs::service::ScHandle service(CreateService(manager.get(), name, name, SERVICE_ALL_ACCESS,
                                                SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                                SERVICE_ERROR_NORMAL, image.c_str(), nullptr, nullptr,
                                                "", nullptr, nullptr));
    if (!service) return 0;
    // Without the source's key the service still works; its events then lack the source entry.
    rs::sys::register_event_source_entry(name, rs::sys::program_path(), kTypesSupported);
    return 1;
}

int RemoveService(const char* name) {
    if (!IsServiceInstalled(name)) return 1;
    rs::service::ScHandle manager(OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) return 0;
    rs::service::ScHandle service(OpenService(manager.get(), name, SERVICE_STOP | DELETE));
    if (!service) return 0;
    SERVICE_STATUS status{};
    ControlService(service.get(), SERVICE_CONTROL_STOP, &status);  // a stopped service refuses it
    if (!DeleteService(service.get())) return 0;
    rs::sys::RegKey sources;
    if (sources.open(HKEY_LOCAL_MACHINE, rs::sys::kEventLogSourcesKey, KEY_ALL_ACCESS) == ERROR_SUCCESS) {
        RegDeleteKey(sources.get(), name);
    }
    return 1;
}
