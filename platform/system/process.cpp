#include "platform/system/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <mutex>
#include <thread>

#include "platform/system/clock.h"
#include "platform/system/file_io.h"
#include "platform/system/last_error.h"
#include "platform/system/machine_root.h"

extern char** environ;

namespace rs::sys {
namespace {

bool is_executable_file(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

class Process : public KernelObject {
public:
    explicit Process(pid_t pid, bool waitable) : pid_(pid), waitable_(waitable) {}

    ~Process() override {
        if (!waitable_ || finished()) return;
        // Reap a child nobody waits for, so it does not stay a zombie.
        pid_t pid = pid_;
        std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    }

    // True once the process has ended (its status is then known).
    bool finished() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (done_) return true;
        if (!waitable_) {
            done_ = ::kill(pid_, 0) != 0 && errno == ESRCH;
            return done_;
        }
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            done_ = true;
            exit_code_ = WIFEXITED(status)     ? static_cast<DWORD>(WEXITSTATUS(status))
                         : WIFSIGNALED(status) ? static_cast<DWORD>(128 + WTERMSIG(status))
                                               : 1;
        } else if (r < 0 && errno == ECHILD) {
            done_ = true;
        }
        return done_;
    }

    DWORD wait(DWORD ms) override {
        return poll_wait(ms, [this] { return finished() ? WAIT_OBJECT_0 : WAIT_TIMEOUT; });
    }

    // Blocks until the end without polling (run_process).
    DWORD wait_exit() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!done_) {
            int status = 0;
            pid_t r;
            do {
                r = ::waitpid(pid_, &status, 0);
            } while (r < 0 && errno == EINTR);
            done_ = true;
            if (r == pid_) {
                exit_code_ = WIFEXITED(status)     ? static_cast<DWORD>(WEXITSTATUS(status))
                             : WIFSIGNALED(status) ? static_cast<DWORD>(128 + WTERMSIG(status))
                                                   : 1;
            }
        }
        return exit_code_;
    }

    DWORD exit_code() {
        return finished() ? exit_code_ : STILL_ACTIVE;
    }

    pid_t pid() const { return pid_; }

private:
    std::mutex mutex_;
    pid_t pid_;
    bool waitable_;
    bool done_ = false;
    DWORD exit_code_ = 0;
};

// Spawns path; returns the pid or -1 (errno set).
pid_t spawn_direct(const std::string& path, const std::vector<std::string>& args, bool quiet, bool new_session) {
    std::vector<char*> argv;
    std::string name = path.substr(path.rfind('/') + 1);
    argv.push_back(name.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (new_session) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);
    sigset_t empty, defaults;
    sigemptyset(&empty);
    posix_spawnattr_setsigmask(&attr, &empty);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    pid_t pid = -1;
    int r = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (r != 0) {
        errno = r;
        return -1;
    }
    return pid;
}

// Starts path as a grandchild that belongs to no one here; returns its pid or -1.
pid_t spawn_detached(const std::string& path, const std::vector<std::string>& args, bool quiet) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    pid_t middle = ::fork();
    if (middle < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    if (middle == 0) {
        ::close(fds[0]);
        pid_t pid = spawn_direct(path, args, quiet, true);
        (void)!::write(fds[1], &pid, sizeof pid);
        ::_exit(0);
    }
    ::close(fds[1]);
    pid_t pid = -1;
    if (::read(fds[0], &pid, sizeof pid) != static_cast<ssize_t>(sizeof pid)) pid = -1;
    ::close(fds[0]);
    ::waitpid(middle, nullptr, 0);
    return pid;
}

}  // namespace

std::string find_program(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
        // "...\\RAIDWATCH.EXE" names the executable raidwatch; a file really named so wins.
        for (const std::string& p : {map_path(name), map_path(executable_name(name))}) {
            if (is_executable_file(p)) return p;
        }
        return {};
    }
    const std::string exe = executable_name(name);
    std::vector<std::string> dirs = {program_dir(), map_path(machine_root() + "/System32")};
    if (const char* path = std::getenv("PATH")) {
        std::string all = path;
        size_t start = 0;
        while (start <= all.size()) {
            size_t end = all.find(':', start);
            if (end == std::string::npos) end = all.size();
            std::string dir = all.substr(start, end - start);
            // An empty or relative PATH entry would mean the current directory.
            if (!dir.empty() && dir[0] == '/') dirs.push_back(dir);
            start = end + 1;
        }
    }
    for (const auto& dir : dirs) {
        for (const std::string& candidate : {exe, name}) {
            std::string p = map_path(dir + "/" + candidate);
            if (is_executable_file(p)) return p;
        }
    }
    return {};
}

HANDLE spawn_process(const std::string& program, const std::vector<std::string>& args, const SpawnOptions& options) {
    std::string path = find_program(program);
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    pid_t pid = options.detached ? spawn_detached(path, args, options.quiet)
                                 : spawn_direct(path, args, options.quiet, false);
    if (pid < 0) {
        SetLastError(win32_error_from_errno(errno));
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return make_handle(std::make_unique<Process>(pid, !options.detached));
}

int run_process(const std::string& program, const std::vector<std::string>& args) {
    HANDLE h = spawn_process(program, args);
    if (!h) return -1;
    DWORD code = handle_as<Process>(h)->wait_exit();
    CloseHandle(h);
    return static_cast<int>(code);
}

int process_id(HANDLE process) {
    auto* p = handle_as<Process>(process);
    return p ? p->pid() : 0;
}

std::uint64_t process_start_ticks(int pid) {
    std::string stat;
    if (pid <= 0 || !read_whole_file("/proc/" + std::to_string(pid) + "/stat", stat)) return 0;
    // "pid (comm) state ppid ...": the name may hold blanks and parentheses, so count the
    // fields from the last ')'; the start time is field 22, the state field 3.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    std::uint64_t start = 0;
    for (int number = 3; fields >> field; ++number) {
        if (number == 3 && (field == "Z" || field == "X")) return 0;
        if (number == 22) {
            start = std::strtoull(field.c_str(), nullptr, 10);
            break;
        }
    }
    return start;
}

}  // namespace rs::sys

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exit_code) {
    auto* p = rs::sys::handle_as<rs::sys::Process>(process);
    if (!p || !exit_code) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exit_code = p->exit_code();
    return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT) {
    auto* p = rs::sys::handle_as<rs::sys::Process>(process);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (::kill(p->pid(), SIGKILL) != 0 && errno != ESRCH) {
        SetLastError(rs::sys::win32_error_from_errno(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }
