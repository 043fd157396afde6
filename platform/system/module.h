// Dynamic libraries by name: language.dll, idebridge.dll and the gateway plug-ins.
//
// A bare name or a relative path is looked up below the program's own directory, then below
// $SystemRoot/System32; never in the current directory. An absolute path (Windows paths map
// below the root) is loaded as given. The file name is tried as written and, when it ends in
// ".dll", also as lib<name>.so.
#pragma once

#include <string>

#include "platform/system/win32_types.h"

// nullptr with ERROR_MOD_NOT_FOUND when no file loads.
HMODULE LoadLibrary(LPCSTR name);
BOOL FreeLibrary(HMODULE module);
// nullptr with ERROR_PROC_NOT_FOUND when the symbol is missing.
FARPROC GetProcAddress(HMODULE module, LPCSTR symbol);
// The running program's file (module nullptr; a library's handle fails with
// ERROR_INVALID_HANDLE). Returns the length copied (truncated to size - 1).
DWORD GetModuleFileName(HMODULE module, LPSTR file_name, DWORD size);

namespace rs::sys {

// Casts a looked-up symbol to its function type.
template <typename Fn>
Fn proc_as(FARPROC p) {
    return reinterpret_cast<Fn>(p);
}

// Closes the library on destruction.
class Library {
public:
    Library() = default;
    explicit Library(const std::string& name) : module_(LoadLibrary(name.c_str())) {}
    ~Library() {
        if (module_) FreeLibrary(module_);
    }
    Library(Library&& o) noexcept : module_(o.module_) { o.module_ = nullptr; }
    Library& operator=(Library&& o) noexcept {
        if (this != &o) {
            if (module_) FreeLibrary(module_);
            module_ = o.module_;
            o.module_ = nullptr;
        }
        return *this;
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    HMODULE get() const { return module_; }
    explicit operator bool() const { return module_ != nullptr; }
    template <typename Fn>
    Fn symbol(const char* name) const {
        return module_ ? proc_as<Fn>(GetProcAddress(module_, name)) : nullptr;
    }

private:
    HMODULE module_ = nullptr;
};

// The file a module name would load from, or "" (for tools and messages).
std::string find_library(const std::string& name);

}  // namespace rs::sys
