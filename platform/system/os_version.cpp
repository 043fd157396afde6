/*
 * Answers version queries from the kernel's uname release, and writes debugger text as single
 * prefixed lines to standard error.
 */
#include "platform/system/os_version.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/system/last_error.h"
#include "platform/system/machine_root.h"

BOOL GetVersionEx(LPOSVERSIONINFO info) {
    if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFO)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    utsname u {};
    unsigned major = 0, minor = 0, build = 0;
    // When uname fails, u stays zeroed, so every number is 0 and szCSDVersion is empty. A release
    // of "6.1.0-13" gives 6, 1 and build 0.
    if (::uname(&u) == 0) std::sscanf(u.release, "%u.%u.%u", &major, &minor, &build);
    info->dwMajorVersion = major;
    info->dwMinorVersion = minor;
    info->dwBuildNumber = build;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::snprintf(info->szCSDVersion, sizeof info->szCSDVersion, "%s", u.sysname);
    return TRUE;
}

void OutputDebugString(LPCSTR text) {
    std::string name = rs::sys::program_path();
    // With no '/', rfind gives npos, and npos + 1 wraps to 0, which keeps the whole path.
    name = name.substr(name.rfind('/') + 1);
    std::string line = "[debug " + name + " " + std::to_string(::getpid()) + "] " + (text ? text : "");
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    line += '\n';
    // One write, so lines of several threads do not mix.
    (void)!::write(2, line.data(), line.size());
}
