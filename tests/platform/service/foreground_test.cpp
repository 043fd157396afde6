// Service and console programs run in the foreground, as systemd or a shell runs them.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "service_test_support.h"
#include "tests/support/child_process.h"

extern char** environ;

namespace rs::service::test {
namespace {

// Starts the test service program directly, its output into a file; as the service manager
// starts it for `service` when one is named, else as a person starts it by hand.
pid_t run_program(const std::vector<std::string>& args, const std::string& out_file,
                  const std::string& service = "") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> all = {test_service_path()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
    if (!service.empty()) env_strings.push_back(rs::test::service_launch_entry(service));
    std::vector<char*> envp;
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// The wait status once the process ended (within ms), else -1.
int ended(pid_t pid, int ms = 10000) {
    int status = -1;
    bool done = eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, ms);
    return done ? status : -1;
}

using Foreground = ServiceTest;

// A service program started by hand has no manager to connect to: it ends at once and the
// service stays as it was, free for the manager to start.
TEST_F(Foreground, ServiceProgramStartedByHandEndsAtOnce) {
    ScHandle svc = create("RsTestSvc");
    std::string out = root_.path() + "/by-hand.out";
    pid_t by_hand = run_program({}, out);
    int status = ended(by_hand);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(read_file(out).find("dispatcher failed 1063"), std::string::npos) << read_file(out);
    EXPECT_EQ(query(svc.get()).dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(pid_of(svc.get()), 0u);
    EXPECT_TRUE(StartService(svc.get(), 0, nullptr)) << GetLastError();
    EXPECT_TRUE(reaches(svc.get(), SERVICE_RUNNING));
}

TEST_F(Foreground, ServiceProcessRunsInTheForegroundAndRefusesASecondInstance) {
    ScHandle svc = create("RsTestSvc");
    std::string out = root_.path() + "/first.out";
    pid_t first = run_program({}, out, "RsTestSvc");
    ASSERT_GT(first, 0);
    ASSERT_TRUE(reaches(svc.get(), SERVICE_RUNNING));
    EXPECT_EQ(pid_of(svc.get()), static_cast<DWORD>(first));
    EXPECT_EQ(control(svc.get(), 129), 0u);

    std::string second_out = root_.path() + "/second.out";
    pid_t second = run_program({}, second_out, "RsTestSvc");
    int status = ended(second);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(read_file(second_out).find("dispatcher failed 1056"), std::string::npos);
    EXPECT_EQ(query(svc.get()).dwCurrentState, SERVICE_RUNNING);

    ASSERT_EQ(::kill(first, SIGINT), 0);
    status = ended(first);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(query(svc.get()).dwCurrentState, SERVICE_STOPPED);
    EXPECT_NE(read_file(out).find("control 129 "), std::string::npos);
}

// A service takes as many descriptors as the system allows it, whatever soft limit it was
// started with.
TEST_F(Foreground, AServiceProcessRaisesItsDescriptorLimitToTheHardLimit) {
    ScHandle svc = create("RsTestSvc");
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_max < 512) GTEST_SKIP() << "a hard limit too low to tell a raised limit from";
    const rlimit low{256, own.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::string out = root_.path() + "/limit.out";
    pid_t service = run_program({}, out, "RsTestSvc");
    ::setrlimit(RLIMIT_NOFILE, &own);
    ASSERT_GT(service, 0);
    ASSERT_TRUE(reaches(svc.get(), SERVICE_RUNNING));
    rlimit limit{};
    ASSERT_EQ(::prlimit(service, RLIMIT_NOFILE, nullptr, &limit), 0);
    EXPECT_EQ(limit.rlim_cur, own.rlim_max);
    ASSERT_EQ(::kill(service, SIGINT), 0);
    const int status = ended(service);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(Foreground, ConsoleHandlersTakeTheirEventsAndWindowsEndings) {
    struct Case {
        int signo;
        const char* line;
        bool survives;  // the handler returned TRUE and the event does not end the process
    };
    const Case cases[] = {
        {SIGINT, "console 0", true},     // CTRL_C_EVENT, handled
        {SIGQUIT, "console 1", false},   // CTRL_BREAK_EVENT, not handled: default ending
        {SIGHUP, "console 2", false},    // CTRL_CLOSE_EVENT ends the process even when handled
        {SIGTERM, "console 2", false},
        {SIGPWR, "console 6", false},    // CTRL_SHUTDOWN_EVENT outside a service
    };
    for (const Case& c : cases) {
        std::string out = root_.path() + "/console" + std::to_string(c.signo) + ".out";
        pid_t pid = run_program({"--console"}, out);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(eventually([&] { return read_file(out).find("console ready") != std::string::npos; }));
        ASSERT_EQ(::kill(pid, c.signo), 0);
        ASSERT_TRUE(eventually([&] { return read_file(out).find(c.line) != std::string::npos; }))
            << "signal " << c.signo;
        int status = ended(pid, c.survives ? 200 : 10000);
        if (c.survives) {
            EXPECT_EQ(status, -1) << "signal " << c.signo;
            ::kill(pid, SIGKILL);
            ended(pid);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << c.signo;
            EXPECT_EQ(WTERMSIG(status), c.signo);
        }
    }
}

}  // namespace
}  // namespace rs::service::test
