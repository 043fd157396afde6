// watchadm driving the monitor service through the service manager, as real programs: the
// service entry it creates, start, pause, resume, the abort request (control 129), stop and
// removal, each with its messages and exit code. The monitor here is a stand-in that writes
// down the control codes it receives.
#include <string>
#include <vector>

#include "tests/watchadm/program_machine.h"

namespace {

using progtest::Machine;

// The service entry for "Sentrel". -add creates it, and -del removes it once the service has
// stopped.
constexpr const char* kServiceKey = "SYSTEM\\CurrentControlSet\\Services\\Sentrel";
constexpr const char* kScheduleKey = "SOFTWARE\\ROVODizidov\\ChkConSchedule";

// Each test gets a fresh Machine with the monitor program in System32 under the name raidwatch,
// the file the service's ImagePath names.
class WatchadmService : public ::testing::Test {
protected:
    // The program is linked in before any watchadm run. StartOfAMissingProgramFailsAtTheManager
    // removes it again.
    void SetUp() override { machine_.install_program(MONITOR_STANDIN, "raidwatch"); }

    progtest::RunResult watchadm(const std::vector<std::string>& args) { return machine_.run("watchadm", args); }

    // The control codes the monitor received so far.
    std::vector<std::string> controls() {
        std::vector<std::string> codes;
        // The service's log holds the monitor's standard output, one "control <code>" line per
        // control received.
        std::istringstream in(machine_.service_output("Sentrel"));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("control ", 0) == 0) codes.push_back(line.substr(8));
        return codes;
    }

    static bool says(const progtest::RunResult& r, const std::string& text) {
        return r.out.find(text) != std::string::npos;
    }

    // The machine is built before SetUp and lives for the whole test. When it is destroyed,
    // services still running in it are ended.
    Machine machine_;
};

TEST_F(WatchadmService, InstallsTheMonitorEntryOnce) {
    progtest::RunResult r = watchadm({"-add"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(says(r, "CreateService SUCCESS\n")) << r.out;
    // The path is stored with %SystemRoot% unexpanded.
    EXPECT_EQ(progtest::reg_string(kServiceKey, "ImagePath"), "%SystemRoot%\\system32\\raidwatch.exe");
    EXPECT_EQ(progtest::reg_string(kServiceKey, "DisplayName"), "Sentrel");
    EXPECT_EQ(progtest::reg_dword(kServiceKey, "Start"), SERVICE_AUTO_START);
    EXPECT_EQ(progtest::reg_dword(kServiceKey, "Type"), SERVICE_WIN32_OWN_PROCESS);
    EXPECT_EQ(progtest::reg_dword(kServiceKey, "ErrorControl"), SERVICE_ERROR_NORMAL);
    EXPECT_EQ(progtest::reg_string(kServiceKey, "ObjectName"), "LocalSystem");

    // The option in capitals is still an add: it fails like a duplicate, not with the wrong-action
    // message.
    r = watchadm({"-ADD"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(says(r, "CreateService : LastErr: 1073\n")) << r.out;
}

// Each step depends on the state the previous one left, so the order of these runs matters.
TEST_F(WatchadmService, StartPauseResumeAbortStopRemove) {
    ASSERT_EQ(watchadm({"-add"}).exit_code, 0);

    progtest::RunResult r = watchadm({"-cons", "-abort"});
    EXPECT_EQ(r.exit_code, 0);
    // The abort is refused before the service is started, and the exit code is still 0.
    EXPECT_TRUE(says(r, "\nService is not Running. Cannot Abort ChkConsist.\n")) << r.out;

    r = watchadm({"-start", "-cons", "-h2"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(says(r, "StartService Pending\nService is Running\n")) << r.out;
    EXPECT_EQ(progtest::query_status("Sentrel").dwCurrentState, SERVICE_RUNNING);
    // The schedule is written on a start, so the hour from -h2 is in the key.
    EXPECT_EQ(progtest::reg_dword(kScheduleKey, "HourOfDay"), 2u);

    // A second start writes the schedule and then fails at the manager.
    r = watchadm({"-start", "-cons", "-h3"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(says(r, "StartService : LastErr: 1056\n")) << r.out;
    // The hour is 3 even though the start failed, because the schedule is written before the
    // manager is asked.
    EXPECT_EQ(progtest::reg_dword(kScheduleKey, "HourOfDay"), 3u);

    r = watchadm({"-pause"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(says(r, "Service Paused\n")) << r.out;
    r = watchadm({"-cons", "-abort"});
    // The abort is refused while the service is paused as well. Only one 129 reaches the service
    // further below.
    EXPECT_TRUE(says(r, "Cannot Abort ChkConsist.")) << r.out;
    r = watchadm({"-resume"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(says(r, "Service Resumed\n")) << r.out;

    // "-ABORT" is no abort ("-a" must be lower case): it only writes the schedule.
    r = watchadm({"-cons", "-h9", "-ABORT"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(progtest::reg_dword(kScheduleKey, "HourOfDay"), 9u);
    r = watchadm({"-cons", "-h10", "-aBoRt", "-h11"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // The hour stays 9 from the run before, so neither -h10 nor -h11 reached the key.
    EXPECT_EQ(progtest::reg_dword(kScheduleKey, "HourOfDay"), 9u);  // only the abort was asked

    r = watchadm({"-stop"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(says(r, "StopTarvService..Open..\nStopping....\nService stopped\n")) << r.out;
    // Pause (2), continue (3), the abort from -aBoRt (129), and stop (1). The two refused aborts
    // sent nothing.
    EXPECT_EQ(controls(), (std::vector<std::string>{"2", "3", "129", "1"}));

    r = watchadm({"-pause"});
    EXPECT_EQ(r.exit_code, 1);
    // Once the service is stopped, pause and stop both fail at the manager with exit code 1.
    EXPECT_TRUE(says(r, "ControlService: Pause : LastErr: 1062\n")) << r.out;
    r = watchadm({"-stop"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(says(r, "ControlService: Stop : LastErr: 1062\n")) << r.out;

    r = watchadm({"-del"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(says(r, "DeleteService OK\n")) << r.out;
    EXPECT_FALSE(progtest::reg_key_exists(kServiceKey));
    // -del removes the schedule key together with the service entry.
    EXPECT_FALSE(progtest::reg_key_exists(kScheduleKey));
    r = watchadm({"-del"});
    EXPECT_EQ(r.exit_code, 1);
    // With the entry gone, a second removal fails when opening the service.
    EXPECT_TRUE(says(r, "OpenService : LastErr: 1060\n")) << r.out;
}

TEST_F(WatchadmService, RemovingARunningMonitorEndsItsEntryWhenItStops) {
    ASSERT_EQ(watchadm({"-add"}).exit_code, 0);
    ASSERT_EQ(watchadm({"-start"}).exit_code, 0);
    progtest::RunResult r = watchadm({"-del"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(says(r, "DeleteService OK\n")) << r.out;
    EXPECT_FALSE(progtest::reg_key_exists(kScheduleKey));
    // The schedule key is removed at once, even though the service entry remains.
    EXPECT_TRUE(progtest::reg_key_exists(kServiceKey));  // marked for delete while it runs

    r = watchadm({"-stop"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(says(r, "Service stopped\n")) << r.out;
    // eventually polls the condition for up to 10000 ms.
    EXPECT_TRUE(progtest::eventually([] { return !progtest::reg_key_exists(kServiceKey); }));
}

TEST_F(WatchadmService, StartOfAMissingProgramFailsAtTheManager) {
    // This removes the link SetUp installed. -add still succeeds, because the entry only records
    // the path.
    std::filesystem::remove(machine_.root() + "/System32/raidwatch");
    ASSERT_EQ(watchadm({"-add"}).exit_code, 0);
    progtest::RunResult r = watchadm({"-start"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(says(r, "StartService : LastErr: 2\n")) << r.out;
}

TEST_F(WatchadmService, ScheduleThatCannotBeWrittenKeepsTheMonitorStopped) {
    ASSERT_EQ(watchadm({"-add"}).exit_code, 0);
    // A registry that cannot be read is never written.
    std::ofstream(rs::sys::registry_file(), std::ios::app) << "[[[ not a registry line\n";
    progtest::RunResult r = watchadm({"-start", "-cons", "-h4"});
    // The schedule write fails, so the run exits 255 without asking the manager to start the
    // service.
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_TRUE(says(r, "\nUnable to Set <SOFTWARE\\ROVODizidov\\ChkConSchedule> Registry Key\n")) << r.out;
    EXPECT_FALSE(says(r, "StartService")) << r.out;
    // No service log exists, which shows the monitor was never launched.
    EXPECT_FALSE(std::filesystem::exists(rs::service::service_log_file(machine_.root(), "Sentrel")));

    // Other writers report the failure and leave the exit code alone.
    r = watchadm({"-SMART30"});
    // -SMART30 prints the same failure message but exits 0.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(says(r, "\nUnable to Set <SOFTWARE\\ROVODizidov\\ChkConSchedule> Registry Key\n")) << r.out;
}

}  // namespace
