// The readable screen-file source: one block per window, one line per object.
//
//   # comment
//   window MAIN_RAID_WINDOW_KX 10 10 1000 700 "RAID Console" adv=0x4000
//     prompt  RAID_PRM_1  20 10 300 20 "Choose a server:"
//     group   GRP_ACCESS  20 40 300 100 "Access" {
//       radio ACCESS_ALL_ACCESS 10 20 200 20 "Full access" value=13001
//     }
//     button  -  20 200 80 24 "OK" user=OnOKofServerSelection
//   end
//
// An object line: <class> <name or -> <x> <y> <width> <height> ["text"] [key=value ...] [{]
// A line ending in "{" opens the object's children, closed by a line "}". Classes: window
// (only as a block), button, radio, check, prompt, string, text, integer, combo, vtlist,
// scrollbar, group, menubar, menu (pull-down item), item (pop-up item), popupmenu, separator,
// border, title, maxbutton, minbutton, sysbutton, icon, date. Keys: value, number, flags
// (object flags), adv (advanced), cflags (class flags), status, max (string length), help,
// bitmap, user. Numbers may be decimal or 0x hexadecimal. radio and check are buttons with the
// class flags BTF_RADIO_STYLE / BTF_CHECK_STYLE unless cflags says otherwise; separator is an
// item with MNIF_SEPARATOR. Text escapes: \" \\ \n.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/object_definition.h"

namespace kit {

// False with "line N: reason" on the first error.
bool ParseScreenSource(std::string_view text, std::vector<ObjectDefinition>& windows, std::string& error);

}  // namespace kit
