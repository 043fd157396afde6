// A service of the current machine root's manager, named for each call: what the program
// tests do to the services they install.
#pragma once

#include <string>

#include "platform/service/manager.h"

namespace rs::test {

// Creates the entry (own process, normal error control) with the image as its command line.
bool create_service(const std::string& name, const std::string& image,
                    DWORD start_type = SERVICE_DEMAND_START);
bool start_service(const std::string& name);
// The state the service reports after the control; 0 when the control failed.
DWORD control_service(const std::string& name, DWORD code);
// The status the manager reports (all zero when there is no such service).
SERVICE_STATUS service_status(const std::string& name);
// The process that runs the service, 0 when none.
DWORD service_pid(const std::string& name);

// ControlService on an open handle: its error (0 on success), the status it answered in *out.
DWORD control_error(SC_HANDLE service, DWORD code, SERVICE_STATUS* out = nullptr);

}  // namespace rs::test
