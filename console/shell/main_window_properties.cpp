// The main window's commands that open the property windows of the adapter shown: the
// channel view, the first array, a logical drive's, a drive's and an enclosure's properties,
// and the tool bar's properties of the drives or logical drives selected.
#include <algorithm>

#include "console/access/engine_globals.h"
#include "console/config/model_queries.h"
#include "console/trees/tree_events.h"
#include "console/ui/conversions.h"
#include "console/commands/drive_commands.h"
#include "console/shell/main_raid_window.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/views/adapter_view.h"
#include "console/views/adapter_windows.h"
#include "console/views/channel_view.h"
#include "console/views/logical_property_window.h"
#include "console/views/physical_property_window.h"

namespace {

constexpr int kArrayProperties = 12103;
constexpr int kDrivePropertiesTool = 16070;
constexpr int kLdPropertiesTool = 18050;
constexpr int kEnclosureProperties = 27603;
constexpr int kSelectLogicalDriveText = 187;
constexpr int kNoLogicalDriveText = 188;
constexpr int kSelectDriveText = 189;
constexpr int kDevicePending = 90;
constexpr int kWarning = 0, kInformation = 3;

void show_text_box(int string_number) {
  const std::string text = TheWindowManager->String(string_number);
  message_box_text(TheWindowManager, nullptr, kWarning, ANSWER_OK, 0, text.c_str());
}

// A processor or enclosure device shows its own window; any other device the drive property
// window.
void open_device_properties(AdapterView& view, DevicePosition position) {
  const DeviceItem* item = view.DeviceAt(position.channel, position.target, position.lun);
  const int type = item != nullptr ? item->type() : DEV_TYPE_NONE;
  if (type == DEV_TYPE_PROCESSOR || type == DEV_TYPE_ENCLOSURE) {
    show_conner_property(view, position.channel, position.target);
  } else {
    TheWindowManager->Add(new PhysicalPropertyWindow("PHY_PROP", view, position));
  }
}

}  // namespace

int MainRaidWindow::PropertyCommand(const kit::KitEvent& event, bool& handled) {
  handled = true;
  const int code = event.type;
  AdapterView* view = View();
  const bool has_logical_drives = view != nullptr && view->model().LogicalDriveCount() != 0;
  switch (code) {
    case EVENT_OPEN_CHANNEL_VIEW:
      if (view != nullptr) ChannelView::Open(*view);
      return code;
    case kArrayProperties:
      if (view != nullptr && view->model().working_arrays().count != 0) show_array_properties(*view, 0);
      return code;
    case EVENT_LD_PROPERTIES:
      if (!has_logical_drives) {
        show_text_box(kNoLogicalDriveText);
      } else {
        TheWindowManager->Add(new LogicalPropertyWindow("LOGICAL_PROPERTY", *view, event.rawCode));
      }
      return code;
    case EVENT_DRIVE_PROPERTIES:
      DriveProperties(event);
      return code;
    case kDrivePropertiesTool:
      SelectedDriveProperties();
      return code;
    case kEnclosureProperties:
      // From the enclosure menu: A channel, B target.
      if (view != nullptr) show_conner_property(*view, event.rawCode, event.value);
      return code;
    case kLdPropertiesTool:
      if (!has_logical_drives) {
        show_text_box(kNoLogicalDriveText);
      } else if (driveCommands == nullptr || driveCommands->Selection().BuildLdSelection() == 0) {
        show_text_box(kSelectLogicalDriveText);
      } else {
        // The window steps over the logical drives selected when it was opened.
        std::vector<int> lds;
        for (const SelectionItem& item : driveCommands->Selection().Items()) lds.push_back(item.second);
        TheWindowManager->Add(new LogicalPropertyWindow([lds] { return lds; }, "LOGICAL_PROPERTY", *view));
      }
      return code;
    default:
      handled = false;
      return code;
  }
}

void MainRaidWindow::SelectedDriveProperties() {
  AdapterView* view = View();
  if (view == nullptr || driveCommands == nullptr) return;
  DriveSelection& selection = driveCommands->Selection();
  // A pending device among the selected ones has been reported (message 90).
  if (selection.BuildDriveSelection() == 0 && !selection.Items().empty()) return;
  std::vector<DevicePosition> drives;
  for (const SelectionItem& item : selection.Items()) drives.push_back(DevicePosition{item.first, item.second, item.third});
  if (drives.empty()) {
    show_text_box(kSelectDriveText);
  } else if (drives.size() == 1) {
    open_device_properties(*view, drives.front());
  } else {
    // The window steps over the drives selected when it was opened.
    TheWindowManager->Add(new PhysicalPropertyWindow([drives] { return drives; }, "PHY_PROP", *view));
  }
}

void MainRaidWindow::DriveProperties(const kit::KitEvent& event) {
  const bool has_record = event.object != nullptr;
  popupSubItem = has_record ? event.record[3] : -1;
  AdapterView* view = View();
  const int channel = event.rawCode;
  if (popupSubItem >= 0 || view == nullptr || channel < 0 || channel >= MAX_CHANNELS) return;
  const int target = ld_number_of_icon(event.value);
  if (target < 0 || target >= TARGETS_PER_CHANNEL || target == HostTargetIds[channel]) return;
  if (IsDevicePending(channel, target) != 0) {
    message_box_id(TheWindowManager, nullptr, kInformation, ANSWER_OK, 0, kDevicePending);
    return;
  }
  // The tree's drive lines and the drive menu both carry the LUN in the record.
  const int lun = std::clamp<int>(event.record[2], 0, std::max<int>(LunsPerTarget, 1) - 1);
  open_device_properties(*view, DevicePosition{channel, target, lun});
}
