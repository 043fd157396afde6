// A sleep until a file changes: the kernel wakes the sleeper when any process of the host
// writes to the file (an inotify watch on the open file), and nothing else does, so a waiter
// on state that another process keeps in a file costs nothing while it waits.
#pragma once

namespace rs::sys {

class FileChangeWatch {
public:
    // Watches the file open at fd from now on; ok() is false when the system gives no watch
    // (too many watches of this user): the caller then looks at the file in steps instead.
    explicit FileChangeWatch(int fd);
    ~FileChangeWatch();
    FileChangeWatch(const FileChangeWatch&) = delete;
    FileChangeWatch& operator=(const FileChangeWatch&) = delete;

    bool ok() const { return fd_ >= 0; }
    // Sleeps up to real_ms real milliseconds (-1: no limit) until the file has changed since
    // the watch began or since the last wait that saw a change; true when it has. A signal
    // may end the sleep early (false).
    bool wait(int real_ms);

private:
    int fd_ = -1;
};

}  // namespace rs::sys
