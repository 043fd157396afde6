// The crash-safe replace and the lock files: what a killed writer left behind goes at the next
// replace, a live writer's temporary stays, and lock files are owner-only. Files kept by a fixed
// name open as regular files alone, never waiting on a FIFO.
#include "platform/system/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <functional>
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

// What stands where a file is kept by its name: a regular file is read and written; a FIFO (with
// no writer, or no reader: both would hold open() for ever), a directory and a loop of links are
// refused at once, by every form that opens such a file, and left as they were.
TEST(FileIo, OnlyARegularFileOpensAndNothingWaits) {
    rs::test::TempRoot root;
    struct Case {
        const char* name;
        bool regular;
        std::function<bool(const std::string&)> make;
    };
    const Case cases[] = {
        {"regular", true, [](const std::string& p) { return static_cast<bool>(std::ofstream(p) << "text"); }},
        {"fifo", false, [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }},
        {"directory", false, [](const std::string& p) { return std::filesystem::create_directory(p); }},
        {"link loop", false, [](const std::string& p) { return ::symlink(p.c_str(), p.c_str()) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = root.path() + "/" + c.name;
        ASSERT_TRUE(c.make(path));
        const auto type = std::filesystem::symlink_status(path).type();
        std::string text;
        EXPECT_EQ(rs::sys::read_bounded_file(path, 1u << 26, text), c.regular);
        EXPECT_EQ(rs::sys::write_regular(path, O_APPEND | O_CREAT, "+"), c.regular);
        EXPECT_EQ(rs::sys::append_bounded(path.c_str(), (path + ".old").c_str(), 1 << 20, 0644, "+", 1), c.regular);
        const int fd = rs::sys::open_regular(path, O_RDONLY);
        EXPECT_EQ(fd >= 0, c.regular);
        if (fd >= 0) {
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "reads of a regular file wait as ever";
            ::close(fd);
        }
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), type);
        if (c.regular) {
            ASSERT_TRUE(rs::sys::read_bounded_file(path, 1u << 26, text));
            EXPECT_EQ(text, "text++");
        }
    }
}

// A file read whole within a limit: one of the limit's size is read, one a byte larger is
// refused unread (EFBIG) and leaves nothing of it.
TEST(FileIo, ABoundedReadRefusesALargerFileUnread) {
    rs::test::TempRoot root;
    const std::string path = root.path() + "/list";
    std::ofstream(path) << std::string(100, 'x');
    std::string text = "before";
    EXPECT_TRUE(rs::sys::read_bounded_file(path, 100, text));
    EXPECT_EQ(text, std::string(100, 'x'));
    text = "before";
    EXPECT_FALSE(rs::sys::read_bounded_file(path, 99, text));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(rs::sys::open_error_text(EFBIG), "it is too large");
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
