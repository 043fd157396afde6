#include "platform/system/file_change_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>

namespace rs::sys {

FileChangeWatch::FileChangeWatch(int fd) {
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0) return;
    // The link of the descriptor leads to the open file itself, whatever its name is now.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (::inotify_add_watch(watch, path.c_str(), IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE) < 0) {
        ::close(watch);
        return;
    }
    fd_ = watch;
}

FileChangeWatch::~FileChangeWatch() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileChangeWatch::wait(int real_ms) {
    pollfd ready{fd_, POLLIN, 0};
    // A signal ends the sleep early as well: the caller looks again and works out what is left.
    if (::poll(&ready, 1, real_ms) <= 0) return false;
    // Every change so far is seen: the events go.
    alignas(inotify_event) char events[4096];
    while (::read(fd_, events, sizeof events) > 0) {
    }
    return true;
}

}  // namespace rs::sys
