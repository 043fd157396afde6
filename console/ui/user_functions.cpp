/*
 * Provides the callbacks listed by name in the user table, plus the channel helpers. Each acts
 * only on L_SELECT and returns the code unchanged. The server selection buttons post an event to
 * their own window, the about window counts clicks, and the rebuild rate scroll bar stores and
 * paints the rate. Channel list items are mapped to a channel by matching the parent's name
 * against each channel view name.
 */
#include "console/ui/user_functions.h"

#include <string>

#include "console/access/engine_globals.h"
#include "platform/kit/backend.h"
#include "platform/kit/event_codes.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/format.h"
#include "platform/kit/list_objects.h"
#include "platform/kit/window.h"
#include "platform/kit/window_object.h"

namespace {

constexpr int kChannelItemSelected = 12108;
constexpr int kAboutFourthClick = 30001;
constexpr int kAboutClicksToAnswer = 4;
// Only these scroll event types change the rate; any other select is passed over.
constexpr int kRateScrollTypes[] = {kit::SCROLL_THUMB, kit::SCROLL_LINE_LEFT, kit::SCROLL_LINE_RIGHT,
                                    kit::SCROLL_PAGE_LEFT, kit::SCROLL_PAGE_RIGHT};
constexpr kit::Rgb kRateErase = kit::FromColorRef(0xC0C0C0);
constexpr kit::Rgb kRateBlue = kit::FromColorRef(0xFF0000);

// The answer is the window's own (its object and target), so that only that window's wait
// takes it.
int put_on_select(kit::UI_WINDOW_OBJECT* object, int type, int code) {
  if (code == kit::L_SELECT) {
    kit::KitEvent event(type);
    event.object = object;
    // The target is set only when the window is in a manager; otherwise the event goes out with
    // its object alone.
    if (kit::UIW_WINDOW* window = object->Window(); window != nullptr && window->Manager() != nullptr) event.target = window;
    if (kit::EventManager* events = kit::EventManager::Current()) events->Put(event);
  }
  return code;
}

// Channels whose view name contains the holder's name, first to last.
template <class Visit>
void for_matching_channels(const kit::UI_WINDOW_OBJECT* holder, Visit visit) {
  for (int channel = 0; channel < ChannelCount; ++channel) {
    const std::string view = "CHANNELVT_" + std::to_string(channel);
    // This is a substring match: with 12 channels, a holder named "CHANNELVT_1" matches channels
    // 1, 10 and 11. A visit that returns false stops the walk.
    if (view.find(holder->Name()) != std::string::npos && !visit(channel)) return;
  }
}

// The object's place among the list's items (its scroll bar is no item).
int item_position(const kit::UI_WINDOW_OBJECT* holder, const kit::UI_WINDOW_OBJECT* object) {
  if (const auto* list = dynamic_cast<const kit::ItemContainer*>(holder)) return list->ItemIndex(object);
  return holder->Index(object);
}

// Maps the names the screens use to these callbacks; the TABLE_END row ends the table.
const kit::UserTableRow kUserTable[] = {
    {0, HScrollBack, "HScrollBack", 0},
    {0, AboutFunction, "AboutFunction", 0},
    {0, OnOKofServerSelection, "OnOKofServerSelection", 0},
    {0, OnCancelofServerSelection, "OnCancelofServerSelection", 0},
    {0, OnPasswordofServerSelection, "OnPasswordofServerSelection", 0},
    {kit::TABLE_END, nullptr, nullptr, 0},
};

}  // namespace

int OnOKofServerSelection(kit::UI_WINDOW_OBJECT* object, kit::KitEvent&, int code) {
  return put_on_select(object, 14001, code);
}

// Posts the same event as OK, so the password field accepts as the OK button does.
int OnPasswordofServerSelection(kit::UI_WINDOW_OBJECT* object, kit::KitEvent&, int code) {
  return put_on_select(object, 14001, code);
}

int OnCancelofServerSelection(kit::UI_WINDOW_OBJECT* object, kit::KitEvent&, int code) {
  return put_on_select(object, 14002, code);
}

int AboutFunction(kit::UI_WINDOW_OBJECT* object, kit::KitEvent&, int code) {
  if (code != kit::L_SELECT) return code;
  auto* about = dynamic_cast<AboutClickCounter*>(object->Window());
  // The counter rises on each select in an about window, and the event goes out only when it
  // reaches exactly 4, not on later clicks.
  if (about != nullptr && ++about->AboutClicks() == kAboutClicksToAnswer) {
    if (kit::EventManager* events = kit::EventManager::Current()) events->Put(kit::KitEvent(kAboutFourthClick));
  }
  return code;
}

int HScrollBack(kit::UI_WINDOW_OBJECT* object, kit::KitEvent& event, int code) {
  if (code != kit::L_SELECT) return code;
  bool scrolled = false;
  for (int type : kRateScrollTypes) scrolled |= event.type == type;
  kit::UIW_WINDOW* window = object->Window();
  auto* rate = dynamic_cast<RebuildRateChoice*>(window);
  if (!scrolled || rate == nullptr) return code;
  rate->SetCurrentRate(event.scroll.current);
  if (const kit::UI_WINDOW_OBJECT* field = window->Find("RATE_STATE")) {
    const kit::Region& at = field->GetRegion();
    auto dc = kit::CurrentBackend().GetDc(window->Handle());
    // Clears the field by painting "10000" grey on grey over it, then writes the new value over it
    // in blue.
    dc->TextOut(at.left, at.top, "10000", kRateErase, true, kRateErase);
    dc->TextOut(at.left, at.top, kit::Sprintf(" %d ", {event.scroll.current}), kRateBlue);
  }
  return code;
}

bool channel_of_view(const kit::UI_WINDOW_OBJECT* object, int* channel, int* index) {
  const kit::UI_WINDOW_OBJECT* holder = object->Parent();
  if (holder == nullptr) return false;
  bool found = false;
  // In the example above, this reports channel 11, the last match, while ChannelItemFunction below
  // posts for channel 1 only.
  for_matching_channels(holder, [&](int c) {
    *channel = c;
    *index = item_position(holder, object);
    found = true;
    return true;  // the last match counts
  });
  return found;
}

int ChannelItemFunction(kit::UI_WINDOW_OBJECT* object, kit::KitEvent&, int code) {
  kit::UI_WINDOW_OBJECT* holder = object->Parent();
  if (holder == nullptr || code != kit::L_SELECT) return code;
  for_matching_channels(holder, [&](int channel) {
    const int target = item_position(holder, object);
    // The event carries the channel and the item's position among the list's items, with the list
    // object as its sender.
    kit::KitEvent event(kChannelItemSelected, channel, target);
    event.object = holder;
    // A drive of LUN 0 with no sub-item: the drive's own menu.
    event.record = {channel, target, 0, -1};
    if (kit::EventManager* events = kit::EventManager::Current()) events->Put(event);
    return false;  // the first match only
  });
  return code;
}

const kit::UserTableRow* ConsoleUserTable() { return kUserTable; }
