/*
 * Runs the fan-out commands, using a table that maps each command code to its per-item event, its
 * language text, and whether it works on logical or physical drives. DispatchCommand finds the
 * entry; DispatchSelection then builds the selection from the host, filters it for the command,
 * asks for one confirmation and sends one event per kept item. The selection lives in items_: each
 * Build call rebuilds it, and filters narrow it by setting skip and compacting.
 * selected_devices_of, AnySelectedDevice and CountSelectedDrives read the host's selection
 * directly and leave items_ alone.
 */
#include "console/ui/drive_selection.h"

#include <algorithm>

#include "console/access/engine_globals.h"
#include "console/config/model_queries.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "platform/kit/format.h"

namespace {

// Message and language-string numbers given to the host; kNoSuitableDrive and kApplyQuestion share
// one number, used once as a message and once as the question's format.
constexpr int kDevicePending = 90;
constexpr int kNoSuitableDrive = 608;
constexpr int kNoLogicalDriveSelected = 609;
constexpr int kEveryLogicalDriveBusy = 45;
constexpr int kApplyQuestion = 608;
constexpr int kApplyQuestionChars = 63;
constexpr int kQuestion = 1;
constexpr int kInformation = 3;

// One fan-out command: its code, the event each item is sent with, the language string placed in
// the confirmation question, and whether the items are logical drives.
struct FanOut {
  int command;
  int event;
  int text;
  bool logical_drive_form;
};
// 16047 and 16048 map crosswise to 21048 and 21047, and the seven policy codes share event 12010
// and text 206, differing only in the B value they send.
constexpr FanOut kFanOuts[] = {
    {16010, 21010, 190, false}, {16030, 21030, 196, false}, {16041, 21041, 231, false},
    {16042, 21042, 232, false}, {16043, 21043, 233, false}, {16044, 21044, 234, false},
    {16045, 21045, 235, false}, {16046, 21046, 230, false}, {16047, 21048, 237, false},
    {16048, 21047, 230, false}, {18030, 12003, 198, true},  {18040, 12004, 197, true},
    {18210, 12010, 206, true},  {18211, 12010, 206, true},  {18220, 12010, 206, true},
    {18221, 12010, 206, true},  {18222, 12010, 206, true},  {18230, 12010, 206, true},
    {18231, 12010, 206, true},  {18250, 12011, 207, true},
};

// The commands whose own code is sent as B of each logical-drive event; every other logical-drive
// command sends 1.
bool is_policy_code(int command) {
  for (int code : {18210, 18211, 18220, 18221, 18222, 18230, 18231})
    if (code == command) return true;
  return false;
}

std::string language_string(int number, int max_chars) {
  return TheWindowManager != nullptr ? TheWindowManager->String(number, max_chars + 1) : std::string();
}

}  // namespace

int DriveSelection::BuildDriveSelection() {
  items_.clear();
  const ConfigImage& image = host_.Model().current();
  const std::vector<std::vector<SelectedTreeItem>> selected = host_.SelectedDrives();
  bool any = false;
  for (std::size_t c = 0; c < selected.size(); ++c) {
    const int channel = static_cast<int>(c);
    for (const SelectedTreeItem& item : selected[c]) {
      any = true;
      // A pending device stops the build right after the message, leaves the earlier items in
      // items_, and answers 0 even when items were found.
      if (IsDevicePending(channel, item.id) != 0) {
        host_.ShowMessage(kInformation, kDevicePending);
        return 0;
      }
      // The record of LUN item.data: device_index gives the (channel, target) slot and the LUN is
      // added to it.
      const DeviceRecord& record = image.device[device_index(channel, item.id) + item.data];
      // The adapter's own entry never enters items_, although it still sets `any`.
      if (record.type == DEV_TYPE_ADAPTER) continue;
      items_.push_back({channel, item.id, item.data, record.type, record.state, 0});
    }
  }
  return any ? 1 : 0;
}

int DriveSelection::FilterDriveSelection(int command) {
  // 16010, 16030 and 16041 to 16045 are disk commands and 16046 to 16048 are tape commands; any
  // other code empties the selection.
  const bool disks = command == 16010 || command == 16030 || (command >= 16041 && command <= 16045);
  const bool tapes = command >= 16046 && command <= 16048;
  if (!disks && !tapes) {
    items_.clear();
    return 0;
  }
  if (items_.empty()) return 0;
  const AdapterModel& model = host_.Model();
  for (SelectionItem& item : items_) {
    // Tape commands keep every tape without any further test.
    if (tapes) {
      if (item.kind != DEV_TYPE_TAPE) item.skip = 1;
      continue;
    }
    if (item.kind != DEV_TYPE_DISK) {
      item.skip = 1;
      continue;
    }
    // n is the logical drive that uses the device now and p the one PreviousLogicalDriveOfDevice
    // reports; -1 means none.
    const int n = model.LogicalDriveOfDevice(item.first, item.second);
    const int p = model.PreviousLogicalDriveOfDevice(item.first, item.second);
    const int d = device_of(model.current(), item.first, item.second).state;
    bool keep = false;
    switch (command) {
      case 16010:
        // Keeps a failed member of a logical drive that has not failed itself.
        keep = n != -1 && model.current().ld[n].state != LD_STATE_FAILED && d == DEV_STATE_FAILED;
        break;
      case 16041:
        keep = n != -1 && d == DEV_STATE_FAILED;
        break;
      case 16030:
        keep = d == DEV_STATE_READY || d == DEV_STATE_FAILED;
        break;
      case 16042:
        keep = d == DEV_STATE_READY;
        break;
      case 16043:
        // Keeps, e.g., a member that is neither failed nor rebuilding of a drive that also has a
        // previous logical drive, or any hot spare.
        keep = (n != -1 && p != -1 && d != DEV_STATE_FAILED && d != DEV_STATE_REBUILDING) || d == DEV_STATE_HOT_SPARE;
        break;
      // Only 16044 and 16045 reach this case, because the disk test above admits no other codes.
      default:  // 16044, 16045
        keep = d == DEV_STATE_FAILED || d == DEV_STATE_HOT_SPARE;
        break;
    }
    if (!keep) item.skip = 1;
  }
  return CompactSelection();
}

int DriveSelection::SelectDrivesFor(int command) {
  // The filter runs only when the build found a selection, and a 0 from either step gives 0.
  return BuildDriveSelection() != 0 && FilterDriveSelection(command) != 0 ? 1 : 0;
}

int DriveSelection::CompactSelection() {
  // Kept items keep their order, and the answer is how many remain.
  std::erase_if(items_, [](const SelectionItem& item) { return item.skip != 0; });
  return static_cast<int>(items_.size());
}

int DriveSelection::BuildLdSelection() {
  items_.clear();
  const ConfigImage& image = host_.Model().current();
  // Logical drives are stored as (0, n, 0, RAID level, state) so that the same filters and Items()
  // serve both forms.
  for (int n : host_.SelectedLogicalDrives()) items_.push_back({0, n, 0, image.ld[n].raid_level, image.ld[n].state, 0});
  return items_.empty() ? 0 : 1;
}

int DriveSelection::SelectLogicalDrivesFor(int) {
  // -1 (nothing selected) is kept apart from 0 (every selected drive busy); the command argument
  // is not used.
  if (BuildLdSelection() == 0) return -1;
  const AdapterModel& model = host_.Model();
  for (SelectionItem& item : items_)
    if (model.marks(item.second).busy()) item.skip = 1;
  return CompactSelection();
}

void DriveSelection::DispatchSelection(int command, int event_code, int text_number, bool logical_drive_form) {
  // The logical-drive limit is the value the hot-spare question answers on cancel.
  const int ld_limit = max_logical_drives();
  auto confirmed = [&] {
    const std::string question =
        kit::Sprintf(language_string(kApplyQuestion, kApplyQuestionChars), {language_string(text_number, 127)});
    return host_.Confirm(question) != ANSWER_CANCEL;
  };
  // Each event carries (a, b) both as its values and in the record, together with the LUN and no
  // sub-item.
  auto send = [this](int code, int a, int b, int lun) {
    kit::KitEvent event(code, a, b);
    event.record = {a, b, lun, -1};
    host_.Send(event);
  };

  if (logical_drive_form) {
    const int r = SelectLogicalDrivesFor(command);
    if (r == -1) {
      host_.ShowMessage(kQuestion, kNoLogicalDriveSelected);
      return;
    }
    if (r == 0) {
      host_.ShowMessage(kQuestion, kEveryLogicalDriveBusy);
      return;
    }
    if (!confirmed()) return;
    // E.g. command 18220 sends B = 18220 and command 18030 sends B = 1.
    const int b = is_policy_code(command) ? command : 1;
    // items_ is copied before the loop so the iteration is unaffected if handling a sent event
    // changes the selection.
    const std::vector<SelectionItem> chosen = items_;
    for (const SelectionItem& item : chosen) send(event_code, item.second, b, 0);
    return;
  }

  if (SelectDrivesFor(command) == 0) {
    host_.ShowMessage(kQuestion, kNoSuitableDrive);
    return;
  }
  if (!confirmed()) return;
  const std::vector<SelectionItem> chosen = items_;
  // When exactly one new hot spare is chosen, the host is asked which array it is for, and the
  // limit value means cancel and sends nothing.
  if (event_code == 21042 && chosen.size() == 1) {
    const SelectionItem& item = chosen.front();
    const int b = host_.AskHotSpareTarget();
    if (b == ld_limit) return;
    // Hot-spare events carry the device number channel × 16 + target as A; e.g. channel 1, target
    // 3 gives 19.
    send(event_code, item.first * 16 + item.second, b, item.third);
    return;
  }
  for (const SelectionItem& item : chosen) {
    if (event_code == 21042) {
      // Several new spares at once are all global.
      send(event_code, item.first * 16 + item.second, -1, item.third);
    } else {
      // Other drive events carry the channel and target as separate values.
      send(event_code, item.first, item.second, item.third);
    }
  }
}

bool DriveSelection::DispatchCommand(int command) {
  for (const FanOut& f : kFanOuts) {
    if (f.command != command) continue;
    DispatchSelection(f.command, f.event, f.text, f.logical_drive_form);
    return true;
  }
  return false;
}

SelectedDeviceTable selected_devices_of(const ConfigImage& image,
                                        const std::vector<std::vector<SelectedTreeItem>>& selected, int state,
                                        int type) {
  SelectedDeviceTable table;
  for (std::size_t c = 0; c < selected.size(); ++c) {
    for (const SelectedTreeItem& item : selected[c]) {
      const DeviceRecord& record = device_of(image, static_cast<int>(c), item.id);
      // Matches past SELECTED_DEVICE_LIMIT are dropped without notice, and the LUN in item.data is
      // not consulted.
      if (record.state != state || record.type != type || table.count >= SELECTED_DEVICE_LIMIT) continue;
      table.channel[table.count] = static_cast<std::int32_t>(c);
      table.target[table.count] = item.id;
      ++table.count;
    }
  }
  return table;
}

int DriveSelection::AnySelectedDevice(int state, int type) {
  const ConfigImage& image = host_.Model().current();
  const std::vector<std::vector<SelectedTreeItem>> selected = host_.SelectedDrives();
  for (std::size_t c = 0; c < selected.size(); ++c) {
    for (const SelectedTreeItem& item : selected[c]) {
      const DeviceRecord& record = device_of(image, static_cast<int>(c), item.id);
      // Stops at the first match.
      if (record.state == state && record.type == type) return 1;
    }
  }
  return 0;
}

int DriveSelection::CountSelectedDrives() {
  int count = 0;
  // Counts every selected item, including adapter entries and LUNs, without looking at the image.
  for (const std::vector<SelectedTreeItem>& channel : host_.SelectedDrives()) count += static_cast<int>(channel.size());
  return count;
}
