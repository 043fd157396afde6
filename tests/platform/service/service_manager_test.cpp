// The test service driven by the manager from this process: controls, error numbers, delete
// while running, a killed service, two machine roots, signals and failed starts.
#include <signal.h>
#include <sys/wait.h>

#include "platform/service/service_entry.h"
#include "platform/system/machine_check.h"
#include "platform/system/registry.h"
#include "tests/support/event_log.h"
#include "service_test_support.h"

namespace rs::service::test {
namespace {

using Lifecycle = ServiceTest;

// Positions of the texts in the log, in the order given; false when one is missing or early.
bool in_order(const std::string& text, const std::vector<std::string>& parts) {
    // Search start in text: each part is looked for only after the end of the part before it, so a
    // part cannot match inside or before an earlier match.
    size_t at = 0;
    for (const std::string& p : parts) {
        // For example, text "a b c" with parts {"a", "c"} finds "a" at 0 and "c" at 4 and returns
        // true, while parts {"c", "a"} find "c" at 4 and then find no "a" from 5 on, so the result
        // is false.
        size_t found = text.find(p, at);
        if (found == std::string::npos) return false;
        at = found + p.size();
    }
    return true;
}

// Takes one service through its whole life and checks each control's answer, the status it returns
// and the order of the service's own log lines.
TEST_F(Lifecycle, StartPauseContinueInterrogateCustomAndStop) {
    ScHandle svc = create("RsTestSvc");
    SERVICE_STATUS s = query(svc.get());
    EXPECT_EQ(s.dwCurrentState, SERVICE_STOPPED);
    // A service that was never started reports this exit code while stopped, not 0.
    EXPECT_EQ(s.dwWin32ExitCode, ERROR_SERVICE_NEVER_STARTED);

    LPCSTR args[] = {"alpha", "beta"};
    // The service's log later shows "main RsTestSvc alpha beta", so the service name comes before
    // the two start arguments.
    ASSERT_TRUE(StartService(svc.get(), 2, args)) << GetLastError();
    ASSERT_TRUE(reaches(svc.get(), SERVICE_RUNNING));
    s = query(svc.get());
    EXPECT_EQ(s.dwServiceType, SERVICE_WIN32_OWN_PROCESS);
    // These are the controls the test service announces by default; the pause and continue below
    // depend on SERVICE_ACCEPT_PAUSE_CONTINUE being among them.
    EXPECT_EQ(s.dwControlsAccepted,
              SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN);

    // A successful control fills s with the status the service reported in answer, so the PAUSED
    // state is checked there and again through a fresh query.
    EXPECT_EQ(control(svc.get(), SERVICE_CONTROL_PAUSE, &s), 0u);
    EXPECT_EQ(s.dwCurrentState, SERVICE_PAUSED);
    EXPECT_EQ(query(svc.get()).dwCurrentState, SERVICE_PAUSED);
    EXPECT_EQ(control(svc.get(), SERVICE_CONTROL_CONTINUE, &s), 0u);
    EXPECT_EQ(s.dwCurrentState, SERVICE_RUNNING);
    EXPECT_EQ(control(svc.get(), SERVICE_CONTROL_INTERROGATE, &s), 0u);
    EXPECT_EQ(s.dwCurrentState, SERVICE_RUNNING);
    // A code in the custom range 128 to 255 is passed to the service, which answers it and leaves
    // the state RUNNING.
    EXPECT_EQ(control(svc.get(), 129, &s), 0u);
    EXPECT_EQ(s.dwCurrentState, SERVICE_RUNNING);

    EXPECT_EQ(control(svc.get(), SERVICE_CONTROL_STOP, &s), 0u);
    EXPECT_EQ(s.dwCurrentState, SERVICE_STOP_PENDING);
    // The service's stop-pending report carries a wait hint of 3000 ms.
    EXPECT_EQ(s.dwWaitHint, 3000u);
    ASSERT_TRUE(reaches(svc.get(), SERVICE_STOPPED));
    EXPECT_EQ(query(svc.get()).dwWin32ExitCode, 0u);

    // The process writes "dispatcher returned" after it reports STOPPED, so the test waits for
    // that line before it reads the whole log.
    ASSERT_TRUE(log_has("RsTestSvc", "dispatcher returned"));
    // The trailing spaces keep "control 1 " from matching the start of "control 129", and since
    // in_order searches forward, the stop must come after the custom control.
    EXPECT_TRUE(in_order(log("RsTestSvc"),
                         {"main RsTestSvc alpha beta", "control 2 taken",
                          "control 3 ", "control 4 ", "control 129 ", "control 1 ", "stopped",
                          "dispatcher returned"}))
        << log("RsTestSvc");
}

// Each refused control must give its own error number: not active, cannot accept, not announced,
// undefined code and no access right.
TEST_F(Lifecycle, ControlsRefusedWithTheirErrorNumbers) {
    ScHandle idle = create("Idle");
    // A stopped service refuses even INTERROGATE as not active.
    EXPECT_EQ(control(idle.get(), SERVICE_CONTROL_STOP), ERROR_SERVICE_NOT_ACTIVE);
    EXPECT_EQ(control(idle.get(), SERVICE_CONTROL_INTERROGATE), ERROR_SERVICE_NOT_ACTIVE);

    // Held in SERVICE_START_PENDING until the file exists.
    std::string hold = root_.path() + "/release";
    // The option makes the test service stay in START_PENDING until the hold file appears under
    // the test's root.
    ScHandle starting = create("Starting", "--hold-start " + hold);
    ASSERT_TRUE(StartService(starting.get(), 0, nullptr)) << GetLastError();
    // Started, not yet reported: a wait hint for starters that poll with the hints.
    SERVICE_STATUS pending = query(starting.get());
    EXPECT_EQ(pending.dwCurrentState, SERVICE_START_PENDING);
    EXPECT_EQ(pending.dwControlsAccepted, 0u);
    EXPECT_EQ(pending.dwCheckPoint, 0u);
    // Before the service sends its first report, the manager shows START_PENDING with no controls,
    // checkpoint 0 and a 2000 ms hint.
    EXPECT_EQ(pending.dwWaitHint, 2000u);
    // While the service is start-pending, every control is refused with CANNOT_ACCEPT_CTRL, even
    // one the service will later accept.
    EXPECT_EQ(control(starting.get(), SERVICE_CONTROL_STOP), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    EXPECT_EQ(control(starting.get(), SERVICE_CONTROL_PAUSE), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    // A second start is refused as already running although the service has not reached RUNNING
    // yet.
    EXPECT_EQ(StartService(starting.get(), 0, nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);
    // The temporary stream creates the empty hold file and closes it at once, which releases the
    // held start.
    std::ofstream(hold) << "";
    ASSERT_TRUE(reaches(starting.get(), SERVICE_RUNNING));

    // Announces only the stop.
    ScHandle stop_only = create("StopOnly", "--accept 1");
    ASSERT_TRUE(StartService(stop_only.get(), 0, nullptr));
    ASSERT_TRUE(reaches(stop_only.get(), SERVICE_RUNNING));
    SERVICE_STATUS s{};
    // A control the service did not announce is refused, and the status buffer still receives the
    // current RUNNING state.
    EXPECT_EQ(control(stop_only.get(), SERVICE_CONTROL_PAUSE, &s), ERROR_INVALID_SERVICE_CONTROL);
    EXPECT_EQ(s.dwCurrentState, SERVICE_RUNNING);
    EXPECT_EQ(control(stop_only.get(), SERVICE_CONTROL_CONTINUE), ERROR_INVALID_SERVICE_CONTROL);
    // 77 is neither a standard control nor in the custom range, so the manager refuses it as a bad
    // parameter without asking the service.
    EXPECT_EQ(control(stop_only.get(), 77), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(control(stop_only.get(), SERVICE_CONTROL_STOP), 0u);
    ASSERT_TRUE(reaches(stop_only.get(), SERVICE_STOPPED));
    // Once the service has stopped, a further stop is refused as not active.
    EXPECT_EQ(control(stop_only.get(), SERVICE_CONTROL_STOP), ERROR_SERVICE_NOT_ACTIVE);

    // A handle without the right.
    ScHandle viewer(OpenService(scm_.get(), "Starting", SERVICE_QUERY_STATUS));
    ASSERT_TRUE(viewer);
    // The rights of the handle are checked first, so this handle with only SERVICE_QUERY_STATUS is
    // refused although the service would take the stop.
    EXPECT_EQ(control(viewer.get(), SERVICE_CONTROL_STOP), ERROR_ACCESS_DENIED);
    // The same stop through the full-access handle succeeds, so the refusal above came from the
    // handle's rights alone.
    EXPECT_EQ(control(starting.get(), SERVICE_CONTROL_STOP), 0u);
}

TEST_F(Lifecycle, ManagerErrorNumbers) {
    ScHandle svc = create("Dup");
    // Service names are compared without regard to case, so "DUP" clashes with "Dup".
    EXPECT_EQ(CreateService(scm_.get(), "DUP", "x", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                            SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "/bin/true", nullptr,
                            nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_EXISTS);
    EXPECT_EQ(OpenService(scm_.get(), "Missing", SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    // A slash cannot be part of a service name; the error is INVALID_NAME, not DOES_NOT_EXIST.
    EXPECT_EQ(OpenService(scm_.get(), "bad/name", SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    // A key below Services that is no service entry is not opened, and not overwritten.
    rs::sys::RegKey tcpip;
    // Creating Tcpip\Parameters leaves a Tcpip key below Services that holds none of a service
    // entry's values.
    ASSERT_EQ(tcpip.create(HKEY_LOCAL_MACHINE, std::string(kServicesKey) + "\\Tcpip\\Parameters"),
              ERROR_SUCCESS);
    EXPECT_EQ(OpenService(scm_.get(), "Tcpip", SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    // Creating a service over that key is refused as existing, so the key is not turned into a
    // service entry.
    EXPECT_EQ(try_create("Tcpip").get(), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_EXISTS);

    // The entry as Windows keeps it.
    rs::sys::RegKey key;
    ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, std::string(kServicesKey) + "\\Dup"), ERROR_SUCCESS);
    EXPECT_EQ(key.get_dword("Type"), SERVICE_WIN32_OWN_PROCESS);
    EXPECT_EQ(key.get_dword("Start"), SERVICE_DEMAND_START);
    EXPECT_EQ(key.get_dword("ErrorControl"), SERVICE_ERROR_NORMAL);
    // No account was given at creation, so the entry records LocalSystem.
    EXPECT_EQ(key.get_string("ObjectName"), "LocalSystem");
    // try_create passes the service name as its display name too.
    EXPECT_EQ(key.get_string("DisplayName"), "Dup");
    // The image path is stored as REG_EXPAND_SZ, so a value such as %SystemRoot% in it is expanded
    // when the service starts.
    EXPECT_EQ(key.get_value("ImagePath")->type, REG_EXPAND_SZ);

    ScHandle disabled = create("Off", "", SERVICE_DISABLED);
    // A disabled service cannot be started by name even with a full-access handle.
    EXPECT_EQ(StartService(disabled.get(), 0, nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DISABLED);

    // A stopped service is removed at once: the second delete finds no service at all, where a
    // running one would give MARKED_FOR_DELETE.
    EXPECT_TRUE(DeleteService(svc.get()));
    EXPECT_EQ(DeleteService(svc.get()), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    // release() hands the handle to CloseServiceHandle so ScHandle does not close it a second
    // time; closing still succeeds after the service is gone.
    EXPECT_EQ(CloseServiceHandle(svc.release()), TRUE);
    // A manager handle used in place of a service handle gives INVALID_HANDLE, and that error is
    // returned before the null status buffer is looked at.
    EXPECT_EQ(QueryServiceStatus(reinterpret_cast<SC_HANDLE>(scm_.get()), nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// The stop is delivered to the service, but its answer never comes within the time-out.
TEST_F(Lifecycle, UnansweredControlTimesOut) {
    // The stop handler answers nothing until the file exists; the service starts with the
    // manager's full time-out, the stop is given one second.
    const std::string hold = root_.path() + "/answer";
    ScHandle svc = create("Slow", "--hold-stop " + hold);
    ASSERT_TRUE(StartService(svc.get(), 0, nullptr));
    ASSERT_TRUE(reaches(svc.get(), SERVICE_RUNNING));
    // The time-out is lowered only after the start, so the start was not cut short; the value is
    // read again for each later control.
    set_response_timeout(1000);
    // ControlService gives up after about one second and reports a request time-out.
    EXPECT_EQ(control(svc.get(), SERVICE_CONTROL_STOP), ERROR_SERVICE_REQUEST_TIMEOUT);
    // Delivered and still unanswered.
    EXPECT_TRUE(log_has("Slow", "control 1 "));
    // The manager keeps the last reported state, since the timed-out stop did not change it.
    EXPECT_EQ(query(svc.get()).dwCurrentState, SERVICE_RUNNING);
    // Creating the file lets the handler answer the stop it got earlier, and the service then
    // stops normally with exit code 0.
    std::ofstream(hold) << "";
    ASSERT_TRUE(reaches(svc.get(), SERVICE_STOPPED));
    EXPECT_EQ(query(svc.get()).dwWin32ExitCode, 0u);
}

// Deleting a running service only marks it; the entry goes away once the service has stopped.
TEST_F(Lifecycle, DeleteWhileRunningMarksAndRemovesAtStop) {
    ScHandle svc = create("Doomed");
    ASSERT_TRUE(StartService(svc.get(), 0, nullptr));
    ASSERT_TRUE(reaches(svc.get(), SERVICE_RUNNING));

    ASSERT_TRUE(DeleteService(svc.get())) << GetLastError();
    rs::sys::RegKey key;
    ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, std::string(kServicesKey) + "\\Doomed"), ERROR_SUCCESS);
    // The mark is stored in the service's registry key as DeleteFlag = 1.
    EXPECT_EQ(key.get_dword("DeleteFlag"), 1u);
    // Closing the key lets the same RegKey be opened again after the stop to show that the key is
    // gone.
    key.close();
    EXPECT_EQ(DeleteService(svc.get()), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
    EXPECT_EQ(StartService(svc.get(), 0, nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
    // The name stays taken while the marked entry exists, so creating the service again is refused
    // with the same error.
    EXPECT_EQ(try_create("Doomed").get(), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);

    // Still there to be controlled and stopped.
    ScHandle again(OpenService(scm_.get(), "Doomed", SERVICE_ALL_ACCESS));
    ASSERT_TRUE(again);
    EXPECT_EQ(query(again.get()).dwCurrentState, SERVICE_RUNNING);
    EXPECT_EQ(control(again.get(), SERVICE_CONTROL_STOP), 0u);
    // The entry is removed after the stop without the test calling anything, so the open is
    // retried until it fails with DOES_NOT_EXIST.
    ASSERT_TRUE(eventually([&] {
        ScHandle h(OpenService(scm_.get(), "Doomed", SERVICE_ALL_ACCESS));
        return !h && GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
    }));
    EXPECT_NE(key.open(HKEY_LOCAL_MACHINE, std::string(kServicesKey) + "\\Doomed"), ERROR_SUCCESS);
    // Once the entry is removed, the name can be used for a new service.
    EXPECT_TRUE(create("Doomed"));
}

// A start that comes while the old process is still running must wait for that process to end
// instead of clashing with it.
TEST_F(Lifecycle, StartRightAfterTheStopWaitsForTheLeavingProcess) {
    // The process reports SERVICE_STOPPED and takes another 1.5 s to end.
    ScHandle svc = create("Lingering", "--linger 1500");
    ASSERT_TRUE(StartService(svc.get(), 0, nullptr));
    ASSERT_TRUE(reaches(svc.get(), SERVICE_RUNNING));
    // The first process's id is kept so the restart can be shown to run in a new process.
    const DWORD first = pid_of(svc.get());
    EXPECT_EQ(control(svc.get(), SERVICE_CONTROL_STOP), 0u);
    ASSERT_TRUE(reaches(svc.get(), SERVICE_STOPPED));

    // The start is asked for as soon as STOPPED is seen, while the old process still has up to 1.5
    // s left.
    ASSERT_TRUE(StartService(svc.get(), 0, nullptr)) << GetLastError();
    ASSERT_TRUE(reaches(svc.get(), SERVICE_RUNNING));
    EXPECT_NE(pid_of(svc.get()), first);
    // The old process's last line comes before the new process's main line, so the new process
    // began only after the old one had finished.
    EXPECT_TRUE(in_order(log("Lingering"), {"stopped", "dispatcher returned", "main Lingering"}))
        << log("Lingering");
}

// The handle serves until the service main returns: a second SERVICE_STOPPED (a service whose
// control handler and main each report the end) is taken and changes nothing, its exit code
// neither; a state that would take the service back out of STOPPED is refused.
TEST_F(Lifecycle, ASecondStoppedReportIsTakenAndChangesNothing) {
    // With this option the service reports STOPPED a second time and then tries STOP_PENDING after
    // the stop.
    ScHandle svc = create("Twice", "--stopped-again");
    ASSERT_TRUE(StartService(svc.get(), 0, nullptr));
    ASSERT_TRUE(reaches(svc.get(), SERVICE_RUNNING));
    EXPECT_EQ(control(svc.get(), SERVICE_CONTROL_STOP), 0u);
    ASSERT_TRUE(reaches(svc.get(), SERVICE_STOPPED));
    ASSERT_TRUE(log_has("Twice", "dispatcher returned"));
    // State 1 is SERVICE_STOPPED and state 3 is SERVICE_STOP_PENDING; the second STOPPED is taken,
    // and the step back to stop-pending is refused with error 6.
    EXPECT_TRUE(in_order(log("Twice"), {"stopped", "report 1 again: taken", "report 3 again: error 6",
                                        "dispatcher returned"}))
        << log("Twice");
    // The repeated report leaves the exit code of the first STOPPED report in place.
    EXPECT_EQ(query(svc.get()).dwWin32ExitCode, 0u);
}

// A service process that dies without reporting STOPPED is shown as stopped with
// ERROR_PROCESS_ABORTED, and it can be started again.
TEST_F(Lifecycle, KilledServiceIsSeenStoppedWithAnErrorExit) {
    ScHandle svc = create("Victim");
    ASSERT_TRUE(StartService(svc.get(), 0, nullptr));
    ASSERT_TRUE(reaches(svc.get(), SERVICE_RUNNING));
    DWORD pid = pid_of(svc.get());
    ASSERT_GT(pid, 0u);
    // SIGKILL cannot be caught, so the service cannot report anything before it ends.
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);

    ASSERT_TRUE(reaches(svc.get(), SERVICE_STOPPED));
    SERVICE_STATUS s = query(svc.get());
    EXPECT_EQ(s.dwWin32ExitCode, ERROR_PROCESS_ABORTED);
    EXPECT_EQ(s.dwControlsAccepted, 0u);
    // Once the process has ended, the manager reports process id 0 and accepts no controls.
    EXPECT_EQ(pid_of(svc.get()), 0u);
    EXPECT_EQ(control(svc.get(), SERVICE_CONTROL_STOP), ERROR_SERVICE_NOT_ACTIVE);

    // It starts again; dying inside a control ends that control as not active.
    ASSERT_TRUE(StartService(svc.get(), 0, nullptr)) << GetLastError();
    ASSERT_TRUE(reaches(svc.get(), SERVICE_RUNNING));
    // Control 200 makes the test service abort while it handles the control, so the caller gets
    // NOT_ACTIVE instead of an answer.
    EXPECT_EQ(control(svc.get(), 200), ERROR_SERVICE_NOT_ACTIVE);
    ASSERT_TRUE(reaches(svc.get(), SERVICE_STOPPED));
    EXPECT_EQ(query(svc.get()).dwWin32ExitCode, ERROR_PROCESS_ABORTED);

    // A killed service that was marked for delete is gone at the next look.
    ASSERT_TRUE(StartService(svc.get(), 0, nullptr));
    ASSERT_TRUE(reaches(svc.get(), SERVICE_RUNNING));
    // The delete only marks the running service; the SIGKILL that follows ends it without a
    // STOPPED report.
    ASSERT_TRUE(DeleteService(svc.get()));
    ASSERT_EQ(::kill(static_cast<pid_t>(pid_of(svc.get())), SIGKILL), 0);
    // The marked entry goes away without any further call, so the open is retried until it fails.
    ASSERT_TRUE(eventually([&] { return !ScHandle(OpenService(scm_.get(), "Victim", SERVICE_QUERY_STATUS)); }));
}

// For each way a service process can end, the manager writes one record to the application log,
// and the records appear in the same order as the cases.
TEST_F(Lifecycle, AServiceProcessThatEndsWithoutReportingStoppedIsRecorded) {
    struct Case {
        const char* name;
        const char* options;
        // A null end means the service quits on its own during start-up, so its start is expected
        // to fail.
        void (*end)(SC_HANDLE, DWORD pid);  // ends the running service
        const char* record;                 // the manager's record of its end: type, id, text
    };
    // The four cases are a SIGKILL from outside, an abort caused by control 200, a normal stop,
    // and an exit with code 3 before the dispatcher starts.
    const Case cases[] = {
        {"Killed", "", [](SC_HANDLE, DWORD pid) { ::kill(static_cast<pid_t>(pid), SIGKILL); },
         "Error 0xC0001B7A The Killed service terminated unexpectedly. It was ended by signal 9 (SIGKILL)."},
        {"Crashed", "", [](SC_HANDLE h, DWORD) { control(h, 200); },
         "Error 0xC0001B7A The Crashed service terminated unexpectedly. It was ended by signal 6 (SIGABRT)."},
        {"Stopped", "", [](SC_HANDLE h, DWORD) { control(h, SERVICE_CONTROL_STOP); },
         "Information 0x40001B7C The Stopped service entered the stopped state. It was asked to stop by the stop "
         "control."},
        {"Quitter", "--exit-early 3", nullptr,
         "Error 0xC0001B7A The Quitter service terminated unexpectedly. It ended with exit code 3."},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        ScHandle svc = create(c.name, c.options);
        if (c.end == nullptr) {
            EXPECT_FALSE(StartService(svc.get(), 0, nullptr)) << c.name;
        } else {
            ASSERT_TRUE(StartService(svc.get(), 0, nullptr)) << c.name;
            ASSERT_TRUE(reaches(svc.get(), SERVICE_RUNNING)) << c.name;
            c.end(svc.get(), pid_of(svc.get()));
        }
        // The test waits until the service process is gone, so the manager's record of its end has
        // been written before the log is read.
        ASSERT_TRUE(eventually([&] { return !detail::service_process_alive(detail::service_dir(root_.path(), c.name)); })) << c.name;
        expected.push_back(c.record);
    }
    std::vector<std::string> recorded;
    for (const rs::test::LogRecord& r : rs::test::application_log(root_.path())) {
        // Only records from the manager's source are kept; records of type, id and text are joined
        // with single spaces to match the expected strings.
        if (r.source == "Service Control Manager") recorded.push_back(r.type + " " + r.id + " " + r.text);
    }
    EXPECT_EQ(recorded, expected);
}

// The service's output log is rotated into an older file, and between them the two files keep a
// run of whole lines with no gap.
TEST_F(Lifecycle, OutputLogStaysWithinItsBoundWhileTheServiceWrites) {
    ScHandle svc = create("Chatty");
    ASSERT_TRUE(StartService(svc.get(), 0, nullptr));
    ASSERT_TRUE(reaches(svc.get(), SERVICE_RUNNING));
    // 2.5 MB of numbered lines of 100 bytes: the log reaches its bound twice.
    constexpr int kBursts = 25;
    for (int i = 0; i < kBursts; ++i) ASSERT_EQ(control(svc.get(), 201), 0u);
    // The service answers controls in order, so its INTERROGATE line is written after the last
    // burst and shows that all the output has been logged.
    EXPECT_EQ(control(svc.get(), SERVICE_CONTROL_INTERROGATE), 0u);
    ASSERT_TRUE(log_has("Chatty", "control 4 taken"));

    const std::string dir = detail::service_dir(root_.path(), "Chatty");
    // This is the rotated, earlier part of the output log, read before the current part.
    const std::string older = read_file(detail::older_output_log_file(dir));
    const std::string current = log("Chatty");
    EXPECT_LE(current.size(), detail::kOutputLogBoundBytes);
    EXPECT_LE(older.size(), detail::kOutputLogBoundBytes);
    // Whole lines, in order, without a gap, up to the newest.
    std::istringstream lines(older + current);
    int first = -1;
    int next = -1;
    std::string last;
    for (std::string line; std::getline(lines, line);) {
        last = line;
        if (line.rfind("burst ", 0) != 0) continue;
        // Every burst line is 99 characters long; together with its newline that makes 100 bytes.
        ASSERT_EQ(line.size(), 99u) << line;
        // std::stoi reads the number that starts at offset 6, after "burst ", taking at most 9
        // characters.
        const int number = std::stoi(line.substr(6, 9));
        if (first < 0) first = number;
        else ASSERT_EQ(number, next);
        next = number + 1;
    }
    // A first number above 0 shows that rotation dropped the earliest lines and did not keep them
    // all.
    EXPECT_GT(first, 0) << "the oldest lines gave way";
    // Numbering runs from 0 to 24999, so after the last line next is 25 * 1000.
    EXPECT_EQ(next, kBursts * 1000);
    EXPECT_EQ(last, "control 4 taken");
}

// Two machine roots in one process each keep their own services, and a handle works only while its
// own root is active.
TEST_F(Lifecycle, TwoRootsKeepSeparateServices) {
    TempRoot other;
    ScHandle here = create("Twin");
    ASSERT_TRUE(StartService(here.get(), 0, nullptr));
    ASSERT_TRUE(reaches(here.get(), SERVICE_RUNNING));

    // Activating the other root makes the following OpenSCManager open that root's manager.
    other.activate();
    ScHandle other_scm(OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    EXPECT_FALSE(ScHandle(OpenService(other_scm.get(), "Twin", SERVICE_ALL_ACCESS)));
    // A handle acts only on the root it was opened on.
    EXPECT_EQ(QueryServiceStatus(here.get(), nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // The image path is quoted so that a path with spaces stays one argument.
    std::string image = "\"" + test_service_path() + "\"";
    ScHandle there(CreateService(other_scm.get(), "Twin", "Twin", SERVICE_ALL_ACCESS,
                                 SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                 SERVICE_ERROR_NORMAL, image.c_str(), nullptr, nullptr, nullptr,
                                 nullptr, nullptr));
    ASSERT_TRUE(there);
    EXPECT_EQ(query(there.get()).dwCurrentState, SERVICE_STOPPED);
    ASSERT_TRUE(StartService(there.get(), 0, nullptr)) << GetLastError();
    ASSERT_TRUE(reaches(there.get(), SERVICE_RUNNING));
    EXPECT_EQ(control(there.get(), SERVICE_CONTROL_STOP), 0u);
    ASSERT_TRUE(reaches(there.get(), SERVICE_STOPPED));

    // Switching back to root_ makes its handles usable again, and its service kept running during
    // the switch.
    root_.activate();
    EXPECT_EQ(query(here.get()).dwCurrentState, SERVICE_RUNNING);
    EXPECT_EQ(control(here.get(), SERVICE_CONTROL_STOP), 0u);
    ASSERT_TRUE(reaches(here.get(), SERVICE_STOPPED));
    // The other root's Twin wrote its log under that root's path, and the log begins with its own
    // main line.
    EXPECT_EQ(read_file(service_log_file(other.path(), "Twin")).find("main Twin"), 0u);
}

TEST_F(Lifecycle, RootTooLongForASocketAddressStillWorks) {
    // A path part of 100 characters makes the root path longer than a Unix socket address can hold
    // (108 bytes).
    std::string deep = root_.path() + "/" + std::string(100, 'r');
    ::setenv("SystemRoot", deep.c_str(), 1);
    // SystemRoot names the machine root, and make_machine_root creates the new root there before
    // the manager is opened on it.
    ASSERT_EQ(rs::sys::make_machine_root(), ERROR_SUCCESS);
    ScHandle scm(OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    std::string image = "\"" + test_service_path() + "\"";
    ScHandle svc(CreateService(scm.get(), "Deep", nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                               SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, image.c_str(), nullptr,
                               nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(svc);
    ASSERT_TRUE(StartService(svc.get(), 0, nullptr)) << GetLastError();
    ASSERT_TRUE(reaches(svc.get(), SERVICE_RUNNING));
    // A custom control goes from the manager to the service and back, which shows the control
    // channel works under the long path.
    EXPECT_EQ(control(svc.get(), 129), 0u);
    EXPECT_EQ(control(svc.get(), SERVICE_CONTROL_STOP), 0u);
    ASSERT_TRUE(reaches(svc.get(), SERVICE_STOPPED));
    // Switching back to the fixture's root makes the fixture's teardown act on root_.
    root_.activate();
}

TEST_F(Lifecycle, SignalsStopAndShutDownTheService) {
    ScHandle term = create("Term");
    ASSERT_TRUE(StartService(term.get(), 0, nullptr));
    ASSERT_TRUE(reaches(term.get(), SERVICE_RUNNING));
    // SIGTERM reaches the service as a stop control (code 1), and the service stops with exit code
    // 0.
    ASSERT_EQ(::kill(static_cast<pid_t>(pid_of(term.get())), SIGTERM), 0);
    ASSERT_TRUE(reaches(term.get(), SERVICE_STOPPED));
    EXPECT_EQ(query(term.get()).dwWin32ExitCode, 0u);
    EXPECT_TRUE(log_has("Term", "control 1 "));

    // The system shutdown: console handlers first, then the service's shutdown control.
    ScHandle power = create("Power");
    ASSERT_TRUE(StartService(power.get(), 0, nullptr));
    ASSERT_TRUE(reaches(power.get(), SERVICE_RUNNING));
    ASSERT_EQ(::kill(static_cast<pid_t>(pid_of(power.get())), SIGPWR), 0);
    ASSERT_TRUE(reaches(power.get(), SERVICE_STOPPED));
    ASSERT_TRUE(log_has("Power", "dispatcher returned"));
    // The console shutdown event (6) is handled before the shutdown control (5), and the service
    // stops after both.
    EXPECT_TRUE(in_order(log("Power"), {"console 6", "control 5 ", "stopped"})) << log("Power");

    // Left stop-pending by the shutdown (it does not take the shutdown control): the manager's
    // stop is refused, the system's SIGTERM still ends it.
    ScHandle flusher = create("Flusher", "--accept 1");
    ASSERT_TRUE(StartService(flusher.get(), 0, nullptr));
    ASSERT_TRUE(reaches(flusher.get(), SERVICE_RUNNING));
    pid_t flusher_pid = static_cast<pid_t>(pid_of(flusher.get()));
    ASSERT_EQ(::kill(flusher_pid, SIGPWR), 0);
    ASSERT_TRUE(reaches(flusher.get(), SERVICE_STOP_PENDING));
    EXPECT_TRUE(log_has("Flusher", "console 6"));
    // A stop-pending service accepts no controls, so the manager's stop is refused.
    EXPECT_EQ(control(flusher.get(), SERVICE_CONTROL_STOP), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    ASSERT_EQ(::kill(flusher_pid, SIGTERM), 0);
    ASSERT_TRUE(reaches(flusher.get(), SERVICE_STOPPED));
    // The service never got the shutdown control it did not announce.
    EXPECT_EQ(log("Flusher").find("control 5 "), std::string::npos);

    // A stop signalled while the service starts waits until it can take it.
    std::string hold = root_.path() + "/go";
    ScHandle early = create("Early", "--hold-start " + hold);
    ASSERT_TRUE(StartService(early.get(), 0, nullptr));
    ASSERT_TRUE(reaches(early.get(), SERVICE_START_PENDING));
    // The SIGINT arrives while the start is held; the stop waits until the service is running and
    // can take it.
    ASSERT_EQ(::kill(static_cast<pid_t>(pid_of(early.get())), SIGINT), 0);
    std::ofstream(hold) << "";
    ASSERT_TRUE(reaches(early.get(), SERVICE_STOPPED));
    // The service stops cleanly with exit code 0, so the early signal was not lost and did not
    // kill the process.
    EXPECT_EQ(query(early.get()).dwWin32ExitCode, 0u);
}

TEST_F(Lifecycle, FailedStartsReportWhy) {
    // %SystemRoot% is expanded from the REG_EXPAND_SZ image path, and no file exists at the
    // resulting path.
    ScHandle missing(CreateService(scm_.get(), "Missing", nullptr, SERVICE_ALL_ACCESS,
                                   SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                   SERVICE_ERROR_NORMAL, "%SystemRoot%\\system32\\nothing.exe",
                                   nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(missing);
    EXPECT_EQ(StartService(missing.get(), 0, nullptr), FALSE);
    // A missing image fails the start itself, and the same error is kept as the service's exit
    // code.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    SERVICE_STATUS s = query(missing.get());
    EXPECT_EQ(s.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(s.dwWin32ExitCode, ERROR_FILE_NOT_FOUND);

    ScHandle quitter = create("Quitter", "--exit-early 3");
    // The process exits with code 3 before it connects, so the start fails with PROCESS_ABORTED.
    EXPECT_EQ(StartService(quitter.get(), 0, nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_PROCESS_ABORTED);
    EXPECT_EQ(query(quitter.get()).dwWin32ExitCode, ERROR_PROCESS_ABORTED);

    // Never answers: no dispatcher.
    set_response_timeout(1000);
    ScHandle mute = create("Mute", "--no-dispatcher");
    EXPECT_EQ(StartService(mute.get(), 0, nullptr), FALSE);
    // The process never connects a dispatcher, so the start times out and the service is left
    // stopped with that error as its exit code.
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_REQUEST_TIMEOUT);
    s = query(mute.get());
    EXPECT_EQ(s.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(s.dwWin32ExitCode, ERROR_SERVICE_REQUEST_TIMEOUT);
}

}  // namespace
}  // namespace rs::service::test
