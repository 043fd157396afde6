// The main window with its real server list pane and adapter view on an emulated machine of two
// adapters, through the request engine's local route: the pane's servers and adapters, the
// trees filled from the scan, a drive failed in the emulator shown failed after the refresh,
// the selection of another server, and the state after a server switch.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "adapter/password_file.h"
#include "adapter/server_entry.h"
#include "console/access/activity_log.h"
#include "console/access/engine_globals.h"
#include "console/trees/device_bitmaps.h"
#include "console/commands/config_commands.h"
#include "console/commands/config_transfer.h"
#include "console/config/model_queries.h"
#include "console/shell/main_raid_window.h"
#include "console/ui/poll_input_device.h"
#include "console/ui/message_helpers.h"
#include "console/ui/server_list.h"
#include "console/shell/server_list_pane.h"
#include "console/ui/server_select.h"
#include "console/commands/tool_windows.h"
#include "console/views/adapter_view.h"
#include "console/views/logical_property_window.h"
#include "console/views/physical_property_window.h"
#include "console/views/progress_hosts.h"
#include "emulator/cli.h"
#include "platform/kit/button.h"
#include "platform/kit/format.h"
#include "platform/system/machine.h"
#include "tests/console/access/engine_machine.h"
#include "tests/console/config/engine_setup.h"
#include "tests/console/ui/shell_fixture.h"
#include "tests/console/shell/spy_window.h"
#include "tests/support/waits.h"
#include "tests/support/kit_definition.h"

namespace {

ServerEntry* entries_of(std::initializer_list<const char*> names) {
  auto* entries = new ServerEntry[names.size() + 1]();
  int i = 0;
  for (const char* name : names) {
    std::strncpy(entries[i].name, name, SERVER_NAME_SIZE - 1);
    std::strncpy(entries[i].logo, DEFAULT_SERVER_LOGO, SERVER_LOGO_SIZE - 1);
    ++i;
  }
  return entries;
}

class MainWindowEngineTest : public ShellTest, protected configtest::EngineSetup {
 protected:
  // A case that starts raidserver names an address row of its own: the cases run side by side.
  explicit MainWindowEngineTest(const std::string& address_row = "engine.SWITCH")
      : machine("SWITCH", rs::test::test_address(address_row), "both") {
    AdapterView::RefreshBusy = AdapterView::RefreshAgain = AdapterView::AdapterSwitching = 0;
    main = std::make_unique<SpyWindow>(MAIN_WINDOW_NAME, entries_of({}));
    windows->Add(main.get());
    windows->SetMainWindow(main.get());
  }
  // The session on the local route, or over raidserver.
  void Open(bool tcp = false) {
    ASSERT_TRUE(machine.Login(routes, main->Queue(), tcp));
    PollState = POLL_IDLE;
  }
  ~MainWindowEngineTest() override {
    delete TheServerList;
    TheServerList = nullptr;
    if (windows->Contains(main.get())) windows->Subtract(main.get());
    // A rebuild found at a connection left its progress host open.
    for (MdiWindow* mdi : {RebuildMdi, InitializeMdi, CheckMdi, DiagnosticsMdi, ReconstructionMdi}) {
      if (mdi != nullptr && windows->Contains(mdi)) windows->Subtract(mdi);
      delete mdi;
    }
    forget_progress_hosts();
    windows->SetMainWindow(nullptr);
    main.reset();
  }
  AdapterView& View() { return *main->View(); }
  // The texts of a channel tree's lines below its root.
  std::vector<std::string> Lines(int channel) {
    std::vector<std::string> out;
    ChannelDriveList* list = View().DriveList(channel);
    for (int line = 1; list != nullptr && line < list->LineCount(); ++line) out.push_back(list->NodeAtLine(line)->Text() ? list->NodeAtLine(line)->Text() : "");
    return out;
  }

  enginetest::EngineMachine machine;
  std::unique_ptr<SpyWindow> main;
};

class MainWindowRouteTest : public MainWindowEngineTest, public testing::WithParamInterface<bool> {
 protected:
  MainWindowRouteTest() : MainWindowEngineTest(GetParam() ? "engine.SWITCH.route" : "engine.SWITCH") {}
};

class MainWindowB1Test : public MainWindowEngineTest {
 protected:
  MainWindowB1Test() : MainWindowEngineTest("engine.SWITCH.B1") {}
};

TEST_P(MainWindowRouteTest, ConnectShowsTheServersAdaptersChannelsAndDrives) {
  Open(GetParam());
  main->SwitchServer("SWITCH");
  EXPECT_TRUE(services.boxes.empty()) << services.boxes.front().text;
  ServerListPane& pane = *main->Pane();
  EXPECT_EQ(pane.ServerName(), "SWITCH");
  EXPECT_EQ(main->adapterCount, 2);
  AdapterView& view = View();
  ASSERT_EQ(view.ItemCount(), 2);
  EXPECT_EQ(view.Item(1)->Value(), E_ADAPTER_CHOSEN);
  EXPECT_EQ(view.CurrentIndex(), 0);
  EXPECT_EQ(view.model().LogicalDriveCount(), 2);
  // Every disk of the scan is a line of its channel's tree with its state's picture.
  int disks = 0;
  for (int c = 0; c < ChannelCount; ++c) {
    ASSERT_NE(view.DriveList(c), nullptr);
    for (int t = 0; t < 16; ++t) {
      const DeviceRecord& device = device_of(view.model().current(), c, t);
      if (device.type != DEV_TYPE_DISK) continue;
      ++disks;
      const TreeNode* node = view.DriveList(c)->FindNode(t, 0);
      ASSERT_NE(node, nullptr) << c << ":" << t;
      EXPECT_EQ(node->Bitmap(), device_tree_bitmap(DEV_TYPE_DISK, device.state));
    }
  }
  EXPECT_GT(disks, 2);
  // The adapter's own id is no line; a disk's line is its label.
  EXPECT_EQ(Lines(0).front(), view.DeviceAt(0, 0, 0)->Label());
  // The configuration tree shows both logical drives.
  for (int ld : {0, 1}) {
    EXPECT_NE(view.ConfigTree()->FindNode(ConfigTreeView::ItemId(ITEM_LOGICAL_DRIVE, ld), 0), nullptr) << ld;
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, MainWindowRouteTest, testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Raidserver" : "Local"); });

TEST_F(MainWindowEngineTest, AFailedDriveShowsFailedAfterTheRefresh) {
  Open();
  // Without the hot spare nothing takes the failed drive's place.
  ASSERT_EQ(machine.Emu({"remove", "1", "2"}), 0);
  main->SwitchServer("SWITCH");
  ASSERT_EQ(View().DriveList(0)->FindNode(2, 0)->Bitmap(), device_tree_bitmap(DEV_TYPE_DISK, DEV_STATE_ONLINE));
  ASSERT_EQ(machine.Emu({"fail", "0", "2"}), 0);
  main->RefreshView(REFRESH_AFTER_DRIVE_CHANGE);
  EXPECT_EQ(device_of(View().model().current(), 0, 2).state, DEV_STATE_FAILED);
  const TreeNode* node = View().DriveList(0)->FindNode(2, 0);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Bitmap(), device_tree_bitmap(DEV_TYPE_DISK, DEV_STATE_FAILED));
}

// A member taken out of its target shows failed and RAID.LOG says so, on both classes; a drive
// taken out that was no member (the hot spare) is logged gone, not ready.
TEST_F(MainWindowEngineTest, ARemovedMemberShowsFailedAndIsLogged) {
  constexpr int kStamp = 400, kStateChanged = 525, kNone = 515, kReady = 516, kFailed = 518;
  for (const int id : {kStamp, kStateChanged, kNone, kReady, kFailed}) services.strings[id] = windows->String(id);
  Open();
  main->SwitchServer("SWITCH");
  const auto log = [] {
    std::ifstream in(console_log_path());
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  const auto log_line = [&](int channel, int target, int state_name) {
    return log().find(kit::Sprintf(windows->String(kStateChanged), {channel, target, windows->String(state_name)})) !=
           std::string::npos;
  };
  // Adapter 0 (40 logical drives) loses its hot spare 1:2 first, so that nothing takes the
  // member's place; adapter 1 (8 logical drives) has none.
  struct Removal {
    int adapter, channel, target;
  };
  for (const Removal& r : {Removal{0, 1, 1}, Removal{1, 0, 0}}) {
    SCOPED_TRACE(r.adapter);
    const std::string adapter = std::to_string(r.adapter);
    if (r.adapter == 0) {
      ASSERT_EQ(machine.Emu({"remove", "1", "2", "--adapter", adapter}), 0);
    } else {
      View().SetCurrent(View().Item(r.adapter));
      View().SwitchAdapter();
      ASSERT_EQ(CurrentAdapter, r.adapter);
    }
    ASSERT_EQ(machine.Emu({"remove", std::to_string(r.channel), std::to_string(r.target), "--adapter", adapter}), 0);
    main->RefreshView(REFRESH_AFTER_DRIVE_CHANGE);
    EXPECT_EQ(device_of(View().model().current(), r.channel, r.target).state, DEV_STATE_FAILED);
    const TreeNode* node = View().DriveList(r.channel)->FindNode(r.target, 0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Bitmap(), device_tree_bitmap(DEV_TYPE_DISK, DEV_STATE_FAILED));
    EXPECT_TRUE(log_line(r.channel, r.target, kFailed)) << log();
  }
  EXPECT_TRUE(log_line(1, 2, kNone)) << log();
  EXPECT_FALSE(log_line(1, 2, kReady)) << log();
}

// The tool bar's properties of the selection: a box without one, the one drive by position,
// a walk over several drives or logical drives in the order selected.
TEST_F(MainWindowEngineTest, TheToolBarsPropertiesWalkTheSelection) {
  Open();
  main->SwitchServer("SWITCH");
  const auto last_box = [&] { return backend.services.messageBoxes.empty() ? std::string() : backend.services.messageBoxes.back().text; };
  const auto tool = [&](int code) {
    windows->Event(kit::KitEvent(code));
    return windows->First();
  };

  EXPECT_EQ(tool(16070), main.get());
  EXPECT_EQ(last_box(), windows->String(189)) << "select a drive first";
  EXPECT_EQ(tool(18050), main.get());
  EXPECT_EQ(last_box(), windows->String(187)) << "select a logical drive first";

  std::vector<DevicePosition> disks;
  for (int t = 0; t < 16; ++t) {
    if (device_of(View().model().current(), 0, t).type == DEV_TYPE_DISK) disks.push_back({0, t, 0});
  }
  ASSERT_GE(disks.size(), 2u);
  View().DriveList(0)->FindNode(disks[0].target, 0)->SetSelected(true);
  auto* one = dynamic_cast<PhysicalPropertyWindow*>(tool(16070));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->Position(), disks[0]);
  windows->Subtract(one);
  delete one;

  View().DriveList(0)->FindNode(disks[1].target, 0)->SetSelected(true);
  auto* walk = dynamic_cast<PhysicalPropertyWindow*>(tool(16070));
  ASSERT_NE(walk, nullptr);
  EXPECT_EQ(walk->Position(), disks[0]);
  windows->Event(kit::KitEvent(WALK_NEXT));
  EXPECT_EQ(walk->Position(), disks[1]);
  windows->Event(kit::KitEvent(WALK_NEXT));
  EXPECT_EQ(walk->Position(), disks[1]) << "the walk ends with the selection";
  windows->Subtract(walk);
  delete walk;

  for (int ld : {1, 0}) {
    View().ConfigTree()->FindNode(ConfigTreeView::ItemId(ITEM_LOGICAL_DRIVE, ld), 0)->SetSelected(true);
  }
  auto* lds = dynamic_cast<LogicalPropertyWindow*>(tool(18050));
  ASSERT_NE(lds, nullptr);
  EXPECT_EQ(lds->Number(), 0);
  windows->Event(kit::KitEvent(WALK_NEXT));
  EXPECT_EQ(lds->Number(), 1);
  windows->Subtract(lds);
  delete lds;
}

// The B1 command sends its eight bytes with a maximum length of 0: through raidserver the
// adapter gets them, and the next request of the session is answered in step.
TEST_F(MainWindowB1Test, TheB1CommandThroughRaidserverKeepsTheSessionInStep) {
  ASSERT_EQ(machine.Emu({"journal", "on"}), 0);
  Open(true);
  CurrentAdapter = 0;
  SendB1Command();
  ASSERT_EQ(backend.services.messageBoxes.size(), 1u) << "the warning only, no failure";
  EXPECT_EQ(backend.services.messageBoxes[0].buttons, kit::MessageButtons::Ok) << "a warning, not a question";
  std::uint32_t version = 0;
  std::uint32_t length = 0;
  EXPECT_EQ(issue_adapter_call(TrcCommandWord(TRC_GET_VERSION, 0), 0, 0, 0, sizeof version, &length,
                               reinterpret_cast<std::uint8_t*>(&version)),
            TRC_ST_OK);
  EXPECT_EQ(version, 300u);
  const std::string journal = rs::test::read_file(machine.root() + "/emulator/journal.log");
  EXPECT_NE(journal.find("op=0xb1 p=01"), std::string::npos);
  EXPECT_NE(journal.find("data=ffffffff01000000"), std::string::npos) << "the adapter got the data";
}

TEST_F(MainWindowEngineTest, ServerSwitchEndState) {
  Open();
  main->SwitchServer("SWITCH");
  auto* other = new kit::UIW_WINDOW(KitDefinition("progress", kit::Region{10, 10, 100, 100}));
  windows->Add(other);
  windows->Add(main.get());
  // The global spare of the first adapter takes over a failed member and rebuilds.
  ASSERT_EQ(machine.Emu({"fail", "0", "1"}), 0);
  pending_devices().push_back(PendingDevice{0, nullptr, 0, 0x12});
  main->saveOnExit = 1;
  main->rebuildRate = 40;
  main->seen.clear();
  kit::KitEvent event(EV_SWITCH_SERVER);
  event.text = "SWITCH";
  windows->Event(event);

  // Every window of the first server is gone; the second server's rebuild shows its progress.
  ASSERT_NE(RebuildMdi, nullptr);
  EXPECT_EQ(windows->Windows(), (std::vector<kit::UIW_WINDOW*>{RebuildMdi, main.get()}));
  ASSERT_NE(main->Pane(), nullptr);
  EXPECT_EQ(main->Pane()->ServerName(), "SWITCH");
  ASSERT_GE(main->seen.size(), 2u);
  EXPECT_EQ(main->seen[1].type, EV_SHOW_LOGICAL_VIEW) << "the switch shows the logical view first";
  std::vector<int> rebuild_windows;
  for (const auto& seen : main->seen) {
    if (seen.type == EV_OPEN_REBUILD_WINDOW) rebuild_windows.push_back(seen.a * 16 + seen.b);
  }
  std::vector<int> rebuilding;
  for (int d = NextRebuildingDevice(View().model(), 0); d != -1; d = NextRebuildingDevice(View().model(), d + 1)) {
    rebuilding.push_back(d);
  }
  EXPECT_FALSE(rebuilding.empty());
  EXPECT_EQ(rebuild_windows, rebuilding);
  EXPECT_TRUE(events->HasTimerForTests(main->Handle(), MAIN_TIMER_ID));
  EXPECT_FALSE(events->Contains(main->PollInput()));
  EXPECT_EQ(main->pendingOperation, 0);
  EXPECT_EQ(main->saveOnExit, 0);
  EXPECT_EQ(main->rebuildRate, 1);
  EXPECT_EQ(main->Status().SecondText(), "Logical drives: 2");
  EXPECT_EQ(main->Status().FirstText().rfind("Devices: ", 0), 0u) << main->Status().FirstText();
  EXPECT_TRUE(pending_devices().empty());
}

TEST_F(MainWindowEngineTest, ThePaneListsTheServersAndLogsInToAPickedOne) {
  constexpr char kPassword[] = "pane-secret";
  machine.Enter();
  rs::sys::set_machine_identity("SWITCH", machine.address());
  ASSERT_EQ(write_admin_password(kPassword), RaidpassWrite::ok);
  TheServerList = new ServerList(nullptr);
  ASSERT_TRUE(TheServerList->IsLocal());
  ASSERT_TRUE(TheServerList->Open(0, kPassword, nullptr));
  const std::string name = TheServerList->Entries()[0].name;
  main->SwitchServer(name.c_str());

  ServerListPane& pane = *main->Pane();
  ASSERT_EQ(pane.ItemCount(), 1);
  EXPECT_EQ(pane.Item(0)->Text(), name);
  EXPECT_EQ(pane.Item(0)->Value(), EV_SERVER_PICKED);
  EXPECT_EQ(pane.CurrentIndex(), 0);
  EXPECT_EQ(main->currentServer, 0);
  EXPECT_EQ(View().ItemCount(), 2) << "the server's adapters";

  // The server picked again: the login window, view only chosen, OK; the server is opened
  // again and the main window is asked to switch to it.
  backend.QueueInput(kit::KitEvent(ACCESS_CHOICE_VIEW));
  backend.QueueInput(kit::KitEvent(ANSWER_OK));
  pane.Choose(pane.Item(0));
  kit::KitEvent event;
  std::string switched;
  for (int round = 0; round < 100 && switched.empty() && events->Get(event, kit::GetMode::NoWait) == 0; ++round) {
    if (event.type == EV_SWITCH_SERVER) {
      switched = event.text;
    } else {
      windows->Event(event);
    }
  }
  EXPECT_EQ(switched, name);
  EXPECT_EQ(AccessMode, TRC_ACCESS_VIEW_ONLY) << "the access chosen in the login window";
  EXPECT_EQ(SessionOpen, 1);
}


// A RAID 1 alone on its two drives and a ready disk beside them.
constexpr char kMirrorAndReadyDisk[] = R"(adapter class=40 channels=2
disk 0 0 size=8G
disk 0 1 size=8G
disk 0 2 size=8G
ld raid=1 drives=0:0,0:1
)";

TEST_F(MainWindowEngineTest, DrivesSelectedInTheTreesJoinTheLogicalDriveSelectedInTheConfigurationTree) {
  const std::string topology = machine.root() + "/mirror.topology";
  std::ofstream(topology) << kMirrorAndReadyDisk;
  ASSERT_EQ(machine.Emu({"create", "--topology", topology}), 0);
  Open();
  main->SwitchServer("SWITCH");
  backend.services.messageBoxes.clear();
  if (View().ConfigTree()->ListBox() == nullptr) View().CreateListWindows();
  ConfigTreeView& tree = *View().ConfigTree();
  ChannelDriveList& drives = *View().DriveList(0);
  ASSERT_NE(tree.ListBox(), nullptr);

  // The logical drive as the tree's current and only selected item, the ready disk selected
  // in its channel's tree; RAID 5 chosen in the level window.
  TreeNode* ld = tree.FindNode(ConfigTreeView::ItemId(ITEM_LOGICAL_DRIVE, 0), 0);
  ASSERT_NE(ld, nullptr);
  ld->SetSelected(true);
  for (int line = 0; line < tree.LineCount(); ++line) {
    if (tree.NodeAtLine(line) == ld) tree.ListBox()->SetCurrentSelection(line);
  }
  ASSERT_NE(drives.FindNode(2, 0), nullptr);
  drives.FindNode(2, 0)->SetSelected(true);
  windows->seen = [](kit::UIW_WINDOW& front) {
    if (front.Name() != "RAIDTYPE_INPUT") return;
    if (auto* five = dynamic_cast<kit::UIW_BUTTON*>(front.Find("RAID_FIVE"))) five->SetSelected(true);
  };
  events->Put(kit::KitEvent(kit::S_WAKE));
  events->Put(kit::KitEvent(14005));
  main->Event(kit::KitEvent(EV_ADD_DRIVES_TO_TREE_LD));
  EXPECT_EQ(Boxes(), std::vector<std::string>{windows->String(160) + "|" + windows->String(138)});
  // The request runs when the queue is next run.
  std::string shown;
  for (int round = 0; round < 50 && shown.find("reconstruction LD 0") == std::string::npos; ++round) {
    main->Queue().run_requests();
    std::ostringstream out, err;
    ASSERT_EQ(rs::emu::run_emulator_cli(machine.root(), {"show"}, out, err), 0) << err.str();
    shown = out.str();
  }
  EXPECT_NE(shown.find("reconstruction LD 0"), std::string::npos) << shown;
  EXPECT_EQ(IsDevicePending(0, 2), 1) << "the joining drive waits for the reconstruction";
}

}  // namespace
