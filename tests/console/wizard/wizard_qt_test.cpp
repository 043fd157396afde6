// The configuration wizard on the kit's Qt backend (offscreen): its channel lists and tree
// get their list boxes when the window is shown and again on every page that has them, a
// click on a drive's line selects it through Qt, and every page is drawn. Screenshots of each
// page go to build/screenshots, or to the directory RAIDSUITE_SCREENSHOT_DIR names.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QTest>
#include <QWindow>
#include <cstdlib>
#include <filesystem>

#include "console/wizard/ld_advanced_dialog.h"
#include "platform/kit/qt/qt_backend.h"
#include "platform/kit/qt/qt_peer.h"
#include "platform/kit/qt/qt_screenshot.h"
#include "platform/kit/qt/qt_services.h"
#include "tests/console/wizard/wizard_window_fixture.h"
#include "tests/platform/dialog/offscreen_app.h"

namespace {

constexpr std::uint32_t kMb = 17357;

class WizardQtTest : public testing::Test {
 protected:
  WizardQtTest() { backend.ServicesImpl().SetResourceDirectory(RAIDSUITE_BIN_DIR); }
  ~WizardQtTest() override = default;

  void Pump(int ms = 100) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
      QCoreApplication::processEvents();
      f.Run();
    }
  }
  void Shoot(const kit::UI_WINDOW_OBJECT& window, const std::string& name) {
    Pump();
    const char* chosen = std::getenv("RAIDSUITE_SCREENSHOT_DIR");
    const std::filesystem::path dir = chosen != nullptr ? chosen : std::string(RAIDSUITE_BIN_DIR) + "/../screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(kit::qt::SaveScreenshot(window, (dir / (name + ".png")).string())) << name;
  }
  // Clicks the list box line of a channel's target through Qt.
  void ClickDrive(int channel, int target) {
    WizardChannelList* list = f.wizard->ChannelList(channel);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->ListBox(), nullptr);
    int line = -1;
    for (int l = 0; l < list->LineCount(); ++l) {
      if (list->NodeAtLine(l) == list->FindNode(target, 0)) line = l;
    }
    ASSERT_GE(line, 0);
    QWindow* window = kit::qt::QtPeer::Of(f.wizard)->Widget()->windowHandle();
    const kit::Region box = list->ListBox()->WindowRect();
    const QPoint at = window->mapFromGlobal(QPoint(box.left + 40, box.top + line * 16 + 8));
    // The list takes the click's place from the pointer.
    QCursor::setPos(window->mapToGlobal(at));
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    Pump();
  }

  bool app = (testing_gui::App(), true);
  kit::qt::QtBackend& backend = kit::qt::InstallQtBackend();
  wizardtest::WizardFixture f;
};

TEST_F(WizardQtTest, EveryPageIsDrawnWithItsListsAndTree) {
  f.Open({{0, 0, kMb}, {0, 1, kMb}, {0, 2, kMb}, {1, 0, kMb}, {1, 1, kMb}, {2, 0, 2 * kMb}}, WIZARD_ASK);
  Shoot(*f.wizard, "wizard_start");
  f.Press("RDO_CUSTOM");
  EXPECT_FALSE(f.Enabled("CHK_AUTOREDUNDANCY"));
  f.Press("BTN_NEXT");
  ASSERT_EQ(f.wizard->CurrentPage(), PAGE_ARRAYS);
  for (int c = 0; c < 4; ++c) EXPECT_NE(f.wizard->ChannelList(c)->ListBox(), nullptr) << c;
  ASSERT_NE(f.wizard->Tree()->ListBox(), nullptr);

  ClickDrive(0, 0);
  ClickDrive(0, 1);
  ClickDrive(0, 2);
  EXPECT_EQ(f.wizard->SelectedDriveCount(), 3);
  f.Press("BTN_ADDTOARRAY");
  Pump();
  f.Press("BTN_ENDARRAY");
  ClickDrive(1, 0);
  ClickDrive(1, 1);
  f.Press("BTN_ADDTOARRAY");
  Pump();
  EXPECT_EQ(f.wizard->Engine().table().array[0].drive_count, 3u);
  EXPECT_EQ(f.wizard->Engine().table().array[1].drive_count, 2u);
  Shoot(*f.wizard, "wizard_arrays");
  f.Press("BTN_ENDARRAY");

  f.Press("BTN_NEXT");
  ASSERT_EQ(f.wizard->CurrentPage(), PAGE_LOGICAL_DRIVES);
  EXPECT_EQ(f.wizard->ChannelList(0), nullptr);
  f.Press("BTN_ADDLOGDRV");
  Shoot(*f.wizard, "wizard_logical_drives");
  f.Press("BTN_LOGDRVADVANCED");
  auto* dialog = dynamic_cast<LdAdvancedDialog*>(f.windows->First());
  ASSERT_NE(dialog, nullptr);
  Shoot(*dialog, "wizard_advanced");
  f.Press("BTN_CANCEL", dialog);
  f.Press("BTN_ADDLOGDRV");
  f.Press("BTN_NEXT");
  ASSERT_EQ(f.wizard->CurrentPage(), PAGE_PREVIEW);
  for (int c = 0; c < 4; ++c) EXPECT_NE(f.wizard->ChannelList(c)->ListBox(), nullptr) << c;
  Shoot(*f.wizard, "wizard_preview_logical");
  f.Press("RDO_PHYSICALVIEW");
  Shoot(*f.wizard, "wizard_preview_physical");
  EXPECT_EQ(f.wizard->Engine().image().ld_count, 2);
}

}  // namespace
