/*
 * Builds the console's right-click popup menus and turns a chosen command into a kit event. Each
 * builder starts with a header line and a separator, adds entries whose texts come from the window
 * manager's string table, and then greys entries by access mode and by the adapter model's state
 * for the channel, logical drive or device. Two builders keep references to entries by position
 * and depend on the exact order in which entries are added. TranslateMenuCommand maps the command
 * and the popup's stored target to event arguments, then clears the target.
 */
#include "console/ui/context_menus.h"

#include <initializer_list>
#include <string>

#include "adapter/trc_opcodes.h"
#include "console/access/engine_globals.h"
#include "console/config/model_queries.h"
#include "console/ui/conversions.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "platform/kit/format.h"

namespace {

constexpr int kEntryTextChars = 31;
constexpr int kLongEntryTextChars = 127;

// Strings of the menus.
constexpr int kChannelHeader = 505;
constexpr int kLdHeader = 506;
constexpr int kDeviceHeader = 536;
constexpr int kProperties = 530;
constexpr int kLdProperties = 507;
constexpr int kAbortInit = 534;
constexpr int kAbortCheck = 535;
constexpr int kAbortBackgroundInit = 824;
constexpr int kShowRebuild = 537;
constexpr int kAdapterHeader = 248;
constexpr int kChannelWord = 344;

std::string text_of(int number, int max_chars = kEntryTextChars) {
  // The limit is passed with room for a terminator; without a window manager every text is empty.
  return TheWindowManager != nullptr ? TheWindowManager->String(number, max_chars + 1) : std::string();
}

kit::PopupEntry entry(std::uint32_t flags, std::uint32_t command, const std::string& text) {
  kit::PopupEntry e;
  set_popup_entry(e, flags, command, text.c_str());
  return e;
}
kit::PopupEntry item(int string_number, std::uint32_t command, std::uint32_t flags = 0) {
  return entry(flags, command, text_of(string_number));
}
kit::PopupEntry separator() { return entry(kit::MF_SEPARATOR, 0, ""); }

// Every menu starts with its header line (not selectable, not greyed) and a separator.
PopupMenu with_header(const std::string& header) { return {entry(kit::MF_DISABLED, 0, header), separator()}; }

// The entry of a menu (or its submenu) that posts `command`.
kit::PopupEntry* find(PopupMenu& menu, std::uint32_t command) {
  // Depth-first search that descends into submenus; separators and disabled entries such as the
  // header never match, while greyed entries still do.
  for (kit::PopupEntry& e : menu) {
    if (e.flags & kit::MF_POPUP) {
      if (kit::PopupEntry* inner = find(e.submenu, command)) return inner;
    } else if (e.command == command && !(e.flags & (kit::MF_SEPARATOR | kit::MF_DISABLED))) {
      return &e;
    }
  }
  return nullptr;
}
kit::PopupEntry* submenu_entry(PopupMenu& menu) {
  // Returns only the first popup entry; every menu built here has at most one.
  for (kit::PopupEntry& e : menu)
    if (e.flags & kit::MF_POPUP) return &e;
  return nullptr;
}
void grey(kit::PopupEntry* e) {
  if (e != nullptr) e->flags |= kit::MF_GRAYED;
}
void grey(PopupMenu& menu, std::initializer_list<std::uint32_t> commands) {
  for (std::uint32_t command : commands) grey(find(menu, command));
}
// Greys the entries inside the submenu but not the submenu entry itself.
void grey_submenu_entries(PopupMenu& menu) {
  if (kit::PopupEntry* sub = submenu_entry(menu)) {
    for (kit::PopupEntry& e : sub->submenu)
      if (!(e.flags & kit::MF_SEPARATOR)) e.flags |= kit::MF_GRAYED;
  }
}

std::string header(int format, std::initializer_list<kit::FormatArg> args) {
  // The format string is read with the long limit, so the arguments have room once Sprintf fills
  // them in.
  return kit::Sprintf(text_of(format, kLongEntryTextChars), args);
}

bool redundant_unspanned(const LdRecord& ld, int state) {
  return ld.raid_level != 0 && ld.state == state && IsLdSpanned(ld) == 0;
}

}  // namespace

// Depends only on the channel number; three of its five actions are always greyed.
PopupMenu BuildChannelMenu(int channel) {
  PopupMenu menu = with_header(header(kChannelHeader, {channel}));
  menu.push_back(item(499, 20510));
  menu.push_back(item(500, 20515));
  menu.push_back(item(501, 20520, kit::MF_GRAYED));
  menu.push_back(item(502, 20525, kit::MF_GRAYED));
  menu.push_back(item(503, 20530, kit::MF_GRAYED));
  menu.push_back(separator());
  menu.push_back(item(504, 20535));
  return menu;
}

PopupMenu BuildLogicalDriveMenu(int kind, int n, const MenuFacts& facts) {
  const AdapterModel& model = *facts.model;
  const LdMarks& marks = model.marks(n);
  // initialize_running must equal 1, while the other marks count as set when nonzero.
  const bool initialising = marks.initialize_running == 1;
  const bool checking = marks.check_running != 0;
  const bool migrating = marks.migration_running != 0;
  const bool aborting = marks.abort_requested == 1;
  // With no ld_flag callback the flag reads 0.
  auto ld_flag = [&facts, n] { return facts.ld_flag ? facts.ld_flag(n) : 0; };
  PopupMenu menu = with_header(header(kLdHeader, {n}));

  if (facts.access_mode == TRC_ACCESS_VIEW_ONLY) {
    menu.push_back(item(kLdProperties, 12005));
    return menu;
  }
  // Modes other than full and view-only get a short list: an abort while a check runs, otherwise
  // 12004 unless a member rebuilds; 12010 only when nothing runs and no member rebuilds; then
  // properties.
  if (facts.access_mode != TRC_ACCESS_FULL) {
    const bool member_rebuilds = model.RebuildingMemberOf(n) != -1;
    if (checking) {
      menu.push_back(entry(0, 12021, ld_flag() == 1 ? text_of(kAbortBackgroundInit) : text_of(kAbortCheck)));
    } else if (!member_rebuilds) {
      menu.push_back(item(511, 12004));
    }
    if (!initialising && !checking && !migrating && !member_rebuilds) menu.push_back(item(528, 12010));
    menu.push_back(item(kLdProperties, 12005));
    return menu;
  }

  menu.push_back(item(509, 18020));
  menu.push_back(item(510, 12003));
  menu.push_back(item(511, 12004));
  menu.push_back(separator());
  menu.push_back(item(528, 12010));
  menu.push_back(separator());
  kit::PopupEntry policies = item(529, 0, kit::MF_POPUP);
  policies.submenu = {item(532, 12011), item(533, 12012)};
  menu.push_back(policies);
  menu.push_back(separator());
  menu.push_back(item(kLdProperties, 12005));
  // Positions of the entries whose command may change below.
  kit::PopupEntry& remove = menu[2];
  kit::PopupEntry& initialise = menu[3];
  kit::PopupEntry& check = menu[4];
  kit::PopupEntry& change = menu[6];
  kit::PopupEntry& submenu = menu[8];
  kit::PopupEntry& add_drives = submenu.submenu[1];

  // For kind 2 only the last logical drive keeps 18020: with ld_count 4, drive 3 keeps it and
  // drives 0 to 2 have it greyed.
  if (kind == 2 && n + 1 != model.current().ld_count) grey(&remove);
  if (initialising) {
    // The entry is replaced whole, with the abort text and command 12020, and greyed once an abort
    // has been requested.
    initialise = entry(aborting ? kit::MF_GRAYED : 0, 12020, text_of(kAbortInit));
    grey(&check);
    grey(&submenu);
  }
  if (checking) {
    const int flag = ld_flag();
    if (flag == 1) {
      check = entry(aborting ? kit::MF_GRAYED : 0, 12020, text_of(kAbortBackgroundInit, kLongEntryTextChars));
    } else {
      check = entry(aborting ? kit::MF_GRAYED : 0, 12021, text_of(kAbortCheck));
    }
    grey(&initialise);
    grey(&submenu);
  }
  if (migrating) {
    grey(&initialise);
    grey(&check);
    grey(&submenu);
  }
  if (initialising || checking || migrating) {
    grey(&remove);
    grey(&change);
  }
  // The policies close for a drive number above the previous image's count, and while any
  // operation runs.
  if (model.previous().ld_count < n || facts.operation_running) grey(&submenu);
  // Growth is checked only while the policies stay open: 12012 needs an optimal, unspanned drive
  // with fewer arms than max_drives_per_array and a ready disk selected.
  if (!(submenu.flags & kit::MF_GRAYED)) {
    const LdRecord& ld = model.current().ld[n];
    const bool can_grow = ld.state == LD_STATE_OPTIMAL && IsLdSpanned(ld) == 0 && ld.arms < max_drives_per_array() &&
                          facts.ready_disk_selected;
    if (!can_grow) grey(&add_drives);
  }
  return menu;
}

PopupMenu BuildDriveMenu(int channel, int target, int lun, const MenuFacts& facts) {
  const AdapterModel& model = *facts.model;
  const ConfigImage& image = model.current();
  // Records are found by device_index of channel and target plus the LUN.
  const DeviceRecord& record = image.device[device_index(channel, target) + lun];
  const int d = record.state;
  const int type = record.type;
  const DeviceFlags& flags = model.flags(channel, target);
  const int n = model.LogicalDriveOfDevice(channel, target);
  const int b = device_in_busy_logical_drive(model, channel, target);
  PopupMenu menu = with_header(header(kDeviceHeader, {channel, target}));

  if (facts.access_mode == TRC_ACCESS_VIEW_ONLY) {
    if (flags.rebuild_running != 0) menu.push_back(item(kShowRebuild, 21014));
    menu.push_back(item(kProperties, 21080));
    return menu;
  }
  // Reduced access offers at most one kind of disk action: 21042 on a ready disk, the rebuild
  // viewer and 21020 while rebuilding, or 21010 on a failed disk used once in a degraded,
  // non-zero-level, unspanned drive that is not busy.
  if (facts.access_mode != TRC_ACCESS_FULL) {
    if (type == DEV_TYPE_DISK) {
      if (d == DEV_STATE_READY) {
        menu.push_back(item(547, 21042));
      } else if (flags.rebuild_running != 0 || d == DEV_STATE_REBUILDING) {
        menu.push_back(item(kShowRebuild, 21014));
        menu.push_back(item(539, 21020));
      } else if (d == DEV_STATE_FAILED && n != -1 && model.CountDriveUses(channel, target) == 1 && b == 0 &&
                 redundant_unspanned(image.ld[n], LD_STATE_DEGRADED)) {
        menu.push_back(item(538, 21010));
      }
    }
    menu.push_back(item(kProperties, 21080));
    return menu;
  }

  const int p = model.PreviousLogicalDriveOfDevice(channel, target);
  const int f = model.InFailedLogicalDrive(channel, target);
  menu.push_back(item(538, 21010));
  menu.push_back(item(539, 21020));
  menu.push_back(separator());
  kit::PopupEntry tools = item(541, 0, kit::MF_POPUP);
  tools.submenu = {item(546, 21041), item(547, 21042), item(549, 21043), item(551, 21044), item(552, 21045),
                   item(887, 21052), item(888, 21053), separator(),      item(553, 21046), item(554, 21047),
                   item(555, 21048)};
  menu.push_back(tools);
  menu.push_back(item(543, 21070, kit::MF_GRAYED));
  menu.push_back(separator());
  menu.push_back(item(544, 16065));
  menu.push_back(separator());
  menu.push_back(item(kProperties, 21080));
  // menu[2] holds 21010 and menu[5] the tools popup, after the header and separator at 0 and 1.
  kit::PopupEntry& first = menu[2];
  kit::PopupEntry& submenu = menu[5];

  if (ChannelHasProcessor(image, channel) != 1) grey(menu, {21052, 21053});
  // Disks lose the 21046 to 21048 tools; tapes and CD-ROMs lose the disk actions, and CD-ROMs the
  // whole popup; changers keep only properties and a fully greyed, still open popup.
  switch (type) {
    case DEV_TYPE_DISK:
      grey(menu, {21046, 21047, 21048});
      break;
    case DEV_TYPE_TAPE:
    case DEV_TYPE_CDROM:
      grey(menu, {21010, 21020, 21070, 21041, 21042, 21043, 21044, 21045});
      if (type == DEV_TYPE_CDROM) grey(&submenu);
      break;
    case DEV_TYPE_CHANGER:
      grey_submenu_entries(menu);
      for (kit::PopupEntry& e : menu) {
        // Skips the popup, properties, separators and the disabled header, and greys everything
        // else at the top level.
        if (&e == &submenu || e.command == 21080 || (e.flags & (kit::MF_SEPARATOR | kit::MF_DISABLED))) continue;
        e.flags |= kit::MF_GRAYED;
      }
      break;
    default:
      break;
  }
  // 21020 survives only for a rebuilding disk or other non-tape, non-CD-ROM device outside a busy
  // drive, with no format or diagnostic running.
  if (!(b == 0 && type != DEV_TYPE_TAPE && type != DEV_TYPE_CDROM && flags.format_running == 0 &&
        flags.diagnostic_running == 0 && d == DEV_STATE_REBUILDING)) {
    grey(menu, {21020});
  }
  if (n == -1 || f == 1 || d != DEV_STATE_FAILED) grey(menu, {21010});
  if (n == -1 || d != DEV_STATE_FAILED) grey(menu, {21041});
  if (d != DEV_STATE_READY) grey(menu, {21042});
  // 21043 needs an online device for which both logical-drive lookups answer other than -1, or a
  // hot spare.
  if (!((n != -1 && p != -1 && d == DEV_STATE_ONLINE) || d == DEV_STATE_HOT_SPARE)) grey(menu, {21043});
  if (d != DEV_STATE_FAILED && d != DEV_STATE_HOT_SPARE) grey(menu, {21044, 21045});
  // A rebuilding device shows the rebuild viewer in place of 21010, which the test just below may
  // grey as well.
  if (d == DEV_STATE_REBUILDING) {
    first = item(kShowRebuild, 21014);
    grey(&submenu);
  }
  // A busy drive, a format or a diagnostic greys the first entry (whatever it holds now), the
  // tools, 21070 and 16065.
  if (b == 1 || flags.format_running != 0 || flags.diagnostic_running != 0) {
    grey(&first);
    grey(&submenu);
    grey(menu, {21070, 16065});
  }
  if (flags.tape_command_running != 0) grey(menu, {21046, 21047, 21048});
  if (flags.format_running != 0) grey(menu, {21080});
  // 16065 needs a device used once in an optimal, non-zero-level, unspanned logical drive.
  if (!(n != -1 && model.CountDriveUses(channel, target) == 1 && redundant_unspanned(image.ld[n], LD_STATE_OPTIMAL))) {
    grey(menu, {16065});
  }
  return menu;
}

PopupMenu BuildEnclosureMenu(int channel, int target) {
  PopupMenu menu = with_header(header(kDeviceHeader, {channel, target}));
  kit::PopupEntry alarm = item(556, 0, kit::MF_POPUP);
  alarm.submenu = {item(557, 27604), item(558, 27605)};
  menu.push_back(alarm);
  menu.push_back(item(542, 27601));
  menu.push_back(item(543, 27602, kit::MF_GRAYED));
  menu.push_back(separator());
  menu.push_back(item(kProperties, 27603));
  return menu;
}

PopupMenu BuildSubItemMenu(int a, int b, int sub_item) {
  std::string title;
  std::uint32_t command = 0;
  // Sub-item 5 gives 15060, titled for the adapter when a is 199 and for the device otherwise; b
  // 199 gives 20535; b above 216 gives 21084 with a title only for 220 to 222; any other case gets
  // an empty title and command 0.
  if (sub_item == 5) {
    command = 15060;
    title = a == 199 ? text_of(kAdapterHeader) + kit::Sprintf(" : %d", {CurrentAdapter}) : header(kDeviceHeader, {a, b});
  } else if (b == 199) {
    command = 20535;
    title = text_of(kChannelWord) + kit::Sprintf(" %d", {a});
  } else if (b > 216) {
    command = 21084;
    title = b == 220 ? text_of(469) : b == 221 ? text_of(475) : b == 222 ? text_of(476) : std::string();
  }
  PopupMenu menu = with_header(title);
  menu.push_back(item(kProperties, command));
  return menu;
}

std::optional<kit::KitEvent> TranslateMenuCommand(std::uint32_t command, PopupTarget& popup,
                                                  const std::function<int()>& ask_hot_spare_target, int ld_limit) {
  static constexpr std::uint32_t kItemCommands[] = {12003, 12004, 12005, 12010, 12011, 12012, 12020, 12021, 15060,
                                                    18010, 18020, 18050, 20510, 20515, 20520, 20525, 20530, 20535};
  static constexpr std::uint32_t kDeviceCommands[] = {16065, 21010, 21014, 21020, 21030, 21040, 21041, 21043,
                                                      21044, 21045, 21046, 21047, 21048, 21049, 21052, 21053,
                                                      21060, 21070, 21080, 21084, 27601, 27602, 27603, 27604,
                                                      27605, 27606};
  auto among = [command](const auto& list) {
    for (std::uint32_t k : list)
      if (k == command) return true;
    return false;
  };
  int a = 0;
  int b = 0;
  if (among(kItemCommands)) {
    a = popup.target;
  } else if (among(kDeviceCommands)) {
    if (popup.sub_item >= 0) {
      a = popup.target;
      b = popup.sub_item;
    } else {
      // The target packs 16 per group: 37 gives a 2 and b 5.
      a = popup.target / 16;
      b = popup.target % 16;
    }
  } else if (command == 21042) {
    a = popup.target;
    b = ask_hot_spare_target();
    if (b == ld_limit) return std::nullopt;  // cancelled: the menu's item stays named
  } else {
    // Unknown commands give no event and leave the popup's target and LUN as they were.
    return std::nullopt;
  }
  kit::KitEvent event(static_cast<int>(command), a, b);
  event.record = {a, b, popup.lun, popup.sub_item};
  // Cleared after every translated command, so a later command cannot reuse the same target.
  popup.lun = 0;
  popup.target = -1;
  return event;
}
