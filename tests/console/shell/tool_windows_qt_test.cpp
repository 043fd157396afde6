// Pictures of the tool windows on the kit's Qt backend (offscreen), filled as the commands
// fill them: the diagnostics question, the activity log and the defective-block list.
#include <cstring>
#include <filesystem>
#include <memory>

#include "console/shell/raid_window_manager.h"
#include "console/shell/shell_globals.h"
#include "console/shell/text_tables.h"
#include "console/shell/tool_windows.h"
// Qt after the console's headers: its "slots" keyword would hit the request queue's slots.
#include <QCoreApplication>
#include <QElapsedTimer>

#include "platform/kit/event_manager.h"
#include "platform/kit/qt/qt_backend.h"
#include "platform/kit/qt/qt_screenshot.h"
#include "platform/kit/screen_file.h"
#include "platform/kit/window.h"
#include "tests/platform/dialog/offscreen_app.h"

namespace {

// Bin directory from the build's compile definition: the language module and screen file are
// loaded from it, and the pictures go to the screenshots directory beside it.
const std::string kBin = RAIDSUITE_BIN_DIR;

class ToolWindowsQtTest : public ::testing::Test {
 protected:
  // The comma operator calls testing_gui::App() only for its effect and stores true. The Qt
  // backend is installed before the event manager and window manager are made, and the globals
  // point at them only once both exist.
  ToolWindowsQtTest() : app((testing_gui::App(), true)) {
    kit::qt::InstallQtBackend();
    events = std::make_unique<kit::EventManager>();
    auto language = kit::LanguageModule::Load(kBin + "/language.dll");
    fill_text_tables(*language);
    windows = std::make_unique<RaidWindowManager>(*events, std::move(language));
    screen = kit::ScreenFile::Open(kBin + "/raidscrn.dat");
    kit::SetDefaultScreenFile(screen.get());
    TheEventManager = events.get();
    TheWindowManager = windows.get();
  }
  // Teardown runs in reverse: the screen file and globals are cleared before the window manager
  // and event manager are destroyed, and the backend is removed last.
  ~ToolWindowsQtTest() override {
    kit::SetDefaultScreenFile(nullptr);
    TheWindowManager = nullptr;
    TheEventManager = nullptr;
    windows.reset();
    events.reset();
    kit::InstallBackend(nullptr);
  }
  // Adds the window, pumps Qt events for 200 ms so it is laid out and painted, saves it as
  // name.png, then subtracts it. The window itself is destroyed when the unique_ptr leaves scope,
  // after Subtract.
  void Picture(std::unique_ptr<kit::UIW_WINDOW> window, const std::string& name) {
    windows->Add(window.get());
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 200) QCoreApplication::processEvents();
    std::filesystem::create_directories(kBin + "/../screenshots");
    EXPECT_TRUE(kit::qt::SaveScreenshot(*window, kBin + "/../screenshots/" + name + ".png"));
    windows->Subtract(window.get());
  }

  // Declared first, so it is initialised before the other members.
  bool app;
  std::unique_ptr<kit::EventManager> events;
  std::unique_ptr<RaidWindowManager> windows;
  std::unique_ptr<kit::ScreenFile> screen;
};

TEST_F(ToolWindowsQtTest, PicturesOfTheToolWindows) {
  Picture(make_diagnostics_window(0, 3, "TARVDISK EMU-DISK       1.00", 16'777'216), "tool_diagnostics");
  Picture(make_log_window("12/14/26 20:41:07 Physical drive at channel 0, target 1 failed\r\n"
                          "12/14/26 20:41:09 Rebuild started on channel 1, target 2\r\n"
                          "12/14/26 20:44:51 Rebuild on channel 1, target 2 completed\r\n",
                          "DEMO", "Adapter 0: 40-LD firmware"),
          "tool_log_file");
  // A zeroed 512-byte answer with three 32-bit entries copied to its start in host byte order.
  // Everything after the third entry stays zero.
  std::uint8_t answer[512] = {};
  const std::uint32_t entries[] = {0x12301, 0x4A5F10, 0x20};
  std::memcpy(answer, entries, sizeof entries);
  Picture(make_defective_blocks_window("DEMO", "Adapter 0", defective_block_text(answer)), "tool_defective_blocks");
}

}  // namespace
