/*
 * Resolves a library name to one absolute file and wraps dlopen, dlsym and dlclose in Win32-style
 * calls that set the last error on failure. find_library decides where to look, and find_at tries
 * each candidate file name in one directory. LoadLibrary loads only a path that find_library has
 * found. GetModuleFileName answers only for the running program.
 */
#include "platform/system/module.h"

#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/system/last_error.h"
#include "platform/system/machine_root.h"

namespace rs::sys {
namespace {

bool is_file(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> file_names(const std::string& name) {
    std::vector<std::string> names = {name};
    // The extension test ignores case, but the base keeps its spelling: "Language.DLL" also tries
    // "libLanguage.so".
    if (name.size() > 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".dll") == 0) {
        names.push_back("lib" + name.substr(0, name.size() - 4) + ".so");
    }
    return names;
}

// The file of an absolute path, tried with each file name of its last component.
std::string find_at(const std::string& path) {
    size_t slash = path.rfind('/');
    // For "/x.dll", dir is empty and the path tried is still "/x.dll".
    std::string dir = path.substr(0, slash);
    for (const auto& n : file_names(path.substr(slash + 1))) {
        if (is_file(dir + "/" + n)) return dir + "/" + n;
    }
    return {};
}

}  // namespace

std::string find_library(const std::string& name) {
    if (name.empty()) return {};
    // A backslash counts as a directory, so "sub\\a.dll" is mapped to "sub/a.dll".
    const bool has_dir = name.find('/') != std::string::npos || name.find('\\') != std::string::npos;
    const std::string mapped = has_dir ? map_path(name) : name;
    if (!mapped.empty() && mapped.front() == '/') return find_at(mapped);
    // A bare name, or a relative path: below the program's directory or System32.
    for (const std::string& dir : {program_dir(), map_path(machine_root() + "/System32")}) {
        // Mapping the joined path matches each existing component below the root without regard to
        // case.
        std::string found = find_at(map_path(dir + "/" + mapped));
        if (!found.empty()) return found;
    }
    return {};
}

}  // namespace rs::sys

HMODULE LoadLibrary(LPCSTR name) {
    std::string path = rs::sys::find_library(name ? name : "");
    // Always an absolute path: dlopen must not search on its own.
    void* h = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return static_cast<HMODULE>(h);
}

BOOL FreeLibrary(HMODULE module) {
    if (!module || ::dlclose(module) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR symbol) {
    if (!module || !symbol) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ::dlerror();
    void* p = ::dlsym(module, symbol);
    if (!p) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(p);
}

DWORD GetModuleFileName(HMODULE module, LPSTR file_name, DWORD size) {
    // Any non-null module gets an empty path and so fails.
    const std::string path = module ? std::string() : rs::sys::program_path();
    if (path.empty() || !file_name || size == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Copying stops at size - 1 so the terminator fits. With size 4 and "/usr/bin/x", "/us" is
    // copied, 3 is returned and ERROR_INSUFFICIENT_BUFFER is set.
    DWORD n = static_cast<DWORD>(std::min<size_t>(path.size(), size - 1));
    std::memcpy(file_name, path.data(), n);
    file_name[n] = '\0';
    if (n < path.size()) SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return n;
}
