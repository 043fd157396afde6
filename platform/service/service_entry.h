// (internal) The registry entry of a service: HKLM\SYSTEM\CurrentControlSet\Services\<name>
// with Type, Start, ErrorControl, ImagePath (REG_EXPAND_SZ), DisplayName, ObjectName, and
// DeleteFlag (REG_DWORD 1) while a deleted service still runs, as Windows keeps them.
#pragma once

#include <string>
#include <vector>

#include "platform/service/service_types.h"

namespace rs::service::detail {

struct ServiceEntry {
    std::string name;
    std::string display_name;
    std::string image_path;
    std::string account;
    DWORD type = SERVICE_WIN32_OWN_PROCESS;
    DWORD start_type = SERVICE_DEMAND_START;
    DWORD error_control = SERVICE_ERROR_NORMAL;
    bool delete_flag = false;
};

std::string service_key(const std::string& name);

// 0; ERROR_SERVICE_DOES_NOT_EXIST when there is no key, or the key is no service (no Type).
DWORD read_service_entry(const std::string& name, ServiceEntry* entry);
// 0; ERROR_SERVICE_EXISTS when a key of that name exists (service or not); registry errors.
DWORD create_service_entry(const ServiceEntry& entry);
DWORD mark_service_for_delete(const std::string& name);
DWORD delete_service_entry(const std::string& name);
// The names of the keys below Services that are service entries, in name order; 0, or the
// registry's error (a damaged registry) with no names.
DWORD service_entry_names(std::vector<std::string>* names);

}  // namespace rs::service::detail
