/*
 * Checks how the machine root follows the SystemRoot variable, that a root which is no machine
 * takes no writes, how Windows paths and program names map into the root, and where the running
 * program lives. The tests expect a TempRoot to make its own path the machine root, as the
 * expansion test relies on; tests that need another root set SystemRoot themselves.
 */
#include "platform/system/machine_root.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/system/clock.h"
#include "platform/system/eventlog.h"
#include "platform/system/kernel_object.h"
#include "platform/system/machine_check.h"
#include "platform/system/named_objects.h"
#include "platform/system/registry.h"

#include "tests/platform/system/temp_root.h"

namespace fs = std::filesystem;

TEST(MachineRoot, OnlyAMachineGetsItsSharedDirectory) {
    rs::test::TempRoot tmp;
    std::string root = tmp.path() + "/machine/a";
    ::setenv("SystemRoot", (root + "/").c_str(), 1);
    EXPECT_EQ(rs::sys::machine_root(), root);
    // Shared files sit in System32/drivers/etc below the root, and naming one creates nothing, as
    // the next check shows.
    EXPECT_EQ(rs::sys::shared_file("servlist.dat"), root + "/System32/drivers/etc/servlist.dat");
    EXPECT_FALSE(fs::exists(root));
    // Only make_machine_root() creates the directory tree; the root's path stays the same after
    // it.
    ASSERT_EQ(rs::sys::make_machine_root(), ERROR_SUCCESS);
    EXPECT_EQ(rs::sys::machine_root(), root);
    EXPECT_TRUE(fs::is_directory(root + "/System32/drivers/etc"));
}

// What a program writes into its machine root: in a root that is no machine (missing, or a
// directory without a registry) each of them fails and leaves nothing behind.
TEST(MachineRoot, NothingIsWrittenIntoARootThatIsNoMachine) {
    rs::test::TempRoot tmp;
    struct Writer {
        const char* what;
        std::function<bool()> write;  // true when it wrote
    };
    const Writer writers[] = {
        {"the shared directory", [] { return fs::exists(rs::sys::shared_dir()); }},
        {"a named semaphore",
         [] {
             HANDLE h = CreateSemaphore(nullptr, 0, 1, "Global\\RootCheck");
             if (h != nullptr) CloseHandle(h);
             return h != nullptr;
         }},
        {"an event",
         [] {
             HANDLE source = RegisterEventSource(nullptr, "RootCheck");
             LPCSTR strings[] = {"text"};
             const bool written = ReportEvent(source, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 1, 0, strings, nullptr);
             DeregisterEventSource(source);
             return written;
         }},
        {"the event log's directory", [] { return fs::exists(rs::sys::event_log_file()); }},
        {"a registry key",
         [] {
             rs::sys::RegKey key;
             return key.create(HKEY_LOCAL_MACHINE, "SOFTWARE\\RootCheck") == ERROR_SUCCESS;
         }},
        {"the clock scale", [] { return rs::sys::set_clock_scale(2); }},
    };
    // The missing root must never be created by a writer; the bare one exists but has no registry,
    // and both must refuse every write.
    for (const std::string& root : {tmp.path() + "/missing", tmp.path() + "/bare"}) {
        if (root.ends_with("bare")) fs::create_directory(root);
        ::setenv("SystemRoot", root.c_str(), 1);
        for (const Writer& w : writers) {
            SCOPED_TRACE(root + ": " + w.what);
            EXPECT_FALSE(w.write());
            // The writers run in turn, so after each one the missing root must still be absent and
            // the bare one still empty.
            EXPECT_EQ(fs::exists(root), root.ends_with("bare"));
            if (fs::exists(root)) {
                EXPECT_TRUE(fs::is_empty(root));
            }
        }
    }
}

TEST(MachineRoot, WindowsPathsMapWithoutRegardToCase) {
    rs::test::TempRoot tmp;
    const std::string root = rs::sys::machine_root();
    // Only these directories exist, so the third case shows a lowercase Windows path taking the
    // case found on disk, while a file name that does not exist keeps the case it was given.
    fs::create_directories(root + "/Program Files/RAID");
    struct Case {
        std::string windows;
        std::string linux_path;
    };
    const Case cases[] = {
        {"%SystemRoot%\\System32\\drivers\\etc\\rollkeep.dat", root + "/System32/drivers/etc/rollkeep.dat"},
        {"%systemroot%\\system32\\DRIVERS\\ETC\\Log.dat", root + "/System32/drivers/etc/Log.dat"},
        {root + "\\program files\\raid\\RAID.LOG", root + "/Program Files/RAID/RAID.LOG"},
        {"%SystemRoot%\\system32\\raidwatch.exe", root + "/System32/raidwatch.exe"},
        {"/tmp/Elsewhere/File", "/tmp/Elsewhere/File"},
        {"relative\\config.cfg", "relative/config.cfg"},
    };
    // Paths outside the root and relative ones only have their backslashes turned into slashes.
    for (const Case& c : cases) EXPECT_EQ(rs::sys::map_path(c.windows), c.linux_path) << c.windows;
}

TEST(MachineRoot, ExecutableNamesAndExpansion) {
    rs::test::TempRoot tmp;
    // Only a trailing .exe, in any case, is cut; a name that would become empty keeps it.
    EXPECT_EQ(rs::sys::executable_name("raidwatch.exe"), "raidwatch");
    EXPECT_EQ(rs::sys::executable_name("ROLL_CALL.EXE"), "ROLL_CALL");
    EXPECT_EQ(rs::sys::executable_name("language.dll"), "language.dll");
    EXPECT_EQ(rs::sys::executable_name(".exe"), ".exe");
    // Each spelling of %SystemRoot% becomes the root, while the backslash after it is left as it
    // is; a lone percent sign is not touched.
    EXPECT_EQ(rs::sys::expand_system_root("%SystemRoot%\\x;%SYSTEMROOT%"),
              tmp.path() + "\\x;" + tmp.path());
    EXPECT_EQ(rs::sys::expand_system_root("100%"), "100%");
}

TEST(MachineRoot, ProgramDirectoryIsTheExecutables) {
    // The running test binary is named rs_system_test, and its directory is the parent of that
    // path.
    EXPECT_EQ(fs::path(rs::sys::program_path()).filename(), "rs_system_test");
    EXPECT_EQ(rs::sys::program_dir(), fs::path(rs::sys::program_path()).parent_path().string());
}
