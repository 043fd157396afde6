#include "platform/service/detached_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <iterator>

#include "platform/service/signal_relay.h"
#include "platform/system/last_error.h"
#include "platform/system/machine_root.h"

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace rs::service::detail {

namespace {

// What the intermediate and the new process tell the starter through the pipe.
struct SpawnNote {
    int kind;  // 1: the process id, 2: the errno of a failed exec
    int value;
};

void write_note(int fd, int kind, int value) {
    SpawnNote note{kind, value};
    ssize_t ignored = ::write(fd, &note, sizeof(note));
    (void)ignored;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Runs in the new process, between fork and exec: only async-signal-safe calls.
[[noreturn]] void become_service(const DetachedLaunch& launch, char* const* argv,
                                 char* const* envp, int null_fd, int output_fd, int note_fd) {
    ::setsid();
    ::dup2(null_fd, 0);
    ::dup2(output_fd, 1);
    ::dup2(output_fd, 2);
    if (::chdir(launch.cwd.c_str()) != 0) {
        // The root is checked by the starter; a vanished one leaves the process where it is.
    }
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < 4096; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    if (launch.inherit_fd >= 0) ::fcntl(launch.inherit_fd, F_SETFD, 0);
    // Signal handlers go with exec; ignored signals and the mask would not.
    for (int s = 1; s < NSIG; ++s) {
        if (s == SIGKILL || s == SIGSTOP) continue;
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        ::sigaction(s, &dfl, nullptr);
    }
    ignore_stray_signals();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(launch.program.c_str(), argv, envp);
    write_note(note_fd, 2, errno);
    ::_exit(127);
}

// Closes every descriptor from 3 on but the three kept (-1: none).
void close_all_but(int first, int second, int third) {
    int kept[3] = {first, second, third};
    std::sort(std::begin(kept), std::end(kept));
    unsigned from = 3;
    for (int fd : kept) {
        if (fd < static_cast<int>(from)) continue;
        if (fd > static_cast<int>(from)) ::syscall(SYS_close_range, from, static_cast<unsigned>(fd - 1), 0U);
        from = static_cast<unsigned>(fd) + 1;
    }
    ::syscall(SYS_close_range, from, ~0U, 0U);
}

// The watcher (service_watch.h): sets itself apart from its starter, starts the service and
// tells the starter how that went through note_fd, then watches it.
[[noreturn]] void become_watcher(const DetachedLaunch& launch, const ServiceWatch& watch, char* const* argv,
                                 char* const* envp, int null_fd, const int output[2], int note_fd) {
    ::setsid();
    // Nothing but the service's end ends it; a fault still does.
    for (int s = 1; s < NSIG; ++s) {
        if (s == SIGKILL || s == SIGSTOP) continue;
        const bool fault = s == SIGSEGV || s == SIGBUS || s == SIGFPE || s == SIGILL || s == SIGABRT ||
                           s == SIGTRAP || s == SIGSYS;
        struct sigaction action {};
        action.sa_handler = s == SIGCHLD || fault ? SIG_DFL : SIG_IGN;
        ::sigaction(s, &action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Before the service starts: it is never without a watcher the manager can see.
    const int watcher_lock = hold_watcher_lock(watch);

    int exec_check[2] = {-1, -1};
    if (::pipe2(exec_check, O_CLOEXEC) != 0) {
        write_note(note_fd, 2, errno);
        ::_exit(0);
    }
    const pid_t service = ::fork();
    if (service == 0) become_service(launch, argv, envp, null_fd, output[1], exec_check[1]);
    const int fork_errno = errno;
    ::close(exec_check[1]);
    SpawnNote failed{};
    ssize_t got;
    do {
        got = service < 0 ? 0 : ::read(exec_check[0], &failed, sizeof failed);
    } while (got < 0 && errno == EINTR);
    ::close(exec_check[0]);
    if (service < 0 || got == static_cast<ssize_t>(sizeof failed)) {
        write_note(note_fd, 2, service < 0 ? fork_errno : failed.value);
        if (service > 0) ::waitpid(service, nullptr, 0);
        ::_exit(0);
    }
    write_note(note_fd, 1, service);
    // Its starter's standard streams are not the watcher's to hold open, nor the service's
    // end of the output: the output ends when the service and its children close theirs.
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
    for (int fd : {note_fd, null_fd, output[1]}) ::close(fd);
    close_all_but(output[0], launch.inherit_fd, watcher_lock);
    watch_service(watch, service, output[0], launch.inherit_fd, watcher_lock);
}

}  // namespace

DWORD spawn_detached(const DetachedLaunch& launch, const ServiceWatch& watch, pid_t* pid) {
    std::vector<std::string> argv_strings = launch.argv;
    std::vector<std::string> env_strings = launch.env;
    std::vector<char*> argv = pointers(argv_strings);
    std::vector<char*> envp = pointers(env_strings);

    int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int output[2] = {-1, -1};
    int note[2] = {-1, -1};
    if (null_fd < 0 || ::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(note, O_CLOEXEC) != 0) {
        DWORD error = rs::sys::win32_error_from_errno(errno);
        for (int fd : {null_fd, output[0], output[1]}) {
            if (fd >= 0) ::close(fd);
        }
        return error;
    }

    // The starter does not wait for the watcher: a process between them ends at once.
    pid_t middle = ::fork();
    if (middle == 0) {
        ::close(note[0]);
        const pid_t watcher = ::fork();
        if (watcher == 0) become_watcher(launch, watch, argv.data(), envp.data(), null_fd, output, note[1]);
        if (watcher < 0) write_note(note[1], 2, errno);
        ::_exit(0);
    }
    int fork_errno = errno;
    for (int fd : {note[1], null_fd, output[0], output[1]}) ::close(fd);
    if (middle < 0) {
        ::close(note[0]);
        return rs::sys::win32_error_from_errno(fork_errno);
    }
    int wstatus = 0;
    while (::waitpid(middle, &wstatus, 0) < 0 && errno == EINTR) {
    }

    pid_t service = -1;
    int exec_errno = 0;
    SpawnNote n{};
    for (;;) {
        ssize_t got = ::read(note[0], &n, sizeof(n));
        if (got < 0 && errno == EINTR) continue;
        if (got != static_cast<ssize_t>(sizeof(n))) break;
        if (n.kind == 1) service = n.value;
        if (n.kind == 2) exec_errno = n.value;
    }
    ::close(note[0]);
    if (exec_errno != 0) return rs::sys::win32_error_from_errno(exec_errno);
    if (service <= 0) return ERROR_NO_SYSTEM_RESOURCES;
    *pid = service;
    return NO_ERROR;
}

namespace {

bool is_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string resolve_program(const std::string& program) {
    std::string path = rs::sys::map_path(program);
    if (is_file(path)) return path;
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string bare = dir + rs::sys::executable_name(base);
    return is_file(bare) ? bare : path;
}

std::vector<std::string> split_args(const std::string& text) {
    std::vector<std::string> args;
    std::string cur;
    bool quoted = false;
    bool have = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            have = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (have) args.push_back(cur);
            cur.clear();
            have = false;
        } else {
            cur += c;
            have = true;
        }
    }
    if (have) args.push_back(cur);
    return args;
}

}  // namespace

ImageCommand parse_image_path(const std::string& image_path) {
    ImageCommand command;
    size_t start = image_path.find_first_not_of(" \t");
    if (start == std::string::npos) return command;
    std::string text = image_path.substr(start);
    std::string rest;
    if (text[0] == '"') {
        size_t close = text.find('"', 1);
        command.program = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        if (close != std::string::npos) rest = text.substr(close + 1);
    } else if (is_file(resolve_program(text))) {
        command.program = text;  // an unquoted path with blanks that names a file
    } else {
        size_t blank = text.find_first_of(" \t");
        command.program = text.substr(0, blank);
        if (blank != std::string::npos) rest = text.substr(blank + 1);
    }
    command.program = resolve_program(command.program);
    command.args = split_args(rest);
    return command;
}

}  // namespace rs::service::detail
