// A drive dragged with the mouse from a channel's drive list onto the hot spares of the
// configuration tree becomes a hot spare of the emulated adapter: the lists on the kit's Qt
// backend (offscreen), the drop's event carried out as the main window does (request 31 for
// each selected drive of the channel), and the configuration read back into the adapter model
// and shown again by the tree.
#include <gtest/gtest.h>

#include <QCursor>
#include <QTest>
#include <QWindow>
#include <sstream>

#include "adapter/password_file.h"
#include "adapter/trc_opcodes.h"
#include "console/access/config_records.h"
#include "console/access/console_routes.h"
#include "console/access/engine_globals.h"
#include "console/access/ntrc/local_exec.h"
#include "console/access/request_queue.h"
#include "console/config/config_converters.h"
#include "console/trees/device_bitmaps.h"
#include "console/trees/tree_events.h"
#include "emulator/cli.h"
#include "platform/kit/qt/qt_services.h"
#include "tests/console/access/engine_fakes.h"
#include "tests/console/access/engine_login.h"
#include "tests/console/access/engine_machine.h"
#include "tests/console/trees/config_trees_fixture.h"
#include "tests/platform/kit/qt/qt_fixture.h"
#include "tests/console/config/model_image.h"

namespace {

constexpr char kPassword[] = "tree-secret";
constexpr int kChannel = 1;
constexpr int kNewDrive = 3;  // the drive inserted at 1:3

class QtDropEngineTest : public QtKitTest {
 protected:
  QtDropEngineTest() : machine("TREES", rs::test::test_address("engine.TREES"), "40ld") {
    backend.ServicesImpl().SetResourceDirectory(RAIDSUITE_BIN_DIR);
    reset_engine_globals();
    install_config_converters();
    set_engine_services(&services);
    set_route_selector(&routes);
  }
  ~QtDropEngineTest() override {
    if (owner != nullptr) {
      windows->Subtract(owner);
      delete owner;
    }
    CloseLocalLayer();
    set_route_selector(nullptr);
    set_engine_services(nullptr);
    set_config_converters(nullptr);
    reset_engine_globals();
  }

  // Reads the adapter's configuration into the model; the device types are what the view's
  // device scan would set: a disk wherever the configuration knows a drive.
  void ReadIntoModel() {
    auto image = configtest::FreshImage();
    RequestBlock block;
    block.data = image.get();
    block.status = REQUEST_PENDING;
    queue.post_request(86, 0, store_request_status, &block);
    ASSERT_EQ(block.status, TRC_ST_OK);
    for (int c = 0; c < ChannelCount; ++c) {
      for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
        DeviceRecord& device = device_of(*image, c, t);
        if (device.size_blocks != 0) device.type = DEV_TYPE_DISK;
      }
    }
    load_image(model, *image);
  }
  // The main window's part for a drop on the hot spares: each selected drive of the
  // channel's list made a global hot spare (request 31 with its size, dedicated to none).
  void MakeSelectedHotSpares(const ChannelDriveList& list) {
    for (const SelectedTreeItem& item : list.SelectedItems()) {
      RequestBlock block;
      block.status = REQUEST_PENDING;
      const int size = static_cast<int>(device_of(model.current(), list.Channel(), item.id).size_blocks);
      queue.post_request(31, list.Channel() * 16 + item.id, store_request_status, &block, size, 0);
      ASSERT_EQ(block.status, TRC_ST_OK);
    }
  }
  QPoint At(DragTreeList& list, int line, int x) const {
    const kit::Region box = list.ListBox()->WindowRect();
    return window->mapFromGlobal(QPoint(box.left + x, box.top + line * 16 + 8));
  }
  int LineOf(DragTreeList& list, std::int32_t id) const {
    for (int line = 0; line < list.LineCount(); ++line) {
      if (list.NodeAtLine(line)->Id() == id) return line;
    }
    return -1;
  }

  enginetest::EngineMachine machine;
  enginetest::RecordingServices services;
  ConsoleRoutes routes;
  RequestQueue queue;
  AdapterModel model;
  TreeOwnerWindow* owner = nullptr;
  QWindow* window = nullptr;
};

TEST_F(QtDropEngineTest, ADriveDraggedOntoTheHotSparesBecomesAHotSpareOfTheAdapter) {
  machine.Enter();
  ASSERT_EQ(machine.Emu({"insert", "1", "3", "--size", "8192"}), 0);
  ASSERT_EQ(write_admin_password(kPassword), RaidpassWrite::ok);
  ASSERT_EQ(enginetest::login_full_access(queue, machine.host_name(), kPassword), TRC_ST_OK);
  PollState = POLL_BUSY;  // the change notifications are not what this test follows
  ChannelCount = 2;
  ReadIntoModel();
  ASSERT_EQ(device_of(model.current(), kChannel, kNewDrive).state, DEV_STATE_READY);

  owner = new TreeOwnerWindow(kit::Region{0, 0, 619, 339});
  ChannelDriveList& channel = owner->Add<ChannelDriveList>(kChannel, 0, kit::Region{10, 10, 229, 329},
                                                           static_cast<const AdapterModel&>(model));
  ConfigTreeView& tree = owner->Add<ConfigTreeView>(kit::Region{240, 10, 609, 329}, 0, static_cast<const AdapterModel&>(model));
  windows->Add(owner);
  owner->CreateLists();
  window = WidgetOf(owner)->windowHandle();
  for (int t = 0; t <= kNewDrive; ++t) {
    const DeviceRecord& device = device_of(model.current(), kChannel, t);
    channel.AddItem(t, 0, TreeRootId, ("(1:" + std::to_string(t) + ")").c_str(), device_tree_bitmap(device.type, device.state),
                    0x1001, 0);
  }
  tree.BuildLogicalView(model.current(), model.working_arrays(), nullptr);
  const std::int32_t spareId = ConfigTreeView::ItemId(ITEM_DRIVE, kChannel * 16 + kNewDrive);
  ASSERT_EQ(tree.FindNode(spareId, 0), nullptr);

  // Press on the new drive, drag it onto "Hot spares", release.
  const QPoint press = At(channel, LineOf(channel, kNewDrive), 60);
  QCursor::setPos(window->mapToGlobal(press));
  QTest::mousePress(window, Qt::LeftButton, {}, press);
  ASSERT_TRUE(Pump([&] { return channel.Dragging(); }));
  const QPoint spares = At(tree, LineOf(tree, 0), 60);
  taken.clear();
  QCursor::setPos(window->mapToGlobal(spares));  // the offscreen pointer does not follow the events
  QTest::mouseMove(window, spares);
  ASSERT_TRUE(Pump([&] { return tree.SelectedNode()->Id() == 0; }));
  QTest::mouseRelease(window, Qt::LeftButton, {}, spares);
  ASSERT_TRUE(Pump([&] { return Took(EVENT_DRIVE_TO_HOT_SPARES); }));
  const auto drop = std::find_if(taken.begin(), taken.end(), [](const kit::KitEvent& e) { return e.type == EVENT_DRIVE_TO_HOT_SPARES; });
  ASSERT_EQ(drop->rawCode, kChannel);

  MakeSelectedHotSpares(channel);
  ReadIntoModel();
  EXPECT_EQ(device_of(model.current(), kChannel, kNewDrive).state, DEV_STATE_HOT_SPARE);
  tree.BuildLogicalView(model.current(), model.working_arrays(), nullptr);
  const TreeNode* spare = tree.FindNode(spareId, 0);
  ASSERT_NE(spare, nullptr);
  EXPECT_EQ(spare->Parent()->Id(), 0);

  std::ostringstream out, err;
  ASSERT_EQ(rs::emu::run_emulator_cli(machine.root(), {"show"}, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("1:3    hotspare      8.0 GB  TARVDISK EMU-DISK 1.00  global"), std::string::npos) << out.str();
}

}  // namespace
