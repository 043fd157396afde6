// The console's own windows on the kit's Qt backend (offscreen): the hot-spare question with
// its radio buttons and arrays, and the status bar's two cells; a picture of each.
// Before Qt: its "slots" keyword would hit the request queue's slots.
#include "console/commands/tool_windows.h"

#include <QAbstractButton>
#include <cstring>
#include <memory>

#include "console/ui/hot_spare_target.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/status_bar.h"
#include "platform/kit/qt/qt_peer.h"
#include "platform/kit/qt/qt_screenshot.h"
#include "platform/kit/window.h"
#include "tests/console/ui/shell_qt_fixture.h"
#include "tests/support/kit_definition.h"

namespace {

using ShellQtTest = ShellQtFixture<>;

// The dialog pointer is filled in by make_hot_spare_window. After the pump, the texts of those
// dialog children whose Qt widget is a button are collected in child order. Children with no peer,
// or whose widget is not a button, are skipped.
TEST_F(ShellQtTest, HotSpareQuestionShowsItsChoices) {
  HotSpareTargetDialog* dialog = nullptr;
  std::unique_ptr<kit::UIW_WINDOW> window = make_hot_spare_window(2, true, windows.get(), &dialog);
  windows->Add(window.get());
  Pump(200);
  std::vector<std::string> radios;
  for (kit::UI_WINDOW_OBJECT* child : dialog->Children()) {
    auto* peer = kit::qt::QtPeer::Of(child);
    auto* button = peer != nullptr ? qobject_cast<QAbstractButton*>(peer->Widget()) : nullptr;
    if (button != nullptr) radios.push_back(button->text().toStdString());
  }
  // Exactly two buttons are expected, in this order. A missing or extra button widget fails here.
  EXPECT_EQ(radios, (std::vector<std::string>{windows->String(405), windows->String(406)}))
      << "the radio buttons show their texts";
  EXPECT_TRUE(kit::qt::SaveScreenshot(*window, Picture("hot_spare_target")));
  // The window is taken out of the manager before the unique_ptr destroys it at the end of the
  // test.
  windows->Subtract(window.get());
}

TEST_F(ShellQtTest, StatusBarDrawsBothCells) {
  kit::UIW_WINDOW window(KitDefinition("Status bar", kit::Region{0, 0, 599, 119}));
  auto* bar = window.Add(std::make_unique<StatusBar>(2, 70));
  windows->Add(&window);
  // The cells are addressed as 1 and 2 here.
  bar->SetText("Devices: 6", 1);
  bar->SetText("Logical drives: 2", 2);
  Pump(200);
  EXPECT_TRUE(kit::qt::SaveScreenshot(window, Picture("status_bar")));
  // The window lives on the stack, so it is subtracted before it goes out of scope.
  windows->Subtract(&window);
}

TEST_F(ShellQtTest, PicturesOfTheToolWindows) {
  // The lambda owns each window. It adds, pumps, pictures and removes it, then destroys it when
  // the call returns, so only one tool window is shown at a time.
  auto picture = [this](std::unique_ptr<kit::UIW_WINDOW> window, const std::string& name) {
    windows->Add(window.get());
    Pump(200);
    EXPECT_TRUE(kit::qt::SaveScreenshot(*window, Picture(name)));
    windows->Subtract(window.get());
  };
  // 16,777,216 blocks give a size field of 16,777,216 / 2048 = 8192.
  picture(make_diagnostics_window(0, 3, "TARVDISK EMU-DISK       1.00", 16'777'216), "tool_diagnostics");
  picture(make_log_window("12/14/26 20:41:07 Physical drive at channel 0, target 1 failed\r\n"
                          "12/14/26 20:41:09 Rebuild started on channel 1, target 2\r\n"
                          "12/14/26 20:44:51 Rebuild on channel 1, target 2 completed\r\n",
                          "DEMO", "Adapter 0: 40-LD firmware"),
          "tool_log_file");
  std::uint8_t answer[512] = {};
  // Three 32-bit entries fill the start of the zeroed 512-byte answer, and the remaining bytes
  // stay zero.
  const std::uint32_t entries[] = {0x12301, 0x4A5F10, 0x20};
  std::memcpy(answer, entries, sizeof entries);
  picture(make_defective_blocks_window("DEMO", "Adapter 0", defective_block_text(answer)), "tool_defective_blocks");
}

}  // namespace
