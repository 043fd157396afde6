// tree_screenshots: saves PNGs of the tree lists on the kit's Qt backend, so that their look
// can be judged: the tree list control alone (a channel's drives with two selected, and a tree
// too narrow for its widest line, with its horizontal bar), and a channel's drive list beside
// the configuration tree of an adapter model in its logical and its physical view.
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
#include "console/access/engine_globals.h"
#include "console/config/adapter_model.h"
#include "console/trees/device_bitmaps.h"
#include "tests/console/trees/config_trees_fixture.h"
#include "tests/console/config/model_image.h"

namespace {

// Joins the file name onto the directory through QDir and photographs the Qt widget behind the
// window's peer. It prints one "saved" or "FAILED" line with the full path, so a failed picture
// shows up in the output as well as in the result.
bool Save(kit::UI_WINDOW_OBJECT& window, const char* directory, const char* name) {
  const std::string path = QDir(QString::fromLocal8Bit(directory)).filePath(name).toStdString();
  const bool saved = kit::qt::SaveScreenshot(kit::qt::QtPeer::Of(&window)->Widget(), path);
  std::printf("%s %s\n", saved ? "saved" : "FAILED", path.c_str());
  return saved;
}

// Channel 1 of the shared-and-spanned configuration beside its configuration tree.
bool SaveConfigurationTrees(kit::WindowManager& windows, const char* directory) {
  // The engine's global channel count is set before the image is built and loaded into the model.
  ChannelCount = 4;
  AdapterModel model;
  auto image = configtest::FreshImage();
  BuildSharedAndSpannedImage(*image);
  // Adds a disk at channel 1, target 4. The loop below reads targets 0 to 4 of channel 1, and this
  // drive is the one selected at target 4.
  configtest::AddDisk(*image, {1, 4}, 4 * kSpanBlocks);
  load_image(model, *image);

  // The window spans 580 by 300 units. The drive list fills the left strip, x 10 to 219, and the
  // configuration tree fills the right, x 230 to 569.
  TreeOwnerWindow owner(kit::Region{0, 0, 579, 299});
  ChannelDriveList& channel = owner.Add<ChannelDriveList>(1, 0, kit::Region{10, 10, 219, 289}, static_cast<const AdapterModel&>(model));
  ConfigTreeView& tree = owner.Add<ConfigTreeView>(kit::Region{230, 10, 569, 289}, 0, static_cast<const AdapterModel&>(model));
  // The owner is registered with the window manager before CreateLists, and rows are added only
  // after the lists exist.
  windows.Add(&owner);
  owner.CreateLists();
  // Each row takes its bitmap from the device's real type and state. The text always reads "2000
  // MB", whatever the disk's size.
  for (int t = 0; t < 5; ++t) {
    const DeviceRecord& device = device_of(model.current(), 1, t);
    const std::string text = "(1:" + std::to_string(t) + ") 2000 MB";
    channel.AddItem(t, 0, TreeRootId, text.c_str(), device_tree_bitmap(device.type, device.state), 0x1001, 0);
  }
  channel.FindNode(4, 0)->SetSelected(true);
  // One hot spare map, computed from the current configuration and the working arrays, feeds both
  // views, so they agree on which drives are spares.
  HotSpareMap map;
  hot_spare_map(model.current(), model.working_arrays(), &map);
  tree.BuildLogicalView(model.current(), model.working_arrays(), &map);
  // Both views are built before any picture. The first picture shows the view that is current
  // after building, and ShowView then switches to the physical one.
  tree.BuildPhysicalView(model.current(), model.working_arrays(), &map);
  bool saved = Save(owner, directory, "config_tree_logical.png");
  tree.ShowView(VIEW_PHYSICAL);
  // Save is called before the `&&`, so the second picture is taken even when the first failed. The
  // result is true only if both were saved.
  saved = Save(owner, directory, "config_tree_physical.png") && saved;
  // The owner is removed from the manager before it goes out of scope at the return.
  windows.Subtract(&owner);
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 is for wrong usage, 1 for a picture that failed, and 0 when all three were saved.
  if (argc != 3) {
    std::fprintf(stderr, "usage: tree_screenshots <picture directory> <output directory>\n");
    return 2;
  }
  // The offscreen platform is only a default: a value already in the environment is kept. It must
  // be set before QApplication is constructed.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  kit::qt::QtBackend& backend = kit::qt::InstallQtBackend();
  // The first argument is where the backend looks up the program's pictures.
  backend.ServicesImpl().SetResourceDirectory(argv[1]);
  bool saved = false;
  {
    // The event and window managers live in this block, so they are gone before the backend is
    // uninstalled below.
    kit::EventManager events;
    kit::WindowManager windows(events);
    TreeOwnerWindow owner(kit::Region{0, 0, 479, 279});
    TestTreeList& channel = owner.AddList(kit::Region{10, 10, 189, 269});
    TestTreeList& config = owner.AddList(kit::Region{200, 10, 469, 269});
    windows.Add(&owner);
    owner.CreateLists();

    // The channel's root row hangs under TreeRootId. Each drive row below is added under the root.
    channel.AddItem(TreeRootId, 0, TreeRootId, "Channel 0", 108, 3, -1);
    const struct {
      int target, bitmap;
      const char* text;
    } drives[] = {{0, device_tree_bitmap(DEV_TYPE_DISK, DEV_STATE_ONLINE), "(0:0) 17357 MB Online"},
                  {1, device_tree_bitmap(DEV_TYPE_DISK, DEV_STATE_ONLINE), "(0:1) 17357 MB Online"},
                  {2, device_tree_bitmap(DEV_TYPE_DISK, DEV_STATE_READY), "(0:2) 17357 MB Ready"},
                  {3, device_tree_bitmap(DEV_TYPE_DISK, DEV_STATE_READY), "(0:3) 17357 MB Ready"},
                  {5, device_tree_bitmap(DEV_TYPE_TAPE, 0), "(0:5) Tape"}};
    // Targets 0, 1, 2, 3 and 5 are listed, so target 4 has no row.
    for (const auto& drive : drives) channel.AddItem(drive.target, 0, TreeRootId, drive.text, drive.bitmap, 0x1001, 0);
    channel.AddItem(203, 0, TreeRootId, "Target 3 LUNs", 135, 0x1100, 0);
    // The two Ready disks, targets 2 and 3, are selected together to show a multiple selection.
    channel.FindNode(2, 0)->SetSelected(true);
    channel.FindNode(3, 0)->SetSelected(true);

    // Rows name their parent by id. Array 0 (id 2) holds logical drive 0 and its dedicated spare,
    // "Arrays 1-2" (id 4) holds logical drive 1, and "Hot spares" (id 0) holds the global spare.
    config.AddItem(TreeRootId, 199, TreeRootId, "Adapter 0", 109, 5, -1);
    config.AddItem(2, 0, TreeRootId, "Array 0", 114, 4, 0);
    config.AddItem(82, 0, 2, "Logical Drive 0, RAID 5, 34714 MB", 110, 0x1002, 0);
    config.AddItem(123, 0, 2, "(0:1) dedicated spare", 119, 0x1001, 0);
    config.AddItem(4, 0, TreeRootId, "Arrays 1-2", 115, 4, 0);
    config.AddItem(83, 0, 4, "Logical Drive 1, RAID 1, 17357 MB (degraded)", 111, 0x1002, 0);
    config.AddItem(0, 0, TreeRootId, "Hot spares", 113, 6, 0);
    config.AddItem(141, 0, 0, "(1:3) global hot spare", 119, 0x1001, 0);
    // Sets the list box's current selection by position, index 3.
    config.ListBox()->SetCurrentSelection(3);

    saved = Save(owner, argv[2], "tree_lists.png");
    // The first scene's owner leaves the manager before the second scene adds its own owner to the
    // same manager.
    windows.Subtract(&owner);
    // The configuration pictures are taken even when tree_lists.png failed, because the call comes
    // before the `&&`.
    saved = SaveConfigurationTrees(windows, argv[2]) && saved;
  }
  // The backend is uninstalled only after every window and manager made with it has been
  // destroyed.
  kit::InstallBackend(nullptr);
  return saved ? 0 : 1;
}
