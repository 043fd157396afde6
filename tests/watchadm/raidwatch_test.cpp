// watchadm with the real monitor raidwatch on an emulated adapter: the schedule it writes
// makes the monitor start check consistencies, and the abort request (control 129) makes the
// running monitor abort them while it keeps running.
#include <chrono>
#include <string>

#include "tests/support/due_hour.h"
#include "tests/support/program_end.h"
#include "tests/watchadm/program_machine.h"

namespace {

using progtest::Machine;

// Check consistency runs long enough to be aborted; the monitor's passes come fast.
constexpr const char* kTopology =
    "adapter class=40 channels=1 chkcon-seconds=36000\n"
    "disk 0 0 size=64M\n"
    "disk 0 1 size=64M\n"
    "ld raid=1 drives=0:0,0:1\n";

// The monitor's events of one message id ("0x40FF17DA").
int monitor_events(const Machine& machine, const std::string& id) {
    int n = 0;
    for (const std::string& line : machine.events_of("Sentrel.Log"))
        if (line.find("\t" + id + "\t") != std::string::npos) ++n;
    return n;
}

constexpr const char* kChkConStarted = "0x80FF04B4";  // 1204
constexpr const char* kChkConAborted = "0x40FF17DA";  // 6106

TEST(WatchadmWithRaidwatch, AbortReachesTheRunningMonitor) {
    Machine machine;
    const std::string topology = machine.root() + "/topology.txt";
    std::ofstream(topology) << kTopology;
    ASSERT_EQ(machine.run("raidemu", {"create", "--topology", topology}).exit_code, 0);
    constexpr double kScale = 5;
    rs::sys::set_clock_scale(kScale);
    machine.install_program(progtest::bin("raidwatch"), "raidwatch");

    ASSERT_EQ(machine.run("watchadm", {"-add"}).exit_code, 0);
    // Every day from an hour that the machine's fast clock stays in while the monitor starts.
    const rs::test::DueHour due = rs::test::due_hour(kScale, std::chrono::seconds(30));
    progtest::RunResult r = machine.run(
        "watchadm", {"-start", "-cons", "-w0", "-h" + std::to_string(due.hour), "-date" + due.date});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    ASSERT_NE(r.out.find("Service is Running\n"), std::string::npos) << r.out;
    ASSERT_TRUE(progtest::eventually([&] { return monitor_events(machine, kChkConStarted) > 0; }, 90000))
        << "the monitor started no check consistency";
    EXPECT_EQ(monitor_events(machine, kChkConAborted), 0);

    r = machine.run("watchadm", {"-cons", "-abort"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(progtest::eventually([&] { return monitor_events(machine, kChkConAborted) > 0; }, 20000))
        << "the monitor did not abort its check consistency";
    EXPECT_EQ(progtest::query_status("Sentrel").dwCurrentState, SERVICE_RUNNING);

    r = machine.run("watchadm", {"-pause"});
    EXPECT_NE(r.out.find("Service Paused\n"), std::string::npos) << r.out;
    r = machine.run("watchadm", {"-resume"});
    EXPECT_NE(r.out.find("Service Resumed\n"), std::string::npos) << r.out;
    r = machine.run("watchadm", {"-stop"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("Service stopped\n"), std::string::npos) << r.out;
    // Started again at once, as "watchadm -stop && watchadm -start" does.
    r = machine.run("watchadm", {"-start"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("Service is Running\n"), std::string::npos) << r.out;
    r = machine.run("watchadm", {"-stop"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(rs::test::ended_cleanly(rs::test::service_end(machine.root(), "Sentrel"), std::nullopt));
    r = machine.run("watchadm", {"-del"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
}

}  // namespace
