#pragma once
// Whole-file reads and crash-safe replacement, for every file the machine keeps (registry,
// emulator state, password file, server list, service status), and the stamp by which a
// process keeps such a file's decoded content between reads.

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace rs::sys {

// Opens a file that a program keeps or reads by its name, never waiting and only as a regular
// file: a FIFO, a device or a directory in its place is refused at once (errno EISDIR for a
// directory, EINVAL for another kind) instead of holding the program in open() or in a read.
// A link that leads nowhere is no missing file: ENOLINK, not ENOENT.
// `flags` as open(2) takes them (O_CLOEXEC is added). The descriptor, or -1 with errno set.
// System calls only.
int open_regular(const char* path, int flags, mode_t mode = 0);
inline int open_regular(const std::string& path, int flags, mode_t mode = 0) {
    return open_regular(path.c_str(), flags, mode);
}

// What a failed open_regular or read of a file by its name found, for a program's message:
// "it is not a regular file (a FIFO or a device)", "it is a directory", "it is too large" (EFBIG),
// "it is a link that leads nowhere" (ENOLINK) or the system's text for the error.
std::string open_error_text(int err);
// What stands at `path` that open_regular cannot open with `flags`, in open_error_text's words;
// "" when it opens, or when nothing stands there. It never waits: a FIFO is judged, not read.
std::string open_fault(const std::string& path, int flags = O_RDONLY);
// True when anything stands at `path` (a link too, one that leads nowhere or in a loop), or
// what stands there cannot be looked at: the open that follows names it.
bool stands_at(const std::string& path);

// Writes `data` to the regular file at `path`, opened for writing with `flags` (O_APPEND,
// O_TRUNC, O_CREAT with `mode`) as open_regular opens it. False, with errno set, when it could
// not be opened or not every byte was written.
bool write_regular(const std::string& path, int flags, const std::string& data, mode_t mode = 0666);

// Reads the file (a regular file alone, as open_regular opens it) when it holds no more than
// `limit` bytes: a larger one is refused (EFBIG) unread, so that no file can hold a program
// for the time of reading gigabytes, nor fill its memory. Every whole read goes through here,
// with a bound far above the file's use. False when it cannot be opened or read; errno says
// why (ENOENT for a missing file). `out` is left as it was when the file cannot be opened,
// and empty after another failure.
bool read_bounded_file(const std::string& path, std::size_t limit, std::string& out);

// Writes every byte, going on after short writes and interrupted calls.
bool write_all(int fd, const void* data, std::size_t size);

// Appends a record to a file opened for appending, every byte or none: after a short write (a
// full disk, a file-size limit) the file is cut back to its length before, so no torn record
// stays for the next one to follow. The caller keeps other writers out meanwhile. False, with
// errno set, when the record was not written.
bool append_whole(int fd, const void* data, std::size_t size);

// Appends a record whole (as append_whole) to the file at `path`, created with `mode`. A log
// kept this way stays within `bound` bytes: when the record would take the file past it, the
// file's records first move to `older` (replacing those there), so the oldest records go and
// no record is cut; a record longer than the bound alone fills a file of its own. The caller
// keeps other writers out meanwhile. System calls only, so a process forked from a threaded
// one may call it. False, with errno set, when the record was not written.
bool append_bounded(const char* path, const char* older, std::uint64_t bound, mode_t mode,
                    const void* data, std::size_t size);

enum class Durability { cached, synced };

// Replaces path with data: written to a new temporary file beside it ("path.tmpXXXXXX", owner-only
// until it takes `mode` just before the rename), then renamed over path, so a reader sees the
// old content or the new one whole and a failure leaves the old file as it was. Temporaries
// of path that a writer killed mid-replace left behind go first (a writer holds a lock on its
// own while it lives). `synced` also puts the data and the rename on the disk before
// returning. Returns 0, or the errno of the step that failed.
int replace_file(const std::string& path, const void* data, std::size_t size, mode_t mode,
                 Durability durability);

// flock(2) that goes on after interrupted waits. Returns 0, or -1 with errno set.
int flock_retry(int fd, int op);

// Opens a lock file (created when missing) owner-only, so another user can neither write it
// nor take a lock on it through a read-only handle and stall its owners. The descriptor, or
// -1 with errno set.
int open_lock_file(const std::string& path);

// An exclusive lock on a lock file (created when missing), held until destruction. flock
// serialises processes and, since every FileLock opens its own file description, threads too.
class FileLock {
public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool ok() const { return fd_ >= 0; }
    int error() const { return error_; }  // the errno of a failed open

private:
    int fd_ = -1;
    int error_ = 0;
};

// A lock file kept open between locks, for a lock taken at every command of a busy process:
// lock() opens it once (creating it when missing), and again when it was removed meanwhile,
// then takes the exclusive flock; unlock() gives the flock back. Like FileLock, each one is an
// open file description of its own, so two of them exclude each other in one process too.
class HeldLockFile {
public:
    explicit HeldLockFile(std::string path) : path_(std::move(path)) {}
    ~HeldLockFile();
    HeldLockFile(const HeldLockFile&) = delete;
    HeldLockFile& operator=(const HeldLockFile&) = delete;
    // 0, or the errno of the open or the flock that failed.
    int lock();
    void unlock();

private:
    std::string path_;
    int fd_ = -1;
    unsigned opened_after_ = 0;  // forks of the process before the open
};

inline int replace_file(const std::string& path, const std::string& data, mode_t mode,
                        Durability durability) {
    return replace_file(path, data.data(), data.size(), mode, durability);
}

// Identity of one version of a file that is only ever replaced whole: while the stamp is the
// same, so is the content.
struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtime_ns = 0;
    long long ctime_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp file_stamp(const std::string& path);

// replace_file for a file that processes cache by its stamp; call it under the file's writer
// lock with the stamp of the version it replaces. The file system's clock advances in ticks of
// milliseconds and a new file may get a freed inode number, so two writes within one tick could
// give equal stamps: the new version's mtime is made later than `previous`'s instead. `written`
// gets the new version's stamp. Returns 0, or the errno of the step that failed.
int replace_stamped(const std::string& path, const std::string& data, mode_t mode,
                    Durability durability, const FileStamp& previous, FileStamp& written);

}  // namespace rs::sys
