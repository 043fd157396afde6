// The long-operation windows on the kit's Qt backend (offscreen): two rebuilds in their shared
// host, the migration dialog with its choices and a migration's details; a picture of each.
#include <QImage>
#include <memory>

#include "console/access/config_records.h"
#include "console/config/wizard_engine.h"
#include "console/ui/message_helpers.h"
#include "console/views/adapter_view.h"
#include "console/views/progress_hosts.h"
#include "console/views/reconstruction_windows.h"
#include "platform/kit/qt/qt_screenshot.h"
#include "tests/console/ui/shell_qt_fixture.h"
#include "tests/console/views/flow_fixture.h"

namespace {

// Takes the picture of the front window when the test's marker event reaches it (modal
// windows run their own wait, so the picture is taken from inside it).
class PictureWindowManager : public RaidWindowManager {
 public:
  using RaidWindowManager::RaidWindowManager;
  static constexpr int kTakePicture = 39990;
  int Event(const kit::KitEvent& event) override {
    // The marker is handled only while some window is in front; otherwise it falls through to the
    // base manager, no picture is taken and `taken` stays false.
    if (event.type == kTakePicture && First() != nullptr) {
      taken = kit::qt::SaveScreenshot(*First(), path);
      title = First()->Text();
      // Returning the event's own type marks the marker as consumed, so the base manager never
      // dispatches it.
      return event.type;
    }
    return RaidWindowManager::Event(event);
  }
  std::string path;
  std::string title;
  // Set only from SaveScreenshot's result, which the migration test checks once the modal dialog
  // has returned.
  bool taken = false;
};

class OperationWindowsQtTest : public ShellQtFixture<PictureWindowManager> {
 protected:
  OperationWindowsQtTest() {
    // Copies strings 1 to 999, each cut at 255 characters, from the window manager into the
    // engine's services, so both show the same text; id 0 is left unset.
    for (int id = 1; id < 1000; ++id) env.services.strings[id] = windows->String(id, 255);
    LunsPerTarget = 1;
    ChannelCount = 2;
    CurrentAdapter = 0;
    Adapter8LdFlags[0] = 0;
    // Builds one logical drive: RAID 5 over three arms with one span each, arm a on channel 0
    // target a, every drive an online disk.
    ConfigImage& image = view.model().current();
    make_fresh_image(image);
    image.ld_count = 1;
    LdRecord& ld = image.ld[0];
    ld.raid_level = 5;
    ld.stripe = 8;
    ld.arms = 3;
    for (int a = 0; a < 3; ++a) {
      ld.arm[a].span_count = 1;
      ld.arm[a].drive[0] = drive_byte(0, a);
      device_of(image, 0, a).type = DEV_TYPE_DISK;
      device_of(image, 0, a).state = DEV_STATE_ONLINE;
    }
    view.model().identity().board_id = RAID3_BOARD_ID;
    // Operations report to the recording host; the destructor resets this first because `host`, a
    // member, is destroyed only after the destructor body runs.
    set_operation_host(&host);
    forget_progress_hosts();
  }
  ~OperationWindowsQtTest() override {
    set_operation_host(nullptr);
    // The rebuild host is created by open_progress_window; it is taken out of the manager before
    // deletion so the manager keeps no dangling pointer.
    if (RebuildMdi != nullptr) windows->Subtract(RebuildMdi);
    delete RebuildMdi;
    forget_progress_hosts();
  }

  enginetest::EngineEnvironment env;
  viewtest::RecordingHost view_host;
  // Declaration order matters: `view` takes `view_host`, and `host` takes `&view`, so each must
  // already exist.
  AdapterView view{view_host};
  flowtest::RecordingOperationHost host{&view};
};

TEST_F(OperationWindowsQtTest, TwoRebuildsInTheirHost) {
  ProgressWindow* first = open_progress_window(
      REBUILD_HOST, std::make_unique<ProgressWindow>(REBUILD_PROGRESS_WINDOW, 0x01, false, false));
  // Both windows go into the same rebuild host, so tiling arranges both at once.
  ProgressWindow* second = open_progress_window(
      REBUILD_HOST, std::make_unique<ProgressWindow>(REBUILD_PROGRESS_WINDOW, 0x10, false, false));
  first->SetProgress(45);
  second->SetProgress(80);
  // Lets the backend lay out and paint before tiling, and again before the picture.
  Pump(200);
  RebuildMdi->Event(kit::KitEvent(E_MDI_TILE));
  Pump(200);
  const std::string path = Picture("raidgui_rebuild_progress");
  ASSERT_TRUE(kit::qt::SaveScreenshot(*RebuildMdi, path));
  // The filled part of the bars is light blue.
  QImage image(QString::fromStdString(path));
  int blue = 0;
  for (int y = 0; y < image.height(); ++y) {
    // Masking off alpha, counts pixels whose RGB is exactly 0x0000FF, summed over both bars.
    for (int x = 0; x < image.width(); ++x) blue += (image.pixel(x, y) & 0xFFFFFF) == 0x0000FF ? 1 : 0;
  }
  EXPECT_GT(blue, 100);
}

// Three initialisations tiled in their host: in the larger tile and in the two smaller ones
// the button sits below the bar, never over the bar or its per cent.
TEST_F(OperationWindowsQtTest, ThreeInitialisationsTiledShowTheirBars) {
  std::vector<ProgressWindow*> shown;
  for (int ld = 0; ld < 3; ++ld) {
    shown.push_back(open_progress_window(
        INITIALIZE_HOST, std::make_unique<ProgressWindow>(REBUILD_PROGRESS_WINDOW, ld, true, false)));
    // Progress 30, 60 and 90, one value for each tile.
    shown.back()->SetProgress(30 * (ld + 1));
  }
  Pump(200);
  InitializeMdi->Event(kit::KitEvent(E_MDI_TILE));
  Pump(200);
  for (ProgressWindow* window : shown) {
    const kit::Region area = window->GetPeer()->ClientRect();
    const ProgressBarLayout layout = progress_bar_layout(area, window->Progress());
    const kit::UI_WINDOW_OBJECT* button = window->Find("ABORT_BUTTON");
    ASSERT_NE(button, nullptr);
    const kit::Region b = button->GetRegion();
    EXPECT_GT(b.top, layout.bar.bottom) << window->Text() << ": the button below the bar";
    // Horizontally centred: the button's midpoint equals half the client area's width.
    EXPECT_EQ(b.left + b.Width() / 2, area.Width() / 2) << window->Text();
  }
  const std::string path = Picture("raidgui_three_initialisations");
  EXPECT_TRUE(kit::qt::SaveScreenshot(*InitializeMdi, path));
  // This test deletes the initialisation host itself and clears the global, since the destructor
  // cleans up only the rebuild host.
  windows->Subtract(InitializeMdi);
  delete InitializeMdi;
  InitializeMdi = nullptr;
}

TEST_F(OperationWindowsQtTest, MigrationDialogAndDetails) {
  windows->path = Picture("raidgui_migration_dialog");
  // The marker is queued ahead of Cancel, so the dialog's own modal wait takes the picture first;
  // Cancel then ends it and ShowAdvancedLogical returns.
  events->Put(kit::KitEvent(PictureWindowManager::kTakePicture));
  events->Put(kit::KitEvent(ANSWER_CANCEL));
  ShowAdvancedLogical(view, 0);
  EXPECT_TRUE(windows->taken);
  EXPECT_EQ(windows->title, "Logical Drive Migration");

  std::memset(ReconstructionRecord, 0, RECONSTRUCTION_RECORD_SIZE);
  ReconstructionRecord[0] = 2;
  ReconstructionRecord[1] = 0;
  ReconstructionRecord[2] = 1;
  ReconstructionRecord[3] = 0x13;
  ReconstructionRecord[36] = 5;
  auto progress = std::make_unique<ProgressWindow>(REBUILD_PROGRESS_WINDOW, 0, true, true);
  // On a migration window the button's event opens the details window instead of asking to abort.
  progress->Event(kit::KitEvent(ANSWER_CANCEL));
  ASSERT_NE(progress->Details(), nullptr);
  // Lets the details window paint before its picture is saved.
  Pump(200);
  ASSERT_TRUE(kit::qt::SaveScreenshot(*progress->Details(), Picture("raidgui_migration_details")));
}

}  // namespace
