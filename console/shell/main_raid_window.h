// The console's one main window, built from "MAIN_RAID_WINDOW_KX" of the screen file: its tool
// bar with balloon help, status bar, view-changer buttons, the server/adapter pane, and the
// objects that drive all adapter work of the console (request queue, poll device, tracker).
// Its events: dispatch and window commands (main_window_events.cpp), timer, power, exit and
// server switch (main_window_session.cpp), menu states and file dialogs (main_window_menus.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "console/access/background_tracker.h"
#include "console/access/poll_device.h"
#include "console/access/request_helpers.h"
#include "console/access/request_queue.h"
#include "console/ui/balloon_help.h"
#include "console/commands/config_commands.h"
#include "console/trees/drag_tree_list.h"
#include "console/ui/console_window.h"
#include "console/ui/context_menus.h"
#include "console/ui/status_bar.h"
#include "console/views/view_host.h"

namespace kit {
class UIW_BUTTON;
class UIW_TOOL_BAR;
}  // namespace kit
class AdapterView;
class ConsoleOperations;
class DriveCommandHost;
class DriveCommands;
class DisasterRecovery;
class MainWizardHost;
class PollInputDevice;
class ServerListPane;
struct ServerEntry;

// The window's version mark, added to its title.
inline constexpr char MAIN_TITLE_FORMAT[] = "%s %c.%02x.%02d";

// Events of the main window that its own code sends.
inline constexpr int EV_SHOW_LOGICAL_VIEW = 15076;
inline constexpr int EV_SHOW_PHYSICAL_VIEW = 15077;
inline constexpr int EV_EXIT = 15080;
inline constexpr int EV_FLUSH_CACHE = 15020;
inline constexpr int EV_OPEN_REBUILD_WINDOW = 21013;
inline constexpr int EV_SWITCH_SERVER = 25121;
inline constexpr int EV_PURGE_MARK = 35001;

// Windows power broadcasts (WM_POWERBROADCAST wParam).
inline constexpr std::uintptr_t PBT_APMQUERYSUSPEND = 0;
inline constexpr std::uintptr_t PBT_APMQUERYSUSPENDFAILED = 2;
inline constexpr std::uintptr_t PBT_APMSUSPEND = 4;
inline constexpr std::uintptr_t PBT_APMRESUMESUSPEND = 7;
inline constexpr std::uintptr_t PBT_APMRESUMEAUTOMATIC = 18;

// The first OEM's board without an alarm: its alarm menu items are not offered (a setting).
inline constexpr std::uint16_t FIRST_OEM_SILENT_BOARD_ID = 0x0475;

// Waits for a block while the window keeps running: each pass puts the wake event (wake) and
// polls the poll device (poll) before taking the next event; ends when the block's status has
// left REQUEST_PENDING.
void pump_until_done(RequestBlock* block, bool wake, bool poll);

class MainRaidWindow : public ConsoleWindow,
                       public PollDeviceOwner,
                       public HelpButtonOwner,
                       public TrackerOwner,
                       public ViewHost,
                       public DragTreeOwner,
                       public ConfigHost {
 public:
  MainRaidWindow(const char* name, ServerEntry* entries);
  ~MainRaidWindow() override;

  // ConsoleWindow.
  // ConsoleWindow and TrackerOwner.
  RequestQueue& Queue() override { return *requestQueue; }
  StatusBar& Status() override { return *statusBar; }
  void RefreshView(int kind) override;
  void QueryReconstruction() override;
  void RefreshStates() override;
  // 1 when the console may end: no operation runs, new logical drives given up, and an
  // unwritten configuration written or given up; otherwise the user said no.
  int MayExit() override;

  int Event(const kit::KitEvent& event) override;
  int DrawItem(const kit::KitEvent& event, int code) override;
  // The physical view's frame: the channel trees and the row of channel buttons above them.
  kit::Region PhysicalViewFrame(const AdapterView& view) const;

  void CreateToolBar();
  void QueryChannelCount();
  void SwitchServer(const char* server);
  // After a server was connected: a progress window for every drive being rebuilt, the
  // migration status, then the wizard offer or the device and logical-drive counts. At
  // start-up the change poll goes from priming to normal on the way.
  void PrimeViews(bool starting);
  void RemovePane();
  void HideBalloon() override;
  void CreateBalloonHelp() override;
  void DisableProgressMenus();
  void UpdateAccessMenus(int full);
  void UpdateAlarmMenus();
  // Event 15100: the performance monitor on (with logical drives on the adapter) or off.
  void SwitchPerformanceMonitor();
  // Non-zero with the chosen path in `name`; 0 when cancelled or for another code.
  int AskFileName(int code, std::string& name) override;

  BalloonHelp* Balloon() override { return balloon.get(); }
  BackgroundTaskTracker& Tracker() { return tracker; }
  kit::UIW_TOOL_BAR* ToolBar() const { return toolBar; }
  // The adapter view of the pane; null while no pane exists.
  AdapterView* View() const override;
  ServerListPane* Pane() const { return pane.get(); }
  // The main window's copy of the server list's entries, the last one all zero.
  const ServerEntry* ServerEntries() const { return serverEntries.get(); }
  void CopyServerEntries();
  // 0 stay, 1 or 2 the console may leave the server (after saving a pending configuration).
  int SaveAndExit();
  // From the window's start until the console is logged in to its server, and from a pick in the
  // server pane until that switch has ended: the window runs no command the user gives it (it
  // says so, as for a pick under a running operation), and the pane starts no second switch.
  bool LoggingIn() const { return loggingIn; }
  void SetLoggingIn(bool on) { loggingIn = on; }
  // The view's refreshers: the channel trees filled anew from the device lists, or only the
  // lines whose label changed; the configuration tree; the channel buttons by their failed
  // drives (r: channel + 1 whose failed drive rebuilds).
  void ShowChannelDevices(bool full) override;
  void UpdateChannelDevices();
  void RefreshLogicalDriveIcons() override;
  void UpdateChannelButtons(int r) override;

  // ViewHost.
  EventPump& Pump() override;
  DragTreeOwner& TreeOwner() override { return *this; }
  kit::Region ClientArea() override { return GetRegion(); }
  void SetStatusText(int cell, const std::string& text) override;
  void BeginBusy() override;
  void EndBusy() override;
  void ShowMessages(int severity, int first, int second) override;
  int RunConfigTransfer(int code, ConfigImage& image) override;
  void SuspendTimerForScan() override;
  void ResumeTimerAfterScan() override;
  void RebuildDiscovered(int channel, int target) override;
  void SetDeviceCount(int count) override { driveCount = count; }
  bool Confirm(int message) override;
  bool OperationRunning() override;
  void DisasterRecoveryScan() override;
  int RecoveryAdapter() override;
  void ProbeRecoveryMember(int adapter, int channel, int target, int lun) override;
  void AdapterFeaturesKnown(bool switched) override;
  void ChannelInfoHook(int) override {}
  void SetRebuildRate(int rate) override;
  void ShowAlarmState(int status, std::int32_t cell) override;
  void CloseAdapterWindows() override;
  void AttachTracker(AdapterModel* model) override;
  void OfferConfigurationWizard() override;
  void EndConsole() override;
  void SetWriteConfigParam(int value) override { writeConfigParam = value; }
  void AdapterConfigurationShown() override { saveOnExit = 0; }

  // ConfigHost (beside the ViewHost operations of the same name).
  EventPump& WaitPump(bool poll) override;
  DisasterRecovery& Recovery() override { return *recovery; }
  kit::UIW_WINDOW& Window() override { return *this; }
  std::int32_t& SaveOnExit() override { return saveOnExit; }
  std::int32_t PendingOperation() override { return pendingOperation; }
  bool PerformanceMonitorOn() override { return perfOn == 1; }
  int DeviceCount() override { return driveCount; }
  std::vector<std::vector<SelectedTreeItem>> SelectedDrives() override;
  int SelectedTreeLogicalDrive() override;
  void PutEvent(const kit::KitEvent& event) override;
  void Send(const kit::KitEvent& event) override { Event(event); }

  // DragTreeOwner.
  kit::UI_WINDOW_OBJECT& DragWindow() override { return *this; }
  DragTreeList* TreeAtPoint(kit::Point screen) override;
  int SelectedDriveCount() override;
  const kit::LanguageModule& Language() override;
  void ShowMessage(int message) override;
  PollInputDevice* PollInput() const { return pollInput.get(); }
  int Tick() const { return tick; }

  // Fields other parts of the console read and write.
  std::int32_t popupTarget = 0;
  std::int32_t popupLun = 0;
  std::int32_t popupSubItem = -1;
  std::int32_t saveOnExit = 0;
  bool answeringEndOfSession = false;  // the end of the session asks its question
  std::int32_t rebuildRate = 1;
  std::int32_t perfOn = 0;
  std::int32_t speakerOn = 0;
  std::int32_t alarmOn = 0;
  PerfSample perfSample{};
  std::int32_t currentServer = 0;
  std::int32_t pendingOperation = 0;
  std::int32_t adapterCount = 0;
  std::int32_t driveCount = 0;
  std::int32_t writeConfigParam = 0;

 private:
  // TrackerOwner.
  RequestCallback BackgroundInitStarted() override;
  RequestCallback CheckConsistencyStarted() override;

  // PollDeviceOwner.
  bool PerformanceMonitorRunning() override { return perfOn == 1; }
  void PostPerformanceSample(RequestQueue& queue) override;
  void PutEvent(std::int32_t type, std::int32_t raw_code, std::int32_t next_word) override;

  // Dispatch steps.
  int RawMessage(const kit::KitEvent& event, bool& handled);
  // True when the event is a command of the user's refused while the console logs in.
  bool RefusedWhileLoggingIn(const kit::KitEvent& event);
  int Command(const kit::KitEvent& event);
  int WindowCommand(const kit::KitEvent& event, bool& handled);
  int PopupCommand(const kit::KitEvent& event, bool& handled);
  // The drive, logical-drive and selection commands and the tool windows.
  int DriveCommand(const kit::KitEvent& event, bool& handled);
  void CreateDriveCommands();
  // Reads the adapter's rebuild rate into the cell and opens the rate window on it.
  void ShowRebuildRate(std::int32_t* rate);
  // The rate window's OK: the chosen rate sent to the adapter, and kept once it took it.
  void SetChosenRebuildRate(std::int32_t chosen);
  // The windows of the adapter shown: channel view, array, logical drive and drive properties.
  int PropertyCommand(const kit::KitEvent& event, bool& handled);
  void DriveProperties(const kit::KitEvent& event);
  // The tool bar's drive properties: the one drive selected, or a walk over the selected ones.
  void SelectedDriveProperties();
  void ShowPopup(const std::vector<kit::PopupEntry>& entries, kit::Point at);
  // What the logical-drive and drive menus read beyond the model.
  MenuFacts CurrentMenuFacts(AdapterView& view);
  // A command picked in a popup menu: its event, naming the item, at the end of the queue.
  void TranslateMenuCommand(std::uintptr_t command);
  void PurgeQueuedDriveMenus();
  void Timer();
  void PowerBroadcast(std::uintptr_t kind);
  void QueryEndSession();
  void FlushCache();
  void SwitchToChosenServer(const std::string& server);
  void CloseOtherWindows();
  void ToggleMenuText(const char* item, int string_number);
  void SetTimerOn(bool on);

  std::int32_t tick = 0;
  bool loggingIn = true;
  kit::UIW_TOOL_BAR* toolBar = nullptr;  // children of the window, which deletes them
  StatusBar* statusBar = nullptr;
  kit::UIW_BUTTON* logicalViewButton = nullptr;
  kit::UIW_BUTTON* physicalViewButton = nullptr;
  std::unique_ptr<BalloonHelp> balloon;
  std::unique_ptr<ServerEntry[]> serverEntries;
  std::unique_ptr<ServerListPane> pane;
  std::unique_ptr<RequestQueue> requestQueue;
  std::unique_ptr<PollDevice> pollDevice;
  std::unique_ptr<PollInputDevice> pollInput;
  BackgroundTaskTracker tracker;
  std::unique_ptr<DisasterRecovery> recovery;
  std::unique_ptr<ConsoleOperations> operations;
  std::unique_ptr<DriveCommandHost> commandHost;
  std::unique_ptr<DriveCommands> driveCommands;
  // The configuration commands of the menus, the tool bar and the wizard's end.
  ConfigCommands configCommands{*this};
  // The commands that open the configuration wizard, and what the wizard asks of this window.
  std::unique_ptr<MainWizardHost> wizardHost;
  // The picture kind each channel button shows: 0 normal, 1 a failed drive rebuilding, 2 failed.
  std::int32_t channelButtonKind[4] = {};
  // How many channel buttons show, from the first: the adapter's channels.
  int channelButtonsShown = 4;
};
