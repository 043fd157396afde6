// Files that processes keep between uses: every version written gets a stamp of its own, also
// when writes follow each other within one tick of the file system's clock with equal sizes, so
// no cache takes a new version for the one it holds; and a lock file held open still excludes
// a forked child and whoever locks the file made anew after it was removed.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/system/file_io.h"
#include "tests/platform/system/temp_root.h"

namespace {

using rs::sys::FileStamp;

TEST(FileStamp, EveryVersionGetsAStampOfItsOwn) {
    rs::test::TempRoot root;
    const std::string path = root.path() + "/cached.txt";
    FileStamp previous = rs::sys::file_stamp(path);
    EXPECT_FALSE(previous.exists);
    for (int i = 0; i < 40; ++i) {
        FileStamp written;
        ASSERT_EQ(rs::sys::replace_stamped(path, i % 2 ? "odd " : "even", 0644, rs::sys::Durability::cached,
                                           previous, written),
                  0);
        EXPECT_EQ(written, rs::sys::file_stamp(path));
        EXPECT_EQ(written.size, 4);
        if (previous.exists) {
            EXPECT_GT(written.mtime_ns, previous.mtime_ns) << "write " << i;
        }
        previous = written;
    }
}

// True when `fd` becomes readable within `ms` milliseconds.
bool readable_within(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
}

TEST(HeldLockFile, AForkedChildWaitsForTheParentsLock) {
    rs::test::TempRoot root;
    rs::sys::HeldLockFile lock(root.path() + "/held.lock");
    int got[2];
    ASSERT_EQ(::pipe(got), 0);
    ASSERT_EQ(lock.lock(), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const char c = lock.lock() == 0 ? 'y' : 'n';
        (void)!::write(got[1], &c, 1);
        lock.unlock();
        ::_exit(0);
    }
    EXPECT_FALSE(readable_within(got[0], 300)) << "the child took the lock the parent holds";
    lock.unlock();
    ASSERT_TRUE(readable_within(got[0], 10000));
    char c = 0;
    EXPECT_EQ(::read(got[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    ::waitpid(child, nullptr, 0);
    ::close(got[0]);
    ::close(got[1]);
}

TEST(HeldLockFile, ALockFileMadeAnewExcludesTheOneThatHeldTheOld) {
    rs::test::TempRoot root;
    const std::string path = root.path() + "/held.lock";
    rs::sys::HeldLockFile first(path), second(path);
    ASSERT_EQ(first.lock(), 0);
    first.unlock();
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_EQ(second.lock(), 0);  // on the new file
    std::atomic<bool> locked{false};
    std::thread other([&] {
        locked = first.lock() == 0;
        first.unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(locked) << "the lock of the removed file was taken beside the new one";
    second.unlock();
    other.join();
    EXPECT_TRUE(locked);
}

}  // namespace
