// The selection commands of the menus and the tool bar: the items selected in the drive lists
// or the configuration tree collected into the selection list, those the command applies to
// kept, one confirmation asked, then one event per item (the fan-out).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/config/adapter_model.h"
#include "console/trees/drag_tree_list.h"
#include "platform/kit/event.h"

// A drive (channel, target, LUN, device type, device state) or a logical drive (0, number, 0,
// RAID level, state) of the selection.
struct SelectionItem {
  std::int32_t first = 0;
  std::int32_t second = 0;
  std::int32_t third = 0;
  std::int32_t kind = 0;
  std::int32_t state = 0;
  std::int32_t skip = 0;  // set by a filter to drop the item
  bool operator==(const SelectionItem&) const = default;
};

inline constexpr int SELECTED_DEVICE_LIMIT = 64;

// Selected devices of one state and type (the drives to add to a logical drive).
struct SelectedDeviceTable {
  std::int32_t count = 0;
  std::int32_t channel[SELECTED_DEVICE_LIMIT] = {};
  std::int32_t target[SELECTED_DEVICE_LIMIT] = {};
};
static_assert(sizeof(SelectedDeviceTable) == 516);

// The selected drives (per channel, as the channel trees give them) of that state and type in
// the image.
SelectedDeviceTable selected_devices_of(const ConfigImage& image,
                                        const std::vector<std::vector<SelectedTreeItem>>& selected, int state,
                                        int type);

// What the selection reads of the main window and how it answers.
class SelectionHost {
 public:
  virtual ~SelectionHost() = default;
  virtual const AdapterModel& Model() = 0;
  // The selected leaf items (target, LUN) of each channel's drive list below ChannelCount,
  // in list order (an empty entry for a channel without list).
  virtual std::vector<std::vector<SelectedTreeItem>> SelectedDrives() = 0;
  // The logical drives selected in the configuration tree in list order; none while the
  // tree shows its physical view.
  virtual std::vector<int> SelectedLogicalDrives() = 0;
  // Message n with OK alone.
  virtual void ShowMessage(int severity, int message) = 0;
  // The fan-out's question with OK and Cancel: 14001 or 14002.
  virtual int Confirm(const std::string& text) = 0;
  // The array a new hot spare is dedicated to, -1 for global, the logical-drive limit when
  // cancelled.
  virtual int AskHotSpareTarget() = 0;
  // Hands one per-item event to the main window, handled before the next is built.
  virtual void Send(const kit::KitEvent& event) = 0;
};

class DriveSelection {
 public:
  explicit DriveSelection(SelectionHost& host) : host_(host) {}

  // 1 when any drive list has a selected item; 0 when none has or a pending device was met
  // (message 90; the items collected so far stay).
  int BuildDriveSelection();
  // The drives the command applies to; the number kept.
  int FilterDriveSelection(int command);
  int SelectDrivesFor(int command);
  // 1 when a logical drive is selected in the configuration tree.
  int BuildLdSelection();
  // -1 without a selected logical drive, else the number of them without a running operation.
  int SelectLogicalDrivesFor(int command);
  int CompactSelection();
  // The fan-out of `command`: per-item event `event_code`, the command's text (language
  // string `text_number`) in the question, drive or logical-drive form.
  void DispatchSelection(int command, int event_code, int text_number, bool logical_drive_form);
  // The fan-out of a command of the table below, if it is one: true when it was.
  bool DispatchCommand(int command);

  // 1 when a selected drive has that state and type (the menus' "add the selected drives").
  int AnySelectedDevice(int state, int type);
  // The selected items over all channel drive lists (the drag's one drive or several).
  int CountSelectedDrives();

  const std::vector<SelectionItem>& Items() const { return items_; }

 private:
  SelectionHost& host_;
  std::vector<SelectionItem> items_;
};
