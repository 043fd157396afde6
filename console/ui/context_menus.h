// The main window's right-click menus (channel buttons, logical drives of the configuration
// tree, devices and enclosures of the drive lists, sub-items) as menu descriptions, and the
// translation of the command the user picked into the event that names the item the menu was
// opened for. The builders read the adapter model and the access mode; nothing here sends
// anything to the adapter.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "console/config/adapter_model.h"
#include "platform/kit/event.h"
#include "platform/kit/services.h"

using PopupMenu = std::vector<kit::PopupEntry>;

// What the logical-drive and drive menus read beyond the model, asked by the caller when the
// menu is built.
struct MenuFacts {
  int access_mode = 0;  // 0 full access, 1 view only, 2 the reduced third choice
  const AdapterModel* model = nullptr;
  // Request 98's bit of a logical drive (1 set, 2 clear, 0 unknown): whether a running
  // check is a background initialisation. Asked only for a drive whose check runs.
  std::function<int(int ld)> ld_flag;
  // An operation runs on the adapter (the exit test's mode 0).
  bool operation_running = false;
  // A ready disk is selected in the drive lists.
  bool ready_disk_selected = false;
};

// Kind 0, 1 or 2 of the channel buttons.
PopupMenu BuildChannelMenu(int channel);
// Kind 2 (any logical drive) or 3 (the last one, just added) for logical drive n.
PopupMenu BuildLogicalDriveMenu(int kind, int n, const MenuFacts& facts);
// The device at (channel, target, LUN) of the model's current image.
PopupMenu BuildDriveMenu(int channel, int target, int lun, const MenuFacts& facts);
PopupMenu BuildEnclosureMenu(int channel, int target);
// Values A and B of the item and its sub-item s.
PopupMenu BuildSubItemMenu(int a, int b, int sub_item);

// What the last menu was opened for: the logical drive, the device number (channel x 16 +
// target) or the channel; its LUN and sub-item (-1 without).
struct PopupTarget {
  std::int32_t target = -1;
  std::int32_t lun = 0;
  std::int32_t sub_item = -1;
};

// The event of a picked command with its values and the record {A, B, LUN, sub-item}, or
// none (an unknown code, or a cancelled hot-spare choice, which leaves `popup` as it was).
// `ask_hot_spare_target` answers the array a new spare is dedicated to, -1 for a global
// one, or `ld_limit` when cancelled. After a translated command the target is -1, the LUN 0.
std::optional<kit::KitEvent> TranslateMenuCommand(std::uint32_t command, PopupTarget& popup,
                                                  const std::function<int()>& ask_hot_spare_target, int ld_limit);
