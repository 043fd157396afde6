// The performance monitor on the kit's Qt backend (offscreen): both panes in their host with
// rising samples, in the bar and the history view, and the drive selection dialog; a picture
// of each.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <filesystem>
#include <memory>

#include "console/shell/raid_window_manager.h"
#include "console/shell/shell_globals.h"
#include "console/shell/text_tables.h"
#include "console/views/perf_drive_select.h"
#include "console/views/perf_graph_pane.h"
#include "console/views/performance_monitor.h"
#include "platform/kit/backend.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/list_objects.h"
#include "platform/kit/qt/qt_backend.h"
#include "platform/kit/qt/qt_screenshot.h"
#include "platform/kit/screen_file.h"
#include "platform/kit/window.h"
#include "tests/platform/dialog/offscreen_app.h"

namespace {

const std::string kBin = RAIDSUITE_BIN_DIR;

class PerformanceQtTest : public ::testing::Test {
 protected:
  PerformanceQtTest() : app((testing_gui::App(), true)) {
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
  ~PerformanceQtTest() override {
    kit::SetDefaultScreenFile(nullptr);
    TheWindowManager = nullptr;
    TheEventManager = nullptr;
    windows.reset();
    events.reset();
    kit::InstallBackend(nullptr);
  }
  void Pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
      QCoreApplication::processEvents();
      kit::KitEvent event;
      while (events->Get(event, kit::GetMode::NoWait) == 0) windows->Event(event);
    }
  }
  std::string Picture(const std::string& name) {
    std::filesystem::create_directories(kBin + "/../screenshots");
    return kBin + "/../screenshots/" + name + ".png";
  }
  // Pixels of the logical drives' colours (blue: drive 0, green: drive 1) in a picture.
  static int CountColour(const std::string& path, QRgb colour) {
    QImage image(QString::fromStdString(path));
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF) ? 1 : 0;
    }
    return n;
  }

  bool app;
  std::unique_ptr<kit::EventManager> events;
  std::unique_ptr<RaidWindowManager> windows;
  std::unique_ptr<kit::ScreenFile> screen;
};

TEST_F(PerformanceQtTest, PanesDrawRisingSamplesInBothViews) {
  kit::UIW_WINDOW host("PERFORM_WINDOW");
  host.SetText(windows->String(PERFORM_WINDOW_TITLE));
  PerfSelection selection{};
  selection[0] = selection[1] = PERF_SELECTED;
  std::uint8_t samples = 0;
  PerformanceMonitor monitor(host, selection, samples, [] { return 2; });
  windows->Add(&host);
  int answer = 0;
  monitor.Event(kit::KitEvent(EV_PERF_BUILD_PANES), answer);
  Pump(200);
  host.GetPeer()->ArrangeMdi(kit::WM_MDITILE);  // the host's Window menu does this
  Pump(100);

  // Drive 0 takes 100 more requests at every sample, drive 1 half as many.
  PerfSample sample{};
  std::uint8_t drives = 2;
  for (int n = 0; n < PERF_HISTORY_ROWS; ++n) {
    sample.counter[0][0] += 100 * n;
    sample.counter[0][1] += 50 * n;
    sample.counter[2][0] += 2 * 1600 * n;
    sample.counter[3][1] += 2 * 800 * n;
    monitor.TakeSample(sample, &drives);
  }
  PerformanceGraphWindow* requests = monitor.Pane(PERF_KIND_REQUESTS);
  ASSERT_NE(requests, nullptr);
  for (int row = 1; row < PERF_HISTORY_ROWS; ++row) EXPECT_GT(requests->History(row, 0), requests->History(row - 1, 0));
  Pump(300);
  const std::string bars = Picture("raidgui_performance_bars");
  ASSERT_TRUE(kit::qt::SaveScreenshot(host, bars));
  EXPECT_GT(CountColour(bars, qRgb(0, 0, 255)) + CountColour(bars, qRgb(0, 0, 128)), 100) << "drive 0's bars";

  monitor.Event(kit::KitEvent(EV_PERF_HISTORY_VIEW), answer);
  Pump(300);
  const std::string history = Picture("raidgui_performance_history");
  ASSERT_TRUE(kit::qt::SaveScreenshot(host, history));
  windows->Subtract(&host);
}

TEST_F(PerformanceQtTest, DriveSelectionDialogListsBothSides) {
  PerfSelection flags{};
  for (int d = 0; d < 3; ++d) flags[static_cast<std::size_t>(d)] = PERF_SELECTED;
  PerfDriveSelectWindow window(6, flags, 1);
  window.SetLimit(PERF_SELECT_LIMIT);
  windows->Add(&window);
  Pump(200);
  EXPECT_EQ(window.Selected()->ItemCount(), 3);
  EXPECT_EQ(window.Available()->ItemCount(), 3);
  EXPECT_TRUE(kit::qt::SaveScreenshot(window, Picture("raidgui_performance_drive_select")));
  windows->Subtract(&window);
}

}  // namespace
