#include "platform/system/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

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

// Spawns path; returns the pid or -1 (errno set).
pid_t spawn_direct(const std::string& path, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string name = path.substr(path.rfind('/') + 1);
    argv.push_back(name.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t empty, defaults;
    sigemptyset(&empty);
    posix_spawnattr_setsigmask(&attr, &empty);
    sigemptyset(&defaults);
    for (int s = 1; s < NSIG; ++s) {
        if (is_stray_signal(s)) sigaddset(&defaults, s);
    }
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

}  // namespace

bool is_stray_signal(int signo) {
    switch (signo) {
    case SIGUSR1: case SIGUSR2: case SIGALRM: case SIGVTALRM: case SIGPROF: case SIGPIPE:
    case SIGIO: case SIGSTKFLT:
        return true;
    default:
        return signo >= SIGRTMIN && signo <= SIGRTMAX;
    }
}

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

namespace {

// Starts the program: its pid, or -1 with the last error set.
pid_t start_program(const std::string& program, const std::vector<std::string>& args) {
    std::string path = find_program(program);
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return -1;
    }
    pid_t pid = spawn_direct(path, args);
    if (pid < 0) SetLastError(win32_error_from_errno(errno));
    return pid;
}

int exit_code_of(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
}

// Waits until the program has ended: its exit code, or -1.
int reap(pid_t pid) {
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    return r == pid ? exit_code_of(status) : -1;
}

}  // namespace

namespace {

// The programs the bounded waits are waiting for. A pid leaves the set before it is reaped,
// so end_running_programs never signals a pid that another process may have taken since.
std::mutex g_running_lock;
std::set<pid_t> g_running;

void forget_running(pid_t pid) {
    std::lock_guard<std::mutex> lock(g_running_lock);
    g_running.erase(pid);
}

// 1 once the program has ended (left a zombie, not reaped), 0 while it runs, -1 when it
// cannot be waited for.
int has_ended(pid_t pid) {
    siginfo_t info {};
    int r;
    do {
        r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return -1;
    return info.si_pid == pid ? 1 : 0;
}

}  // namespace

int run_process(const std::string& program, const std::vector<std::string>& args,
                std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> starting(g_running_lock);
    const pid_t pid = start_program(program, args);
    if (pid < 0) return -1;
    g_running.insert(pid);
    starting.unlock();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Polled in short steps: a wait for a child has no time-out of its own.
    auto step = std::chrono::milliseconds(1);
    int ended;
    while ((ended = has_ended(pid)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(step);
        step = std::min(step * 2, std::chrono::milliseconds(20));
    }
    if (ended < 0) {
        forget_running(pid);
        return -1;
    }
    // One still running at the limit is ended by its own id: not yet reaped, it is still ours.
    if (ended == 0) ::kill(pid, SIGKILL);
    forget_running(pid);
    return reap(pid);
}

void end_running_programs() {
    std::lock_guard<std::mutex> lock(g_running_lock);
    for (const pid_t pid : g_running) ::kill(pid, SIGKILL);
}

std::uint64_t process_start_ticks(int pid) {
    // One line of some fifty numbers and a name of at most 64 bytes.
    constexpr std::size_t kStatLimit = 4096;
    std::string stat;
    if (pid <= 0 || !read_bounded_file("/proc/" + std::to_string(pid) + "/stat", kStatLimit, stat)) return 0;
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
