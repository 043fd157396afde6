// tree_screenshots: saves a PNG of the tree lists drawn by the tree list control on the kit's
// Qt backend (a channel's drives with two selected, and a configuration tree too narrow for
// its widest line, with its horizontal bar), so that their look can be judged.
//   tree_screenshots <directory of the program's pictures> <output directory>

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/kit/event_manager.h"
#include "platform/kit/qt/qt_backend.h"
#include "platform/kit/qt/qt_peer.h"
#include "platform/kit/qt/qt_screenshot.h"
#include "platform/kit/qt/qt_services.h"
#include "platform/kit/window_manager.h"
#include "tests/console/config/trees/tree_fixture.h"

// Exits with 2 on a wrong argument count, 1 when the picture cannot be saved and 0 when it is. One
// owner window holds both lists, so a single screenshot of its widget shows them side by side.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tree_screenshots <picture directory> <output directory>\n");
    return 2;
  }
  // Qt reads the platform when the QApplication is built, so this must come first. It makes the
  // program run without a display unless the caller has already chosen a platform.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // The backend is installed and given the picture directory before any kit window exists, so
  // every window below is drawn through it.
  kit::qt::QtBackend& backend = kit::qt::InstallQtBackend();
  backend.ServicesImpl().SetResourceDirectory(argv[1]);
  bool saved = false;
  {
    kit::EventManager events;
    kit::WindowManager windows(events);
    // The two lists' regions lie inside the owner's 480 by 280 region: the channel list is 180
    // wide and the configuration list is 270 wide.
    TreeOwnerWindow owner(kit::Region{0, 0, 479, 279});
    TestTreeList& channel = owner.AddList(kit::Region{10, 10, 189, 269});
    TestTreeList& config = owner.AddList(kit::Region{200, 10, 469, 269});
    windows.Add(&owner);
    owner.CreateLists();

    channel.AddItem(TreeRootId, 0, TreeRootId, "Channel 0", 108, 3, -1);
    const struct {
      int target, bitmap;
      const char* text;
    } drives[] = {{0, 118, "(0:0) 17357 MB Online"}, {1, 118, "(0:1) 17357 MB Online"}, {2, 117, "(0:2) 17357 MB Ready"},
                  {3, 117, "(0:3) 17357 MB Ready"}, {5, 124, "(0:5) Tape"}};
    // Each drive uses its target number as the item id and hangs off the root. Their ids 0 to 3
    // are what FindNode is given below.
    for (const auto& drive : drives) channel.AddItem(drive.target, 0, TreeRootId, drive.text, drive.bitmap, 0x1001, 0);
    channel.AddItem(203, 0, TreeRootId, "Target 3 LUNs", 135, 0x1100, 0);
    // Ids 2 and 3 are the two Ready drives, so the selection falls on two neighbouring items.
    channel.FindNode(2, 0)->SetSelected(true);
    channel.FindNode(3, 0)->SetSelected(true);

    config.AddItem(TreeRootId, 199, TreeRootId, "Adapter 0", 109, 5, -1);
    config.AddItem(2, 0, TreeRootId, "Array 0", 114, 4, 0);
    // The parent argument is an id already added: 2 is "Array 0", so this logical drive and the
    // spare after it nest under that array.
    config.AddItem(82, 0, 2, "Logical Drive 0, RAID 5, 34714 MB", 110, 0x1002, 0);
    config.AddItem(123, 0, 2, "(0:1) dedicated spare", 119, 0x1001, 0);
    config.AddItem(4, 0, TreeRootId, "Arrays 1-2", 115, 4, 0);
    config.AddItem(83, 0, 4, "Logical Drive 1, RAID 1, 17357 MB (degraded)", 111, 0x1002, 0);
    config.AddItem(0, 0, TreeRootId, "Hot spares", 113, 6, 0);
    config.AddItem(141, 0, 0, "(1:3) global hot spare", 119, 0x1001, 0);
    // The current selection is set by index in the underlying list box, not by item id.
    config.ListBox()->SetCurrentSelection(3);

    const std::string path = QDir(QString::fromLocal8Bit(argv[2])).filePath("tree_lists.png").toStdString();
    saved = kit::qt::SaveScreenshot(kit::qt::QtPeer::Of(&owner)->Widget(), path);
    std::printf("%s %s\n", saved ? "saved" : "FAILED", path.c_str());
    // The owner is taken out of the window manager while both still exist, before the block ends.
    windows.Subtract(&owner);
  }
  kit::InstallBackend(nullptr);
  return saved ? 0 : 1;
}
