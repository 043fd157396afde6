// The main window as the host of the adapter view: what the view asks of the window (status
// bar, busy cursor, boxes, timer, configuration re-read, menus) and the refreshers that bring
// the channel trees, the configuration tree and the channel buttons up to date with the view.
#include <algorithm>

#include "console/access/activity_log.h"
#include "adapter/trc_opcodes.h"
#include "console/access/engine_globals.h"
#include "console/access/engine_services.h"
#include "console/access/front_door.h"
#include "console/trees/device_bitmaps.h"
#include "console/ui/busy_wait.h"
#include "console/commands/config_transfer.h"
#include "console/commands/disaster_recovery.h"
#include "console/commands/drive_commands.h"
#include "console/shell/main_raid_window.h"
#include "console/shell/wizard_openers.h"
#include "console/ui/message_helpers.h"
#include "console/ui/poll_input_device.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "console/views/adapter_view.h"
#include "platform/kit/backend.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/format.h"

namespace {

constexpr int kMultiLunGroupText = 849;
constexpr int kMultiLunGroupBitmap = 135;
constexpr std::uint16_t kGroupFlags = 0x1100;
constexpr std::uint16_t kDeviceFlags = 0x1001;
constexpr int kShowRebuild = 21014;
constexpr int kSeverityQuestion = 1;
constexpr int kSeverityInformation = 3;
// Logical-drive operations of every kind count, reconstructions included.
constexpr int kAnyOperation = 1;

// Clamped to 0..MAX_CHANNELS, so loops over the per-channel lists and the fixed channel-button
// arrays never pass the fixed maximum; a negative ChannelCount gives no channels at all.
int channels() { return std::clamp<int>(ChannelCount, 0, MAX_CHANNELS); }
// At least 1, so the t * luns() indexing and the j / luns() division below are always defined (a
// LunsPerTarget of 0 counts as 1); at most the LUN slots per target that the DEVICE_RECORDS table
// has room for.
int luns() { return std::clamp<int>(LunsPerTarget, 1, DEVICE_RECORDS / (MAX_CHANNELS * TARGETS_PER_CHANNEL)); }

// The tree picture depends on both the device type and the state in its record, so a failing drive
// changes picture without changing type.
int item_bitmap(const DeviceItem& item) { return device_tree_bitmap(item.type(), item.Record().state); }
// Empty slots and the adapter itself never get a line in a channel tree.
bool shown_type(int type) { return type != DEV_TYPE_NONE && type != DEV_TYPE_ADAPTER; }

}  // namespace

// --- ViewHost ---

EventPump& MainRaidWindow::Pump() { return kit_event_pump(); }

void MainRaidWindow::SetStatusText(int cell, const std::string& text) { statusBar->SetText(text.c_str(), cell); }
void MainRaidWindow::BeginBusy() { begin_busy(TheEventManager, TheWindowManager); }
void MainRaidWindow::EndBusy() { end_busy(TheEventManager, TheWindowManager); }

void MainRaidWindow::ShowMessages(int severity, int first, int second) {
  message_box_id(TheWindowManager, nullptr, severity, ANSWER_OK, 0, first, second);
}

bool MainRaidWindow::Confirm(int message) {
  return message_box_id(TheWindowManager, nullptr, kSeverityQuestion, ANSWER_OK, ANSWER_CANCEL, message) == ANSWER_OK;
}

int MainRaidWindow::RunConfigTransfer(int code, ConfigImage& image) {
  return ConfigTransfer(*this).RunConfigTransfer(code, image);
}

// Adds the poll device only if it is absent, so a repeated suspend does not add it twice;
// ResumeTimerAfterScan takes it out only if present and then restarts the timer.
void MainRaidWindow::SuspendTimerForScan() {
  SetTimerOn(false);
  if (TheEventManager != nullptr && !TheEventManager->Contains(pollInput.get())) TheEventManager->Add(pollInput.get());
}

void MainRaidWindow::ResumeTimerAfterScan() {
  if (TheEventManager != nullptr && TheEventManager->Contains(pollInput.get())) TheEventManager->Subtract(pollInput.get());
  SetTimerOn(true);
}

// Sets the global flag of the same name (hence the scope prefix) before passing kShowRebuild with
// the channel and target to Event.
void MainRaidWindow::RebuildDiscovered(int channel, int target) {
  ::RebuildDiscovered = 1;
  Event(kit::KitEvent(kShowRebuild, channel, target));
}

// True while a server switch or cache flush is marked in pendingOperation, while performance
// sampling is on, or when ConfigTransfer reports any logical-drive operation running; with no view
// shown only the first two count.
bool MainRaidWindow::OperationRunning() {
  if (pendingOperation != 0 || perfOn != 0) return true;
  AdapterView* view = View();
  return view != nullptr && ConfigTransfer(*this).OperationRunning(kAnyOperation) != 0;
}

void MainRaidWindow::DisasterRecoveryScan() { recovery->Scan(adapterCount); }
int MainRaidWindow::RecoveryAdapter() { return recovery->Table().adapter; }
void MainRaidWindow::ProbeRecoveryMember(int adapter, int channel, int target, int lun) {
  recovery->ProbeMember(adapter, channel, target, lun);
}

// The polling pump is a function-local static, built on first use and shared by every caller that
// asks for polling; otherwise the kit pump is returned.
EventPump& MainRaidWindow::WaitPump(bool poll) {
  static KitEventPump polling(true, true);
  return poll ? polling : Pump();
}

// One inner list per channel in channel order, empty where a channel has no drive list, so the
// outer index is the channel number; with no view the result is empty.
std::vector<std::vector<SelectedTreeItem>> MainRaidWindow::SelectedDrives() {
  std::vector<std::vector<SelectedTreeItem>> selected;
  AdapterView* view = View();
  for (int c = 0; view != nullptr && c < channels(); ++c) {
    const ChannelDriveList* list = view->DriveList(c);
    selected.push_back(list != nullptr ? list->SelectedItems() : std::vector<SelectedTreeItem>{});
  }
  return selected;
}

// Gives TREE_NO_CURRENT_ITEM when there is no tree, list box or current selection,
// TREE_NOT_ONE_LOGICAL_DRIVE when the selection is not exactly one logical-drive line, and
// otherwise the number ItemKind wrote into ld.
int MainRaidWindow::SelectedTreeLogicalDrive() {
  AdapterView* view = View();
  const ConfigTreeView* tree = view != nullptr ? view->ConfigTree() : nullptr;
  if (tree == nullptr || tree->ListBox() == nullptr || tree->ListBox()->CurrentSelection() < 0) {
    return TREE_NO_CURRENT_ITEM;
  }
  const std::vector<SelectedTreeItem> items = tree->SelectedItems();
  int ld = -1;
  if (items.size() != 1 || tree->ItemKind(items[0].id, &ld, items[0].data) != ITEM_LOGICAL_DRIVE) {
    return TREE_NOT_ONE_LOGICAL_DRIVE;
  }
  return ld;
}

void MainRaidWindow::PutEvent(const kit::KitEvent& event) {
  // For this window, whichever window is in front when it comes out of the queue.
  kit::KitEvent mine = event;
  if (mine.target == nullptr) mine.target = this;
  Put(mine);
}

void MainRaidWindow::AdapterFeaturesKnown(bool switched) {
  UpdateAlarmMenus();
  if (switched) DisableProgressMenus();
}

// The rate is stored even when the button is missing; 0 and 100 have their own pictures, and any
// other rate, such as 50, shows "rebuildrt".
void MainRaidWindow::SetRebuildRate(int rate) {
  rebuildRate = rate;
  if (kit::UI_WINDOW_OBJECT* button = Find("REBUILD_RATE")) {
    load_screen_bitmap(button, rate == 0 ? "rebuildrt0" : rate == 100 ? "rebuildrt100" : "rebuildrt", true);
  }
}

void MainRaidWindow::AttachTracker(AdapterModel* model) { tracker.SetView(model); }

// Queued rather than handled at once, so the offer comes after the current command has finished.
void MainRaidWindow::OfferConfigurationWizard() { PutEvent(kit::KitEvent(EV_OFFER_CONFIGURATION_WIZARD)); }

// The session is closed before the process ends, so the close cannot be skipped.
void MainRaidWindow::EndConsole() {
  close_session(this);
  engine_services().EndProcess(ExitCodeFlags);
}

// --- DragTreeOwner ---

// Only the configuration tree takes drops: a drag never makes a channel list its target, so
// passing over one leaves that list's selection as it was.
DragTreeList* MainRaidWindow::TreeAtPoint(kit::Point screen) {
  AdapterView* view = View();
  DragTreeList* tree = view != nullptr ? view->ConfigTree() : nullptr;
  if (tree == nullptr || tree->ListBox() == nullptr) return nullptr;
  // Returns the configuration tree only when the point lies inside its list box's window
  // rectangle; otherwise no drop target.
  return tree->ListBox()->WindowRect().Contains(screen) ? tree : nullptr;
}

// 0 with no view or no drive commands, so callers need no checks of their own.
int MainRaidWindow::SelectedDriveCount() {
  return View() != nullptr && driveCommands != nullptr ? driveCommands->Selection().CountSelectedDrives() : 0;
}

const kit::LanguageModule& MainRaidWindow::Language() { return TheWindowManager->LanguageModule(); }

void MainRaidWindow::ShowMessage(int message) {
  message_box_id(TheWindowManager, nullptr, kSeverityInformation, ANSWER_OK, 0, message);
}

// --- The refreshers ---

void MainRaidWindow::ShowChannelDevices(bool full) {
  // A partial refresh only relabels and repaints the existing lines; a full one empties each tree
  // and builds it again from the device list.
  if (!full) return UpdateChannelDevices();
  AdapterView* view = View();
  if (view == nullptr) return;
  for (int c = 0; c < channels(); ++c) {
    ChannelDriveList* tree = view->DriveList(c);
    const ChannelDeviceList* devices = view->DeviceList(c);
    if (tree == nullptr || devices == nullptr) continue;
    tree->Clear();
    for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
      // Device records are laid out target by target, LUN within target: with luns() at 8, target
      // 3 LUN 2 is record 26.
      const DeviceItem* first = devices->At(t * luns());
      if (first == nullptr) continue;
      // A tape, CD-ROM or changer answering on further LUNs is shown as a group of them.
      bool multi_lun = false;
      // Runs only when LUN 0 is not a disk, so disks are never grouped; one non-empty further LUN
      // makes the whole target a group.
      for (int k = 1; k < luns() && first->Record().type != DEV_TYPE_DISK; ++k) {
        const DeviceItem* other = devices->At(t * luns() + k);
        multi_lun = multi_lun || (other != nullptr && other->Record().type != DEV_TYPE_NONE);
      }
      bool group_added = false;
      // In a group the LUNs are added from the highest down to 0; otherwise only LUN 0 (h starts
      // at 0) gets a line.
      for (int h = multi_lun ? luns() - 1 : 0; h >= 0; --h) {
        const DeviceItem* item = devices->At(t * luns() + h);
        if (item == nullptr || !shown_type(item->type())) continue;
        std::int32_t parent = TreeRootId;
        if (multi_lun) {
          // The group line's id is CHANNEL_GROUP_ID plus the target; it is added once, under the
          // root, before the first member, and the members hang under it.
          parent = CHANNEL_GROUP_ID + t;
          if (!group_added) {
            const std::string text = kit::Sprintf(TheWindowManager->String(kMultiLunGroupText), {t});
            tree->AddItem(parent, 0, TreeRootId, text.c_str(), kMultiLunGroupBitmap, kGroupFlags, 0);
            group_added = true;
          }
        }
        // Each line is keyed by target and LUN, the pair UpdateChannelDevices uses to find it
        // again.
        tree->AddItem(t, h, parent, item->Label().c_str(), item_bitmap(*item), kDeviceFlags, 0);
      }
    }
    tree->Refresh();
  }
}

void MainRaidWindow::UpdateChannelDevices() {
  AdapterView* view = View();
  if (view == nullptr) return;
  for (int c = 0; c < channels(); ++c) {
    ChannelDriveList* tree = view->DriveList(c);
    const ChannelDeviceList* devices = view->DeviceList(c);
    if (tree == nullptr || devices == nullptr) continue;
    for (int j = 0; j < devices->Count(); ++j) {
      const DeviceItem& item = *devices->At(j);
      if (!shown_type(item.type())) continue;
      // Converts the record index back to its target: with luns() at 8, record 19 is target 2, and
      // the LUN comes from the item.
      const std::int32_t id = j / luns();
      std::string text;
      tree->GetItemText(id, text, item.lun());
      // A member that fails keeps its label: its picture changes all the same.
      if (text != item.Label()) tree->SetItemText(id, item.Label().c_str(), item.lun());
      tree->SetItemBitmap(id, item_bitmap(item), item.lun());
    }
    tree->Refresh();
  }
}

// Both the logical and the physical layout of the configuration tree are rebuilt from the current
// image and the working arrays.
void MainRaidWindow::RefreshLogicalDriveIcons() {
  AdapterView* view = View();
  if (view == nullptr || view->ConfigTree() == nullptr) return;
  const AdapterModel& model = view->model();
  view->ConfigTree()->BuildLogicalView(model.current(), model.working_arrays(), nullptr);
  view->ConfigTree()->BuildPhysicalView(model.current(), model.working_arrays(), nullptr);
}

void MainRaidWindow::UpdateChannelButtons(int r) {
  AdapterView* view = View();
  if (view == nullptr) return;
  const ConfigImage& current = view->model().current();
  // The buttons of channels the adapter lacks give way to the hatch over those channels.
  if (channels() != channelButtonsShown) {
    channelButtonsShown = channels();
    for (int c = 0; c < MAX_CHANNELS; ++c) {
      kit::UI_WINDOW_OBJECT* button = Find(kit::Sprintf("CHANNEL_%d", {c}).c_str());
      if (button != nullptr && button->GetPeer() != nullptr) {
        button->GetPeer()->Show(c < channelButtonsShown ? kit::ShowCommand::Show : kit::ShowCommand::Hide);
      }
    }
    Redisplay();
  }
  for (int c = 0; c < channels(); ++c) {
    int failed = 0;
    for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) failed += device_of(current, c, t).state == DEV_STATE_FAILED ? 1 : 0;
    kit::UI_WINDOW_OBJECT* button = Find(kit::Sprintf("CHANNEL_%d", {c}).c_str());
    if (button == nullptr) continue;
    // r is compared with c + 1: with one failed device on channel 1 and r at 2, the button shows
    // "chnl1_d"; with r at 0 the same channel shows "chnl1_f", as does any channel with two or
    // more failed.
    const int kind = failed == 0 ? 0 : failed == 1 && r == c + 1 ? 1 : 2;
    // channelButtonKind caches the picture last loaded per channel, so a bitmap is reloaded only
    // when its kind changes; it is not updated for a channel whose button is missing.
    if (kind == channelButtonKind[c]) continue;
    const char* format = kind == 0 ? "chnl%d" : kind == 1 ? "chnl%d_d" : "chnl%d_f";
    load_screen_bitmap(button, kit::Sprintf(format, {c}), true);
    channelButtonKind[c] = kind;
  }
}
