// Test machines for watchadm and Cachedev: a temporary machine root per test, the programs run
// on it as real processes, and its registry, event log and emulator journal read back.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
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
#include "tests/support/child_process.h"
#include "tests/support/machine_root.h"
#include "tests/support/program_process.h"
#include "tests/support/service_calls.h"
#include "tests/support/waits.h"

namespace progtest {

inline bool eventually(const std::function<bool()>& cond, int ms = 10000) {
    return rs::test::eventually(cond, std::chrono::milliseconds(ms));
}

using rs::test::read_file;

inline std::string bin(const std::string& program) { return rs::test::program_path(program); }

// Today's local date as watchadm writes it ("MM/DD/YYYY"); the hour in *hour when asked.
inline std::string local_date_now(int* hour = nullptr) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    if (hour != nullptr) *hour = local.tm_hour;
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
    return text;
}

struct RunResult {
    int exit_code = -1;  // as the shell sees it (0..255), 128 + signal when killed
    std::string out;
};

// A machine root of its own, the current one of this process while the object lives.
// Services still running in it at the end are killed before the root goes.
class Machine {
public:
    Machine() {
        root_.enter();
        // Starts and controls of the services under test are answered fast or not at all.
        rs::sys::RegKey key;
        key.create(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control");
        key.set_dword("ServicesPipeTimeout", 10000);
    }
    ~Machine() { root_.end_services(); }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const std::string& root() const { return root_.path(); }

    // Runs a program of the build to its end, standard input empty, standard output kept.
    RunResult run(const std::string& program, const std::vector<std::string>& args) const {
        const std::string out_file = root_.path() + "/run-" + std::to_string(runs_++) + ".out";
        rs::test::Child child = rs::test::start_program(program, args, root_.path(), out_file, "");
        RunResult result;
        result.exit_code = child.wait(std::chrono::seconds(100)).value_or(-1);
        result.out = child.output();
        return result;
    }

    // Places a program of the build in System32, as installing the suite does.
    void install_program(const std::string& source, const std::string& name) const {
        std::filesystem::create_directories(root_.path() + "/System32");
        std::filesystem::create_symlink(source, root_.path() + "/System32/" + name);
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
        return read_file(rs::service::service_log_file(root_.path(), name));
    }

private:
    rs::test::MachineRoot root_{"rs-wadm"};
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

inline SERVICE_STATUS query_status(const std::string& name) { return rs::test::service_status(name); }

}  // namespace progtest
