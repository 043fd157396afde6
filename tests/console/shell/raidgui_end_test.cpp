// raidgui on a real X server (Xvfb, xdotool) ending in every state a person leaves it in: a help
// page, the performance monitor, a progress window, a property window, a report, the activity
// log, the about window, a box, the print dialog (the activity log's and the configuration's),
// the file dialog or a pop-up menu open, or the Configuration window left open after a wizard
// cancelled in front of it. The server
// ends (killed), or stops answering while it keeps the connection (SIGSTOP, as a stopped server
// or a network gone between them): the console says that the connection was lost. Or the user
// ends it (File, Exit), or the desktop session ends (SIGTERM). Each way it ends with its exit
// code and no signal, whatever was open. A file to load that
// cannot be a configuration file does not hold the console either.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <fstream>

#include "tests/console/shell/raidgui_x_fixture.h"
#include "tests/support/waits.h"

namespace {

using namespace raidguitest;

enum class Shown {
  Help,
  PerformanceMonitor,
  Progress,
  Properties,
  AdapterProperties,
  Configuration,
  RebuildRate,
  ActivityLog,
  About,
  Box,
  Print,
  PrintConfiguration,
  FileDialog,
  PopupMenu,
  CancelledWizard
};
enum class Ending { ServerKilled, ServerStopped, FileExit, EndOfSession };

struct EndCase {
  const char* name;
  Shown open;
  Ending ending;
};
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

// File, Exit is refused while a rebuild runs, and cannot be chosen while a box, a dialog or a
// menu is open.
constexpr EndCase kEndCases[] = {
    {"HelpKilled", Shown::Help, Ending::ServerKilled},
    {"HelpStopped", Shown::Help, Ending::ServerStopped},
    {"HelpFileExit", Shown::Help, Ending::FileExit},
    {"HelpEndOfSession", Shown::Help, Ending::EndOfSession},
    {"PerformanceMonitorKilled", Shown::PerformanceMonitor, Ending::ServerKilled},
    {"PerformanceMonitorFileExit", Shown::PerformanceMonitor, Ending::FileExit},
    {"PerformanceMonitorEndOfSession", Shown::PerformanceMonitor, Ending::EndOfSession},
    {"ProgressStopped", Shown::Progress, Ending::ServerStopped},
    {"ProgressEndOfSession", Shown::Progress, Ending::EndOfSession},
    {"PropertiesKilled", Shown::Properties, Ending::ServerKilled},
    {"PropertiesFileExit", Shown::Properties, Ending::FileExit},
    {"PropertiesEndOfSession", Shown::Properties, Ending::EndOfSession},
    {"AdapterPropertiesFileExit", Shown::AdapterProperties, Ending::FileExit},
    {"ConfigurationFileExit", Shown::Configuration, Ending::FileExit},
    {"RebuildRateFileExit", Shown::RebuildRate, Ending::FileExit},
    {"ActivityLogFileExit", Shown::ActivityLog, Ending::FileExit},
    {"AboutFileExit", Shown::About, Ending::FileExit},
    {"BoxStopped", Shown::Box, Ending::ServerStopped},
    {"BoxEndOfSession", Shown::Box, Ending::EndOfSession},
    {"BoxKilled", Shown::Box, Ending::ServerKilled},
    // The toolkit's own dialogs and menus: the window they were opened over is deleted while
    // they run.
    {"PrintKilled", Shown::Print, Ending::ServerKilled},
    {"PrintStopped", Shown::Print, Ending::ServerStopped},
    {"PrintEndOfSession", Shown::Print, Ending::EndOfSession},
    {"PrintConfigurationKilled", Shown::PrintConfiguration, Ending::ServerKilled},
    {"PrintConfigurationEndOfSession", Shown::PrintConfiguration, Ending::EndOfSession},
    {"FileDialogKilled", Shown::FileDialog, Ending::ServerKilled},
    {"FileDialogStopped", Shown::FileDialog, Ending::ServerStopped},
    {"FileDialogEndOfSession", Shown::FileDialog, Ending::EndOfSession},
    {"PopupMenuKilled", Shown::PopupMenu, Ending::ServerKilled},
    {"PopupMenuEndOfSession", Shown::PopupMenu, Ending::EndOfSession},
    // The wizard closed inside the Configuration window's wait waits for its deletion; the
    // main window that hosted it goes at the end too.
    {"CancelledWizardFileExit", Shown::CancelledWizard, Ending::FileExit},
    {"CancelledWizardEndOfSession", Shown::CancelledWizard, Ending::EndOfSession},
    {"CancelledWizardKilled", Shown::CancelledWizard, Ending::ServerKilled},
};

class ConsoleEndOnXTest : public OwnServerOnXTest, public ::testing::WithParamInterface<EndCase> {
 protected:
  ConsoleEndOnXTest() : OwnServerOnXTest("GUIEND", "raidgui.end", "40ld") {}
  // The console's machine counts its time twenty times as fast: an answer that does not come
  // is given up after 180 s of that time, 9 s here.
  static constexpr int kConsoleClockScale = 20;
  static constexpr int kFirstDriveX = 90;
  static constexpr int kViewLogX = 410;
  // The Activity Log's Print button (client coordinates of its window).
  static constexpr int kLogPrintX = 491, kLogPrintY = 463;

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
      case Shown::Properties:
        if (!TreesFilled(main)) return "";
        return OpenFromTree(console, main, kFirstDriveX, kFirstDriveY, "^Physical Drive Properties$");
      case Shown::AdapterProperties:
        return OpenFromMenu("alt+a", "p", "^Adapter Properties$", std::chrono::seconds(15));
      case Shown::Configuration:
        Park(main);
        return ClickToOpen(console, main, kShowConfigurationX, kToolBarY, "^Configuration$");
      case Shown::RebuildRate:
        return OpenFromMenu("alt+a", "r", "^Rebuild Rate$", std::chrono::seconds(15));
      case Shown::ActivityLog:
        Park(main);
        return ClickToOpen(console, main, kViewLogX, kToolBarY, "^Activity Log$");
      case Shown::About:
        return OpenFromMenu("alt+h", "a", "^About RAID Console$", std::chrono::seconds(15));
      case Shown::Box:
        // Physical, Spin down with no drive chosen: the box of message 8.
        return OpenFromMenu("alt+p", "s", "^RAID Console$", std::chrono::seconds(5));
      case Shown::Print: {
        Park(main);
        const std::string log = ClickToOpen(console, main, kViewLogX, kToolBarY, "^Activity Log$");
        if (log.empty()) return "";
        display.settle(log);
        return ClickToOpen(console, log, kLogPrintX, kLogPrintY, "^Print$");
      }
      case Shown::PrintConfiguration:
        return OpenFromMenu("alt+f", "p", "^Print$", std::chrono::seconds(15));
      case Shown::FileDialog:
        return OpenFromMenu("alt+f", "s", "^Save configuration$", std::chrono::seconds(15));
      case Shown::PopupMenu: {
        if (!TreesFilled(main)) return "";
        Park(main);
        const std::vector<std::string> before = display.windows(".*", console.pid());
        if (!OpenPopup(console, main, [&] { display.right_click(main, kFirstDriveX, kFirstDriveY); })) return "";
        return NewWindow(console, before);
      }
      case Shown::CancelledWizard:
        return OpenCancelledWizard();
    }
    return "";
  }
  // The Configuration window left open, and in front of it the configuration wizard opened from
  // the main window's menu and cancelled (Escape, OK to the question): the Configuration
  // window's id, or "".
  std::string OpenCancelledWizard() {
    Park(main);
    const std::string configuration = ClickToOpen(console, main, kShowConfigurationX, kToolBarY, "^Configuration$");
    if (configuration.empty()) return "";
    const std::string wizard = OpenFromMenu("alt+c", "w", "^Configuration Wizard$", std::chrono::seconds(15));
    if (wizard.empty()) return "";
    display.settle(wizard);
    if (!GiveUntil(wizard, [&] { display.key(wizard, "Escape"); },
                   [&] { return !display.windows("^RAID Console$", console.pid()).empty(); }) ||
        !Answer("^RAID Console$", console) ||
        !display.wait_window_gone("^Configuration Wizard$", console.pid(), std::chrono::seconds(60))) {
      return "";
    }
    return display.shown(configuration) ? configuration : "";
  }
};

TEST_P(ConsoleEndOnXTest, TheConsoleEndsWithItsCodeWhateverIsOpen) {
  const EndCase& row = GetParam();
  if (row.ending == Ending::ServerStopped) std::ofstream(root.path() + "/clock_scale") << kConsoleClockScale << "\n";
  // The wizard opens only with a ready drive to configure.
  const std::string ready = row.open == Shown::CancelledWizard ? "disk 1 3\n" : "";
  ASSERT_NO_FATAL_FAILURE(CreateAdapters("adapters.txt",
                                         "adapter class=40 channels=2 rebuild-seconds=900\n"
                                         "disk 0 0\ndisk 0 1\ndisk 0 2\ndisk 1 0\ndisk 1 1\ndisk 1 2\n" + ready +
                                         "ld raid=5 drives=0:0,0:1,0:2\nld raid=1 drives=1:0,1:1\nspare 1 2\n"));
  if (row.open == Shown::Progress) {
    ASSERT_EQ(server.Emu({"fail", "0", "1"}), 0);  // the spare 1:2 is rebuilt
  }
  ASSERT_NO_FATAL_FAILURE(LogIn());
  const std::string opened = OpenState(row.open);
  ASSERT_FALSE(opened.empty()) << console.errors();

  switch (row.ending) {
    case Ending::ServerKilled: server.Kill(); break;
    case Ending::ServerStopped: server.Signal(SIGSTOP); break;
    case Ending::FileExit: ASSERT_TRUE(ChooseFromMenu(console, main, "alt+f", "x")) << "the File menu"; break;
    case Ending::EndOfSession: console.signal(SIGTERM); break;
  }
  // The end of the session asks nothing: it ends without a key.
  std::optional<int> ended;
  if (row.ending == Ending::EndOfSession) ended = console.wait(std::chrono::seconds(30));
  // The console's boxes answered (the failed server and the lost connection, or the exit
  // question), and any box of the row's own, until the console ends.
  bool lost_said = false;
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
  if (row.ending == Ending::ServerStopped) server.Signal(SIGCONT);
  ExpectCleanEnd(ended, console, 0);
  const bool server_lost = row.ending == Ending::ServerKilled || row.ending == Ending::ServerStopped;
  EXPECT_EQ(lost_said, server_lost) << "the lost connection's box";
}

// File, Load configuration of what cannot be a configuration file: a FIFO that nobody writes
// and a file of 1.5 GB (sparse) are each refused at once with the box of a file that is not a
// configuration file, which names it and what stands there, and the console goes on (and
// holds its session) until File, Exit.
class LoadFileOnXTest : public OwnServerOnXTest {
 protected:
  LoadFileOnXTest() : OwnServerOnXTest("GUILOAD", "raidgui.end", "40ld") {}
};

TEST_F(LoadFileOnXTest, WhatCannotBeAConfigurationFileIsRefusedAtOnce) {
  const std::string fifo = root.path() + "/fifo.cfg", huge = root.path() + "/huge.cfg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(huge, std::ios::binary).close();
  fs::resize_file(huge, 1'500'000'000);
  ASSERT_NO_FATAL_FAILURE(LogIn());
  for (const std::string& file : {fifo, huge}) {
    SCOPED_TRACE(file);
    // The adapter's logical drives are to be replaced (OK), then the replacement confirmed.
    const std::string replace_asked = OpenFromMenu("alt+f", "l", "^RAID Console$", std::chrono::seconds(5));
    ASSERT_FALSE(replace_asked.empty()) << console.errors();
    ASSERT_TRUE(Answer("^RAID Console$", console));
    const std::string replace = display.wait_window("^Replace Configuration$", console.pid());
    ASSERT_FALSE(replace.empty()) << console.errors();
    ASSERT_TRUE(ClickAway(replace, 250 + 45, 110 + 13));  // OK
    const std::string load = display.wait_window("^Load configuration$", console.pid());
    ASSERT_FALSE(load.empty()) << console.errors();
    display.type(load, file);
    display.key(load, "Return");
    // The box has no caption: the window of the console that shows besides the main window
    // once the file dialog (and any popup of it) has gone, and stays shown to be pictured (a
    // window the toolkit shows first may be replaced by another).
    std::string box, picture;
    ASSERT_TRUE(rs::test::eventually([&] {
      if (display.shown(load)) return false;
      for (const std::string& window : display.windows(".*", console.pid())) {
        if (window == main || window == load) continue;
        const std::string title = display.window_title(window);
        if (title.find("RAID Console") != std::string::npos || title.find("configuration") != std::string::npos) continue;
        display.settle(window);
        const std::string own = root.path() + "/not_a_configuration.png";
        if (display.shown(window) && SaveShot(own, "raidgui_load_not_a_configuration", window)) {
          box = window;
          picture = own;
        }
      }
      return !box.empty();
    }, std::chrono::seconds(30), std::chrono::milliseconds(200))) << "the box of a file that is no configuration";
    EXPECT_GT(rs::test::XDisplay::count_color(picture, "#000000", 0, 0, 2000, 2000), 0);
    const std::string said = BoxText(box);
    const std::string what = file == fifo ? "it is not a regular file (a FIFO or a device)" : "it is too large";
    EXPECT_NE(said.find(file + " is not a configuration file: " + what + "."), std::string::npos) << said;
    ASSERT_TRUE(GiveUntil(box, [&] { display.key(box, "Return"); }, [&] { return !display.shown(box); }));
  }
  EXPECT_EQ(console.wait(std::chrono::seconds(3)), std::nullopt) << "the console goes on";
  ExitFromMenu(console, main, 0);
}

INSTANTIATE_TEST_SUITE_P(States, ConsoleEndOnXTest, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
