/*
 * Each call opens the service manager and the named service and acts on it. The handles are held
 * in ScHandle values for that call only. Failure comes back as false, 0 or an all-zero status and
 * never as an exception, so tests check the result themselves.
 */
#include "tests/support/service_calls.h"

#include "platform/system/last_error.h"

namespace rs::test {

namespace {

using rs::service::ScHandle;

ScHandle open_service(const std::string& name, DWORD access) {
  ScHandle manager(OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  return ScHandle(OpenService(manager.get(), name.c_str(), access));
}

}  // namespace

bool create_service(const std::string& name, const std::string& image, DWORD start_type) {
  ScHandle manager(OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  ScHandle service(CreateService(manager.get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                 SERVICE_WIN32_OWN_PROCESS, start_type, SERVICE_ERROR_NORMAL,
                                 image.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  // True only when CreateService returned a handle; the handle itself is released with `service`
  // at return.
  return static_cast<bool>(service);
}

bool start_service(const std::string& name) {
  ScHandle service = open_service(name, SERVICE_ALL_ACCESS);
  return service && StartService(service.get(), 0, nullptr);
}

DWORD control_service(const std::string& name, DWORD code) {
  ScHandle service = open_service(name, SERVICE_ALL_ACCESS);
  SERVICE_STATUS status{};
  // The status starts zeroed, and dwCurrentState is read only when both the open and the control
  // succeeded, so any failure answers 0.
  return service && ControlService(service.get(), code, &status) ? status.dwCurrentState : 0;
}

SERVICE_STATUS service_status(const std::string& name) {
  ScHandle service = open_service(name, SERVICE_QUERY_STATUS);
  SERVICE_STATUS status{};
  // When the open fails, no query runs and the zero-initialised status is returned.
  if (service) QueryServiceStatus(service.get(), &status);
  return status;
}

DWORD service_pid(const std::string& name) {
  ScHandle service = open_service(name, SERVICE_ALL_ACCESS);
  rs::service::ServiceInfo info;
  // Both a missing service and a failed query answer 0, so a caller cannot tell them apart from a
  // service without a process.
  if (!service || !rs::service::query_service(service.get(), info)) return 0;
  return info.pid;
}

DWORD control_error(SC_HANDLE service, DWORD code, SERVICE_STATUS* out) {
  SERVICE_STATUS status{};
  const BOOL ok = ControlService(service, code, &status);
  if (out != nullptr) *out = status;
  // GetLastError is read right after ControlService, before any other call can replace it. *out
  // receives the status even when the control failed.
  return ok ? 0 : GetLastError();
}

}  // namespace rs::test
