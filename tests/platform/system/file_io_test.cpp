// The crash-safe replace and the lock files: what a killed writer left behind goes at the next
// replace, a live writer's temporary stays, and lock files are owner-only.
#include "platform/system/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/platform/system/temp_root.h"
#include "tests/support/waits.h"

namespace {

mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

TEST(FileIo, ReplaceRemovesTheTemporariesOfKilledWritersOnly) {
    rs::test::TempRoot root;
    const std::string dir = root.path() + "/etc";
    std::filesystem::create_directory(dir);
    const std::string file = dir + "/raidpass.val";
    // A killed writer's leftover holds an older secret; a writer that still runs holds a lock
    // on its own; look-alikes of other names or lengths are not temporaries of this file.
    std::ofstream(file + ".tmpa1B2c3") << "old secret";
    std::ofstream(file + ".tmplive00") << "being written";
    const int live = ::open((file + ".tmplive00").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    std::ofstream(file + ".tmplonger1") << "x";
    std::ofstream(file + ".backup") << "the administrator's copy";
    std::ofstream(dir + "/servlist.dat.tmpa1B2c3") << "x";

    ASSERT_EQ(rs::sys::replace_file(file, std::string("new"), 0600, rs::sys::Durability::synced), 0);
    EXPECT_EQ(rs::test::read_file(file), "new");
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"raidpass.val", "raidpass.val.tmplive00", "raidpass.val.tmplonger1",
                                                    "raidpass.val.backup", "servlist.dat.tmpa1B2c3"}));
    ::close(live);
    ASSERT_EQ(rs::sys::replace_file(file, std::string("newer"), 0644, rs::sys::Durability::cached), 0);
    EXPECT_EQ(mode_of(file), 0644u);
    EXPECT_EQ(names_in(dir).count("raidpass.val.tmplive00"), 0u);
}

TEST(FileIo, LockFilesAreOwnerOnlyEvenWhenMadeBefore) {
    rs::test::TempRoot root;
    const std::string fresh = root.path() + "/registry.lock";
    const std::string older = root.path() + "/machine.lock";
    std::ofstream(older) << "";
    ASSERT_EQ(::chmod(older.c_str(), 0644), 0);
    {
        rs::sys::FileLock a(fresh);
        rs::sys::FileLock b(older);
        ASSERT_TRUE(a.ok());
        ASSERT_TRUE(b.ok());
    }
    EXPECT_EQ(mode_of(fresh), 0600u);
    EXPECT_EQ(mode_of(older), 0600u);
}

}  // namespace
