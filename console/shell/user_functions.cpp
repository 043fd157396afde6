/*
 * Callbacks that kit window objects run on their events, and the table that lists them by name.
 * The server-selection buttons turn a select into a console event (14001 for OK and for the
 * password field, 14002 for Cancel). A channel view's item finds its channel by matching its
 * holder's name against the names CHANNELVT_0, CHANNELVT_1 and on, up to ChannelCount, and posts
 * event 12108 with that channel and its own position in the holder.
 */
#include "console/shell/user_functions.h"

#include <string>

#include "console/access/engine_globals.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_object.h"

namespace {

constexpr int kChannelItemSelected = 12108;

// Posts only on a select; the code is returned unchanged either way.
int put_on_select(int type, int code) {
  if (code == kit::L_SELECT) {
    if (kit::EventManager* events = kit::EventManager::Current()) events->Put(kit::KitEvent(type));
  }
  return code;
}

// Channels whose view name contains the holder's name, first to last.
template <class Visit>
void for_matching_channels(const kit::UI_WINDOW_OBJECT* holder, Visit visit) {
  for (int channel = 0; channel < ChannelCount; ++channel) {
    const std::string view = "CHANNELVT_" + std::to_string(channel);
    // The holder's name need only occur within the view name. A visitor returning false stops the
    // scan; true goes on to the next channel.
    if (view.find(holder->Name()) != std::string::npos && !visit(channel)) return;
  }
}

// Each row pairs a callback with the name it is listed under; the TABLE_END row closes the table.
const kit::UserTableRow kUserTable[] = {
    {0, OnOKofServerSelection, "OnOKofServerSelection", 0},
    {0, OnCancelofServerSelection, "OnCancelofServerSelection", 0},
    {0, OnPasswordofServerSelection, "OnPasswordofServerSelection", 0},
    {kit::TABLE_END, nullptr, nullptr, 0},
};

}  // namespace

int OnOKofServerSelection(kit::UI_WINDOW_OBJECT*, kit::KitEvent&, int code) { return put_on_select(14001, code); }

// A select in the password field posts the same event as OK.
int OnPasswordofServerSelection(kit::UI_WINDOW_OBJECT*, kit::KitEvent&, int code) {
  return put_on_select(14001, code);
}

int OnCancelofServerSelection(kit::UI_WINDOW_OBJECT*, kit::KitEvent&, int code) { return put_on_select(14002, code); }

bool channel_of_view(const kit::UI_WINDOW_OBJECT* object, int* channel, int* index) {
  const kit::UI_WINDOW_OBJECT* holder = object->Parent();
  if (holder == nullptr) return false;
  bool found = false;
  for_matching_channels(holder, [&](int c) {
    *channel = c;
    *index = holder->Index(object);
    found = true;
    return true;  // the last match counts
  });
  return found;
}

int ChannelItemFunction(kit::UI_WINDOW_OBJECT* object, kit::KitEvent&, int code) {
  kit::UI_WINDOW_OBJECT* holder = object->Parent();
  if (holder == nullptr || code != kit::L_SELECT) return code;
  for_matching_channels(holder, [&](int channel) {
    // The event carries the channel and the item's position, and names the holder as its object.
    kit::KitEvent event(kChannelItemSelected, channel, holder->Index(object));
    event.object = holder;
    if (kit::EventManager* events = kit::EventManager::Current()) events->Put(event);
    return false;  // the first match only
  });
  return code;
}

const kit::UserTableRow* ConsoleUserTable() { return kUserTable; }
