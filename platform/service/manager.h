// The service control manager of the machine root. It has no daemon of its own: service
// entries live in the registry under SYSTEM\CurrentControlSet\Services\<name> (ImagePath,
// DisplayName, Start, Type, ErrorControl, ObjectName), a running service answers controls and
// status queries through its control socket, and its last reported status is kept under the
// root ($SystemRoot/services/<name>/status), so every process of the machine sees the same
// services.
//
// A manager handle belongs to the machine root that was current when OpenSCManager ran. Names
// are case-insensitive. Failures return FALSE or null with the Win32 error in GetLastError():
//   1060 ERROR_SERVICE_DOES_NOT_EXIST      1073 ERROR_SERVICE_EXISTS
//   1056 ERROR_SERVICE_ALREADY_RUNNING     1062 ERROR_SERVICE_NOT_ACTIVE
//   1052 ERROR_INVALID_SERVICE_CONTROL     1061 ERROR_SERVICE_CANNOT_ACCEPT_CTRL
//   1072 ERROR_SERVICE_MARKED_FOR_DELETE   1053 ERROR_SERVICE_REQUEST_TIMEOUT
//   1058 ERROR_SERVICE_DISABLED            1067 ERROR_PROCESS_ABORTED (the process died)
//      5 ERROR_ACCESS_DENIED (the handle lacks the right)   6 ERROR_INVALID_HANDLE
//    123 ERROR_INVALID_NAME                 87 ERROR_INVALID_PARAMETER
// A start or a control has 30 s to be answered (ERROR_SERVICE_REQUEST_TIMEOUT after that), or
// the milliseconds of REG_DWORD ServicesPipeTimeout under SYSTEM\CurrentControlSet\Control.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/service/service_types.h"

// machine_name must be null or empty (this machine); database null or SERVICES_ACTIVE_DATABASE.
SC_HANDLE OpenSCManager(LPCSTR machine_name, LPCSTR database_name, DWORD desired_access);

// account null means "LocalSystem"; load-order group, tag, dependencies and password are
// accepted and not kept (*tag_id becomes 0). The image path is stored as REG_EXPAND_SZ.
SC_HANDLE CreateService(SC_HANDLE manager, LPCSTR service_name, LPCSTR display_name,
                        DWORD desired_access, DWORD service_type, DWORD start_type,
                        DWORD error_control, LPCSTR binary_path_name, LPCSTR load_order_group,
                        LPDWORD tag_id, LPCSTR dependencies, LPCSTR service_start_name,
                        LPCSTR password);
SC_HANDLE OpenService(SC_HANDLE manager, LPCSTR service_name, DWORD desired_access);

// Starts the image path after "%SystemRoot%" expansion as a detached process (its own
// session, standard output and error appended to $SystemRoot/services/<name>/output.log by
// its watcher, which also records its end when it did not report SERVICE_STOPPED) and
// returns once its dispatcher has taken the service, which is then SERVICE_START_PENDING or
// further. The arguments reach the service main after the service name.
BOOL StartService(SC_HANDLE service, DWORD argc, LPCSTR* argv);

// Sends a control and answers the status the service reported after handling it.
// SERVICE_CONTROL_SHUTDOWN delivers the system shutdown to that service's process, as SIGPWR.
BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status);
BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status);

// Deletes the entry; a running service is marked for delete and its entry goes when it stops.
BOOL DeleteService(SC_HANDLE service);
BOOL CloseServiceHandle(SC_HANDLE handle);

namespace rs::service {

// Owns an SC_HANDLE; closes it on destruction.
class ScHandle {
public:
    ScHandle() = default;
    explicit ScHandle(SC_HANDLE h) : h_(h) {}
    ~ScHandle() { reset(); }
    ScHandle(ScHandle&& other) noexcept : h_(other.release()) {}
    ScHandle& operator=(ScHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ScHandle(const ScHandle&) = delete;
    ScHandle& operator=(const ScHandle&) = delete;

    SC_HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    SC_HANDLE release() {
        SC_HANDLE h = h_;
        h_ = nullptr;
        return h;
    }
    void reset(SC_HANDLE h = nullptr) {
        if (h_ != nullptr) CloseServiceHandle(h_);
        h_ = h;
    }

private:
    SC_HANDLE h_ = nullptr;
};

// One service entry of the manager's root with its status (the front tool's list and boot).
struct ServiceInfo {
    std::string name;
    std::string display_name;
    std::string image_path;  // as stored, before expansion
    std::string account;
    DWORD start_type = SERVICE_DEMAND_START;
    DWORD error_control = SERVICE_ERROR_NORMAL;
    bool marked_for_delete = false;
    SERVICE_STATUS status{};
    bool status_readable = true;  // false: this user may not read the service's state
    DWORD pid = 0;  // 0 when no process runs it
    bool watcher_gone = false;  // its process runs without the watcher that records its end
};

// Every service entry of the manager's root, in name order. Needs SC_MANAGER_ENUMERATE_SERVICE.
bool enumerate_services(SC_HANDLE manager, std::vector<ServiceInfo>& services);
// The entry and status of one open service. Needs SERVICE_QUERY_CONFIG and _QUERY_STATUS.
bool query_service(SC_HANDLE service, ServiceInfo& info);

// A process that runs a service of the current machine root, known from the service's own
// directory (its lock and last status) without the registry, as a power-off knows what runs.
struct ServiceProcess {
    std::string name;  // as the registry names it; in lower case (its directory's) without it
    DWORD pid = 0;
};
std::vector<ServiceProcess> running_service_processes();
// Whether some process still holds a service of the current machine root: its service process,
// or the watcher that records the end of a process that has gone.
bool any_service_held();
// Hands such a process the system shutdown through its control socket (SERVICE_CONTROL_SHUTDOWN,
// as ControlService does, without the registry) and returns once its handlers have run: 0, or
// the error of the control.
DWORD deliver_system_shutdown(const ServiceProcess& process);

// The file that receives the service's standard output and error when the manager starts it.
std::string service_log_file(const std::string& root, const std::string& name);

}  // namespace rs::service
