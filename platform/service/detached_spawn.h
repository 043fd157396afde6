// (internal) Starts a service process detached from its starter: its own session, standard
// input from /dev/null, standard output and error to its watcher (service_watch.h), which
// writes them to output.log; one inherited descriptor kept open (the service lock), every
// other descriptor closed; the signals it has no use for ignored. The watcher, not the
// starter, is its parent, so the starter has nothing to wait for.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/service/service_watch.h"
#include "platform/system/win32_types.h"

namespace rs::service::detail {

struct DetachedLaunch {
    std::string program;            // path of the executable
    std::vector<std::string> argv;  // argv[0] first
    std::vector<std::string> env;   // "NAME=value" entries
    std::string cwd;
    int inherit_fd = -1;
};

// 0 with *pid once the program runs; or the Win32 error of the start (ERROR_FILE_NOT_FOUND,
// ERROR_ACCESS_DENIED, ...).
DWORD spawn_detached(const DetachedLaunch& launch, const ServiceWatch& watch, pid_t* pid);

// An image path as the manager stores it, split into the program (a Linux path: "%SystemRoot%"
// expanded, Windows separators and letter case mapped below the root, "name.exe" naming the
// executable "name") and its arguments. A quoted program may hold blanks.
struct ImageCommand {
    std::string program;
    std::vector<std::string> args;
};
ImageCommand parse_image_path(const std::string& image_path);

}  // namespace rs::service::detail
