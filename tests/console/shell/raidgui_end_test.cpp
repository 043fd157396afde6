// raidgui on a real X server (Xvfb, xdotool) losing its server in every state a person leaves it
// in: a help page, the performance monitor, a progress window, a property window or a box open.
// The server ends (killed), or stops answering while it keeps the connection (SIGSTOP, as a
// stopped server or a network gone between them): the console says that the connection was
// lost, and ends with its exit code and no signal, whatever was open.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "tests/console/shell/raidgui_x_fixture.h"
#include "tests/support/waits.h"

namespace {

using namespace raidguitest;

enum class Shown { Help, PerformanceMonitor, Progress, Properties, Box };
enum class ServerGoes { Killed, Stopped };

struct EndCase {
  const char* name;
  Shown open;
  ServerGoes goes;
};
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

constexpr EndCase kEndCases[] = {
    {"HelpKilled", Shown::Help, ServerGoes::Killed},
    {"HelpStopped", Shown::Help, ServerGoes::Stopped},
    {"PerformanceMonitorKilled", Shown::PerformanceMonitor, ServerGoes::Killed},
    {"ProgressStopped", Shown::Progress, ServerGoes::Stopped},
    {"PropertiesKilled", Shown::Properties, ServerGoes::Killed},
    {"BoxStopped", Shown::Box, ServerGoes::Stopped},
};

class LostServerOnXTest : public OwnServerOnXTest, public ::testing::WithParamInterface<EndCase> {
 protected:
  LostServerOnXTest() : OwnServerOnXTest("GUIEND", "raidgui.end", "40ld") {}
  // The console's machine counts its time twenty times as fast: an answer that does not come
  // is given up after 180 s of that time, 9 s here.
  static constexpr int kConsoleClockScale = 20;
  static constexpr int kFirstDriveX = 90;

  // The state of the row, opened in the logged-in console: its window, or "".
  std::string OpenState(Shown open) {
    switch (open) {
      case Shown::Help:
        if (!ChooseFromMenu(console, main, "alt+h", "c")) return "";
        return display.wait_window("^RAID Console Help", console.pid());
      case Shown::PerformanceMonitor:
        if (!ChooseFromMenu(console, main, "alt+v", "f")) return "";
        return display.wait_window("^Performance Monitor$", console.pid());
      case Shown::Progress:
        return display.wait_window("^Rebuild$", console.pid(), std::chrono::seconds(60));
      case Shown::Properties: {
        if (!TreesFilled(main)) return "";
        std::string drive;
        for (int attempt = 0; attempt < 5 && drive.empty(); ++attempt) {
          display.double_click(main, kFirstDriveX, kFirstDriveY);
          drive = display.wait_window("^Physical Drive Properties$", console.pid(), std::chrono::seconds(4));
        }
        return drive;
      }
      case Shown::Box: {
        // Physical, Spin down with no drive chosen: the box of message 8.
        std::string box;
        for (int attempt = 0; attempt < 3 && box.empty(); ++attempt) {
          Park(main);
          if (!ChooseFromMenu(console, main, "alt+p", "s")) continue;
          box = display.wait_window("^RAID Console$", console.pid(), std::chrono::seconds(5));
        }
        return box;
      }
    }
    return "";
  }
};

TEST_P(LostServerOnXTest, TheConsoleEndsWithItsCodeWhateverIsOpen) {
  const EndCase& row = GetParam();
  if (row.goes == ServerGoes::Stopped) std::ofstream(root.path() + "/clock_scale") << kConsoleClockScale << "\n";
  ASSERT_NO_FATAL_FAILURE(CreateAdapters("adapters.txt",
                                         "adapter class=40 channels=2 rebuild-seconds=900\n"
                                         "disk 0 0\ndisk 0 1\ndisk 0 2\ndisk 1 0\ndisk 1 1\ndisk 1 2\n"
                                         "ld raid=5 drives=0:0,0:1,0:2\nld raid=1 drives=1:0,1:1\nspare 1 2\n"));
  if (row.open == Shown::Progress) {
    ASSERT_EQ(server.Emu({"fail", "0", "1"}), 0);  // the spare 1:2 is rebuilt
  }
  ASSERT_NO_FATAL_FAILURE(LogIn());
  const std::string opened = OpenState(row.open);
  ASSERT_FALSE(opened.empty()) << console.errors();

  if (row.goes == ServerGoes::Killed) {
    server.Kill();
  } else {
    server.Signal(SIGSTOP);
  }
  // Both of the console's boxes answered (the failed server, then the lost connection), and
  // any box of the row's own, until the console ends.
  bool lost_said = false;
  std::optional<int> ended;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    for (const char* title : {"^RAID Console$", "^Connection lost$"}) {
      for (const std::string& box : display.windows(title, console.pid())) {
        if (title[1] == 'C') lost_said = true;
        display.key(box, "Return");
      }
    }
    ended = console.wait(std::chrono::milliseconds(300));
  }
  if (row.goes == ServerGoes::Stopped) server.Signal(SIGCONT);
  ExpectCleanEnd(ended, console, 0);
  EXPECT_TRUE(lost_said) << "the lost connection's box";
}

INSTANTIATE_TEST_SUITE_P(States, LostServerOnXTest, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
