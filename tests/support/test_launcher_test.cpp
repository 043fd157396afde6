// The launcher every test runs through gives each test a home and a working directory of its
// own: nothing a test or a library it uses keeps for its user (a file dialog's history) reaches
// the tester's home, and nothing it makes where it runs meets a test running beside it.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/support/tool_run.h"
#include "tests/support/waits.h"

namespace {

namespace fs = std::filesystem;

const std::string kTests = std::string(RAIDSUITE_BIN_DIR) + "/../tests";
const char* const kHomeVariables[] = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                                      "XDG_RUNTIME_DIR"};

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Every file and directory below `dir`, one a line.
std::string everything_below(const std::string& dir) {
  std::string listed;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) listed += entry.path().string() + "\n";
  return listed;
}

// A stand-in for the tester's own home, with the configuration directories a desktop has, and
// the environment that names it, for a command run through the launcher.
class TestersHome : public ::testing::Test {
 protected:
  // Made in /tmp, not in the test's home: should the launcher give none, nothing is written
  // into the tester's real one.
  TestersHome() : home_(made_directory()) {
    for (const char* dir : {"/.config", "/.cache", "/.local/share", "/.local/state", "/run"}) {
      fs::create_directories(home_ + dir);
    }
  }
  ~TestersHome() override {
    std::error_code ignored;
    fs::remove_all(home_, ignored);
    fs::remove(home_ + ".seen", ignored);
  }
  std::string Environment() const {
    return "HOME=" + home_ + " XDG_CONFIG_HOME=" + home_ + "/.config XDG_CACHE_HOME=" + home_ +
           "/.cache XDG_DATA_HOME=" + home_ + "/.local/share XDG_STATE_HOME=" + home_ +
           "/.local/state XDG_RUNTIME_DIR=" + home_ + "/run";
  }
  // What the tester's home holds besides its empty directories.
  std::string Files() const {
    std::string files;
    for (const auto& entry : fs::recursive_directory_iterator(home_)) {
      if (!entry.is_directory()) files += entry.path().string() + "\n";
    }
    return files;
  }
  static std::string made_directory() {
    char path[] = "/tmp/raidsuite-testers-home-XXXXXX";
    return ::mkdtemp(path) != nullptr ? path : "";
  }
  const std::string home_;
};

// This test's own home: a new directory, its XDG directories inside it, none of them the user's.
TEST(TestLauncher, ATestRunsInAHomeOfItsOwn) {
  const std::string home = variable("HOME");
  ASSERT_FALSE(home.empty());
  EXPECT_EQ(home.rfind("/tmp/raidsuite-test-home-", 0), 0u) << home;
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  EXPECT_NE(fs::weakly_canonical(home), fs::weakly_canonical(user->pw_dir));
  for (const char* name : kHomeVariables) {
    const std::string dir = variable(name);
    EXPECT_EQ(dir.rfind(home + "/", 0), 0u) << name << "=" << dir;
    EXPECT_TRUE(fs::is_directory(dir)) << name << "=" << dir;
  }
  struct stat runtime {};
  ASSERT_EQ(::stat(variable("XDG_RUNTIME_DIR").c_str(), &runtime), 0);
  EXPECT_EQ(runtime.st_mode & 0777, 0700u) << "the runtime directory is the user's alone";
  EXPECT_EQ(runtime.st_uid, ::getuid());
}

// This test's working directory: a new one, not the build tree's, and with nothing in it but
// what the test itself makes.
TEST(TestLauncher, ATestRunsInADirectoryOfItsOwn) {
  const std::string work = fs::current_path().string();
  EXPECT_EQ(work.rfind("/tmp/raidsuite-test-work-", 0), 0u) << work;
  EXPECT_EQ(everything_below(work), "");
}

// A program run through the launcher writes into the home and the working directory it is
// given, which are gone once it has ended; the home and the directory it was started from are
// left as they were.
TEST_F(TestersHome, WhatATestWritesIntoItsHomeNeverReachesTheTesters) {
  ASSERT_FALSE(home_.empty());
  const std::string seen = home_ + ".seen";
  // Started from the tester's home, by a name relative to it.
  fs::create_directories(home_ + "/bin");
  fs::copy_file("/bin/sh", home_ + "/bin/sh");
  const rs::test::ToolRun run = rs::test::run_shell(
      "cd " + home_ + " && env " + Environment() + " " + kTests + "/test_launcher bin/sh -c '" +
      "for d in \"$HOME\" \"$XDG_CONFIG_HOME\" \"$XDG_CACHE_HOME\" \"$XDG_DATA_HOME\" \"$XDG_STATE_HOME\" "
      "\"$XDG_RUNTIME_DIR\" \"$PWD\"; do touch \"$d/written\" || exit 1; done; "
      "mkdir -p \"$HOME/.config\" && touch \"$HOME/.config/QtProject.conf\" && echo \"$HOME\" >" + seen +
      " && pwd >>" + seen + "'");
  ASSERT_EQ(run.code, 0) << run.out;
  fs::remove_all(home_ + "/bin");
  EXPECT_EQ(Files(), "");
  std::istringstream given(rs::test::read_file(seen));
  std::string home, work;
  ASSERT_TRUE(std::getline(given, home) && std::getline(given, work)) << given.str();
  EXPECT_NE(home, home_);
  EXPECT_NE(work, home_);
  EXPECT_FALSE(fs::exists(home)) << "the test's home outlived it";
  EXPECT_FALSE(fs::exists(work)) << "the test's working directory outlived it";
}

// The kit's file dialogs keep their history in the user's configuration: the tests that open
// them, run as ctest runs them, leave the tester's configuration untouched.
TEST_F(TestersHome, FileDialogTestsLeaveTheTestersConfigurationAlone) {
  ASSERT_FALSE(home_.empty());
  const rs::test::ToolRun run = rs::test::run_shell(
      "env " + Environment() + " QT_QPA_PLATFORM=offscreen " + kTests + "/test_launcher " + kTests +
      "/kit_qt_test --gtest_filter='QtServicesTest.OpenAndSaveDialogsAnswerThePathChosen:QtServicesTest."
      "FileModelsNeverLookIntoAFile'");
  ASSERT_EQ(run.code, 0) << run.out;
  ASSERT_NE(run.out.find("[  PASSED  ] 2 tests"), std::string::npos) << run.out;
  EXPECT_EQ(Files(), "") << everything_below(home_);
}

}  // namespace
