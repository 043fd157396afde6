// The performance monitor on the kit's Qt backend (offscreen): both panes in their host with
// rising samples, in the bar and the history view, and the drive selection dialog; a picture
// of each.
#include <QImage>
#include <memory>
#include <vector>

#include "console/views/mdi_window.h"
#include "console/views/perf_drive_select.h"
#include "console/views/perf_graph_pane.h"
#include "console/views/performance_monitor.h"
#include "platform/kit/list_objects.h"
#include "platform/kit/qt/qt_screenshot.h"
#include "platform/kit/window.h"
#include "tests/console/ui/shell_qt_fixture.h"

namespace {

class PerformanceQtTest : public ShellQtFixture<> {
 protected:
  // Pixels of the logical drives' colours (blue: drive 0, green: drive 1) in a picture.
  static int CountColour(const std::string& path, QRgb colour) {
    QImage image(QString::fromStdString(path));
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF) ? 1 : 0;
    }
    return n;
  }
};

TEST_F(PerformanceQtTest, PanesDrawRisingSamplesInBothViews) {
  // As the main window opens the monitor: the panes built, the host redisplayed and tiled.
  auto host = std::make_unique<MdiWindow>(PERFORM_WINDOW_NAME, windows->String(PERFORM_WINDOW_TITLE), 1);
  windows->Add(host.get());
  host->Event(kit::KitEvent(EV_PERF_BUILD_PANES));
  host->Event(kit::KitEvent(kit::S_REDISPLAY));
  Pump(200);
  host->Event(kit::KitEvent(E_MDI_TILE));
  Pump(100);
  PerformanceMonitor& monitor = *host->Monitor();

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
  ASSERT_TRUE(kit::qt::SaveScreenshot(*host, bars));
  EXPECT_GT(CountColour(bars, qRgb(0, 0, 255)) + CountColour(bars, qRgb(0, 0, 128)), 100) << "drive 0's bars";

  host->Event(kit::KitEvent(EV_PERF_HISTORY_VIEW));
  Pump(300);
  const std::string history = Picture("raidgui_performance_history");
  ASSERT_TRUE(kit::qt::SaveScreenshot(*host, history));

  // Window, Cascade: each pane keeps the size it was tiled to and still shows its graph.
  std::vector<kit::Region> tiled;
  for (kit::UI_WINDOW_OBJECT* pane : host->Children()) {
    if (pane->GetPeer() != nullptr && dynamic_cast<PerformanceGraphWindow*>(pane) != nullptr) {
      tiled.push_back(pane->GetPeer()->ClientRect());
    }
  }
  ASSERT_EQ(tiled.size(), 2u);
  host->Event(kit::KitEvent(E_MDI_CASCADE));
  Pump(300);
  std::size_t i = 0;
  for (kit::UI_WINDOW_OBJECT* pane : host->Children()) {
    if (pane->GetPeer() == nullptr || dynamic_cast<PerformanceGraphWindow*>(pane) == nullptr) continue;
    const kit::Region now = pane->GetPeer()->ClientRect();
    EXPECT_EQ(now.Width(), tiled[i].Width());
    EXPECT_EQ(now.Height(), tiled[i].Height());
    ++i;
  }
  const std::string cascaded = Picture("raidgui_performance_cascaded");
  ASSERT_TRUE(kit::qt::SaveScreenshot(*host, cascaded));
  EXPECT_GT(CountColour(cascaded, qRgb(0, 0, 255)) + CountColour(cascaded, qRgb(0, 0, 128)), 100) << "drive 0's lines";
  windows->Subtract(host.get());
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
