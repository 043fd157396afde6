#include "platform/system/machine_root.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/platform/system/temp_root.h"

namespace fs = std::filesystem;

TEST(MachineRoot, CreatedWithSharedDirectoryOnFirstUse) {
    rs::test::TempRoot tmp;
    std::string root = tmp.path() + "/machine/a";
    ::setenv("SystemRoot", (root + "/").c_str(), 1);
    EXPECT_EQ(rs::sys::machine_root(), root);
    EXPECT_TRUE(fs::is_directory(root + "/System32/drivers/etc"));
    EXPECT_EQ(rs::sys::shared_file("servlist.dat"), root + "/System32/drivers/etc/servlist.dat");
}

TEST(MachineRoot, WindowsPathsMapWithoutRegardToCase) {
    rs::test::TempRoot tmp;
    const std::string root = rs::sys::machine_root();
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
    for (const Case& c : cases) EXPECT_EQ(rs::sys::map_path(c.windows), c.linux_path) << c.windows;
}

TEST(MachineRoot, ExecutableNamesAndExpansion) {
    rs::test::TempRoot tmp;
    EXPECT_EQ(rs::sys::executable_name("raidwatch.exe"), "raidwatch");
    EXPECT_EQ(rs::sys::executable_name("ROLL_CALL.EXE"), "ROLL_CALL");
    EXPECT_EQ(rs::sys::executable_name("language.dll"), "language.dll");
    EXPECT_EQ(rs::sys::executable_name(".exe"), ".exe");
    EXPECT_EQ(rs::sys::expand_system_root("%SystemRoot%\\x;%SYSTEMROOT%"),
              tmp.path() + "\\x;" + tmp.path());
    EXPECT_EQ(rs::sys::expand_system_root("100%"), "100%");
}

TEST(MachineRoot, ProgramDirectoryIsTheExecutables) {
    EXPECT_EQ(fs::path(rs::sys::program_path()).filename(), "rs_system_test");
    EXPECT_EQ(rs::sys::program_dir(), fs::path(rs::sys::program_path()).parent_path().string());
}
