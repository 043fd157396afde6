/*
 * Builds the main raid window and the objects it owns, and tears them down in an order that frees
 * each user before what it uses. The constructor adds the tool bar and status bar, creates the
 * request queue and publishes it as TheRequestQueue, gates changing requests on the
 * configuration-read check, and wires the poll device, the operations host, the server pane, the
 * drive commands and the wizard host to this window. Queries such as RefreshView, RefreshStates
 * and View go through the pane's AdapterView and do nothing when there is no pane. SwitchServer
 * reads the channel count and the server entries again before it connects the pane. DrawItem
 * paints the sunken frames and captions around the logical and physical views.
 */
#include "console/shell/main_raid_window.h"

#include <algorithm>
#include <cstring>

#include "adapter/server_entry.h"
#include "console/access/config_records.h"
#include "console/access/engine_globals.h"
#include "console/ui/busy_wait.h"
#include "console/ui/console_version.h"
#include "console/commands/console_operations.h"
#include "console/commands/read_configuration_gate.h"
#include "console/ui/draw_helpers.h"
#include "console/commands/drive_commands.h"
#include "console/ui/poll_input_device.h"
#include "console/ui/raid_window_manager.h"
#include "console/commands/disaster_recovery.h"
#include "console/ui/list_helpers.h"
#include "console/shell/main_window_wizard.h"
#include "console/ui/server_list.h"
#include "console/shell/server_list_pane.h"
#include "console/views/adapter_view.h"
#include "console/views/operation_flows.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "platform/kit/backend.h"
#include "platform/kit/decorations.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/format.h"
#include "platform/kit/list_objects.h"
#include "platform/kit/menu_objects.h"
#include "platform/kit/window_manager.h"

namespace {

constexpr int kStatusBarKind = 2;
constexpr int kStatusBarSplit = 70;
// Every entry of kToolButtons takes one 40-pixel slot, including those with event 0 and no bitmap,
// so the fifteen entries end with the last one at left 560.
constexpr int kToolButtonWidth = 40;
constexpr int kViewButtonWidth = 140;
// Both view-changer buttons sit at x 800, the physical one 22 pixels below the logical one.
constexpr int kViewButtonLeft = 800;
constexpr int kLogicalButtonTop = 38;
constexpr int kPhysicalButtonTop = 60;
// Language string numbers for the view-changer texts and the view captions.
constexpr int kLogicalViewText = 147;
constexpr int kPhysicalViewText = 148;
constexpr int kLogicalCaption = 177;
constexpr int kPhysicalCaption = 178;
// The logical frame ends 30 pixels short of the window's right edge. Each frame starts 20 pixels
// above its view, leaving a band for the caption drawn at the view's top.
constexpr int kFrameRightMargin = 30;
constexpr int kFrameCaptionRise = 20;
constexpr int kAdapterEnquiry = 64;

// One tool bar entry: the event its button sends, the bitmap name, and the object name ("" gives
// no name).
struct ToolButton {
  int event;
  const char* bitmap;
  const char* name;
  int balloon;  // language string; 0: none
};

constexpr ToolButton kToolButtons[] = {
    {15013, "eye", "BTN_DISPLAY", 149},
    {15014, "print", "", 150},
    {15010, "fresh1", "BTN_CONFIG", 151},
    {15015, "reset", "BTN_RESET", 152},
    {0, "", "", 0},
    {15060, "adapter", "", 153},
    {16070, "physical_prop_tool", "", 154},
    {18050, "logical_prop_tool", "", 155},
    {0, "", "", 0},
    {20050, "rebuildrt", "BTN_RRATE", 156},
    {15018, "Rescan", "Rescan", 157},
    {15030, "vwlog", "Viewlog", 158},
    {0, "", "", 0},
    {15080, "exit_tool", "", 159},
    {1009, "help_tool", "", 176},
};

// Menu items that the constructor makes non-selectable.
constexpr const char* kProgressMenus[] = {"REBUILD_WIN", "DIAG_EXTERNAL", "PERFORM_WIN", "RECONST_WIN",
                                          "INITIALIZE_WIN", "CHECK_WIN", "BI_PROGRESS"};

// Without a window manager this returns an empty string, so labels and captions come out blank.
std::string language_string(int number) {
  return TheWindowManager != nullptr ? TheWindowManager->String(number) : std::string();
}

// Does nothing when the menu or the item is missing. The item is deleted through what Subtract
// returns once it has been removed from its parent.
void remove_menu_item(kit::UIW_WINDOW& window, const char* menu_name, const char* item_name) {
  kit::UI_WINDOW_OBJECT* menu = window.Find(menu_name);
  if (menu == nullptr) return;
  if (kit::UI_WINDOW_OBJECT* item = menu->Find(item_name)) delete item->Parent()->Subtract(item);
}

}  // namespace

// The window takes ownership of entries and frees it as an array, so it must come from new[] or be
// null.
MainRaidWindow::MainRaidWindow(const char* name, ServerEntry* entries) : ConsoleWindow(name) {
  Add(new kit::UIW_MINIMIZE_BUTTON());
  Add(new kit::UIW_SYSTEM_BUTTON());
  SetText(kit::Sprintf(MAIN_TITLE_FORMAT, {Text(), VERSION_LETTER, VERSION_MAJOR, VERSION_MINOR}));
  CreateToolBar();
  statusBar = Add(std::make_unique<StatusBar>(kStatusBarKind, kStatusBarSplit));
  SetClassFlags(ClassFlags() | kit::WNF_PLACEMENT);
  if (TheWindowManager != nullptr) TheWindowManager->Center(this);

  // The global pointer is cleared in the destructor only while it still points at this queue.
  requestQueue = std::make_unique<RequestQueue>();
  TheRequestQueue = requestQueue.get();
  // Where every changing command sends: a refusal after a failed configuration read also holds
  // for a window or question opened before it.
  requestQueue->gate = [this](int code, int aux1) {
    // A request passes only when CheckReadConfigurationRequest returns 0. Without a view it is
    // checked against a null model.
    return CheckReadConfigurationRequest(View() != nullptr ? &View()->model() : nullptr, code, aux1) == 0;
  };
  // The poll device holds a pointer to the queue, so the destructor frees it before the queue. The
  // input device is removed from the event manager before it is freed.
  pollDevice = std::make_unique<PollDevice>(requestQueue.get(), this);
  pollInput = std::make_unique<PollInputDevice>(*pollDevice);
  if (TheEventManager != nullptr) TheEventManager->Add(pollInput.get());

  serverEntries.reset(entries);

  apply_prompt_palettes(this);
  if (ConfigRecordConverters* converters = config_converters()) converters->SetSpanFormat(255, 255);

  // The recovery object must exist before operations, whose second callback calls
  // recovery->WriteSectors(false).
  recovery = std::make_unique<DisasterRecovery>(*this);
  // The long-operation flows reach this window, its queue and the view through their host.
  operations = std::make_unique<ConsoleOperations>(*requestQueue, *this, [this] { return View(); },
                                                   [this] { recovery->WriteSectors(false); });
  // This global host is cleared in the destructor before the pane goes away.
  set_operation_host(operations.get());
  // The pane is owned here but added as a child; RemovePane subtracts it from the window before
  // freeing it.
  pane = std::make_unique<ServerListPane>(*this);
  Add(pane.get());
  CreateDriveCommands();
  wizardHost = std::make_unique<MainWizardHost>(*this);

  logicalViewButton = Add(std::make_unique<kit::UIW_BUTTON>(kViewButtonLeft, kLogicalButtonTop, kViewButtonWidth,
                                                            language_string(kLogicalViewText), kit::BTF_RADIO_STYLE, 0u,
                                                            nullptr, EV_SHOW_LOGICAL_VIEW));
  logicalViewButton->SetName("BTN_VIEW_CHANGER_LOG");
  // Only the logical button starts selected.
  logicalViewButton->SetSelected(true);
  physicalViewButton = Add(std::make_unique<kit::UIW_BUTTON>(kViewButtonLeft, kPhysicalButtonTop, kViewButtonWidth,
                                                             language_string(kPhysicalViewText), kit::BTF_RADIO_STYLE, 0u,
                                                             nullptr, EV_SHOW_PHYSICAL_VIEW));
  physicalViewButton->SetName("BTN_VIEW_CHANGER_PHYS");

  CreateBalloonHelp();
  DisableProgressMenus();
  // The diagnostics commands are not offered in the menus.
  remove_menu_item(*this, "PHYSICAL_MENU", "DIAGNOSTICS");
  remove_menu_item(*this, "ADAPTER_MENU", "ADAPTER_DIGNOS");

  tracker.SetOwner(this);
  // The kit calls DrawItem for the frames and captions of the views whenever it paints.
  AddStatus(kit::WOS_OWNERDRAW);
}

// Teardown order: the wizard host and operation host go first, then the pane, the input device
// (unregistered first), the poll device, and then the queue it points at.
MainRaidWindow::~MainRaidWindow() {
  wizardHost.reset();
  set_operation_host(nullptr);
  RemovePane();
  if (TheEventManager != nullptr && TheEventManager->Contains(pollInput.get())) TheEventManager->Subtract(pollInput.get());
  pollInput.reset();
  pollDevice.reset();
  if (TheRequestQueue == requestQueue.get()) TheRequestQueue = nullptr;
  requestQueue.reset();
  balloon.reset();
  if (kit::EventManager* events = TheEventManager) events->KillTimer(Handle(), MAIN_TIMER_ID);
  // The number of caption slots cleared is capped at DEVICE_CAPTION_SLOTS. For example,
  // LunsPerTarget 8 asks for 512 slots, and only as many as exist are cleared.
  for (int slot = 0; slot < std::min(LunsPerTarget * 64, DEVICE_CAPTION_SLOTS); ++slot) DeviceCaptions[slot].reset();
  tracker.Detach();
}

AdapterView* MainRaidWindow::View() const { return pane != nullptr ? pane->View() : nullptr; }

void MainRaidWindow::CreateToolBar() {
  toolBar = Add(std::make_unique<kit::UIW_TOOL_BAR>());
  int left = 0;
  for (const ToolButton& button : kToolButtons) {
    const std::string text = button.balloon != 0 ? language_string(button.balloon) : std::string();
    toolBar->Add(new HelpButton(left, 0, kToolButtonWidth, button.event, button.bitmap, button.name, text, this));
    left += kToolButtonWidth;
  }
}

void MainRaidWindow::CreateBalloonHelp() { balloon = std::make_unique<BalloonHelp>(this); }

void MainRaidWindow::HideBalloon() {
  if (balloon != nullptr) balloon->Dismiss();
}

void MainRaidWindow::DisableProgressMenus() {
  for (const char* item : kProgressMenus) {
    if (kit::UI_WINDOW_OBJECT* object = Find(item)) object->SetObjectFlags(object->ObjectFlags() | kit::WOF_NON_SELECTABLE);
  }
}

void MainRaidWindow::RemovePane() {
  if (pane == nullptr) return;
  if (pane->Parent() == this) Subtract(pane.get());
  pane.reset();
}

// The count starts at MAX_CHANNELS and is then replaced by the enquiry's answer or by 2. A channel
// record from the view, when it returns 1, overrides both and sets ChannelRecordMode to 1.
void MainRaidWindow::QueryChannelCount() {
  ChannelCount = MAX_CHANNELS;
  std::uint8_t answer[2] = {};
  RequestBlock block;
  block.data = answer;
  block.status = REQUEST_PENDING;
  // A refused post (a negative result) skips the wait and leaves the status pending, which makes
  // the count 2.
  if (requestQueue->post_request(kAdapterEnquiry, CurrentAdapter, store_request_status, &block) >= 0) {
    pump_until_done(&block, true, true);
  }
  // Request 64 answers the channel count, 2 when it failed.
  ChannelCount = static_cast<std::int8_t>(block.status == REQUEST_PENDING ? 2 : answer[0]);
  ChannelRecordMode = 0;
  std::uint8_t record[16] = {};
  if (AdapterView* view = View(); view != nullptr && view->QueryChannelRecord(record) == 1) {
    ChannelCount = static_cast<std::int8_t>(record[0]);
    ChannelRecordMode = 1;
  }
}

// Allocates count + 1 zeroed entries, so the last one stays all zero. With 3 servers, entries 0 to
// 2 are copied and entry 3 is zero. A negative or missing list gives just the zero entry.
void MainRaidWindow::CopyServerEntries() {
  const int count = TheServerList != nullptr ? std::max(TheServerList->Count(), 0) : 0;
  auto entries = std::make_unique<ServerEntry[]>(static_cast<std::size_t>(count) + 1);
  std::memset(entries.get(), 0, sizeof(ServerEntry) * (static_cast<std::size_t>(count) + 1));
  if (count > 0 && TheServerList->Entries() != nullptr) {
    std::memcpy(entries.get(), TheServerList->Entries(), sizeof(ServerEntry) * static_cast<std::size_t>(count));
  }
  serverEntries = std::move(entries);
}

// The channel count and the entries are refreshed even with no pane. The list windows are created
// before Connect, which receives the fresh entry array.
void MainRaidWindow::SwitchServer(const char* server) {
  QueryChannelCount();
  CopyServerEntries();
  if (pane == nullptr) return;
  if (AdapterView* view = View()) view->CreateListWindows();
  pane->Connect(server, serverEntries.get());
  RefreshLogicalDriveIcons();
  // 0 names no channel as rebuilding, because the argument is the channel + 1.
  UpdateChannelButtons(0);
}

// The completions of request 99 come with the flows of the background operations; until then
// the tracker follows nothing it did not start.
RequestCallback MainRaidWindow::BackgroundInitStarted() { return OnBackgroundInitStarted; }
RequestCallback MainRaidWindow::CheckConsistencyStarted() { return OnCheckConsistencyFound; }

void MainRaidWindow::RefreshView(int kind) {
  if (AdapterView* view = View()) view->Refresh(kind);
}

void MainRaidWindow::RefreshStates() {
  if (AdapterView* view = View()) view->RefreshStates();
}

void MainRaidWindow::QueryReconstruction() {
  if (AdapterView* view = View()) view->QueryReconstruction();
}

// Queues the event for this window instead of handling it now.
void MainRaidWindow::PutEvent(std::int32_t type, std::int32_t raw_code, std::int32_t next_word) {
  kit::KitEvent event(type, raw_code, next_word);
  event.target = this;
  Put(event);
}

// The base drawing and the frames are done between BeginDraw and EndDraw. The tool bar's 3D frame
// is drawn after EndDraw. The method always returns 1.
int MainRaidWindow::DrawItem(const kit::KitEvent& event, int code) {
  kit::Display& display = kit::CurrentBackend().GetDisplay();
  display.BeginDraw(Handle(), GetRegion());
  kit::UIW_WINDOW::DrawItem(event, code);
  if (AdapterView* view = View()) {
    // For example, a window 1024 wide gives a logical frame whose right edge is at 994.
    const int right = GetRegion().Width() - kFrameRightMargin;
    const kit::Region logical = view->TreeRegion();
    draw_sunken_box(Handle(), logical.left, logical.top - kFrameCaptionRise, right, logical.bottom);
    draw_group_caption(Handle(), language_string(kLogicalCaption).c_str(), logical.left, logical.top);
    const kit::Region physical = PhysicalViewFrame(*view);
    draw_sunken_box(Handle(), physical.left, physical.top - kFrameCaptionRise, physical.right, physical.bottom);
    // The hatching covers the same rectangle as the physical frame, below the band reserved for
    // the caption.
    hatch_unused_channels(Handle(), physical.left, physical.top, physical.right, physical.bottom);
    draw_group_caption(Handle(), language_string(kPhysicalCaption).c_str(), physical.left, physical.top);
  }
  display.EndDraw(Handle());
  if (toolBar != nullptr) draw_3d_frame(this, toolBar->GetRegion(), false);
  return 1;
}

kit::Region MainRaidWindow::PhysicalViewFrame(const AdapterView& view) const {
  // The channel buttons of the screen file head the channel trees inside the frame.
  kit::Region frame = view.ChannelListsRegion();
  // The top moves up to the CHANNEL_0 button only when that button is higher. With a list top of
  // 90 and a button top of 70, the frame top becomes 70 and the box is drawn from 50.
  if (const kit::UI_WINDOW_OBJECT* button = Find("CHANNEL_0")) frame.top = std::min(frame.top, button->GetRegion().top);
  return frame;
}
