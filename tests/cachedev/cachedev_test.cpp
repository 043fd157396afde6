// Cachedev as a real program on a machine root of its own, against the adapter emulator:
// installing and removing itself, the flush at the system shutdown as the emulator's journal
// records it, the stop, and the refusal of a second instance.
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/service/manager.h"
#include "platform/system/last_error.h"
#include "platform/system/named_objects.h"
#include "tests/support/process_usage.h"
#include "tests/support/program_end.h"
#include "tests/support/service_calls.h"
#include "tests/watchadm/program_machine.h"

namespace {

using progtest::Machine;

constexpr const char* kService = "Cachedevice";
constexpr const char* kServiceKey = "SYSTEM\\CurrentControlSet\\Services\\Cachedevice";
constexpr const char* kSourceKey = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Cachedevice";

// Ports 0 (40-LD) and 2 (8-LD) hold adapters, port 1 answers neither probe, port 3 is missing.
constexpr const char* kTopology =
    "adapter class=40 channels=1\n"
    "disk 0 0 size=64M\n"
    "disk 0 1 size=64M\n"
    "ld raid=1 drives=0:0,0:1\n"
    "silent\n"
    "adapter class=8 channels=1\n"
    "disk 0 0 size=64M\n"
    "disk 0 1 size=64M\n"
    "ld raid=1 drives=0:0,0:1\n";

// One command of the emulator's journal.
struct Command {
    int port = -1;
    std::string op;      // "0x0a"
    std::string status;  // "0x00", or "notexec" when a fault left it unexecuted
    std::string timeout;
};

class CachedevTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string topology = machine_.root() + "/topology.txt";
        std::ofstream(topology) << kTopology;
        ASSERT_EQ(machine_.run("raidemu", {"create", "--topology", topology}).exit_code, 0);
        ASSERT_EQ(machine_.run("raidemu", {"journal", "on"}).exit_code, 0);
        scm_.reset(OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        ASSERT_TRUE(scm_);
    }

    std::vector<Command> journal() const {
        std::vector<Command> commands;
        std::istringstream in(progtest::read_file(machine_.root() + "/emulator/journal.log"));
        for (std::string line; std::getline(in, line);) {
            if (line.find("Cachedev") == std::string::npos) continue;
            std::istringstream words(line);
            Command c;
            for (std::string w; words >> w;) {
                if (w.rfind("port=", 0) == 0) c.port = std::stoi(w.substr(5));
                if (w.rfind("op=", 0) == 0) c.op = w.substr(3);
                if (w.rfind("status=", 0) == 0) c.status = w.substr(7);
                if (w.rfind("notexec=", 0) == 0) c.status = "notexec";
                if (w.rfind("timeout=", 0) == 0) c.timeout = w.substr(8);
            }
            commands.push_back(c);
        }
        return commands;
    }

    // "port:op" of the flush commands (0x0a and 0xfe), in journal order.
    std::vector<std::string> flushes() const {
        std::vector<std::string> out;
        for (const Command& c : journal())
            if (c.op == "0x0a" || c.op == "0xfe") out.push_back(std::to_string(c.port) + ":" + c.op);
        return out;
    }

    // Installs and starts the service; waits until it runs and has scanned the adapters.
    rs::service::ScHandle start_service() {
        EXPECT_EQ(machine_.run("Cachedev", {"-install"}).exit_code, 1);
        rs::service::ScHandle service(OpenService(scm_.get(), kService, SERVICE_ALL_ACCESS));
        EXPECT_TRUE(service);
        EXPECT_TRUE(StartService(service.get(), 0, nullptr)) << GetLastError();
        EXPECT_TRUE(progtest::eventually([&] { return state(service) == SERVICE_RUNNING; }));
        // The scan ends at port 3, after the last probe of port 2.
        EXPECT_TRUE(progtest::eventually([&] {
            for (const Command& c : journal())
                if (c.port == 2) return true;
            return false;
        }));
        return service;
    }

    // How the service process ended (waits for it): its output shows no fault.
    ::testing::AssertionResult ended_cleanly() const {
        return rs::test::ended_cleanly(rs::test::service_end(machine_.root(), kService), std::nullopt);
    }

    static DWORD state(const rs::service::ScHandle& service) {
        SERVICE_STATUS status{};
        QueryServiceStatus(service.get(), &status);
        return status.dwCurrentState;
    }

    Machine machine_;
    rs::service::ScHandle scm_;
};

TEST_F(CachedevTest, InstallsItselfOnceInAnySpelling) {
    EXPECT_EQ(machine_.run("Cachedev", {"-install"}).exit_code, 1);
    EXPECT_EQ(progtest::reg_string(kServiceKey, "ImagePath"), progtest::bin("Cachedev"));
    EXPECT_EQ(progtest::reg_dword(kServiceKey, "Start"), SERVICE_AUTO_START);
    EXPECT_EQ(progtest::reg_dword(kServiceKey, "Type"), SERVICE_WIN32_OWN_PROCESS);
    EXPECT_EQ(progtest::reg_string(kServiceKey, "ObjectName"), "LocalSystem");
    EXPECT_EQ(progtest::reg_string(kSourceKey, "EventMessageFile"), progtest::bin("Cachedev"));
    EXPECT_EQ(progtest::reg_dword(kSourceKey, "TypesSupported"), 7u);

    // The second installation keeps the first one as it is.
    {
        rs::sys::RegKey key;
        ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, kServiceKey, KEY_ALL_ACCESS), ERROR_SUCCESS);
        ASSERT_EQ(key.set_string("DisplayName", "kept"), ERROR_SUCCESS);
    }
    EXPECT_EQ(machine_.run("Cachedev", {"/INSTALL"}).exit_code, 1);
    EXPECT_EQ(progtest::reg_string(kServiceKey, "DisplayName"), "kept");
}

TEST_F(CachedevTest, RemovesItselfAndItsEventSource) {
    EXPECT_EQ(machine_.run("Cachedev", {"-remove"}).exit_code, 1);  // nothing to remove
    ASSERT_EQ(machine_.run("Cachedev", {"-install"}).exit_code, 1);
    EXPECT_EQ(machine_.run("Cachedev", {"/Remove"}).exit_code, 1);
    EXPECT_FALSE(progtest::reg_key_exists(kServiceKey));
    EXPECT_FALSE(progtest::reg_key_exists(kSourceKey));
    EXPECT_EQ(machine_.run("Cachedev", {"-remove"}).exit_code, 1);
}

TEST_F(CachedevTest, RemovingTheRunningServiceStopsIt) {
    rs::service::ScHandle service = start_service();
    EXPECT_EQ(machine_.run("Cachedev", {"-remove"}).exit_code, 1);
    EXPECT_TRUE(progtest::eventually([&] { return !progtest::reg_key_exists(kServiceKey); }));
    EXPECT_TRUE(machine_.has_event(kService, "SERVICE_CONTROL_STOP request received"));
    EXPECT_TRUE(flushes().empty());
    EXPECT_TRUE(ended_cleanly());
}

TEST_F(CachedevTest, ShutdownFlushesEveryAdapterThatAnsweredInPortOrder) {
    rs::service::ScHandle service = start_service();
    // The port that answered no probe was asked both probes, once each, and then left alone.
    std::vector<std::string> port1;
    for (const Command& c : journal())
        if (c.port == 1) port1.push_back(c.op);
    EXPECT_EQ(port1, (std::vector<std::string>{"0xa1", "0x05"}));
    EXPECT_TRUE(flushes().empty());

    SERVICE_STATUS status{};
    EXPECT_TRUE(ControlService(service.get(), SERVICE_CONTROL_SHUTDOWN, &status)) << GetLastError();
    ASSERT_TRUE(progtest::eventually(
        [&] { return machine_.has_event(kService, "SERVICE_CONTROL_SHUTDOWN request received"); }));
    EXPECT_EQ(flushes(), (std::vector<std::string>{"0:0x0a", "0:0xfe", "2:0x0a", "2:0xfe"}));
    for (const Command& c : journal()) EXPECT_EQ(c.timeout, "864000") << c.op;
    EXPECT_EQ(state(service), SERVICE_STOP_PENDING);
    // The machine powering off then ends it (SIGTERM): cleanly, after the flush.
    ASSERT_GT(rs::test::service_pid(kService), 0u);
    ::kill(static_cast<pid_t>(rs::test::service_pid(kService)), SIGTERM);
    EXPECT_TRUE(ended_cleanly());
}

TEST_F(CachedevTest, FlushTriesThreeTimesAndAFailingAdapterDoesNotStopTheOthers) {
    rs::service::ScHandle service = start_service();
    // Port 0 leaves every flush unexecuted.
    ASSERT_EQ(machine_.run("raidemu", {"inject", "notexec", "--opcode", "0x0a", "--adapter", "0"}).exit_code, 0);
    SERVICE_STATUS status{};
    EXPECT_TRUE(ControlService(service.get(), SERVICE_CONTROL_SHUTDOWN, &status)) << GetLastError();
    ASSERT_TRUE(progtest::eventually(
        [&] { return machine_.has_event(kService, "SERVICE_CONTROL_SHUTDOWN request received"); }));
    EXPECT_EQ(flushes(),
              (std::vector<std::string>{"0:0x0a", "0:0x0a", "0:0x0a", "0:0xfe", "2:0x0a", "2:0xfe"}));
    std::vector<std::string> port0_flush_status;
    for (const Command& c : journal())
        if (c.port == 0 && c.op == "0x0a") port0_flush_status.push_back(c.status);
    EXPECT_EQ(port0_flush_status, (std::vector<std::string>{"notexec", "notexec", "notexec"}));
}

TEST_F(CachedevTest, StopEndsTheServiceCleanlyWithoutFlushing) {
    rs::service::ScHandle service = start_service();
    SERVICE_STATUS status{};
    EXPECT_TRUE(ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) << GetLastError();
    ASSERT_TRUE(progtest::eventually([&] { return state(service) == SERVICE_STOPPED; }));
    QueryServiceStatus(service.get(), &status);
    EXPECT_EQ(status.dwWin32ExitCode, 0u);
    EXPECT_TRUE(flushes().empty());
    EXPECT_TRUE(progtest::eventually([&] { return machine_.has_event(kService, "Service stopped"); }));
    EXPECT_TRUE(machine_.has_event(kService, "SERVICE_CONTROL_STOP request received"));
    for (const std::string& line : machine_.events_of(kService)) {
        EXPECT_NE(line.find("\tInformation\t0x40001001\t"), std::string::npos) << line;
    }
    EXPECT_TRUE(ended_cleanly());
}

TEST_F(CachedevTest, SecondInstanceIsRefused) {
    rs::service::ScHandle service = start_service();
    // Started by hand while the service runs: the dispatcher refuses it (exit code 0).
    EXPECT_EQ(machine_.run("Cachedev", {}).exit_code, 0);
    EXPECT_EQ(state(service), SERVICE_RUNNING);
}

TEST_F(CachedevTest, AnotherHolderOfTheFlushEventEndsTheStartAtOnce) {
    ASSERT_EQ(machine_.run("Cachedev", {"-install"}).exit_code, 1);
    rs::sys::UniqueHandle flush(CreateEvent(nullptr, TRUE, FALSE, "Flush"));
    ASSERT_TRUE(flush);
    rs::service::ScHandle service(OpenService(scm_.get(), kService, SERVICE_ALL_ACCESS));
    ASSERT_TRUE(StartService(service.get(), 0, nullptr)) << GetLastError();
    ASSERT_TRUE(progtest::eventually([&] { return state(service) == SERVICE_STOPPED; }));
    SERVICE_STATUS status{};
    QueryServiceStatus(service.get(), &status);
    EXPECT_EQ(status.dwWin32ExitCode, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(journal().empty());  // it never opened the adapters
    EXPECT_TRUE(ended_cleanly());
}

TEST_F(CachedevTest, AWakeByAnotherProgramKeepsTheServiceWaiting) {
    rs::service::ScHandle service = start_service();
    rs::sys::UniqueHandle flush(CreateEvent(nullptr, TRUE, FALSE, "Flush"));
    ASSERT_TRUE(flush);
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "the service's own event";
    ASSERT_TRUE(SetEvent(flush.get()));
    // The loop resets the event and waits again.
    EXPECT_TRUE(progtest::eventually([&] { return WaitForSingleObject(flush.get(), 0) == WAIT_TIMEOUT; }));
    EXPECT_EQ(state(service), SERVICE_RUNNING);
}

// Waiting for its flush event, the service sleeps: over seconds of idling its threads are
// hardly woken (a look at the event every few milliseconds would wake them hundreds of times),
// while a set by another program, and the stop, still wake it at once.
TEST_F(CachedevTest, TheWaitingServiceSleepsUntilItsEventIsSet) {
    rs::service::ScHandle service = start_service();
    const DWORD pid = rs::test::service_pid(kService);
    ASSERT_NE(pid, 0u);
    const auto before = rs::test::ThreadUsage::Of(static_cast<pid_t>(pid));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long woken = rs::test::ThreadUsage::Of(static_cast<pid_t>(pid)).SwitchesSince(before);
    EXPECT_LT(woken, 60) << "wake-ups in 3 s of waiting";

    rs::sys::UniqueHandle flush(CreateEvent(nullptr, TRUE, FALSE, "Flush"));
    ASSERT_TRUE(flush);
    ASSERT_TRUE(SetEvent(flush.get()));
    // The loop takes the wake, resets the event and waits again.
    EXPECT_TRUE(progtest::eventually([&] { return WaitForSingleObject(flush.get(), 0) == WAIT_TIMEOUT; }));
    SERVICE_STATUS status{};
    EXPECT_TRUE(ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) << GetLastError();
    EXPECT_TRUE(progtest::eventually([&] { return state(service) == SERVICE_STOPPED; }));
    EXPECT_TRUE(ended_cleanly());
}

}  // namespace
