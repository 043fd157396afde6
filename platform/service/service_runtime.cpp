#include "platform/service/service_runtime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "platform/service/launch_env.h"
#include "platform/service/manager_events.h"
#include "platform/system/file_io.h"
#include "platform/system/last_error.h"
#include "platform/system/machine_check.h"
#include "platform/system/machine_root.h"

namespace rs::service::detail {

std::string absolute_machine_root() {
    std::string root = rs::sys::machine_root();
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(root, ec);
    return ec ? root : absolute.lexically_normal().string();
}

bool valid_service_name(const std::string& name) {
    if (name.empty() || name.size() > 256 || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
    }
    return true;
}

std::string service_dir(const std::string& root, const std::string& name) {
    std::string lower = name;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return root + "/services/" + lower;
}

std::string lock_file(const std::string& dir) { return dir + "/lock"; }
std::string watcher_lock_file(const std::string& dir) { return dir + "/watcher"; }
std::string status_file(const std::string& dir) { return dir + "/status"; }
std::string control_socket_name() { return "control"; }
std::string output_log_file(const std::string& dir) { return dir + "/output.log"; }
std::string older_output_log_file(const std::string& dir) { return output_log_file(dir) + ".old"; }

DWORD make_service_dir(const std::string& root, const std::string& dir) {
    if (!rs::sys::is_machine_root(root)) return ERROR_PATH_NOT_FOUND;
    if (!rs::sys::make_dirs(dir)) return rs::sys::win32_error_from_errno(errno);
    // The control socket inside accepts controls from whoever can reach it.
    if (::chmod(dir.c_str(), 0700) != 0) return rs::sys::win32_error_from_errno(errno);
    return NO_ERROR;
}

namespace {

struct flock whole_file_lock(short type) {
    struct flock lk {};
    lk.l_type = type;
    lk.l_whence = SEEK_SET;
    lk.l_start = 0;
    lk.l_len = 0;
    return lk;
}

// A service's lock and status record are the manager's own files: a directory, FIFO or link put
// in one's place goes, so that it keeps the service neither from starting nor from reporting.
void clear_non_file(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
}

}  // namespace

DWORD ServiceLock::acquire(const std::string& dir) {
    reset();
    clear_non_file(lock_file(dir));
    int fd = rs::sys::open_regular(lock_file(dir), O_RDWR | O_CREAT, 0600);
    if (fd < 0) return rs::sys::win32_error_from_errno(errno);
    struct flock lk = whole_file_lock(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &lk) != 0) {
        int err = errno;
        ::close(fd);
        if (err == EAGAIN || err == EACCES) return ERROR_SERVICE_ALREADY_RUNNING;
        return rs::sys::win32_error_from_errno(err);
    }
    fd_ = fd;
    return NO_ERROR;
}

bool ServiceLock::adopt(int fd, const std::string& dir) {
    reset();
    struct stat held {};
    struct stat named {};
    if (fd < 0 || ::fstat(fd, &held) != 0 || ::stat(lock_file(dir).c_str(), &named) != 0) {
        return false;
    }
    if (held.st_dev != named.st_dev || held.st_ino != named.st_ino) return false;
    // Taking the lock again through the inherited open file succeeds only when no other open
    // file holds it (for the holder itself it changes nothing).
    struct flock lk = whole_file_lock(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &lk) != 0) return false;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    fd_ = fd;
    return true;
}

void ServiceLock::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

namespace {

Liveness lock_liveness(const std::string& file) {
    int fd = rs::sys::open_regular(file, O_RDONLY);
    if (fd < 0) return errno == EACCES || errno == EPERM ? Liveness::unknown : Liveness::dead;
    struct flock lk = whole_file_lock(F_WRLCK);
    bool alive = ::fcntl(fd, F_OFD_GETLK, &lk) == 0 && lk.l_type != F_UNLCK;
    ::close(fd);
    return alive ? Liveness::alive : Liveness::dead;
}

// The value of `key` in a process's environment as it was started ("" when it has none).
std::string environment_value(const std::string& environ_text, const std::string& key) {
    const std::string wanted = key + "=";
    for (std::size_t at = 0; at < environ_text.size();) {
        const std::size_t end = std::min(environ_text.find('\0', at), environ_text.size());
        if (environ_text.compare(at, wanted.size(), wanted) == 0) {
            return environ_text.substr(at + wanted.size(), end - at - wanted.size());
        }
        at = end + 1;
    }
    return "";
}

// The environment the manager started the process with names the service and its machine root.
bool process_runs_service(DWORD pid, const std::string& dir) {
    if (pid == 0) return false;
    std::string text;
    constexpr std::size_t kEnvironmentLimit = 1 << 20;
    if (!rs::sys::read_bounded_file("/proc/" + std::to_string(pid) + "/environ", kEnvironmentLimit, text)) {
        return false;
    }
    const std::string root = environment_value(text, "SystemRoot");
    const std::string name = environment_value(text, kEnvServiceName);
    return !root.empty() && !name.empty() && service_dir(root, name) == dir;
}

}  // namespace

DWORD service_process_id(const std::string& dir) {
    const std::optional<StatusRecord> record = read_status_record(dir);
    if (!record || record->pid == 0) return 0;
    if (process_runs_service(record->pid, dir)) return record->pid;
    // The record names a process that does not run the service: the service may run all the same.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const DWORD pid = static_cast<DWORD>(std::stoul(name));
        if (process_runs_service(pid, dir)) return pid;
    }
    return 0;
}

namespace {

// Records the end of a service process that nobody recorded: its watcher had gone.
void record_unwatched_end(const std::string& name) {
    report_manager_event(EVENTLOG_ERROR_TYPE, kServiceTerminatedUnexpectedly,
                         "The " + name +
                             " service terminated unexpectedly. Its watcher had gone, so how it ended is not known.");
}

}  // namespace

Liveness service_liveness(const std::string& dir) {
    const Liveness by_lock = lock_liveness(lock_file(dir));
    return by_lock == Liveness::dead && service_process_id(dir) != 0 ? Liveness::alive : by_lock;
}

bool service_process_alive(const std::string& dir) { return service_liveness(dir) == Liveness::alive; }

bool service_watcher_alive(const std::string& dir) { return lock_liveness(watcher_lock_file(dir)) == Liveness::alive; }

namespace {

// Writes the record over the existing file, padded with blanks (which the reader skips) to the
// file's length so no byte of the older record stays behind it. Not atomic: a reader that
// catches it half written finds a record it refuses, for that read. 0 or the errno.
int rewrite_in_place(const std::string& path, std::string record) {
    const int fd = rs::sys::open_regular(path, O_WRONLY);
    if (fd < 0) return errno;
    struct stat st {};
    int err = ::fstat(fd, &st) == 0 ? 0 : errno;
    if (err == 0 && record.size() < static_cast<std::size_t>(st.st_size)) {
        record.resize(static_cast<std::size_t>(st.st_size), ' ');
    }
    if (err == 0) {
        const ssize_t written = ::pwrite(fd, record.data(), record.size(), 0);
        if (written != static_cast<ssize_t>(record.size())) err = written < 0 ? errno : EIO;
    }
    ::close(fd);
    return err;
}

}  // namespace

DWORD write_status_record(const std::string& dir, const StatusRecord& record) {
    std::ostringstream text;
    const SERVICE_STATUS& s = record.status;
    text << "pid " << record.pid << "\n"
         << "connected " << (record.connected ? 1 : 0) << "\n"
         << "type " << s.dwServiceType << "\n"
         << "state " << s.dwCurrentState << "\n"
         << "controls_accepted " << s.dwControlsAccepted << "\n"
         << "win32_exit_code " << s.dwWin32ExitCode << "\n"
         << "service_specific_exit_code " << s.dwServiceSpecificExitCode << "\n"
         << "check_point " << s.dwCheckPoint << "\n"
         << "wait_hint " << s.dwWaitHint << "\n";
    const std::string path = status_file(dir);
    clear_non_file(path);
    int err = rs::sys::replace_file(path, text.str(), 0644, rs::sys::Durability::cached);
    // A full disk has no room for the new file, but the old one's block holds the record: a
    // service still reports that it stopped, and a start that it is pending.
    if (err == ENOSPC) err = rewrite_in_place(path, text.str());
    if (err != 0) return rs::sys::win32_error_from_errno(err);
    return NO_ERROR;
}

bool parse_status_record(const char* text, std::size_t size, StatusRecord* out) {
    StatusRecord record;
    SERVICE_STATUS& s = record.status;
    std::size_t i = 0;
    const auto blank = [&] { return text[i] == ' ' || text[i] == '\n' || text[i] == '\t' || text[i] == '\r'; };
    int fields = 0;
    for (;;) {
        while (i < size && blank()) ++i;
        const std::size_t key_start = i;
        while (i < size && !blank()) ++i;
        const std::string_view key(text + key_start, i - key_start);
        while (i < size && blank()) ++i;
        if (key.empty() || i == size || text[i] < '0' || text[i] > '9') break;
        unsigned long value = 0;
        for (; i < size && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + static_cast<unsigned long>(text[i] - '0');
        const DWORD v = static_cast<DWORD>(value);
        ++fields;
        if (key == "pid") record.pid = v;
        else if (key == "connected") record.connected = v != 0;
        else if (key == "type") s.dwServiceType = v;
        else if (key == "state") s.dwCurrentState = v;
        else if (key == "controls_accepted") s.dwControlsAccepted = v;
        else if (key == "win32_exit_code") s.dwWin32ExitCode = v;
        else if (key == "service_specific_exit_code") s.dwServiceSpecificExitCode = v;
        else if (key == "check_point") s.dwCheckPoint = v;
        else if (key == "wait_hint") s.dwWaitHint = v;
        else --fields;
    }
    if (fields < 9 || s.dwCurrentState < SERVICE_STOPPED || s.dwCurrentState > SERVICE_PAUSED) return false;
    *out = record;
    return true;
}

std::optional<StatusRecord> read_status_record(const std::string& dir) {
    std::string text;
    StatusRecord record;
    // A record is a few lines: a larger file is none, and is not read.
    constexpr std::size_t kRecordLimit = 1 << 16;
    if (!rs::sys::read_bounded_file(status_file(dir), kRecordLimit, text) ||
        !parse_status_record(text.data(), text.size(), &record)) {
        return std::nullopt;
    }
    return record;
}

void remove_status_record(const std::string& dir) { ::unlink(status_file(dir).c_str()); }

StatusRecord effective_status(const std::string& name, const std::string& dir, DWORD service_type, bool* alive) {
    const Liveness liveness = service_liveness(dir);
    const bool live = liveness == Liveness::alive;
    if (alive != nullptr) *alive = live;
    if (liveness == Liveness::unknown) {
        // Neither running nor stopped: without the lock a running service would read as died.
        StatusRecord unreadable;
        unreadable.status.dwServiceType = service_type;
        unreadable.readable = false;
        return unreadable;
    }
    std::optional<StatusRecord> record = read_status_record(dir);
    if (!record) {
        // A starter holds the lock before it writes the first record.
        StatusRecord never;
        never.status.dwServiceType = service_type;
        never.status.dwCurrentState = live ? SERVICE_START_PENDING : SERVICE_STOPPED;
        never.status.dwWin32ExitCode = live ? NO_ERROR : ERROR_SERVICE_NEVER_STARTED;
        return never;
    }
    if (live) {
        // Only a process checked to run the service is handed out, whatever the record names.
        record->pid = service_process_id(dir);
        return *record;
    }
    if (record->status.dwCurrentState == SERVICE_STOPPED) return *record;

    // The process ended without reporting SERVICE_STOPPED.
    StatusRecord died;
    died.status.dwServiceType = record->status.dwServiceType;
    died.status.dwCurrentState = SERVICE_STOPPED;
    died.status.dwWin32ExitCode = ERROR_PROCESS_ABORTED;
    ServiceLock lock;
    if (lock.acquire(dir) == NO_ERROR) {
        // Re-read under the lock: a start may have written a fresh record meanwhile.
        std::optional<StatusRecord> again = read_status_record(dir);
        if (again && again->status.dwCurrentState != SERVICE_STOPPED) {
            write_status_record(dir, died);
            record_unwatched_end(name);
        } else if (again) {
            return *again;
        }
    }
    return died;
}

}  // namespace rs::service::detail
