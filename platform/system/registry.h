// The registry of the machine root: HKEY_LOCAL_MACHINE, kept in the readable text file
// $SystemRoot/System32/config/registry.txt. Every call sees the other processes' changes;
// writers are serialised by a lock file and replace the file atomically (temporary + rename).
//
// Key and value names are case-insensitive and keep the case they were created with; subkeys
// enumerate in name order, values in the order they were first set. Results are Win32 error
// numbers: ERROR_FILE_NOT_FOUND (2) for a missing key or value, ERROR_ACCESS_DENIED (5) for a
// handle without the right or a key that still has subkeys (RegDeleteKey), ERROR_MORE_DATA (234)
// when a buffer is too small (the size needed is returned), ERROR_NO_MORE_ITEMS (259) past the
// last item, ERROR_INVALID_HANDLE (6), ERROR_KEY_DELETED (1018), ERROR_REGISTRY_CORRUPT (1015)
// when the file cannot be read or lacks the keys every machine's registry is written with (it is
// then never overwritten); a change that would delete one of those keys is ERROR_ACCESS_DENIED.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/win32_types.h"

LONG RegOpenKeyEx(HKEY key, LPCSTR sub_key, DWORD options, REGSAM desired, PHKEY result);
// class_name may be null; disposition (may be null) gets REG_CREATED_NEW_KEY or
// REG_OPENED_EXISTING_KEY. Missing parent keys are created too.
LONG RegCreateKeyEx(HKEY key, LPCSTR sub_key, DWORD reserved, LPSTR class_name, DWORD options,
                    REGSAM desired, LPSECURITY_ATTRIBUTES security, PHKEY result,
                    LPDWORD disposition);
LONG RegCloseKey(HKEY key);

// data null: the size goes to *data_size (when given) and the call succeeds.
// *data_size too small: ERROR_MORE_DATA and *data_size = the size needed.
LONG RegQueryValueEx(HKEY key, LPCSTR value_name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                     LPDWORD data_size);
// Stores the bytes as given (a REG_SZ keeps the terminator the caller counted).
LONG RegSetValueEx(HKEY key, LPCSTR value_name, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD data_size);
LONG RegDeleteValue(HKEY key, LPCSTR value_name);
// Deletes a key without subkeys (ERROR_ACCESS_DENIED when it has some).
LONG RegDeleteKey(HKEY key, LPCSTR sub_key);
// Deletes a key with all its subkeys and values (sub_key null or "": the key's contents).
LONG RegDeleteTree(HKEY key, LPCSTR sub_key);

// name_size: in characters, terminator included on input, excluded on output.
LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD reserved,
                  LPSTR class_name, LPDWORD class_size, PFILETIME last_write_time);
LONG RegEnumValue(HKEY key, DWORD index, LPSTR value_name, LPDWORD value_name_size,
                  LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD data_size);

namespace rs::sys {

// One value as stored.
struct RegValue {
    std::string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// An open key, closed on destruction. The calls mirror the Win32 ones and return their codes.
class RegKey {
public:
    RegKey() = default;
    ~RegKey() { close(); }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    LONG open(HKEY parent, const std::string& path, REGSAM access = KEY_READ);
    LONG create(HKEY parent, const std::string& path, REGSAM access = KEY_ALL_ACCESS,
                const char* class_name = nullptr);
    void close();
    HKEY get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }

    // REG_SZ or REG_EXPAND_SZ as text (without its terminator), else nullopt.
    std::optional<std::string> get_string(const std::string& name) const;
    // REG_DWORD, else nullopt.
    std::optional<DWORD> get_dword(const std::string& name) const;
    std::optional<RegValue> get_value(const std::string& name) const;
    LONG set_string(const std::string& name, const std::string& value, DWORD type = REG_SZ);
    LONG set_dword(const std::string& name, DWORD value);
    std::vector<std::string> subkeys() const;
    std::vector<RegValue> values() const;

private:
    HKEY key_ = nullptr;
};

// A machine's registry is some KiB: a file far larger is none that it wrote (a sparse one of
// gigabytes would hold every program reading it), and is not read.
inline constexpr std::size_t kRegistryFileLimit = std::size_t{64} << 20;

// The registry file of the current machine root, and of a given one (nothing is created).
std::string registry_file();
std::string registry_file_of(const std::string& root);
// Writes the registry of a root, when it has none yet one with the keys of every machine (the
// event sources' and the machine identity's): what makes the root a machine
// (platform/system/machine_check.h). ERROR_SUCCESS or the registry's error.
LONG create_registry(const std::string& root);

}  // namespace rs::sys
