// What the configuration commands, the configuration transfer and disaster recovery need of
// the main window: the adapter view it shows, its request queue and waits, its status bar and
// busy state, the fields that follow unwritten configurations and console-wide operations,
// the redrawing of the trees, and its event queue. The main window implements it; tests record it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/access/request_queue.h"
#include "console/ui/drive_selection.h"

namespace kit {
class UIW_WINDOW;
struct KitEvent;
}  // namespace kit
class AdapterView;
class DisasterRecovery;

// What the configuration tree's selection names for the add-drives command.
inline constexpr int TREE_NO_CURRENT_ITEM = -2;
inline constexpr int TREE_NOT_ONE_LOGICAL_DRIVE = -1;

class ConfigHost {
 public:
  virtual ~ConfigHost() = default;

  // The view of the adapter shown; null while no adapter is loaded.
  virtual AdapterView* View() const = 0;
  virtual RequestQueue& Queue() = 0;
  // The wait of a posted request: with poll, each pass also polls the poll device (event
  // 35000), which keeps the session alive and moves notifications on during long writes.
  virtual EventPump& WaitPump(bool poll) = 0;
  virtual DisasterRecovery& Recovery() = 0;
  // The main window: owner of the boxes and of the "DISASTER_RECOVERY" item.
  virtual kit::UIW_WINDOW& Window() = 0;

  // Set while a configuration the wizard built has not been written to the adapter.
  virtual std::int32_t& SaveOnExit() = 0;
  // A console-wide operation in progress (server switch, log read, save on exit, cache flush).
  virtual std::int32_t PendingOperation() = 0;
  virtual bool PerformanceMonitorOn() = 0;
  // Devices of type disk, tape or CD-ROM the last refresh counted.
  virtual int DeviceCount() = 0;

  virtual void SetStatusText(int cell, const std::string& text) = 0;
  virtual void BeginBusy() = 0;
  virtual void EndBusy() = 0;
  virtual void HideBalloon() = 0;
  virtual void RefreshLogicalDriveIcons() = 0;
  // 0: every channel button; c + 1: that of channel c.
  virtual void UpdateChannelButtons(int channel_plus_one) = 0;
  // The channel trees filled anew (full) or updated from the view's device lists.
  virtual void ShowChannelDevices(bool full) = 0;
  // The selected leaf items (target, LUN) of each channel's drive tree below ChannelCount.
  virtual std::vector<std::vector<SelectedTreeItem>> SelectedDrives() = 0;
  // The logical drive that is the configuration tree's one selected item; TREE_NO_CURRENT_ITEM
  // when the tree has no current item, TREE_NOT_ONE_LOGICAL_DRIVE when the selection is not
  // exactly one logical drive.
  virtual int SelectedTreeLogicalDrive() = 0;
  // The file dialog of a command: non-zero with the chosen path in `name`.
  virtual int AskFileName(int code, std::string& name) = 0;

  // An event for the main window: at the end of the event queue, or handled at once.
  virtual void PutEvent(const kit::KitEvent& event) = 0;
  virtual void Send(const kit::KitEvent& event) = 0;
};
