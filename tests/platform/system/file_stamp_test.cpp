// Files that processes cache by their stamp: every version written gets a stamp of its own,
// also when writes follow each other within one tick of the file system's clock with equal
// sizes, so no cache takes a new version for the one it holds.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
