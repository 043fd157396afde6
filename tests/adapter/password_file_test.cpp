#include "adapter/password_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "adapter/trc_opcodes.h"
#include "tests/support/machine_root.h"

namespace fs = std::filesystem;

namespace {

class PasswordFileTest : public ::testing::Test {
 protected:
  void WriteRaw(const std::string& bytes) {
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  std::string ReadRaw() {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::string Scrambled(std::string text) {
    scramble_password(text.data());
    return text;
  }

  rs::test::MachineRoot scratch_{"ntrc_pw"};
  const std::string dir_ = scratch_.path() + "/System32/drivers/etc";  // the machine's shared directory
  std::string path_ = dir_ + "/raidpass.val";
};

TEST(Scrambler, IsAByteBijectionKeepingZeroAndLength) {
  std::set<int> images;
  for (int b = 0; b < 256; ++b) {
    const int s = scramble_byte(static_cast<std::uint8_t>(b));
    EXPECT_EQ(s == 0, b == 0) << b;
    EXPECT_EQ(__builtin_popcount(s), __builtin_popcount(b)) << "a permutation of bit positions";
    images.insert(s);
  }
  EXPECT_EQ(images.size(), 256u);

  char text[] = "Secret-40";
  EXPECT_EQ(scramble_password(text), 9u);
  EXPECT_STRNE(text, "Secret-40");
  EXPECT_EQ(std::strlen(text), 9u);

  char empty[] = "";
  EXPECT_EQ(scramble_password(empty), 0u);
}

TEST_F(PasswordFileTest, WriterStoresEntryZeroOnlyWithOwnerOnlyMode) {
  ASSERT_EQ(write_admin_password_to(path_, "letmein"), RaidpassWrite::ok);
  EXPECT_EQ(ReadRaw(), Scrambled("letmein"));
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(PasswordFileTest, CheckAgainstWrittenFile) {
  const std::string forty(40, 'x');
  struct Case {
    const char* stored;
    std::string sent;  // clear text, scrambled before the check
    std::uint8_t entry;
    int expected;
  } cases[] = {
      {"Admin1", "Admin1", 0, 1},
      {"Admin1", "admin1", 0, 0},       // letter case counts
      {"Admin1", "Admin", 0, 0},        // a prefix is not the password
      {"Admin1", "Admin12", 0, 0},
      {"Admin1", "", 1, 1},             // the tool leaves entry 1 empty
      {"Admin1", "Admin1", 1, 0},
      {forty.c_str(), forty, 0, 1},     // 40 characters fill entry 0 exactly
      {forty.c_str(), forty + "x", 0, 0},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(write_admin_password_to(path_, c.stored), RaidpassWrite::ok);
    EXPECT_EQ(check_admin_password_in(path_, Scrambled(c.sent).c_str(), c.entry), c.expected)
        << "stored '" << c.stored << "' sent '" << c.sent << "' entry " << int(c.entry);
  }
}

TEST_F(PasswordFileTest, EntriesEndAtZeroTheirSizeOrTheFile) {
  // Entry 0 of 40 bytes runs straight into entry 1 of 60; byte 100 on is never read.
  std::string file(40, 'A');
  file += std::string(60, 'B');
  file += "CCCC";
  WriteRaw(file);
  EXPECT_EQ(check_admin_password_in(path_, std::string(40, 'A').c_str(), 0), 1);
  EXPECT_EQ(check_admin_password_in(path_, std::string(60, 'B').c_str(), 1), 1);
  EXPECT_EQ(check_admin_password_in(path_, (std::string(60, 'B') + "C").c_str(), 1), 0);

  // A short file: missing bytes count as zero.
  WriteRaw("twelve-bytes");
  EXPECT_EQ(check_admin_password_in(path_, "twelve-bytes", 0), 1);
  EXPECT_EQ(check_admin_password_in(path_, "", 1), 1);

  // Entry 1 after a zero-terminated entry 0.
  WriteRaw(std::string("full\0", 5) + std::string(35, '\0') + "view");
  EXPECT_EQ(check_admin_password_in(path_, "full", 0), 1);
  EXPECT_EQ(check_admin_password_in(path_, "view", 1), 1);
}

// No password set grants no full access: a missing file, an empty one or an empty entry 0;
// a file that is there but cannot be used is told apart from no file, with its cause, so it
// can be said; and a file the process cannot open for want of descriptors is neither.
TEST_F(PasswordFileTest, MissingEmptyOrUnreadableFileGrantsNothing) {
  struct Case {
    const char* what;
    std::function<void()> make;
    int expected;  // for an empty text against entry 0
    RaidpassState state;
  };
  const Case cases[] = {
      {"missing", [] {}, -1, RaidpassState::absent},
      {"empty entry 0", [this] { WriteRaw(std::string(40, '\0') + "view"); }, -1, RaidpassState::usable},
      {"0 bytes", [this] { WriteRaw(""); }, RAIDPASS_UNREADABLE, RaidpassState::empty},
      {"zero bytes alone", [this] { WriteRaw(std::string(4096, '\0')); }, RAIDPASS_UNREADABLE, RaidpassState::empty},
      {"a directory", [this] { fs::create_directory(path_); }, RAIDPASS_UNREADABLE, RaidpassState::not_a_file},
      {"a dangling link", [this] { fs::create_symlink(path_ + ".gone", path_); }, RAIDPASS_UNREADABLE,
       RaidpassState::dangling_link},
      {"a link loop", [this] { fs::create_symlink(path_, path_); }, RAIDPASS_UNREADABLE, RaidpassState::link_loop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(path_);
    c.make();
    RaidpassState state = RaidpassState::busy;
    EXPECT_EQ(check_admin_password_in(path_, "", 0, &state), c.expected);
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(std::string(RaidpassFault(state)).empty(), c.expected != RAIDPASS_UNREADABLE);
    PasswordRecord rec{};
    state = RaidpassState::busy;
    EXPECT_EQ(VerifyPasswordCmdIn(path_, rec, 0, &state), -1);
    EXPECT_EQ(state, c.state);
  }
  // The view-only entry after an empty entry 0 is still compared.
  fs::remove_all(path_);
  WriteRaw(std::string(40, '\0') + "view");
  EXPECT_EQ(check_admin_password_in(path_, "view", 1), 1);

  // Out of descriptors: the right password is neither accepted nor refused, the check is not
  // carried out.
  ASSERT_EQ(write_admin_password_to(path_, "pw"), RaidpassWrite::ok);
  PasswordRecord rec{};
  std::strcpy(rec.password, Scrambled("pw").c_str());
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  const rlimit none{0, limit.rlim_max};
  ::setrlimit(RLIMIT_NOFILE, &none);
  RaidpassState state = RaidpassState::usable;
  const int result = check_admin_password_in(path_, rec.password, 0, &state);
  const int verified = VerifyPasswordCmdIn(path_, rec, 0);
  ::setrlimit(RLIMIT_NOFILE, &limit);
  EXPECT_EQ(result, RAIDPASS_BUSY);
  EXPECT_EQ(state, RaidpassState::busy);
  EXPECT_EQ(verified, TRC_ST_FAILED);
  EXPECT_EQ(VerifyPasswordCmdIn(path_, rec, 0), 0);
}

TEST_F(PasswordFileTest, VerifyRecordSelectsEntryAndRefusesUnterminatedField) {
  ASSERT_EQ(write_admin_password_to(path_, "pw"), RaidpassWrite::ok);
  PasswordRecord rec{};
  std::strcpy(rec.user, PASSWORD_USER_NAME);
  std::strcpy(rec.password, Scrambled("pw").c_str());
  EXPECT_EQ(VerifyPasswordCmdIn(path_, rec, 0), 0);
  EXPECT_EQ(VerifyPasswordCmdIn(path_, rec, 0x100), 0) << "only the low byte selects";
  EXPECT_EQ(VerifyPasswordCmdIn(path_, rec, 1), -1) << "entry 1 is empty";

  // A password field with no terminator in its 64 bytes is refused, whatever the file holds.
  WriteRaw(std::string(40, 'z'));
  std::memset(rec.password, 'z', sizeof(rec.password));
  EXPECT_EQ(VerifyPasswordCmdIn(path_, rec, 0), -1);
}

TEST_F(PasswordFileTest, FailedWriteKeepsOldFile) {
  ASSERT_EQ(write_admin_password_to(path_, "old"), RaidpassWrite::ok);
  EXPECT_EQ(write_admin_password_to(path_, std::string(41, 'y').c_str()), RaidpassWrite::too_long);
  EXPECT_EQ(ReadRaw(), Scrambled("old"));
  EXPECT_EQ(write_admin_password_to(path_, ""), RaidpassWrite::empty);
  EXPECT_EQ(ReadRaw(), Scrambled("old"));
  EXPECT_EQ(write_admin_password_to(dir_ + "/missing/raidpass.val", "new"),
            RaidpassWrite::path_missing);
  EXPECT_EQ(ReadRaw(), Scrambled("old"));
}

TEST_F(PasswordFileTest, DefaultPathIsTheSharedDirectoryOfTheMachineRoot) {
  const char* old = std::getenv("SystemRoot");
  const std::string saved = old ? old : "";
  setenv("SystemRoot", scratch_.path().c_str(), 1);
  ASSERT_EQ(write_admin_password("rootpw"), RaidpassWrite::ok);
  PasswordRecord record{};
  const std::string scrambled = Scrambled("rootpw");
  std::memcpy(record.password, scrambled.data(), scrambled.size());
  EXPECT_EQ(VerifyPasswordCmd(record, 0), 0);
  EXPECT_TRUE(fs::exists(fs::path(RaidpassPath())));
  EXPECT_EQ(RaidpassPath().rfind(dir_, 0), 0u);
  if (old) setenv("SystemRoot", saved.c_str(), 1); else unsetenv("SystemRoot");
}

}  // namespace
