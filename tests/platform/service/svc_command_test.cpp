// raidsuite svc against a machine root with test services.
#include "service_test_support.h"
#include "tests/support/tool_run.h"

namespace rs::service::test {
namespace {

using rs::test::ToolRun;

class SvcCommandTest : public ServiceTest {
protected:
    ToolRun svc(const std::string& args) { return rs::test::run_raidsuite(root_.path(), "svc " + args); }
};

TEST_F(SvcCommandTest, BootListControlAndStop) {
    ScHandle automatic = create("Auto", "", SERVICE_AUTO_START);
    ScHandle broken = create("Broken", "--exit-early 4", SERVICE_AUTO_START);
    ScHandle demand = create("Demand");

    ToolRun r = svc("boot");
    EXPECT_EQ(r.code, 1) << r.out;  // Broken cannot start; Auto starts all the same
    EXPECT_NE(r.out.find("start Broken: the service process ended without stopping the service (error 1067)"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Auto: RUNNING"), std::string::npos) << r.out;
    EXPECT_EQ(query(demand.get()).dwCurrentState, SERVICE_STOPPED);

    r = svc("list");
    EXPECT_EQ(r.code, 0);
    std::string pid = std::to_string(pid_of(automatic.get()));
    EXPECT_NE(r.out.find("Auto                 RUNNING          AUTO_START"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(pid), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Demand               STOPPED          DEMAND_START"), std::string::npos) << r.out;

    EXPECT_EQ(svc("pause Auto").out, "Auto: PAUSED\n");
    EXPECT_EQ(svc("continue Auto").out, "Auto: RUNNING\n");
    EXPECT_EQ(svc("control Auto 129").out, "Auto: RUNNING\n");
    EXPECT_TRUE(log_has("Auto", "control 129 "));
    r = svc("start Auto");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("start Auto: the service is already running (error 1056)"), std::string::npos) << r.out;
    r = svc("boot");
    EXPECT_NE(r.out.find("Auto: already RUNNING"), std::string::npos) << r.out;

    r = svc("stop Auto");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "Auto: STOPPED\n");
    EXPECT_EQ(query(automatic.get()).dwCurrentState, SERVICE_STOPPED);
}

// The machine's shutdown: the system shutdown to every service (the control to the one that
// takes it, the console event to each), and the end of what it left stop-pending (as the cache
// flush service stays after its flush); the next boot starts every service again.
TEST_F(SvcCommandTest, ShutdownLeavesNothingRunningAndBootStartsEverythingAgain) {
    ScHandle takes_shutdown = create("Stopper", "", SERVICE_AUTO_START);
    // Takes no shutdown control: its console handler turns stop-pending and stays so.
    ScHandle stays_pending = create("Pending", "--accept 1", SERVICE_AUTO_START);
    ASSERT_EQ(svc("boot").code, 0);

    ToolRun r = svc("shutdown");
    EXPECT_EQ(r.code, 0) << r.out;
    // One line for each service, the state it ended in: Stopper stopped on the shutdown control;
    // Pending, left stop-pending by it, was ended as the power went.
    EXPECT_EQ(r.out, "Pending: STOPPED\nStopper: STOPPED\n");
    EXPECT_TRUE(log_has("Stopper", "control 5 "));
    EXPECT_TRUE(log_has("Pending", "console 6"));
    EXPECT_EQ(log("Pending").find("control 5 "), std::string::npos);
    for (const auto* h : {&takes_shutdown, &stays_pending}) {
        EXPECT_EQ(query(h->get()).dwCurrentState, SERVICE_STOPPED);
        EXPECT_EQ(pid_of(h->get()), 0u);
    }

    r = svc("boot");
    EXPECT_EQ(r.code, 0) << r.out;
    for (const char* name : {"Stopper", "Pending"}) {
        EXPECT_NE(r.out.find(std::string(name) + ": RUNNING"), std::string::npos) << r.out;
    }
}

// A service still stopping from the system shutdown when the power-off's stop reaches it (as on
// a loaded machine): its handler's late stop-pending does not undo the STOPPED it reported, so
// it ends at once instead of being killed after the wait.
TEST_F(SvcCommandTest, AServiceStillStoppingWhenThePowerOffStopsItEndsUnkilled) {
    ScHandle slow = create("Slow", "--slow-stop 1500", SERVICE_AUTO_START);
    ASSERT_EQ(svc("boot").code, 0);

    const ToolRun r = svc("shutdown");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "Slow: STOPPED\n");
}

// A shutdown that only the shutdown control began (a stop-pending service still running, as
// the cache flush service stays) is ended by the next boot, which then starts the service.
TEST_F(SvcCommandTest, BootEndsWhatAnEarlierShutdownLeftStopPending) {
    ScHandle pending = create("Pending", "--accept 1", SERVICE_AUTO_START);
    ASSERT_EQ(svc("boot").code, 0);
    const DWORD before = pid_of(pending.get());
    ASSERT_EQ(svc("control Pending 5").out, "Pending: STOP_PENDING\n");
    EXPECT_EQ(svc("stop Pending").code, 1);  // stop-pending: it takes no control now

    ToolRun r = svc("boot");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.find("already"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Pending: RUNNING"), std::string::npos) << r.out;
    EXPECT_EQ(query(pending.get()).dwCurrentState, SERVICE_RUNNING);
    EXPECT_NE(pid_of(pending.get()), before);
}

TEST_F(SvcCommandTest, AUserWithoutTheAdministratorsRightsIsToldTheStateCannotBeRead) {
    ScHandle automatic = create("Auto", "", SERVICE_AUTO_START);
    ScHandle demand = create("Demand");
    ASSERT_EQ(svc("start Auto").code, 0);
    // The root is open to everyone, as a machine's system directory is; the services' own
    // directories stay the administrator's.
    std::filesystem::permissions(root_.path(), std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    ToolRun r = rs::test::run_raidsuite_unprivileged(root_.path(), "svc list");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Auto                 UNREADABLE       AUTO_START           -"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("UNREADABLE: the state cannot be read by this user"), std::string::npos) << r.out;
    // A service that never ran has no directory yet: anyone can tell it is stopped.
    EXPECT_NE(r.out.find("Demand               STOPPED          DEMAND_START"), std::string::npos) << r.out;
    r = rs::test::run_raidsuite_unprivileged(root_.path(), "svc query Auto");
    EXPECT_NE(r.out.find("STATE              : UNREADABLE"), std::string::npos) << r.out;

    // The administrator still sees it running, its status record untouched by the user's look.
    EXPECT_EQ(query(automatic.get()).dwCurrentState, SERVICE_RUNNING);
    EXPECT_NE(svc("list").out.find("Auto                 RUNNING"), std::string::npos);
}

TEST_F(SvcCommandTest, QueryStartWithArgumentsAndErrors) {
    ScHandle demand = create("Demand");
    ToolRun r = svc("query Demand");
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("STATE              : 1  STOPPED"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("WIN32_EXIT_CODE    : 1077"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("START_TYPE         : 3  DEMAND_START"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SERVICE_START_NAME : LocalSystem"), std::string::npos) << r.out;

    r = svc("start Demand extra");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "Demand: RUNNING\n");
    EXPECT_TRUE(log_has("Demand", "main Demand extra"));
    EXPECT_EQ(svc("stop Demand").code, 0);
    r = svc("stop Demand");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("stop Demand: the service is not running (error 1062)"), std::string::npos) << r.out;

    r = svc("stop Nope");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("open Nope: no such service (error 1060)"), std::string::npos) << r.out;
    for (const char* bad : {"", "frob", "stop", "control Demand", "control Demand 0", "control Demand x",
                            "pause Demand more", "shutdown now"}) {
        EXPECT_EQ(svc(bad).code, 2) << bad;
    }
    EXPECT_EQ(svc("--help").code, 0);
}

}  // namespace
}  // namespace rs::service::test
