// kit_screenshots: saves PNGs of windows of the screen file loaded through the kit, of a message
// box, of the help window and of adminlock's dialog, so that their look can be judged.
//   kit_screenshots <raidscrn.dat> <output directory>
// The help files and program bitmaps are taken from the screen file's directory.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "adminlock/admin_lock_app.h"
#include "adminlock/new_password_dlg.h"
#include "platform/kit/button.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/list_objects.h"
#include "platform/kit/qt/qt_backend.h"
#include "platform/kit/qt/qt_help.h"
#include "platform/kit/qt/qt_peer.h"
#include "platform/kit/qt/qt_screenshot.h"
#include "platform/kit/qt/qt_services.h"
#include "platform/kit/screen_file.h"
#include "platform/kit/window.h"
#include "platform/kit/window_manager.h"

namespace {

using namespace kit;

// Sample content for the main window, drawn the way the console draws its status bar.
class SampleStatusBar : public UI_WINDOW_OBJECT {
 public:
  explicit SampleStatusBar(const Region& region) : UI_WINDOW_OBJECT(ID_CUSTOM, region) {}
  // Paints its own client area grey and splits it into two cells at 70% of the width. Each cell
  // gets a sunken bevel, with grey on the left and top and white on the right and bottom, and a
  // fixed caption centred vertically in it. Returns 1.
  int DrawItem(const KitEvent&, int) override {
    auto dc = CurrentBackend().GetDc(Handle());
    // Region bounds are inclusive, so the client area runs from 0 to Width() - 1 in each
    // direction.
    const Region client{0, 0, GetRegion().Width() - 1, GetRegion().Height() - 1};
    dc->FillRect(client, FromColorRef(0xC0C0C0));
    dc->SetFont(FontSpec{"MS Sans Serif", 12, 400, false});
    // Integer arithmetic. For the 0..1023 bar, client.Width() is 1024, so split = 1024 * 70 / 100
    // = 716: the first cell ends at 715 and the second starts at 726.
    const int split = client.Width() * 70 / 100;
    for (const Region& cell : {Region{8, 3, split - 1, client.bottom - 3}, Region{split + 10, 3, client.right - 8, client.bottom - 3}}) {
      // Dark lines on the left and top edges and white lines on the right and bottom edges make
      // the cell look sunken.
      dc->Line(cell.left, cell.bottom, cell.left, cell.top, FromColorRef(0x808080));
      dc->Line(cell.left, cell.top, cell.right, cell.top, FromColorRef(0x808080));
      dc->Line(cell.right, cell.top, cell.right, cell.bottom, Rgb{255, 255, 255});
      dc->Line(cell.right, cell.bottom, cell.left, cell.bottom, Rgb{255, 255, 255});
    }
    // The captions sit 6 pixels inside their cells, so the text clears the bevel lines.
    dc->DrawText(Region{14, 3, split - 4, client.bottom - 3}, "Devices found: 6", DT_SINGLELINE | DT_VCENTER, Rgb{});
    dc->DrawText(Region{split + 16, 3, client.right - 12, client.bottom - 3}, "Logical drives: 2",
                 DT_SINGLELINE | DT_VCENTER, Rgb{});
    return 1;
  }
};

// The main window draws sunken frames with captions round its two views, as the console does.
class SampleMainWindow : public UIW_WINDOW {
 public:
  using UIW_WINDOW::UIW_WINDOW;
  // These two rectangles are also where AddConsoleParts places the two list boxes. The frames
  // drawn 2 pixels outside them therefore surround the lists.
  static constexpr Region kLogical{14, 140, 505, 690};
  static constexpr Region kPhysical{530, 140, 1009, 690};
  // Draws each frame 2 pixels outside its rectangle, black on the top and left and white on the
  // bottom and right. The caption goes 20 pixels above the frame. For kLogical, the caption starts
  // at (16, 120).
  int DrawItem(const KitEvent&, int) override {
    auto dc = CurrentBackend().GetDc(Handle());
    dc->SetFont(FontSpec{"MS Sans Serif", 13, 700, true});
    for (const auto& [frame, caption] : {std::pair{kLogical, "Logical view"}, std::pair{kPhysical, "Physical view"}}) {
      const Rgb black{}, white{255, 255, 255};
      dc->Line(frame.left - 2, frame.top - 2, frame.left - 2, frame.bottom + 2, black);
      dc->Line(frame.left - 2, frame.top - 2, frame.right + 2, frame.top - 2, black);
      // The white lines reach one pixel past the black ones (top - 3, left - 3) so that the
      // corners close.
      dc->Line(frame.right + 2, frame.bottom + 2, frame.right + 2, frame.top - 3, white);
      dc->Line(frame.right + 2, frame.bottom + 2, frame.left - 3, frame.bottom + 2, white);
      dc->TextOut(frame.left + 2, frame.top - 20, caption, black);
    }
    return 1;
  }
};

// The console's pictures of a disk by its state (online, failed, hot spare).
constexpr const char* kOnline = "117";
// These picture names are shared by both tables below, so a disk in a given state shows the same
// picture in the logical and physical views.
constexpr const char* kFailed = "118";
constexpr const char* kHotSpare = "119";

// What the console adds to its main window in code: the tool bar, the status bar and the trees.
std::vector<std::unique_ptr<NativeListBox>> AddConsoleParts(UIW_WINDOW& window) {
  // The tool bar covers the window's top 36 rows (0..35 inclusive).
  auto* toolbar = window.Add(std::make_unique<UIW_TOOL_BAR>(Region{0, 0, 1023, 35}));
  // Each entry pairs the value a button sends with its bitmap name. An entry with value 0 and an
  // empty name stands for a gap between groups of tools.
  const struct {
    int value;
    const char* bitmap;
  } tools[] = {{15013, "eye"}, {15014, "print"}, {15010, "fresh1"}, {15015, "reset"}, {0, ""},
               {15060, "adapter"}, {16070, "physical_prop_tool"}, {18050, "logical_prop_tool"}, {0, ""},
               {20050, "rebuildrt"}, {15018, "Rescan"}, {15030, "vwlog"}, {0, ""}, {15080, "exit_tool"},
               {1009, "help_tool"}};
  for (const auto& tool : tools) {
    // Gap entries get width 0 and a different flag word from real tools. All other arguments are
    // the same for every entry.
    toolbar->Add(std::make_unique<UIW_BUTTON>(0, 0, tool.value != 0 ? 34 : 0, "", 0x220,
                                              tool.value != 0 ? 0x41 : 0x441, nullptr, tool.value, tool.bitmap));
  }
  // The status bar fills rows 712..739, below the list frames, whose white edge ends at row 692.
  window.Add(std::make_unique<SampleStatusBar>(Region{0, 712, 1023, 739}));

  // The returned vector owns the native list boxes. main keeps it until the screenshot is saved
  // and clears it before taking the window out of the manager.
  std::vector<std::unique_ptr<NativeListBox>> lists;
  auto tree = CurrentBackend().CreateListBox(window, 1, SampleMainWindow::kLogical);
  // Static, so the capture-less draw function can still index the table after this function has
  // returned.
  static const struct {
    int depth;
    const char* picture;
    const char* text;
  } lines[] = {{0, "109", "Adapter 0 - 40 logical drives"}, {1, "110", "Logical Drive 0   RAID 5   69.9 GB   Optimal"},
               {2, "114", "Array 0"}, {3, kOnline, "(0:0) 17.3 GB  Online"}, {3, kOnline, "(0:1) 17.3 GB  Online"},
               {3, kOnline, "(0:2) 17.3 GB  Online"}, {3, kOnline, "(0:3) 17.3 GB  Online"},
               {1, "111", "Logical Drive 1   RAID 1   17.3 GB   Degraded"}, {2, "114", "Array 1"},
               {3, kOnline, "(1:0) 17.3 GB  Online"}, {3, kFailed, "(1:1) 17.3 GB  Failed"},
               {1, "113", "Hot spares"}, {2, kHotSpare, "(1:2) 17.3 GB  Hot spare"}};
  // Each line's item data is its index into lines, which is how the draw function finds its depth,
  // picture and text.
  for (std::size_t i = 0; i < std::size(lines); ++i) tree->SetItemData(tree->AddLine(), i);
  tree->SetItemHeight(20);
  // Selects the second line (the first logical drive) so the highlighted look appears in the shot.
  tree->SetCurrentSelection(1);
  tree->SetDrawFunction([](const ListBoxDrawItem& item) {
    const auto& line = lines[item.itemData];
    // Indentation is 20 pixels per level. A depth-3 disk gets x = 66, its picture at 66, its text
    // at 88, and any highlight from 86.
    const int x = 6 + line.depth * 20;
    // The highlight starts 20 pixels right of x, so the picture stays on the normal background.
    if (item.selected) item.dc->FillRect(Region{x + 20, item.rect.top, item.rect.right, item.rect.bottom}, Rgb{0, 0, 128});
    item.dc->DrawResource(x, item.rect.top + 2, line.picture, 16, 16);
    item.dc->SetFont(FontSpec{"MS Sans Serif", 12, 400, false});
    item.dc->TextOut(x + 22, item.rect.top + 3, line.text, item.selected ? Rgb{255, 255, 255} : Rgb{0, 0, 0});
  });
  lists.push_back(std::move(tree));

  auto channels = CurrentBackend().CreateListBox(window, 2, SampleMainWindow::kPhysical);
  static const struct {
    int depth;
    const char* picture;
    const char* text;
  } devices[] = {{0, "108", "Channel 0"}, {1, kOnline, "Target 0   17.3 GB   Online   Array 0"},
                 {1, kOnline, "Target 1   17.3 GB   Online   Array 0"}, {1, kOnline, "Target 2   17.3 GB   Online   Array 0"},
                 {1, kOnline, "Target 3   17.3 GB   Online   Array 0"}, {1, "109", "Target 6   Enclosure"},
                 {0, "108", "Channel 1"}, {1, kOnline, "Target 0   17.3 GB   Online   Array 1"},
                 {1, kFailed, "Target 1   17.3 GB   Failed   Array 1"}, {1, kHotSpare, "Target 2   17.3 GB   Hot spare"},
                 {1, "124", "Target 5   Tape"}, {0, "108", "Channel 2"}, {0, "108", "Channel 3"}};
  // Same scheme as the logical tree: each item's data is its index into devices.
  for (std::size_t i = 0; i < std::size(devices); ++i) channels->SetItemData(channels->AddLine(), i);
  channels->SetItemHeight(20);
  channels->SetDrawFunction([](const ListBoxDrawItem& item) {
    const auto& line = devices[item.itemData];
    const int x = 6 + line.depth * 20;
    item.dc->DrawResource(x, item.rect.top + 2, line.picture, 16, 16);
    // Channel rows (depth 0) are drawn bold and their targets in normal weight.
    item.dc->SetFont(FontSpec{"MS Sans Serif", 12, line.depth == 0 ? 700 : 400, false});
    item.dc->TextOut(x + 22, item.rect.top + 3, line.text, Rgb{0, 0, 0});
  });
  lists.push_back(std::move(channels));
  window.AddStatus(WOS_OWNERDRAW);
  return lists;
}

// Lines are separated by CR LF. The text is put into any window's LOGTEXT object.
constexpr const char* kSampleLog =
    "Mon Dec 14 09:12:03 2026  RAID Console started\r\n"
    "Mon Dec 14 09:12:05 2026  Adapter 0 selected\r\n"
    "Mon Dec 14 09:40:17 2026  Channel 1, Target 1: state changed to failed\r\n"
    "Mon Dec 14 09:41:02 2026  Rebuild started on Channel 1, Target 2\r\n"
    "Mon Dec 14 10:58:44 2026  Rebuild finished on Channel 1, Target 2\r\n"
    "Mon Dec 14 11:03:09 2026  Check consistency started on Logical Drive 0\r\n";

// Writes <directory>/<name>.png, prints "saved" or "FAILED" with the path, and returns the result
// for the caller to fold into its status.
bool Save(QWidget* widget, const QString& directory, const char* name) {
  const std::string path = QDir(directory).filePath(QString(name) + ".png").toStdString();
  const bool saved = qt::SaveScreenshot(widget, path);
  std::printf("%s %s\n", saved ? "saved" : "FAILED", path.c_str());
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly two arguments are required. Usage errors exit with 2; load and save failures exit with
  // 1.
  if (argc != 3) {
    std::fprintf(stderr, "usage: kit_screenshots <raidscrn.dat> <output directory>\n");
    return 2;
  }
  // Defaults to offscreen so the tool runs without a display, but keeps any platform already set.
  // It must run before QApplication is constructed, which reads the variable.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const QString output = QString::fromLocal8Bit(argv[2]);
  // The result is not checked. If the directory cannot be made, the saves below report FAILED.
  QDir().mkpath(output);

  std::string error;
  auto screen = ScreenFile::Open(argv[1], &error);
  if (screen == nullptr) {
    std::fprintf(stderr, "kit_screenshots: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  // Windows built by name below are looked up in this file, so it must be set before the loop.
  SetDefaultScreenFile(screen.get());
  qt::QtBackend& backend = qt::InstallQtBackend();
  // Help files and bitmaps are resolved against the screen file's own directory.
  backend.ServicesImpl().SetResourceDirectory(QFileInfo(QString::fromLocal8Bit(argv[1])).absolutePath().toStdString());
  // Collects every failure (a missing window or a failed save) while every shot is still
  // attempted. Any failure turns the exit code into 1.
  bool ok = true;
  {
    EventManager events;
    WindowManager windows(events);
    for (const char* name : {"MAIN_RAID_WINDOW_KX", "SERVER_SELECTION_1", "PHY_PROP", "REBUILDRATE", "LOG_FILE",
                             "SAVE_AND_EXIT", "START_WINDOW", "RESET_CONFIRM_WINDOW", "RESET_CONFIRM2_WINDOW",
                             "LOGICAL_DELETE_CONFIRM", "ONLINE_CONFIRM_WINDOW", "OFFLINE_CONFIRM_WINDOW_NEW",
                             "LOGICAL_PROPERTY", "POLICY_SCREEN"}) {
      // Every window is built as SampleMainWindow, so each gets the framed views and captions.
      // Only the main window also gets the console parts.
      auto window = std::make_unique<SampleMainWindow>(name);
      // A name missing from the screen file is reported and marks the run as failed; the loop then
      // continues with the next name.
      if (!window->Loaded()) {
        std::fprintf(stderr, "kit_screenshots: the screen file has no window %s\n", name);
        ok = false;
        continue;
      }
      std::vector<std::unique_ptr<NativeListBox>> parts;
      // The window is added to the manager first, which realizes it, before the console parts are
      // created on it and its peer's widget is saved.
      windows.Add(window.get());
      // What the console fills in when it opens these windows.
      if (std::string(name) == "MAIN_RAID_WINDOW_KX") parts = AddConsoleParts(*window);
      // Only windows that have these named objects are touched; all others are shot as the screen
      // file builds them.
      if (auto* rate = window->FindAs<UIW_SCROLL_BAR>("HSCROLL_OBJECT")) rate->SetScroll(ScrollRecord{30, 0, 100, 10, 1});
      if (UI_WINDOW_OBJECT* log = window->Find("LOGTEXT")) log->SetText(kSampleLog);
      // Save comes first so it still runs after an earlier failure; "ok && Save(...)" would skip
      // it.
      ok = Save(qt::QtPeer::Of(window.get())->Widget(), output, name) && ok;
      // The list boxes go before the window leaves the manager. The window itself is destroyed
      // when this iteration ends.
      parts.clear();
      windows.Subtract(window.get());
    }

    MessageBoxRequest request;
    request.caption = "RAID Console";
    request.text = "The adapter did not carry out the command.\nNothing was changed.";
    request.buttons = MessageButtons::OkCancel;
    request.icon = MessageIcon::Exclamation;
    // Built directly with no owner and shown, not run modally, so it can be saved without waiting
    // for an answer.
    auto box = qt::BuildMessageBox(request, nullptr);
    box->show();
    ok = Save(box.get(), output, "message_box") && ok;

    // Opens raid2.hlp, found in the resource directory, at context 109. The window saved is the
    // one the help service shows.
    backend.GetServices().help->Show(0, "raid2.hlp", HELP_CONTEXT, 109);
    ok = Save(backend.ServicesImpl().Help()->Window(), output, "help_window") && ok;
  }

  // The application object lives until main returns, for as long as the dialog is used.
  adminlock::CAdminLockApp adminlockApp;
  adminlock::CNewPasswordDlg dialog;
  dialog.Create();
  dialog.Widget()->show();
  // Activating the dialog makes it drawn as the active window in the shot.
  dialog.Widget()->activateWindow();
  ok = Save(dialog.Widget(), output, "adminlock") && ok;
  // Closed with the cancel code after the shot.
  dialog.EndDialog(dlgfw::IDCANCEL);

  // The backend is uninstalled before main returns with the collected status.
  InstallBackend(nullptr);
  return ok ? 0 : 1;
}
