// raidgui as a person uses it, on a real X server (Xvfb) with xdotool: the start-up failures
// with their boxes and exit codes, one console per machine, and the login through the
// password window against a raidserver. Screenshots of the windows go to build/screenshots.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>
#include <fstream>

#include "adapter/password_file.h"
#include "tests/console/access/engine_machine.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_root.h"
#include "tests/support/waits.h"
#include "tests/support/x_display.h"

namespace {

namespace fs = std::filesystem;
using rs::test::Child;

constexpr char kPassword[] = "Gui-Secret";
const std::string kBin = RAIDSUITE_BIN_DIR;

class RaidguiTest : public ::testing::Test {
 protected:
  RaidguiTest() {
    EXPECT_TRUE(display.ok()) << "Xvfb did not start";
    fs::create_directories(root.path() + "/System32/drivers/etc");
  }

  Child Start(const std::vector<std::string>& args, const std::string& program = kBin + "/raidgui") {
    const std::string n = std::to_string(started++);
    return rs::test::start_program(program, args, root.path(), root.path() + "/out" + n, root.path() + "/err" + n);
  }
  // Presses Return in the windows of that title (a message box's caption) of the process until
  // only `others` of them are left (a main window of the same title ignores the key).
  bool Answer(const std::string& title, const Child& child, std::size_t others = 0) {
    if (!rs::test::eventually([&] { return display.windows(title, child.pid()).size() > others; },
                              std::chrono::seconds(15), std::chrono::milliseconds(100))) {
      return false;
    }
    // A window just mapped may not take keys yet: press again until it is gone.
    for (int attempt = 0; attempt < 10; ++attempt) {
      for (const std::string& window : display.windows(title, child.pid())) display.key(window, "Return");
      if (rs::test::eventually([&] { return display.windows(title, child.pid()).size() <= others; },
                               std::chrono::milliseconds(500), std::chrono::milliseconds(100))) {
        return true;
      }
    }
    return false;
  }
  static void ExpectCleanEnd(Child& child, int code) {
    const std::optional<int> ended = child.wait();
    ASSERT_TRUE(ended.has_value()) << "raidgui did not end";
    EXPECT_EQ(*ended, code);
    for (const char* bad : {"AddressSanitizer", "runtime error", "Aborted", "QFATAL"}) {
      EXPECT_EQ(child.errors().find(bad), std::string::npos) << child.errors();
    }
  }
  std::string Shot(const std::string& name, const std::string& window) {
    fs::create_directories(kBin + "/../screenshots");
    const std::string path = kBin + "/../screenshots/" + name + ".png";
    EXPECT_TRUE(display.screenshot(path, window)) << path;
    return path;
  }

  rs::test::XDisplay display;
  rs::test::MachineRoot root{"raidgui-test"};
  int started = 0;
};

TEST_F(RaidguiTest, StartUpFailuresShowTheirBoxAndExitCode) {
  // raidgui alone in a directory: no language.dll (exit 1); then without the screen file (0).
  const std::string alone = root.path() + "/alone";
  fs::create_directories(alone);
  fs::copy_file(kBin + "/raidgui", alone + "/raidgui");
  Child no_language = Start({}, alone + "/raidgui");
  ASSERT_TRUE(Answer("^language.dll$", no_language));
  ExpectCleanEnd(no_language, 1);

  fs::copy_file(kBin + "/language.dll", alone + "/language.dll");
  Child no_screen = Start({}, alone + "/raidgui");
  ASSERT_TRUE(Answer("^RAID Console$", no_screen));
  ExpectCleanEnd(no_screen, 0);

  // A server that cannot be reached: the login fails after the main window appeared.
  Child unknown = Start({"-server", "NOSUCHHOST", "-password", "x"});
  ASSERT_TRUE(Answer("^RAID Console$", unknown));
  ExpectCleanEnd(unknown, 0);

  // A dotted address that resolves to no name.
  Child dotted = Start({"-server", "127.0.21.99", "-password", "x"});
  ASSERT_TRUE(Answer("^RAID Console$", dotted));
  ExpectCleanEnd(dotted, 0);
}

TEST_F(RaidguiTest, ASecondConsoleOnTheMachineIsRefused) {
  ASSERT_EQ(root.emu({"create", "--preset", "8ld"}), 0);
  Child first = Start({});
  const std::string selection = display.wait_window("Select a Server", first.pid());
  ASSERT_FALSE(selection.empty()) << first.errors() << display.name();
  Shot("server_selection_local", selection);

  Child second = Start({});
  ASSERT_TRUE(Answer("^RAID Console$", second));
  ExpectCleanEnd(second, 0);
  EXPECT_FALSE(display.windows("Select a Server", first.pid()).empty()) << "the first console goes on";

  display.click(selection, 360 + 45, 290 + 13);  // Cancel
  ExpectCleanEnd(first, 0);
}

TEST_F(RaidguiTest, LoginThroughThePasswordWindowOverTcp) {
  enginetest::EngineMachine server("GUISRV", 71, "both");
  ASSERT_EQ(write_admin_password_to(server.root() + "/System32/drivers/etc/raidpass.val", kPassword),
            RaidpassWrite::ok);
  server.Start();
  std::ofstream(root.path() + "/System32/drivers/etc/hosts") << server.address() << " GUISRV\n";

  Child console = Start({"-server", "GUISRV", "-password", "wrong"});
  const std::string password_window = display.wait_window("^Server Password$", console.pid());
  ASSERT_FALSE(password_window.empty()) << console.errors();
  const std::string command_line = rs::test::read_file("/proc/" + std::to_string(console.pid()) + "/cmdline");
  EXPECT_EQ(command_line.find("wrong"), std::string::npos) << "the password is not left in the process list";
  display.click(password_window, 110 + 100, 50 + 11);  // the password field
  display.type(password_window, kPassword);
  Shot("password_window", password_window);
  display.key(password_window, "Return");
  ASSERT_TRUE(display.wait_window_gone("^Server Password$", console.pid()));

  const std::string main = display.wait_window("^RAID Console B\\.02\\.02$", console.pid());
  ASSERT_FALSE(main.empty());
  Shot("raidgui_main_frame", main);
  // File, Exit.
  display.key(main, "alt+f");
  display.key(main, "x");
  ExpectCleanEnd(console, 0);
  EXPECT_NE(rs::test::read_file(kBin + "/RAID.LOG").find("RAID console started"), std::string::npos);
}

}  // namespace
