/*
 * Keeps each service's entry as a registry key under kServicesKey in HKEY_LOCAL_MACHINE, reading,
 * creating, flagging and removing it. Each function opens its own key, so they share no state.
 * Creation first claims the name by making the bare subkey, then fills its values through a second
 * open. A missing key surfaces as ERROR_SERVICE_DOES_NOT_EXIST.
 */
#include "platform/service/service_entry.h"

#include "platform/system/registry.h"

namespace rs::service::detail {

std::string service_key(const std::string& name) { return std::string(kServicesKey) + "\\" + name; }

namespace {

// Only ERROR_FILE_NOT_FOUND is translated; every other registry code, ERROR_SUCCESS included,
// passes through unchanged.
DWORD as_service_error(LONG rc) {
    return rc == static_cast<LONG>(ERROR_FILE_NOT_FOUND) ? ERROR_SERVICE_DOES_NOT_EXIST
                                                         : static_cast<DWORD>(rc);
}

}  // namespace

DWORD read_service_entry(const std::string& name, ServiceEntry* entry) {
    rs::sys::RegKey key;
    LONG rc = key.open(HKEY_LOCAL_MACHINE, service_key(name), KEY_READ);
    if (rc != ERROR_SUCCESS) return as_service_error(rc);
    std::optional<DWORD> type = key.get_dword("Type");
    // A key without a Type value reads as no service at all, which also keeps it out of
    // service_entry_names.
    if (!type) return ERROR_SERVICE_DOES_NOT_EXIST;
    entry->name = name;
    entry->type = *type;
    entry->start_type = key.get_dword("Start").value_or(SERVICE_DEMAND_START);
    entry->error_control = key.get_dword("ErrorControl").value_or(SERVICE_ERROR_NORMAL);
    entry->image_path = key.get_string("ImagePath").value_or("");
    // Absent values take defaults: DisplayName falls back to the name itself, ObjectName to
    // LocalSystem, DeleteFlag to 0.
    entry->display_name = key.get_string("DisplayName").value_or(name);
    entry->account = key.get_string("ObjectName").value_or("LocalSystem");
    entry->delete_flag = key.get_dword("DeleteFlag").value_or(0) != 0;
    return NO_ERROR;
}

DWORD create_service_entry(const ServiceEntry& entry) {
    rs::sys::RegKey services;
    LONG rc = services.create(HKEY_LOCAL_MACHINE, kServicesKey);
    if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
    HKEY raw = nullptr;
    DWORD disposition = 0;
    // The raw call reports whether the key was new, so an existing key of that name, service or
    // not, yields ERROR_SERVICE_EXISTS with none of its values touched.
    rc = RegCreateKeyEx(services.get(), entry.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &raw, &disposition);
    if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
    RegCloseKey(raw);
    if (disposition != REG_CREATED_NEW_KEY) return ERROR_SERVICE_EXISTS;

    rs::sys::RegKey key;
    rc = key.open(HKEY_LOCAL_MACHINE, service_key(entry.name), KEY_ALL_ACCESS);
    if (rc == ERROR_SUCCESS) rc = key.set_dword("Type", entry.type);
    if (rc == ERROR_SUCCESS) rc = key.set_dword("Start", entry.start_type);
    if (rc == ERROR_SUCCESS) rc = key.set_dword("ErrorControl", entry.error_control);
    if (rc == ERROR_SUCCESS) rc = key.set_string("ImagePath", entry.image_path, REG_EXPAND_SZ);
    if (rc == ERROR_SUCCESS) rc = key.set_string("DisplayName", entry.display_name);
    if (rc == ERROR_SUCCESS) rc = key.set_string("ObjectName", entry.account);
    // Any failed open or write deletes the whole new key, so no half-written entry lingers; the
    // first failing code is returned.
    if (rc != ERROR_SUCCESS) {
        key.close();
        RegDeleteTree(HKEY_LOCAL_MACHINE, service_key(entry.name).c_str());
    }
    return static_cast<DWORD>(rc);
}

// A missing key gives ERROR_SERVICE_DOES_NOT_EXIST rather than being created.
DWORD mark_service_for_delete(const std::string& name) {
    rs::sys::RegKey key;
    LONG rc = key.open(HKEY_LOCAL_MACHINE, service_key(name), KEY_ALL_ACCESS);
    if (rc == ERROR_SUCCESS) rc = key.set_dword("DeleteFlag", 1);
    return as_service_error(rc);
}

DWORD delete_service_entry(const std::string& name) {
    return as_service_error(RegDeleteTree(HKEY_LOCAL_MACHINE, service_key(name).c_str()));
}

DWORD service_entry_names(std::vector<std::string>* names) {
    names->clear();
    rs::sys::RegKey services;
    const LONG rc = services.open(HKEY_LOCAL_MACHINE, kServicesKey, KEY_READ);
    // No Services key is a machine without services; anything else is the registry failing.
    if (rc == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) return NO_ERROR;
    if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
    for (const std::string& sub : services.subkeys()) {
        ServiceEntry entry;
        // A subkey that does not read back as a service is skipped without failing the listing.
        if (read_service_entry(sub, &entry) == NO_ERROR) names->push_back(sub);
    }
    return NO_ERROR;
}

}  // namespace rs::service::detail
