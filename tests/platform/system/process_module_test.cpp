/*
 * Checks running programs and loading libraries through the root: run_process passes arguments as
 * they are, reports exit codes, a missing program or a kill, and finds programs in the root's
 * System32 by their Windows names; libraries load from System32 and never from the current
 * directory. It also checks the reported system version, the clock scale a root's file sets, and
 * the form of debug output.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/system/clock.h"
#include "platform/system/last_error.h"
#include "platform/system/machine_root.h"
#include "platform/system/module.h"
#include "platform/system/os_version.h"
#include "platform/system/process.h"
#include "tests/platform/system/temp_root.h"
#include "tests/support/waits.h"

namespace fs = std::filesystem;

namespace {
// The helper exits with its first argument and writes the others, one per line, to the file its
// second names.
const std::string kHelper = std::string(RAIDSUITE_BIN_DIR) + "/rs_test_exit_with";
// Far above what the quick programs here take; only a hang would reach it.
constexpr auto kGuard = std::chrono::minutes(1);
// The plug-in exports RemotePoll, which returns 42.
const std::string kPlugin = std::string(RAIDSUITE_BIN_DIR) + "/rs_test_plugin.dll";

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

TEST(Process, ExitCodesArgumentsAndMissingPrograms) {
    rs::test::TempRoot root;
    const std::string out = root.path() + "/args.txt";
    // No shell sees the arguments: the substitution and command text come back literally, and the
    // empty argument arrives as an empty line.
    EXPECT_EQ(rs::sys::run_process(kHelper, {"7", out, "hostname", "two words", "$(x); rm -rf /", ""}, kGuard), 7);
    EXPECT_EQ(read_all(out), "hostname\ntwo words\n$(x); rm -rf /\n\n");
    EXPECT_EQ(rs::sys::run_process("no_such_program_here", {"3", "hostname"}, kGuard), -1);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// With a limit: a program that ends in time gives its exit code; one still running at the
// limit is killed and reaped, so that its caller goes on.
TEST(Process, ALimitedWaitEndsAProgramThatOverrunsIt) {
    rs::test::TempRoot root;
    const std::string out = root.path() + "/args.txt";
    EXPECT_EQ(rs::sys::run_process(kHelper, {"7", out}, std::chrono::seconds(30)), 7);
    // The sleep is still running at 100 ms, so it is killed and its code is 128 + 9 = 137.
    EXPECT_EQ(rs::sys::run_process("sleep", {"600"}, std::chrono::milliseconds(100)), 128 + SIGKILL);
    EXPECT_EQ(rs::sys::run_process("no_such_program_here", {}, std::chrono::seconds(1)), -1);
}

// A stop ends the programs that limited waits are waiting for, long before their limits.
TEST(Process, EndingTheRunningProgramsEndsTheirWaits) {
    rs::test::TempRoot root;
    int codes[2] = {};
    std::thread waits[2];
    for (int i = 0; i < 2; ++i) {
        // Each says it has started, then sleeps far past the test.
        const std::string said = root.path() + "/started" + std::to_string(i);
        waits[i] = std::thread([&codes, i, said] {
            // exec makes the sleep take the shell's place, so the process that run_process waits
            // on is the sleep itself.
            codes[i] = rs::sys::run_process("sh", {"-c", "touch " + said + "; exec sleep 600"}, std::chrono::minutes(2));
        });
    }
    // Both must have started before the stop, or end_running_programs could find one not yet
    // running.
    EXPECT_TRUE(rs::test::eventually(
        [&] { return fs::exists(root.path() + "/started0") && fs::exists(root.path() + "/started1"); },
        std::chrono::minutes(1)));
    rs::sys::end_running_programs();
    for (std::thread& wait : waits) wait.join();
    EXPECT_EQ(codes[0], 128 + SIGKILL);
    EXPECT_EQ(codes[1], 128 + SIGKILL);
}

TEST(Process, FoundInTheRootsSystem32ByItsWindowsName) {
    rs::test::TempRoot root;
    rs::sys::machine_root();
    // The copy has no .exe; each Windows spelling below finds it, with the suffix dropped and
    // System32 matched in any case.
    fs::copy_file(kHelper, root.path() + "/System32/roll_call");
    EXPECT_EQ(rs::sys::run_process("roll_call.exe", {"4"}, kGuard), 4);
    EXPECT_EQ(rs::sys::run_process("%SystemRoot%\\SYSTEM32\\roll_call.exe", {"5"}, kGuard), 5);
    EXPECT_EQ(rs::sys::run_process("%SystemRoot%\\system32\\ROLL_CALL.EXE", {"6"}, kGuard), 6);
    // Never from the current directory.
    fs::copy_file(kHelper, root.path() + "/cwd_only");
    auto cwd = fs::current_path();
    fs::current_path(root.path());
    // An empty string means no program was found.
    EXPECT_EQ(rs::sys::find_program("cwd_only"), "");
    fs::current_path(cwd);
}

TEST(Module, LoadedFromTheRootNeverFromTheCurrentDirectory) {
    rs::test::TempRoot root;
    rs::sys::machine_root();
    fs::create_directories(root.path() + "/work");
    fs::copy_file(kPlugin, root.path() + "/work/gateway.dll");
    auto cwd = fs::current_path();
    fs::current_path(root.path() + "/work");
    fs::create_directories(root.path() + "/work/plugins");
    fs::copy_file(kPlugin, root.path() + "/work/plugins/gateway.dll");
    // Neither a bare name nor a relative path (a plug-in's DllLocation) loads from there.
    for (const char* name : {"gateway.dll", "plugins/gateway.dll", "plugins\\gateway.dll", "./gateway.dll"}) {
        // Each fails with ERROR_MOD_NOT_FOUND, though the file exists relative to the current
        // directory.
        EXPECT_EQ(LoadLibrary(name), nullptr) << name;
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    }
    // Below System32 the relative path finds it.
    fs::create_directories(root.path() + "/System32/plugins");
    fs::copy_file(kPlugin, root.path() + "/System32/plugins/gateway.dll");
    EXPECT_TRUE(rs::sys::Library("plugins\\gateway.dll"));
    fs::current_path(cwd);

    fs::copy_file(kPlugin, root.path() + "/System32/gateway.dll");
    // The upper-case name still finds System32/gateway.dll.
    rs::sys::Library lib("GATEWAY.DLL");
    ASSERT_TRUE(lib);
    auto poll = lib.symbol<int (*)()>("RemotePoll");
    ASSERT_NE(poll, nullptr);
    EXPECT_EQ(poll(), 42);
    // A missing export gives nullptr and sets ERROR_PROC_NOT_FOUND.
    EXPECT_EQ(lib.symbol<int (*)()>("RemoteExecCmd"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

    // A stored Windows path (a plug-in's DllLocation) maps below the root.
    rs::sys::Library by_path("%SystemRoot%\\system32\\gateway.dll");
    EXPECT_TRUE(by_path);
}

TEST(OsVersion, ReportsTheKernelAsNt) {
    OSVERSIONINFO info {};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionEx(&info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_GE(info.dwMajorVersion, 2u);
    // A size field that does not match the structure is refused.
    info.dwOSVersionInfoSize = 4;
    EXPECT_FALSE(GetVersionEx(&info));
}

TEST(Clock, ScaleFromTheRoot) {
    rs::test::TempRoot root;
    EXPECT_EQ(rs::sys::clock_scale(), 1.0);
    rs::test::TempRoot fast;
    { std::ofstream(fast.path() + "/clock_scale") << "100\n"; }
    EXPECT_EQ(rs::sys::clock_scale(), 100.0);
    auto start = std::chrono::steady_clock::now();
    Sleep(2000);  // 20 ms of real time
    auto real = std::chrono::steady_clock::now() - start;
    EXPECT_LT(real, std::chrono::milliseconds(1000));
    // Selecting the first root again brings back its default scale of 1.
    root.select();
    EXPECT_EQ(rs::sys::clock_scale(), 1.0);
}

TEST(DebugOutput, OneLinePrefixedOnStandardError) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // The child's standard error goes into the pipe, so the parent reads exactly what was
        // written.
        dup2(fds[1], 2);
        OutputDebugString(" [Sentrel] service failed\n");
        _exit(0);
    }
    close(fds[1]);
    char buf[256] = {};
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    ASSERT_GT(n, 0);
    // The prefix names the program and the child's pid; the two spaces come from the message's own
    // leading space, and no second newline is added.
    EXPECT_EQ(std::string(buf), "[debug rs_system_test " + std::to_string(pid) + "]  [Sentrel] service failed\n");
}
