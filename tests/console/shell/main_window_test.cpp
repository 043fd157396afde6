// The main window on the headless kit with the real screen file and language strings: its
// frame and tool bar, the dispatch order, the view-only gate, the popup rules and the purge of
// queued drive menus, the timer with its power states, the cache flush, the menu states and the
// file dialogs. The adapter view is the real one, empty; the server switch runs on an emulated
// machine in the engine test.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "adapter/server_entry.h"
#include "adapter/trc_opcodes.h"
#include "console/access/activity_log.h"
#include "console/access/engine_globals.h"
#include "console/config/model_queries.h"
#include "console/ui/main_loop.h"
#include "console/shell/main_raid_window.h"
#include "console/views/adapter_view.h"
#include "console/ui/message_helpers.h"
#include "console/ui/poll_input_device.h"
#include "console/ui/shell_globals.h"
#include "console/ui/view_only_gate.h"
#include "console/shell/wizard_openers.h"
#include "console/views/operation_flows.h"
#include "console/views/perf_graph_pane.h"
#include "console/views/performance_monitor.h"
#include "console/views/progress_hosts.h"
#include "platform/kit/backend.h"
#include "platform/kit/button.h"
#include "platform/kit/format.h"
#include "platform/kit/headless_backend.h"
#include "platform/kit/list_objects.h"
#include "platform/kit/window.h"
#include "platform/system/named_objects.h"
#include "tests/console/access/engine_fakes.h"
#include "tests/console/ui/shell_fixture.h"
#include "tests/console/shell/spy_window.h"
#include "tests/support/kit_definition.h"

namespace {

class MainWindowTest : public ShellTest {
 protected:
  MainWindowTest() {
    SessionOpen = 1;
    PollState = POLL_BUSY;  // no change poll in these runs
    main = std::make_unique<SpyWindow>(MAIN_WINDOW_NAME, new ServerEntry[1]());
    windows->Add(main.get());
    windows->SetMainWindow(main.get());
  }
  ~MainWindowTest() override {
    pending_devices().clear();
    if (windows->Contains(main.get())) windows->Subtract(main.get());
    windows->SetMainWindow(nullptr);
    main.reset();
    BalloonHelpOn = 1;
  }

  int Dispatch(const kit::KitEvent& event) { return windows->Event(event); }
  int Raw(std::uint32_t message, std::uintptr_t wParam = 0) {
    return Dispatch(kit::RawEvent(main->Handle(), message, wParam));
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) Raw(kit::WM_TIMER, MAIN_TIMER_ID);
  }
  std::vector<int> QueuedTypes() {
    std::vector<int> out;
    kit::KitEvent event;
    while (events->Get(event, kit::GetMode::NoWait) == 0) out.push_back(event.type);
    return out;
  }
  kit::UI_WINDOW_OBJECT* Object(const char* name) { return main->Find(name); }
  // The popup menus shown since the last call.
  std::vector<std::vector<kit::PopupEntry>> TakePopups() {
    std::vector<std::vector<kit::PopupEntry>> shown;
    shown.swap(backend.services.popups);
    return shown;
  }
  // Dispatches the events waiting in the queue.
  void DispatchQueued() {
    kit::KitEvent event;
    while (events->Get(event, kit::GetMode::NoWait) == 0) Dispatch(event);
  }

  AdapterModel& Model() { return main->View()->model(); }
  // Logical drives of the previous (as read) and the current (as edited) image.
  void SetLds(int previous, int current) {
    Model().previous().ld_count = static_cast<std::uint8_t>(previous);
    Model().current().ld_count = static_cast<std::uint8_t>(current);
    Model().SetLdCount(previous);
  }
  DeviceRecord& Device(int channel, int target) { return Model().current().device[device_index(channel, target)]; }

  enginetest::EngineEnvironment engine;
  std::unique_ptr<SpyWindow> main;
};

TEST_F(MainWindowTest, FrameTitleToolBarAndMenus) {
  EXPECT_EQ(main->Text(), "RAID Console B.02.02");
  struct Button {
    int value;
    const char* name;
    const char* balloon;
  } expected[] = {{15013, "BTN_DISPLAY", "Show configuration"}, {15014, "", "Print configuration"},
                  {15010, "BTN_CONFIG", "Configuration wizard"}, {15015, "BTN_RESET", "Clear configuration"},
                  {0, "", ""}, {15060, "", "Adapter properties"}, {16070, "", "Drive properties"},
                  {18050, "", "Logical drive properties"}, {0, "", ""}, {20050, "BTN_RRATE", "Rebuild rate"},
                  {15018, "Rescan", "Rescan"}, {15030, "Viewlog", "View activity log"}, {0, "", ""},
                  {15080, "", "Exit"}, {1009, "", "Help"}};
  const auto& buttons = main->ToolBar()->Children();
  ASSERT_EQ(buttons.size(), std::size(expected));
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(i);
    auto* button = dynamic_cast<HelpButton*>(buttons[i]);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Value(), expected[i].value);
    EXPECT_EQ(button->Name(), expected[i].name);
    EXPECT_EQ(button->HelpText(), expected[i].balloon);
    EXPECT_EQ(button->Selectable(), expected[i].value != 0) << "separators are non-selectable";
  }
  // The diagnostics commands are not offered; the progress windows wait for their views.
  EXPECT_EQ(Object("DIAGNOSTICS"), nullptr);
  EXPECT_EQ(Object("ADAPTER_DIGNOS"), nullptr);
  for (const char* item : {"REBUILD_WIN", "DIAG_EXTERNAL", "PERFORM_WIN", "RECONST_WIN", "INITIALIZE_WIN", "CHECK_WIN",
                           "BI_PROGRESS"}) {
    EXPECT_FALSE(Object(item)->Selectable()) << item;
  }
  auto* logical = main->FindAs<kit::UIW_BUTTON>("BTN_VIEW_CHANGER_LOG");
  auto* physical = main->FindAs<kit::UIW_BUTTON>("BTN_VIEW_CHANGER_PHYS");
  ASSERT_TRUE(logical && physical);
  EXPECT_TRUE(logical->Selected());
  EXPECT_FALSE(physical->Selected());
  EXPECT_TRUE(events->Contains(main->PollInput())) << "registered until the timer runs";
}

TEST_F(MainWindowTest, RawMessagesGoToTheListsFirstThenTheGateThenTheCodes) {
  // A list that takes the message answers for the window: the first channel's tree makes its
  // list window, and the offer ends there.
  ChannelCount = 2;
  ASSERT_EQ(main->View()->DriveList(0)->ListBox(), nullptr);
  EXPECT_EQ(Raw(kit::WM_CREATE), 0);
  EXPECT_NE(main->View()->DriveList(0)->ListBox(), nullptr);
  EXPECT_EQ(main->View()->DriveList(1)->ListBox(), nullptr);
  EXPECT_EQ(main->View()->ConfigTree()->ListBox(), nullptr);
  // A message no list takes reaches the window.
  Raw(kit::WM_TIMER, MAIN_TIMER_ID);
  EXPECT_EQ(main->Tick(), 1);
  EXPECT_EQ(Raw(kit::WM_POWERBROADCAST, 99), 1) << "every power broadcast answers TRUE";

  // A popup command is gated before it becomes its event (the translation may ask, as Make hot
  // spare asks for its target): in view-only mode the change is refused at once, nothing is
  // asked or queued, and the menu's item is let go.
  AccessMode = TRC_ACCESS_VIEW_ONLY;
  main->popupTarget = 1;
  Raw(kit::WM_COMMAND, 12003);
  EXPECT_EQ(main->popupTarget, -1);
  ASSERT_EQ(backend.services.messageBoxes.size(), 1u);
  DispatchQueued();
  ASSERT_EQ(backend.services.messageBoxes.size(), 1u) << "refused once";
  EXPECT_EQ(backend.services.messageBoxes[0].text, windows->String(47));
  // Codes not on the list pass the gate and reach their handling: no configuration to show.
  SetLds(0, 0);
  Dispatch(kit::KitEvent(15013));
  ASSERT_EQ(backend.services.messageBoxes.size(), 2u);
  EXPECT_EQ(backend.services.messageBoxes[1].text, windows->String(13));
  EXPECT_EQ(kit::S_WAKE, Dispatch(kit::KitEvent(kit::S_PARENT_SIZED)));
}

// After a failed configuration read every changing request is refused where it is posted,
// whatever window posts it (one opened before the read failed), with the words of the commands'
// gate; the query of a running migration and the aborts still go.
TEST_F(MainWindowTest, ChangingRequestsAreRefusedWhereTheyArePostedAfterAFailedRead) {
  struct Posted {
    int code, aux1;
    bool refused;
  } posted[] = {{61, RECONSTRUCT_LEVEL, true}, {61, RECONSTRUCT_QUERY, false}, {31, 0, true},
                {16, 0, true},                 {55, 0, false},                 {78, 0, false}};
  for (bool failed : {false, true}) {
    Model().SetReadFailed(failed);
    for (const Posted& p : posted) {
      SCOPED_TRACE(::testing::Message() << p.code << "/" << p.aux1 << (failed ? " failed" : ""));
      backend.services.messageBoxes.clear();
      RequestBlock block;
      block.status = REQUEST_PENDING;
      const int slot = main->Queue().post_request(p.code, 1, store_request_status, &block, p.aux1);
      if (failed && p.refused) {
        EXPECT_EQ(slot, -1);
        ASSERT_EQ(backend.services.messageBoxes.size(), 1u);
        EXPECT_EQ(backend.services.messageBoxes[0].text, windows->String(873));
      } else {
        EXPECT_GE(slot, 0);
        EXPECT_TRUE(backend.services.messageBoxes.empty());
        main->Queue().free_slot(slot);
      }
    }
  }
}

TEST_F(MainWindowTest, ViewOnlyGateRefusesExactlyTheChangingCommands) {
  const std::set<int> changing = {12003, 12004, 12010, 12011, 12012, 12020, 12021, 15010, 15011, 15012, 15015, 15017,
                                  15019, 15511, 16010, 16030, 16041, 16042, 16043, 16044, 16045, 16046, 16047, 16048, 16050,
                                  16060, 16065, 18030, 18040, 18210, 18211, 18220, 18221, 18222, 18230, 18231, 18250,
                                  18270, 18280, 18281, 18503, 20510, 20515, 20520, 20525, 20530, 21010, 21020, 21030,
                                  21041, 21042, 21043, 21044, 21045, 21046, 21047, 21048, 21049, 21052, 21053, 21060,
                                  27601, 27604, 27605, 28101, 28102};
  struct Mode {
    std::uint8_t mode;
    bool refuses;
  } modes[] = {{TRC_ACCESS_FULL, false}, {TRC_ACCESS_VIEW_ONLY, true}, {2, false}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(int(m.mode));
    AccessMode = m.mode;
    backend.services.messageBoxes.clear();
    int refused = 0;
    for (int code = 1; code < 40000; ++code) {
      const int allowed = CheckViewOnly(windows.get(), code);
      if (allowed == 0) {
        ++refused;
        EXPECT_TRUE(changing.count(code)) << code;
      }
    }
    EXPECT_EQ(refused, m.refuses ? static_cast<int>(changing.size()) : 0);
    EXPECT_EQ(backend.services.messageBoxes.size(), static_cast<std::size_t>(refused)) << "one message per refusal";
  }
  // Saving the configuration to a file changes nothing on the adapter.
  AccessMode = TRC_ACCESS_VIEW_ONLY;
  EXPECT_EQ(CheckViewOnly(windows.get(), 15016), 1);
}

TEST_F(MainWindowTest, LogicalDrivePopupDependsOnTheDriveCount) {
  // Kind 2 greys Delete unless the drive is the edited configuration's last; kind 3 (the last
  // drive of a grown configuration) never by that rule.
  struct Case {
    int count, n, edited;  // edited: the current image's count
    bool shown, delete_greyed;
  } cases[] = {{3, 0, 3, true, true},  {3, 2, 3, true, false}, {3, 2, 4, true, false},
               {3, 1, 4, true, true},  {3, 3, 3, false, false}, {0, 0, 0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + "/" + std::to_string(c.n));
    main->popupTarget = -5;
    SetLds(c.count, c.edited);
    Dispatch(kit::KitEvent(12107, c.n));
    const auto shown = TakePopups();
    ASSERT_EQ(shown.size(), c.shown ? 1u : 0u);
    EXPECT_EQ(main->popupTarget, c.shown ? c.n : -5);
    if (!c.shown) continue;
    EXPECT_EQ(shown[0][0].text, kit::Sprintf(windows->String(506), {c.n}));
    EXPECT_EQ(shown[0][2].command, 18020u);
    EXPECT_EQ((shown[0][2].flags & kit::MF_GRAYED) != 0, c.delete_greyed);
  }
  // While the configuration is re-read no menu opens.
  ProgressPollingAllowed = 0;
  Dispatch(kit::KitEvent(12107, 0));
  Dispatch(kit::KitEvent(12108, 0, 3));
  EXPECT_TRUE(TakePopups().empty());
}

TEST_F(MainWindowTest, DrivePopupRulesAndThePurgeOfQueuedRightClicks) {
  for (int target : {1, 5}) Device(1, target).type = DEV_TYPE_DISK;
  Device(1, 2).type = DEV_TYPE_ENCLOSURE;
  Device(1, 3).type = DEV_TYPE_ADAPTER;
  Device(1, 4).type = DEV_TYPE_NONE;
  pending_devices().push_back(PendingDevice{0, nullptr, 0, 1 * 16 + 5});
  // The drive menu starts with the rebuild, the enclosure menu with its alarm submenu.
  struct Case {
    int channel, item;
    std::uint32_t first_command;  // 0: no menu
    int target;
  } cases[] = {{1, 1, 21010, 1 * 16 + 1}, {1, 2, 0, 1 * 16 + 2}, {1, 3, 0, -1}, {1, 4, 0, -1}, {1, 5, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    main->popupTarget = -1;
    Dispatch(kit::KitEvent(12108, c.channel, c.item));
    const auto shown = TakePopups();
    ASSERT_EQ(shown.size(), c.target != -1 ? 1u : 0u);
    EXPECT_EQ(main->popupTarget, c.target);
    EXPECT_EQ(main->popupSubItem, -1);
    if (shown.empty()) continue;
    EXPECT_EQ(shown[0][0].text, kit::Sprintf(windows->String(536), {c.channel, c.item}));
    EXPECT_EQ(shown[0][2].command, c.first_command);
    EXPECT_EQ((shown[0][2].flags & kit::MF_POPUP) != 0, c.first_command == 0);
  }
  ASSERT_EQ(backend.services.messageBoxes.size(), 1u) << "the pending device says so";
  EXPECT_EQ(backend.services.messageBoxes[0].text, windows->String(91));

  // A sub-item of a tree item opens its own menu.
  Device(2, 6).type = DEV_TYPE_DISK;
  kit::KitEvent sub(12108, 2, 6);
  sub.object = main.get();
  sub.record = {2, 6, 0, 1};
  Dispatch(sub);
  const auto shown = TakePopups();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].size(), 3u) << "header, separator and properties";
  EXPECT_EQ(shown[0][2].command, 0u) << "sub-item 1 of an item below 200 names nothing";
  EXPECT_EQ(main->popupTarget, 2);

  // Right clicks queued while the menu was open are dropped; other events keep their order.
  backend.services.popupCommands.push_back(901);
  for (int type : {12108, 5001, 12108, 5002, 12108}) events->Put(kit::KitEvent(type, 1, 1));
  Dispatch(kit::KitEvent(12108, 1, 1));
  const std::vector<int> queued = QueuedTypes();
  EXPECT_EQ(queued, (std::vector<int>{5001, 5002, kit::E_RAW})) << "the chosen command keeps its place after them";
}

TEST_F(MainWindowTest, EveryFourthTickRunsTheQueueWithTheTimerOffThenTheTracker) {
  events->SetTimer(main->Handle(), MAIN_TIMER_ID, MAIN_TIMER_MS);
  main->Tracker().SetView(&Model());
  // The adapter calls of the deferred rebuild and of the tracker's poll, with the timer's state.
  std::vector<std::string> order;
  engine.routes.script = [&](AdapterCall& call) {
    const std::uint8_t opcode = TrcOpcode(call.cmd);
    const std::string timer = events->HasTimerForTests(main->Handle(), MAIN_TIMER_ID) ? "on" : "off";
    if (opcode == TRC_START_REBUILD) order.push_back("rebuild timer=" + timer);
    if (opcode == TRC_EXT2_CMD) order.push_back("tracker timer=" + timer);
    call.datasz = 0;
    return TRC_ST_OK;
  };
  RequestBlock block;
  auto post_rebuild = [&] {
    block.status = REQUEST_PENDING;
    ASSERT_GE(main->Queue().post_request(21, 0x12, store_request_status, &block), 0);  // deferred to the run
  };
  post_rebuild();
  Ticks(3);
  EXPECT_TRUE(order.empty());
  Ticks(1);
  EXPECT_EQ(order, (std::vector<std::string>{"rebuild timer=off", "tracker timer=on"}));
  EXPECT_EQ(main->Tick(), 0);

  // Suspended: four ticks run nothing, and no call leaves; the resume notice gets out.
  order.clear();
  post_rebuild();
  EXPECT_EQ(Raw(kit::WM_POWERBROADCAST, PBT_APMSUSPEND), 1);
  EXPECT_EQ(PowerSuspended, 1);
  const std::size_t calls = engine.routes.calls.size();
  Ticks(4);
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(engine.routes.calls.size(), calls);
  EXPECT_EQ(block.status, REQUEST_PENDING);
  Raw(kit::WM_POWERBROADCAST, PBT_APMRESUMESUSPEND);
  EXPECT_EQ(PowerSuspended, 0);
  Ticks(4);
  EXPECT_EQ(order, (std::vector<std::string>{"rebuild timer=off", "tracker timer=on"}));
  EXPECT_EQ(engine.routes.Count(TRC_POWER_STATE), 2) << "both the suspend and the resume notice reached the adapter";

  struct Broadcast {
    std::uintptr_t kind;
    int suspended_after;
  } broadcasts[] = {{0, 1}, {2, 0}, {4, 1}, {18, 0}, {4, 1}, {10, 1}, {7, 0}, {10, 0}};
  for (const Broadcast& b : broadcasts) {
    SCOPED_TRACE(b.kind);
    EXPECT_EQ(Raw(kit::WM_POWERBROADCAST, b.kind), 1);
    EXPECT_EQ(PowerSuspended, b.suspended_after);
  }
}

TEST_F(MainWindowTest, NewLogLinesMarkTheLogButtonAtTheNextQueueRun) {
  LogNewLinesState = 1;
  Ticks(3);
  EXPECT_EQ(LogNewLinesState, 1);
  Ticks(1);
  EXPECT_EQ(LogNewLinesState, 2);
  ASSERT_TRUE(screen->ReadBitmap("lens_x"));
  EXPECT_EQ(Object("VIEW_LOG")->Bitmap(), *screen->ReadBitmap("lens_x"));
  LogNewLinesState = 0;
}

TEST_F(MainWindowTest, AFailedCacheFlushPutsItsNotice) {
  for (int status : {0, 3}) {
    SCOPED_TRACE(status);
    engine.routes.script = [status](AdapterCall&) { return status; };
    QueuedTypes();
    Dispatch(kit::KitEvent(EV_FLUSH_CACHE));
    const std::vector<int> queued = QueuedTypes();
    EXPECT_EQ(std::count(queued.begin(), queued.end(), 27507), status == 0 ? 0 : 1);
    EXPECT_EQ(main->pendingOperation, 0);
  }
}

TEST_F(MainWindowTest, StartUpPrimingOffersTheWizardOnlyToAFullAccessConsole) {
  ChannelCount = 4;
  Device(0, 4).type = DEV_TYPE_DISK;
  Device(0, 4).state = DEV_STATE_REBUILDING;
  struct Case {
    std::int32_t access;
    bool configured;
    const char* first_cell;  // null: string 127, the pointer to the wizard
    bool offered;
  } cases[] = {{TRC_ACCESS_FULL, false, nullptr, true},
               {TRC_ACCESS_VIEW_ONLY, false, " ", true},
               {TRC_ACCESS_FULL, true, "Devices: 1", false},
               {TRC_ACCESS_VIEW_ONLY, true, "Devices: 1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.access) + (c.configured ? " configured" : " empty"));
    SetLds(c.configured ? 1 : 0, c.configured ? 1 : 0);
    Model().previous().device[device_index(0, 0)].type = DEV_TYPE_DISK;
    Model().previous().device[device_index(0, 0)].state = DEV_STATE_READY;
    AccessMode = static_cast<std::uint8_t>(c.access);
    PollState = POLL_PRIME;
    main->seen.clear();
    main->PrimeViews(true);
    EXPECT_EQ(PollState, POLL_IDLE) << "the first poll only primed";
    ASSERT_FALSE(main->seen.empty());
    EXPECT_EQ(main->seen[0].type, EV_OPEN_REBUILD_WINDOW);
    EXPECT_EQ(main->seen[0].a * 16 + main->seen[0].b, 4) << "the drive being rebuilt gets its window";
    EXPECT_EQ(main->Status().FirstText(), c.first_cell ? c.first_cell : windows->String(127));
    const std::vector<int> queued = QueuedTypes();
    EXPECT_EQ(std::count(queued.begin(), queued.end(), EV_OFFER_CONFIGURATION_WIZARD), c.offered ? 1 : 0);
  }
  AccessMode = TRC_ACCESS_FULL;
}

TEST_F(MainWindowTest, ClosingAsksWhatTheShownAdapterNeeds) {
  ChannelCount = 4;
  windows->Add(main.get());
  const kit::KitEvent close(kit::S_CLOSE);
  // Nothing runs: the exit question decides.
  backend.services.messageAnswers.push_back(kit::MessageAnswer::Cancel);
  EXPECT_EQ(main_loop_pass(*windows, *main, close), 0) << "the user stays";
  EXPECT_EQ(main_loop_pass(*windows, *main, close), kit::L_EXIT);
  ASSERT_EQ(backend.services.messageBoxes.size(), 2u);
  EXPECT_EQ(backend.services.messageBoxes[1].text, windows->String(2));
  // A format runs: the console says so and stays, without a question.
  Model().flags(0, 1).format_running = 1;
  EXPECT_EQ(main_loop_pass(*windows, *main, close), 0);
  EXPECT_EQ(backend.services.messageBoxes.back().text, windows->String(35));
  Model().flags(0, 1).format_running = 0;
  // A configuration the wizard built and nobody wrote: the save-and-exit window asks.
  main->saveOnExit = 1;
  events->Put(kit::KitEvent(kit::S_WAKE));  // dispatched while the dialog is in front
  events->Put(kit::KitEvent(14006));        // end without saving
  EXPECT_EQ(main_loop_pass(*windows, *main, close), kit::L_EXIT);
  EXPECT_NE(std::find(windows->fronts.begin(), windows->fronts.end(), "SAVE_AND_EXIT"), windows->fronts.end());
  EXPECT_EQ(backend.services.messageBoxes.size(), 3u) << "no further box";
}

// File, Exit (a close aimed at the main window) while a window that opened meanwhile is in
// front: the exit test runs all the same, and refuses while a check consistency runs.
TEST_F(MainWindowTest, ClosingTheMainWindowBehindAnotherRunsTheExitTest) {
  ChannelCount = 4;
  windows->Add(main.get());
  windows->SetMainWindow(main.get());
  windows->SetExitFunction([this](kit::EventManager&, kit::WindowManager&) { return console_exit_function(*windows); });
  kit::UIW_WINDOW host(KitDefinition("Check consistency", kit::Region{0, 0, 199, 99}));
  windows->Add(&host);
  ASSERT_EQ(windows->First(), &host);
  Model().marks(0).check_running = 1;
  kit::KitEvent close(kit::S_CLOSE);
  close.target = main.get();
  EXPECT_EQ(main_loop_pass(*windows, *main, close), kit::S_WAKE) << "the console stays";
  ASSERT_EQ(backend.services.messageBoxes.size(), 1u);
  EXPECT_EQ(backend.services.messageBoxes[0].text, windows->String(35));
  Model().marks(0).check_running = 0;
  windows->Subtract(&host);
  windows->SetMainWindow(nullptr);
}

TEST_F(MainWindowTest, TheEndOfTheDesktopSessionOffersAnUnwrittenConfigurationFirst) {
  windows->Add(main.get());
  ExitCodeFlags = 0x21;
  EXPECT_EXIT(Raw(kit::WM_QUERYENDSESSION), testing::ExitedWithCode(0x21), "")
      << "nothing to write: the console ends at once with its flags";
  ExitCodeFlags = 0;

  // Nothing else ends the session here: after the question, whatever its answer (Cancel), the
  // console ends.
  main->saveOnExit = 1;
  windows->seen = [](kit::UIW_WINDOW& front) {
    if (front.Name() == "SAVE_AND_EXIT") std::fputs("asked\n", stderr);
  };
  events->Put(kit::KitEvent(kit::S_WAKE));
  events->Put(kit::KitEvent(ANSWER_CANCEL));
  EXPECT_EXIT(Raw(kit::WM_QUERYENDSESSION), testing::ExitedWithCode(0), "asked");
  windows->seen = nullptr;
}

TEST_F(MainWindowTest, ChannelTreesFollowTheDeviceListsAndButtonsTheFailedDrives) {
  ChannelCount = 2;
  LunsPerTarget = 8;
  ConfigImage& image = Model().current();
  auto at = [&](int channel, int target, int lun) -> DeviceRecord& {
    return image.device[(channel * 16 + target) * LunsPerTarget + lun];
  };
  // A changer answering on LUNs 0 and 2; a disk with something on LUN 1; a processor.
  for (int lun : {0, 2}) at(0, 3, lun).type = DEV_TYPE_CHANGER;
  at(0, 5, 0).type = DEV_TYPE_DISK;
  at(0, 5, 0).state = DEV_STATE_READY;
  at(0, 5, 1).type = DEV_TYPE_TAPE;
  at(0, 6, 0).type = DEV_TYPE_PROCESSOR;
  at(0, 7, 0).type = DEV_TYPE_ADAPTER;
  main->View()->FillChannelDeviceLists();
  main->ShowChannelDevices(true);

  ChannelDriveList& tree = *main->View()->DriveList(0);
  const TreeNode* group = tree.FindNode(CHANNEL_GROUP_ID + 3, 0);
  ASSERT_NE(group, nullptr) << "a multi-LUN target is a group";
  EXPECT_EQ(group->Parent()->Id(), TreeRootId);
  EXPECT_EQ(group->Bitmap(), 135);
  EXPECT_STREQ(group->Text(), kit::Sprintf(windows->String(849), {3}).c_str());
  std::vector<std::int32_t> luns;
  for (const TreeNode* child = group->FirstChild(); child != nullptr; child = child->Next()) {
    EXPECT_EQ(child->Id(), 3);
    EXPECT_EQ(child->Bitmap(), 134);
    luns.push_back(child->Data());
  }
  EXPECT_EQ(luns, (std::vector<std::int32_t>{2, 0})) << "highest LUN first";
  EXPECT_EQ(tree.FindNode(CHANNEL_GROUP_ID + 5, 0), nullptr) << "a disk never starts a group";
  ASSERT_NE(tree.FindNode(5, 0), nullptr);
  EXPECT_EQ(tree.FindNode(5, 0)->Parent()->Id(), TreeRootId);
  EXPECT_EQ(tree.FindNode(5, 0)->Bitmap(), 116);
  EXPECT_EQ(tree.FindNode(6, 0)->Bitmap(), 109);
  EXPECT_EQ(tree.FindNode(7, 0), nullptr) << "the adapter itself is no line";

  // Unchanged labels change nothing; a changed label is written with its picture.
  const std::string before = tree.FindNode(5, 0)->Text();
  main->UpdateChannelDevices();
  EXPECT_EQ(tree.FindNode(5, 0)->Text(), before);
  at(0, 5, 0).state = DEV_STATE_FAILED;
  DeviceItem& disk = *main->View()->DeviceAt(0, 5, 0);
  disk.SetLabel("gone");
  ASSERT_NE(disk.Label(), before);
  main->UpdateChannelDevices();
  EXPECT_EQ(tree.FindNode(5, 0)->Text(), disk.Label());
  EXPECT_EQ(tree.FindNode(5, 0)->Bitmap(), 118);

  // Channel 0 with two failed drives, channel 1 with one whose rebuild runs.
  at(0, 5, 0).state = DEV_STATE_FAILED;
  at(0, 6, 0).state = DEV_STATE_FAILED;
  at(1, 2, 0).state = DEV_STATE_FAILED;
  auto shows = [&](const char* button, const char* bitmap) {
    return Object(button)->Bitmap() == *screen->ReadBitmap(bitmap);
  };
  main->UpdateChannelButtons(2);
  EXPECT_TRUE(shows("CHANNEL_1", "chnl1_d"));
  EXPECT_TRUE(shows("CHANNEL_0", "chnl0_f"));
  main->UpdateChannelButtons(0);
  EXPECT_TRUE(shows("CHANNEL_1", "chnl1_f"));
  EXPECT_TRUE(shows("CHANNEL_0", "chnl0_f"));
}

TEST_F(MainWindowTest, EveryPaintFramesAndCaptionsTheViewsAndHatchesTheChannelsTheAdapterLacks) {
  const kit::Region logical = main->View()->TreeRegion();
  const kit::Region physical = main->PhysicalViewFrame(*main->View());
  EXPECT_EQ(physical.top, Object("CHANNEL_0")->GetRegion().top) << "the channel buttons inside the frame";
  EXPECT_EQ(physical.bottom, main->View()->ChannelListsRegion().bottom);
  auto drew = [&](const std::string& call) {
    for (const kit::DrawCall& made : backend.dcCalls()) {
      if (made.window == main->Handle() && made.call.rfind(call, 0) == 0) return true;
    }
    return false;
  };
  auto at = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y) + " "; };
  const int hatch_left = physical.left + (physical.right - physical.left) / 4 * 2 + 1;
  const std::string hatch = "hatch " + at(hatch_left, physical.top + 1) + at(physical.right - 1, physical.bottom - 1);
  for (int channels : {2, 4}) {
    SCOPED_TRACE(channels);
    ChannelCount = static_cast<std::int8_t>(channels);
    main->UpdateChannelButtons(0);
    backend.dcCalls().clear();
    main->Redisplay();  // as the kit paints the window
    EXPECT_TRUE(drew("textout " + at(logical.left + 2, logical.top - 18) + "\"Logical view\""));
    EXPECT_TRUE(drew("textout " + at(physical.left + 2, physical.top - 18) + "\"Physical view\""));
    // The sunken frames' black top edges, 20 pixels above the views for the captions.
    EXPECT_TRUE(drew("line " + at(logical.left - 2, logical.top - 22) + at(main->GetRegion().Width() - 28, logical.top - 22)));
    EXPECT_TRUE(drew("line " + at(physical.left - 2, physical.top - 22) + at(physical.right + 2, physical.top - 22)));
    EXPECT_EQ(drew(hatch), channels == 2);
    for (int c = 0; c < 4; ++c) {
      auto* peer = dynamic_cast<kit::HeadlessPeer*>(Object(("CHANNEL_" + std::to_string(c)).c_str())->GetPeer());
      ASSERT_NE(peer, nullptr);
      EXPECT_EQ(peer->shown == kit::ShowCommand::Hide, c >= channels) << "the button of channel " << c;
    }
  }
}

TEST_F(MainWindowTest, AccessAndAlarmMenus) {
  const char* items[] = {"WIZARD_ITEM", "SAVE_ITEM", "LOAD_ITEM", "CLEAR_ITEM", "FLUSH_CACHE", "REBUILD_RATE",
                         "ALARM_CONTROL", "REBULD_OPT", "FORMAT_OPT", "TOOLS_OPT", "INIT", "CONSISTENCY",
                         "CHANGE_CONFIG"};
  for (int full : {0, 1}) {
    SCOPED_TRACE(full);
    main->UpdateAccessMenus(full);
    for (const char* item : items) EXPECT_EQ(Object(item)->Selectable(), full == 1) << item;
    for (const char* button : {"BTN_CONFIG", "BTN_RESET", "BTN_RRATE"}) {
      EXPECT_EQ(main->ToolBar()->Find(button)->Selectable(), full == 1) << button;
    }
    EXPECT_FALSE(Object("UPDATE_FIRMWARE")->Selectable()) << "never offered";
  }
  EXPECT_FALSE(Object("DISASTER_RECOVERY")->Selectable()) << "view-only greyed it; full access leaves it";

  // 8-logical-drive firmware has no read-modify-write switch.
  CurrentAdapter = 1;
  Adapter8LdFlags[1] = 1;
  main->UpdateAlarmMenus();
  EXPECT_FALSE(Object("RMW_ENABLE")->Selectable());
  EXPECT_FALSE(Object("RMW_DISABLE")->Selectable());
  Adapter8LdFlags[1] = 0;
  struct Case {
    std::uint16_t vendor, board;
    bool before, after;
  } cases[] = {{0x1234, FIRST_OEM_SILENT_BOARD_ID, false, false},  // another vendor: left as it was
               {0x1234, 0x0001, true, true},
               {FIRST_OEM_VENDOR_ID, FIRST_OEM_SILENT_BOARD_ID, true, false},
               {FIRST_OEM_VENDOR_ID, 0x0001, false, true}};
  for (const Case& c : cases) {
    kit::UI_WINDOW_OBJECT* alarm = Object("ALARM_MENU");
    alarm->SetObjectFlags(c.before ? 0u : kit::WOF_NON_SELECTABLE);
    Model().identity().vendor_id = c.vendor;
    Model().identity().board_id = c.board;
    main->UpdateAlarmMenus();
    EXPECT_EQ(alarm->Selectable(), c.after) << c.vendor << "/" << c.board;
    EXPECT_TRUE(Object("RMW_ENABLE")->Selectable());
  }
}

TEST_F(MainWindowTest, FileDialogsOfTheConfigurationCommands) {
  struct Case {
    int code;
    bool shown, save;
    int filter, title;
  } cases[] = {{15016, true, true, 612, 615}, {15019, true, false, 612, 614}, {15050, true, false, 611, 616},
               {15013, false, false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    backend.services.fileDialogs.clear();
    backend.services.fileDialogPaths.push_back("/tmp/x.cfg");
    std::string name;
    const int chosen = main->AskFileName(c.code, name);
    if (!c.shown) {
      EXPECT_EQ(chosen, 0);
      EXPECT_TRUE(backend.services.fileDialogs.empty());
      backend.services.fileDialogPaths.clear();
      continue;
    }
    EXPECT_NE(chosen, 0);
    EXPECT_EQ(name, "/tmp/x.cfg");
    ASSERT_EQ(backend.services.fileDialogs.size(), 1u);
    const kit::FileDialogRequest& request = backend.services.fileDialogs[0];
    EXPECT_EQ(request.save, c.save);
    EXPECT_EQ(request.overwritePrompt, c.save);
    EXPECT_EQ(request.fileMustExist, !c.save);
    EXPECT_EQ(request.filter, windows->String(c.filter));
    EXPECT_EQ(request.title, windows->String(c.title));
    EXPECT_EQ(request.defaultExtension, "cfg");
  }
  backend.services.fileDialogs.clear();
  std::string name;
  EXPECT_EQ(main->AskFileName(15019, name), 0) << "cancelled";
}

// The balloon follows the mouse over the tool-bar buttons on the timer's ticks.
class BalloonTest : public MainWindowTest {
 protected:
  HelpButton* Button(int index) { return static_cast<HelpButton*>(main->ToolBar()->ChildAt(index)); }
  kit::Point Inside(int index) {
    const kit::Region r = Button(index)->GetPeer()->WindowRect();
    return kit::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  void MoveTo(int index, kit::Point at) {
    backend.services.cursorPosition = at;
    Dispatch(kit::RawEvent(Button(index)->Handle(), kit::WM_MOUSEMOVE));
  }
  BalloonHelp& Balloon() { return *main->Balloon(); }
};

TEST_F(BalloonTest, ShowsOnTheSecondTickAndHidesFiveTicksLater) {
  MoveTo(0, Inside(0));
  EXPECT_EQ(backend.services.capture, Button(0)->Handle()) << "the button keeps the mouse";
  MoveTo(0, Inside(0));
  std::vector<bool> shown;
  for (int i = 0; i < 9; ++i) {
    Ticks(1);
    shown.push_back(Balloon().Shown());
  }
  EXPECT_EQ(shown, (std::vector<bool>{false, true, true, true, true, true, false, false, false}));
  ASSERT_NE(Balloon().Window(), nullptr);
  EXPECT_FALSE(Balloon().Window()->Visible());

  // Back on the button after leaving it: shown again; a press hides it at once.
  MoveTo(0, kit::Point{-50, -50});
  EXPECT_EQ(backend.services.capture, 0u);
  MoveTo(0, Inside(0));
  MoveTo(0, Inside(0));
  Ticks(2);
  ASSERT_TRUE(Balloon().Shown());
  EXPECT_EQ(Balloon().Window()->Text(), "Show configuration");
  EXPECT_TRUE(Balloon().Window()->Visible());
  Dispatch(kit::RawEvent(Button(0)->Handle(), kit::WM_LBUTTONDOWN));
  EXPECT_FALSE(Balloon().Shown());
  EXPECT_EQ(Balloon().Window()->Text(), "");
}

TEST_F(BalloonTest, MovingToAnotherButtonHidesTheFirstBalloon) {
  MoveTo(1, Inside(1));
  MoveTo(1, Inside(1));
  Ticks(2);
  ASSERT_TRUE(Balloon().Shown());
  // The first button still holds the mouse and sees it leave.
  backend.services.cursorPosition = Inside(2);
  Dispatch(kit::RawEvent(Button(1)->Handle(), kit::WM_MOUSEMOVE));
  EXPECT_FALSE(Balloon().Shown());
  MoveTo(2, Inside(2));
  EXPECT_EQ(backend.services.capture, Button(2)->Handle());
  MoveTo(2, Inside(2));
  Ticks(2);
  EXPECT_TRUE(Balloon().Shown());
  EXPECT_EQ(Balloon().Window()->Text(), "Configuration wizard");
  EXPECT_EQ(Balloon().Rect().left, Button(2)->GetRegion().left - 1);
}

TEST_F(BalloonTest, NeverShowsBehindAnotherWindowOrWhenSwitchedOff) {
  kit::UIW_WINDOW front(KitDefinition("front", kit::Region{0, 0, 50, 50}));
  windows->Add(&front);
  MoveTo(0, Inside(0));
  EXPECT_EQ(backend.services.capture, 0u) << "not tracked while another window is in front";
  windows->Subtract(&front);

  Dispatch(kit::KitEvent(15105));
  EXPECT_EQ(BalloonHelpOn, 0);
  EXPECT_EQ(Object("BALLOON_HELP")->Text(), windows->String(184));
  MoveTo(0, Inside(0));
  MoveTo(0, Inside(0));
  Ticks(3);
  EXPECT_FALSE(Balloon().Shown());
  Dispatch(kit::KitEvent(15105));
  EXPECT_EQ(Object("BALLOON_HELP")->Text(), windows->String(183));
}

TEST_F(BalloonTest, NearTheRightEdgeTheBalloonMovesLeft) {
  const int last = static_cast<int>(main->ToolBar()->Count()) - 1;
  const kit::Region owner = main->GetPeer()->WindowRect();
  const kit::Point cursor{owner.right - 10, Inside(last).y};
  // Pretend the last button sits at the window's right edge.
  Button(last)->SetRegion(kit::Region{owner.Width() - 45, 0, owner.Width() - 6, 23});
  MoveTo(last, cursor);
  MoveTo(last, cursor);
  Ticks(2);
  ASSERT_TRUE(Balloon().Shown());
  const int width = kit::CurrentBackend().GetDisplay().TextWidth("Help");
  EXPECT_EQ(Balloon().Rect().right, Button(last)->GetRegion().left - 1 + width + 1 - (cursor.x + width - owner.right));
  EXPECT_EQ(Balloon().Rect().left, Balloon().Rect().right - width - 1);
}

TEST_F(MainWindowTest, PerformanceMonitorNeedsAppliedDrivesSamplesEachQueueRunAndSwitchesOff) {
  // The View menu's item is the main window's, in front or not.
  auto switch_monitor = [&] {
    kit::KitEvent event(15100);
    event.target = main.get();
    Dispatch(event);
  };
  TheMainWindow = main.get();
  // Without logical drives on the adapter: message 62, or 68 while some wait to be written.
  for (const auto& [current, message] : {std::pair{0, 62}, std::pair{2, 68}}) {
    SetLds(0, current);
    backend.services.messageBoxes.clear();
    switch_monitor();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find(windows->String(message + 1)), std::string::npos) << message;
    EXPECT_EQ(main->perfOn, 0);
    EXPECT_EQ(PerformanceMdi, nullptr);
  }

  SetLds(3, 3);
  switch_monitor();
  ASSERT_EQ(main->perfOn, 1);
  ASSERT_NE(PerformanceMdi, nullptr);
  EXPECT_TRUE(windows->Contains(PerformanceMdi));
  ASSERT_NE(PerformanceMdi->Monitor(), nullptr);
  PerformanceGraphWindow* requests = PerformanceMdi->Monitor()->Pane(PERF_KIND_REQUESTS);
  ASSERT_NE(requests, nullptr);
  EXPECT_NE(PerformanceMdi->Monitor()->Pane(PERF_KIND_TRANSFER), nullptr);
  EXPECT_EQ(Object("PERFORMANCE_MONI")->Text(), windows->String(186));
  EXPECT_TRUE(Object("PERFORM_WIN")->Selectable());

  // Every queue run reads the counters into both panes, for the three drives of the adapter.
  PerfSample counters{};
  engine.routes.script = [&](AdapterCall& call) {
    if (TrcOpcode(call.cmd) == TRC_IO_STATISTICS && call.maxdata >= sizeof counters) {
      std::memcpy(call.data, &counters, sizeof counters);
      call.datasz = sizeof counters;
    } else {
      call.datasz = 0;
    }
    return TRC_ST_OK;
  };
  for (int d = 0; d < 4; ++d) counters.counter[0][d] = 100u * static_cast<std::uint32_t>(d + 1);
  Ticks(4);
  EXPECT_EQ(engine.routes.Count(TRC_IO_STATISTICS), 1);
  EXPECT_EQ(requests->History(5, 2), 300u);
  EXPECT_EQ(requests->History(5, 3), 0u) << "drive 3 is not on the adapter";
  EXPECT_EQ(PerformanceMdi->sampleCount, 1);
  counters.counter[1][0] = 25;
  Ticks(4);
  EXPECT_EQ(requests->History(5, 0), 25u);

  // The switch again closes the window; no more samples.
  switch_monitor();
  EXPECT_EQ(main->perfOn, 0);
  EXPECT_EQ(PerformanceMdi, nullptr);
  EXPECT_EQ(Object("PERFORMANCE_MONI")->Text(), windows->String(185));
  EXPECT_FALSE(Object("PERFORM_WIN")->Selectable());
  Ticks(4);
  EXPECT_EQ(engine.routes.Count(TRC_IO_STATISTICS), 2);

  // The monitor window's close box turns the monitor off through the main window.
  switch_monitor();
  ASSERT_NE(PerformanceMdi, nullptr);
  Dispatch(kit::RawEvent(PerformanceMdi->Handle(), kit::WM_CLOSE));
  for (kit::KitEvent event; events->Get(event, kit::GetMode::NoWait) == 0;) windows->Event(event);
  EXPECT_EQ(main->perfOn, 0);
  EXPECT_EQ(PerformanceMdi, nullptr);
  TheMainWindow = nullptr;
}

}  // namespace
