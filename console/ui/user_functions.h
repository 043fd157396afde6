// The user functions that the screen file's objects name, bound through the user table, and
// the one the channel views' drive items get in code.
#pragma once

#include <cstdint>

#include "platform/kit/user_table.h"

namespace kit {
class UI_WINDOW_OBJECT;
struct KitEvent;
}  // namespace kit

// On selection: 14001 (OK, Enter in the password field) or 14002 (Cancel) at the end of the
// queue, for the server selection and login windows.
int OnOKofServerSelection(kit::UI_WINDOW_OBJECT* object, kit::KitEvent& event, int code);
int OnPasswordofServerSelection(kit::UI_WINDOW_OBJECT* object, kit::KitEvent& event, int code);
int OnCancelofServerSelection(kit::UI_WINDOW_OBJECT* object, kit::KitEvent& event, int code);
// The about window: AboutFunction counts the clicks on its objects.
class AboutClickCounter {
 public:
  virtual ~AboutClickCounter() = default;
  virtual std::int32_t& AboutClicks() = 0;
};
// The rebuild-rate window: HScrollBack keeps the scrolled value as the rate it shows.
class RebuildRateChoice {
 public:
  virtual ~RebuildRateChoice() = default;
  virtual void SetCurrentRate(std::int32_t rate) = 0;
};

// On selection: the fourth click in the about window puts event 30001 at the end of the queue.
int AboutFunction(kit::UI_WINDOW_OBJECT* object, kit::KitEvent& event, int code);
// On a scroll of the rebuild-rate window's scroll bar: the new value becomes the window's rate
// and is written over the old one in its "RATE_STATE" field.
int HScrollBack(kit::UI_WINDOW_OBJECT* object, kit::KitEvent& event, int code);
// On selection of a drive item of a channel view "CHANNELVT_<n>": event 12108 with the
// channel as raw value, the item's index as value and the view as object.
int ChannelItemFunction(kit::UI_WINDOW_OBJECT* object, kit::KitEvent& event, int code);

// The channel of the "CHANNELVT_<n>" view that holds the object (the last channel whose view
// name contains the holder's name) and the object's index in it; false when none.
bool channel_of_view(const kit::UI_WINDOW_OBJECT* object, int* channel, int* index);

// The console's user table, for the screen-file loader.
const kit::UserTableRow* ConsoleUserTable();
