#include "platform/system/file_io.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace rs::sys {
namespace {

std::string directory_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_name(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Temporaries are "path.tmpXXXXXX": a name no administrator's copy ("path.backup") shares.
constexpr char kTempMark[] = ".tmp";
constexpr std::size_t kTempRandomLength = 6;  // the XXXXXX

// Removes the temporaries of path that no live writer holds.
void remove_stale_temporaries(const std::string& path) {
    const std::string dir = directory_of(path);
    const std::string prefix = base_name(path) + kTempMark;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    while (const dirent* entry = ::readdir(d)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + kTempRandomLength || name.rfind(prefix, 0) != 0) continue;
        const std::string temp = dir + "/" + name;
        const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(temp.c_str());
        }
        ::close(fd);
    }
    ::closedir(d);
}

// A new temporary beside path, owner-only and locked for as long as this writer lives.
int create_temporary(const std::string& path, std::string& temp) {
    for (;;) {
        temp = path + kTempMark + "XXXXXX";
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat st {};
        if (flock_retry(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0) {
            const int err = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            errno = err;
            return -1;
        }
        if (st.st_nlink > 0) return fd;
        ::close(fd);  // another writer's clean-up took it before the lock: a new one
    }
}
// Forks of this process so far, as its children count them.
std::atomic<unsigned> g_forks{0};
void count_fork() { g_forks.fetch_add(1); }

long long nanoseconds(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

// Gives the file at fd an mtime later than `after_ns` unless it has one already.
bool mtime_after(int fd, long long after_ns) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    if (nanoseconds(st.st_mtim) > after_ns) return true;
    const long long next = after_ns + 1;
    const timespec times[2] = {{0, UTIME_OMIT},
                               {static_cast<time_t>(next / 1000000000LL), static_cast<long>(next % 1000000000LL)}};
    return ::futimens(fd, times) == 0;
}

// replace_file; when `after_ns` is given, the new file's mtime is made later than it before
// the rename, so no reader ever sees the new version with an earlier stamp.
int replace_file_after(const std::string& path, const void* data, std::size_t size, mode_t mode,
                       Durability durability, const long long* after_ns) {
    remove_stale_temporaries(path);
    std::string temp;
    const int fd = create_temporary(path, temp);
    if (fd < 0) return errno;
    int err = 0;
    if (!write_all(fd, data, size) || (after_ns && !mtime_after(fd, *after_ns)) ||
        (durability == Durability::synced && ::fsync(fd) != 0) || ::fchmod(fd, mode) != 0) {
        err = errno;
    }
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && std::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return err;
    }
    if (durability == Durability::synced) {
        // The rename reaches the disk with its directory.
        const int dir_fd = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir_fd >= 0) {
            ::fsync(dir_fd);
            ::close(dir_fd);
        }
    }
    return 0;
}

}  // namespace

int open_regular(const char* path, int flags, mode_t mode) {
    // O_NONBLOCK: a FIFO opened for reading does not wait for a writer, nor one opened for
    // writing for a reader (it fails at once); the kind is judged before anything is read.
    const int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        // A link that leads nowhere stands there: it is no missing file to make or go without.
        struct stat link {};
        if (errno == ENOENT && ::lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) errno = ENOLINK;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = err;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool write_regular(const std::string& path, int flags, const std::string& data, mode_t mode) {
    const int fd = open_regular(path, flags | O_WRONLY, mode);
    if (fd < 0) return false;
    bool ok = write_all(fd, data.data(), data.size());
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    errno = err;
    return ok;
}

std::string open_error_text(int err) {
    switch (err) {
    case EINVAL:
    case ENXIO:  // a FIFO opened for writing that no one reads
        return "it is not a regular file (a FIFO or a device)";
    case EISDIR: return "it is a directory";
    case EFBIG: return "it is too large";
    case ENOLINK: return "it is a link that leads nowhere";
    default: return std::strerror(err);
    }
}

std::string open_fault(const std::string& path, int flags) {
    const int fd = open_regular(path, flags);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    return errno == ENOENT ? std::string() : open_error_text(errno);
}

bool stands_at(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

bool read_bounded_file(const std::string& path, std::size_t limit, std::string& out) {
    const int fd = open_regular(path, O_RDONLY);
    if (fd < 0) return false;
    out.clear();
    struct stat st {};
    const bool sized = ::fstat(fd, &st) == 0;
    if (!sized || static_cast<std::uint64_t>(st.st_size) > limit) {
        const int err = sized ? EFBIG : errno;
        ::close(fd);
        errno = err;
        return false;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            errno = err;
            return false;
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > limit) {
            // It grew since: no more than the limit is ever read.
            ::close(fd);
            out.clear();
            errno = EFBIG;
            return false;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

bool write_all(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool append_whole(int fd, const void* data, std::size_t size) {
    struct stat before {};
    if (::fstat(fd, &before) != 0) return false;
    if (write_all(fd, data, size)) return true;
    const int err = errno;
    // Should the cut fail too, the readers skip what is not a whole record.
    [[maybe_unused]] const int cut = ::ftruncate(fd, before.st_size);
    errno = err;
    return false;
}

bool append_bounded(const char* path, const char* older, std::uint64_t bound, mode_t mode,
                    const void* data, std::size_t size) {
    struct stat current {};
    if (::stat(path, &current) == 0 && current.st_size > 0 &&
        static_cast<std::uint64_t>(current.st_size) + size > bound) {
        ::rename(path, older);
    }
    const int fd = open_regular(path, O_WRONLY | O_APPEND | O_CREAT, mode);
    if (fd < 0) return false;
    const bool ok = append_whole(fd, data, size);
    const int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}

int flock_retry(int fd, int op) {
    int r;
    do {
        r = ::flock(fd, op);
    } while (r != 0 && errno == EINTR);
    return r;
}

int open_lock_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    // One made before lock files were owner-only becomes so.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0 && st.st_uid == ::geteuid()) {
        ::fchmod(fd, 0600);
    }
    return fd;
}

FileLock::FileLock(const std::string& path) {
    fd_ = open_lock_file(path);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    flock_retry(fd_, LOCK_EX);
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

HeldLockFile::~HeldLockFile() {
    if (fd_ >= 0) ::close(fd_);
}

int HeldLockFile::lock() {
    static const bool counting_forks = ::pthread_atfork(nullptr, nullptr, count_fork) == 0;
    // A forked child shares the parent's open file description, and with it the parent's lock.
    if (fd_ >= 0 && (!counting_forks || opened_after_ != g_forks.load())) {
        ::close(fd_);
        fd_ = -1;
    }
    for (;;) {
        if (fd_ < 0) {
            fd_ = open_lock_file(path_);
            if (fd_ < 0) return errno;
            opened_after_ = g_forks.load();
        }
        if (flock_retry(fd_, LOCK_EX) != 0) return errno;
        // A lock on a file no longer under its name excludes no one who opens the name.
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && st.st_nlink > 0) return 0;
        ::close(fd_);
        fd_ = -1;
    }
}

void HeldLockFile::unlock() {
    if (fd_ >= 0) flock_retry(fd_, LOCK_UN);
}

int replace_file(const std::string& path, const void* data, std::size_t size, mode_t mode,
                 Durability durability) {
    return replace_file_after(path, data, size, mode, durability, nullptr);
}

FileStamp file_stamp(const std::string& path) {
    struct stat st {};
    FileStamp s;
    if (::stat(path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime_ns = nanoseconds(st.st_mtim);
    s.ctime_ns = nanoseconds(st.st_ctim);
    return s;
}

int replace_stamped(const std::string& path, const std::string& data, mode_t mode,
                    Durability durability, const FileStamp& previous, FileStamp& written) {
    const long long after = previous.exists ? previous.mtime_ns : -1;
    const int err = replace_file_after(path, data.data(), data.size(), mode, durability, &after);
    written = err == 0 ? file_stamp(path) : FileStamp{};
    return err;
}

}  // namespace rs::sys
