// Test support: a temporary machine root per test, the test service's entry, and waits.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/service/manager.h"
#include "platform/service/service_runtime.h"
#include "platform/system/last_error.h"
#include "platform/system/registry.h"
#include "tests/support/machine_root.h"
#include "tests/support/service_calls.h"
#include "tests/support/waits.h"

namespace rs::service::test {

template <typename Pred>
bool eventually(Pred pred, int ms = 10000) {
    // Polls pred every 5 ms until it returns true or ms milliseconds (10 s by default) have
    // passed.
    return rs::test::eventually(pred, std::chrono::milliseconds(ms), std::chrono::milliseconds(5));
}

// A machine root of its own; services still running in it at the end are killed.
class TempRoot {
public:
    TempRoot() = default;
    // Ends whatever services are still running in this root, so a failed test leaves no service
    // processes behind.
    ~TempRoot() { root_.end_services(); }
    // Copying is deleted so that only one object owns the root and ends its services.
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::string& path() const { return root_.path(); }
    void activate() const { root_.enter(); }

private:
    rs::test::MachineRoot root_{"rs-svc"};
};

// RS_TEST_SERVICE supplies the path of the test service program.
inline std::string test_service_path() { return RS_TEST_SERVICE; }

using rs::test::read_file;

class ServiceTest : public ::testing::Test {
protected:
    // The root is activated before the manager is opened, because OpenSCManager opens the manager
    // of the active root.
    void SetUp() override {
        root_.activate();
        scm_.reset(OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        ASSERT_TRUE(scm_);
    }

    // Creates the test service entry with the given options; the handle has full access.
    ScHandle try_create(const std::string& name, const std::string& options = "",
                        DWORD start_type = SERVICE_DEMAND_START) {
        // For example, options "--accept 1" give "\"<path>\" --accept 1"; with empty options no
        // trailing space is added.
        std::string image = "\"" + test_service_path() + "\"" + (options.empty() ? "" : " ") + options;
        return ScHandle(CreateService(scm_.get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                      SERVICE_WIN32_OWN_PROCESS, start_type, SERVICE_ERROR_NORMAL,
                                      image.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    }
    ScHandle create(const std::string& name, const std::string& options = "",
                    DWORD start_type = SERVICE_DEMAND_START) {
        // On failure the test is marked failed but goes on with a null handle, unlike try_create,
        // which only returns it.
        ScHandle h = try_create(name, options, start_type);
        EXPECT_TRUE(h) << "CreateService " << name << " error " << GetLastError();
        return h;
    }

    // The manager's time-out for starts and controls.
    static void set_response_timeout(DWORD ms) {
        rs::sys::RegKey key;
        // ServicesPipeTimeout sits under Control in the active root's registry, so the time-out
        // applies only to that root.
        ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control"), ERROR_SUCCESS);
        ASSERT_EQ(key.set_dword("ServicesPipeTimeout", ms), ERROR_SUCCESS);
    }

    static SERVICE_STATUS query(SC_HANDLE h) {
        // On failure the test is marked failed and a zeroed status comes back, whose state matches
        // none of the SERVICE_* states.
        SERVICE_STATUS s{};
        EXPECT_TRUE(QueryServiceStatus(h, &s)) << GetLastError();
        return s;
    }

    static bool reaches(SC_HANDLE h, DWORD state) {
        // Polls the status until it shows the state, for at most 10 s.
        return eventually([&] { return query(h).dwCurrentState == state; });
    }

    // ControlService's error (0 on success), the returned status in *out.
    static DWORD control(SC_HANDLE h, DWORD code, SERVICE_STATUS* out = nullptr) {
        return rs::test::control_error(h, code, out);
    }

    std::string log(const std::string& name) const {
        // Reads the output log that the named service writes under the fixture's root.
        return read_file(service_log_file(root_.path(), name));
    }

    bool log_has(const std::string& name, const std::string& text) const {
        // Polls because the service writes its lines after it answers, so the text can appear some
        // time after the call that caused it.
        return eventually([&] { return log(name).find(text) != std::string::npos; });
    }

    DWORD pid_of(SC_HANDLE h) const {
        ServiceInfo info;
        // A stopped service reports process id 0.
        EXPECT_TRUE(query_service(h, info));
        return info.pid;
    }

    // root_ is declared before scm_, so scm_ is destroyed first and the manager handle is closed
    // before TempRoot ends the services.
    TempRoot root_;
    ScHandle scm_;
};

}  // namespace rs::service::test
