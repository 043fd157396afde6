// Test machines for watchadm and Cachedev: a temporary machine root per test, the programs run
// on it as real processes, and its registry, event log and emulator journal read back.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/service/manager.h"
#include "platform/service/service_runtime.h"
#include "platform/system/clock.h"
#include "platform/system/eventlog.h"
#include "platform/system/registry.h"

extern char** environ;

namespace progtest {

inline bool eventually(const std::function<bool()>& cond, int ms = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string bin(const std::string& program) { return std::string(RAIDSUITE_BIN_DIR) + "/" + program; }

struct RunResult {
    int exit_code = -1;  // as the shell sees it (0..255), 128 + signal when killed
    std::string out;
};

// A machine root of its own, the current one of this process while the object lives.
// Services still running in it at the end are killed before the root goes.
class Machine {
public:
    Machine() {
        char pattern[] = "/tmp/rs-wadm-XXXXXX";
        root_ = ::mkdtemp(pattern);
        ::setenv("SystemRoot", root_.c_str(), 1);
        // Starts and controls of the services under test are answered fast or not at all.
        rs::sys::RegKey key;
        key.create(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control");
        key.set_dword("ServicesPipeTimeout", 10000);
    }
    ~Machine() {
        for (const std::string& dir : service_dirs()) {
            auto record = rs::service::detail::read_status_record(dir);
            if (record && record->pid > 0 && rs::service::detail::service_process_alive(dir))
                ::kill(static_cast<pid_t>(record->pid), SIGKILL);
        }
        eventually([this] {
            for (const std::string& dir : service_dirs())
                if (rs::service::detail::service_process_alive(dir)) return false;
            return true;
        }, 5000);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const std::string& root() const { return root_; }

    // Runs a program of the build to its end, standard input empty, standard output kept.
    RunResult run(const std::string& program, const std::vector<std::string>& args) const {
        const std::string out_file = root_ + "/run-" + std::to_string(runs_++) + ".out";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string path = bin(program);
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        RunResult result;
        if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        result.out = read_file(out_file);
        return result;
    }

    // Places a program of the build in System32, as installing the suite does.
    void install_program(const std::string& source, const std::string& name) const {
        std::filesystem::create_directories(root_ + "/System32");
        std::filesystem::create_symlink(source, root_ + "/System32/" + name);
    }

    // The lines of the Application event log of one source.
    std::vector<std::string> events_of(const std::string& source) const {
        std::vector<std::string> lines;
        std::istringstream in(read_file(rs::sys::event_log_file()));
        for (std::string line; std::getline(in, line);) {
            if (line.find("\t" + source + "\t") != std::string::npos) lines.push_back(line);
        }
        return lines;
    }
    bool has_event(const std::string& source, const std::string& text) const {
        for (const std::string& line : events_of(source))
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    std::string service_output(const std::string& name) const {
        return read_file(rs::service::service_log_file(root_, name));
    }

private:
    std::vector<std::string> service_dirs() const {
        std::vector<std::string> dirs;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->path().filename() == "lock") dirs.push_back(it->path().parent_path().string());
        }
        return dirs;
    }

    std::string root_;
    mutable int runs_ = 0;
};

// A registry value of HKLM as the programs left it.
inline std::optional<DWORD> reg_dword(const std::string& key_path, const std::string& name) {
    rs::sys::RegKey key;
    if (key.open(HKEY_LOCAL_MACHINE, key_path) != ERROR_SUCCESS) return std::nullopt;
    return key.get_dword(name);
}
inline std::optional<std::string> reg_string(const std::string& key_path, const std::string& name) {
    rs::sys::RegKey key;
    if (key.open(HKEY_LOCAL_MACHINE, key_path) != ERROR_SUCCESS) return std::nullopt;
    return key.get_string(name);
}
inline bool reg_key_exists(const std::string& key_path) {
    rs::sys::RegKey key;
    return key.open(HKEY_LOCAL_MACHINE, key_path) == ERROR_SUCCESS;
}

inline SERVICE_STATUS query_status(const std::string& name) {
    SERVICE_STATUS status{};
    rs::service::ScHandle scm(OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    rs::service::ScHandle service(OpenService(scm.get(), name.c_str(), SERVICE_QUERY_STATUS));
    if (service) QueryServiceStatus(service.get(), &status);
    return status;
}

}  // namespace progtest
