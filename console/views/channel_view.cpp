/*
 * Builds the enclosure management window: one DragList per channel holding a button per target,
 * and three enclosure lamps per channel, each channel with its own EnclosureMonitor. DragList
 * watches raw mouse moves and right clicks and reports them to its window as kit events;
 * ChannelView::Event turns a lamp click into the matching monitor window and a right click into a
 * PhysicalPropertyWindow for that drive. The static current_ pointer, set by the constructor and
 * cleared by the destructor, lets Open raise an existing view instead of building another. Column
 * and lamp positions come from channel_list_left and lamp_left.
 */
#include "console/views/channel_view.h"

#include "console/config/config_model.h"
#include "console/ui/draw_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/user_functions.h"
#include "console/views/adapter_view.h"
#include "console/views/enclosure_monitor.h"
#include "console/views/physical_property_window.h"
#include "platform/kit/backend.h"
#include "platform/kit/services.h"
#include "platform/kit/window.h"

namespace {

// List geometry, and the flag words passed to the kit's list, scroll bar and buttons.
constexpr int kListTop = 40, kListWidth = 105, kListHeight = 79;
constexpr std::uint32_t kListFlags = 21, kListObjectFlags = 68;
constexpr std::uint32_t kScrollFlags = 2, kScrollObjectFlags = 0x224;
// The items are the targets' bitmaps; a row holds one.
constexpr int kItemHeight = 34;
constexpr int kLampTop = 155, kLampWidth = 40, kLampSpacing = 42;
constexpr std::uint32_t kLampButtonFlags = 0x220, kLampObjectFlags = 0x41;
constexpr std::uint32_t kItemButtonFlags = 32, kItemObjectFlags = 1;
constexpr int kItemValue = 30002;
// Indexed by LampKind, so a lamp's kind must be 0 to 2.
constexpr const char* kLampBitmaps[] = {"fan", "powersupply", "cold"};
constexpr std::uint32_t kPlacedWindow = 0x1000;

// Null when the backend offers no cursor service; each caller here checks for that.
kit::CursorService* cursors() { return kit::CurrentBackend().GetServices().cursor; }

}  // namespace

ChannelView* ChannelView::current_ = nullptr;

// Unknown types keep the adapter bitmap and value 0; a failed disk gets the third disk handle, any
// other disk the second, an empty position the first.
TargetItemLook target_item_look(const DeviceRecord& device) {
  TargetItemLook look{"ADAPTER", 0};
  switch (device.type) {
    case DEV_TYPE_NONE: look = {"hdhandle_1", kItemValue}; break;
    case DEV_TYPE_DISK: look = {device.state == DEV_STATE_FAILED ? "hdhandle_3" : "hdhandle_2", kItemValue}; break;
    case DEV_TYPE_TAPE: look = {"tphandle", 0}; break;
    case DEV_TYPE_CDROM: look = {"cdhandle", 0}; break;
    case DEV_TYPE_PROCESSOR: case DEV_TYPE_ENCLOSURE: look = {"PROCESSOR", 0}; break;
    default: break;
  }
  // A rebuilding device loses its value whatever its type.
  if (device.state == DEV_STATE_REBUILDING) look.value = 0;
  return look;
}

// Two channels sit at 188 and 458; any other count uses the fixed four-entry table, which channel
// must index within, 0 to 3.
int channel_list_left(int channels, int channel) {
  if (channels == 2) return 188 + 270 * channel;
  constexpr int kLefts[] = {44, 315, 601, 872};
  return kLefts[channel];
}

int lamp_left(int channels, int channel, int kind) {
  // Each column's lamps stand 271 further right than the last, channel 2's 14 more again.
  int base = (channels == 2 ? 214 : 64) + 271 * channel;
  if (channel >= 2) base += 14;
  // Two channels, channel 1, temperature lamp: 214 + 271 = 485, plus 16 + 42 × 2 gives 585. Four
  // channels, channel 2, power lamp: 64 + 542 + 14 = 620, plus 16 + 42 gives 678.
  return base + 16 + kLampSpacing * kind;
}

int item_at(const kit::Region& rect, int item_height, int top_index, int count, kit::Point cursor) {
  // A zero height or a cursor above the list's top finds no item.
  if (item_height <= 0 || cursor.y < rect.top) return -1;
  const int distance = cursor.y - rect.top;
  // A cursor exactly on a boundary belongs to the row above it.
  const int rows = distance > 0 && distance % item_height == 0 ? distance / item_height - 1 : distance / item_height;
  // With top 100 and rows 34 high, y 100 and y 134 are row 0 and y 135 is row 1; the scrolled
  // top_index is then added, and an index at or past count gives -1.
  const int index = top_index + rows;
  return index < count ? index : -1;
}

// The region's right and bottom are inclusive, hence width - 1 and height - 1.
DragList::DragList(int left, int top, int width, int height, int channel, bool scroll)
    : kit::UIW_VT_LIST(kit::Region{left, top, left + width - 1, top + height - 1}, kListFlags, kListObjectFlags),
      channel_(channel) {
  SetItemHeight(kItemHeight);
  // Only channels that FindLongChannelLists marked get a scroll bar.
  if (scroll) Add(std::make_unique<kit::UIW_SCROLL_BAR>(kit::Region{}, kScrollFlags, kScrollObjectFlags));
  SetName("CHANNELVT_" + std::to_string(channel));
}

kit::UI_WINDOW_OBJECT* DragList::ItemUnderCursor() const {
  kit::CursorService* cursor = cursors();
  // No cursor service or no peer window yet means no item.
  if (cursor == nullptr || GetPeer() == nullptr) return nullptr;
  const int index = item_at(GetPeer()->WindowRect(), ItemHeight(), TopIndex(), ItemCount(), cursor->CursorPosition());
  return index >= 0 ? Item(index) : nullptr;
}

void DragList::Tell(int code, kit::UI_WINDOW_OBJECT* item) {
  kit::UIW_WINDOW* owner = Window();
  // With no owning window the report is dropped.
  if (owner == nullptr) return;
  kit::KitEvent event(code);
  event.object = item;
  owner->Event(event);
}

int DragList::Event(const kit::KitEvent& event) {
  if (event.type == kit::E_RAW && event.message.message == kit::WM_MOUSEMOVE) {
    kit::CursorService* cursor = cursors();
    if (cursor != nullptr && GetPeer() != nullptr) {
      const kit::Point at = cursor->CursorPosition();
      const kit::Region rect = GetPeer()->WindowRect();
      const bool captured = cursor->Captured() == Handle();
      const bool front = TheWindowManager != nullptr && TheWindowManager->First() == Window();
      // The list lets go when the captured cursor has left its rect, when its window is not the
      // front one, or when the cursor is over the scroll bar, and then reports
      // EVENT_CURSOR_LEFT_LIST.
      if ((captured && !rect.Contains(at)) || !front || point_on_scroll_bar(this, at, rect)) {
        if (captured) cursor->Release();
        Tell(EVENT_CURSOR_LEFT_LIST, nullptr);
        return kit::UIW_VT_LIST::Event(event);
      }
      // Capturing keeps moves coming after the cursor leaves the list, which is how the leaving
      // case above gets seen; each move inside reports the item under the cursor.
      if (!captured) cursor->Capture(Handle());
      if (kit::UI_WINDOW_OBJECT* item = ItemUnderCursor()) Tell(EVENT_ITEM_UNDER_CURSOR, item);
    }
  } else if (event.type == kit::E_RAW && event.message.message == kit::WM_RBUTTONUP) {
    // A right button release over an item asks the window for that drive's properties.
    if (kit::UI_WINDOW_OBJECT* item = ItemUnderCursor()) Tell(EVENT_DRIVE_PROPERTIES, item);
  }
  return kit::UIW_VT_LIST::Event(event);
}

EnclosureLamp::EnclosureLamp(int channel, int kind, int left, int top)
    : kit::UIW_BUTTON(left, top, kLampWidth, "", kLampButtonFlags, kLampObjectFlags, nullptr, EVENT_LAMP_CLICKED,
                      kLampBitmaps[kind]),
      channel_(channel),
      kind_(kind) {}

// ChannelCount is clamped to 1 .. MAX_CHANNELS so the loops below stay within the per-channel
// arrays.
ChannelView::ChannelView(const char* name, AdapterView& view)
    : kit::UIW_WINDOW(name), view_(view), channels_(std::clamp<int>(ChannelCount, 1, MAX_CHANNELS)) {
  SetClassFlags(ClassFlags() | kPlacedWindow);
  TheWindowManager->Center(this);
  // FindLongChannelLists marks with nonzero each channel whose list needs a scroll bar.
  int scroll[MAX_CHANNELS] = {};
  view.FindLongChannelLists(scroll);
  for (int c = 0; c < channels_; ++c) {
    auto list = std::make_unique<DragList>(channel_list_left(channels_, c), kListTop, kListWidth, kListHeight, c,
                                           scroll[c] != 0);
    FillList(*list, c);
    // The pointer Add returns is kept raw; the window holds the list as its child.
    lists_[static_cast<std::size_t>(c)] = Add(std::move(list));
  }
  for (int c = 0; c < channels_; ++c) {
    monitors_[static_cast<std::size_t>(c)] = std::make_unique<EnclosureMonitor>(c, view, &view.model().current(), true);
    for (int kind = 0; kind < 3; ++kind) {
      lamps_[static_cast<std::size_t>(c)][static_cast<std::size_t>(kind)] =
          Add(std::make_unique<EnclosureLamp>(c, kind, lamp_left(channels_, c, kind), kLampTop));
    }
  }
  // Set last, once all children exist.
  current_ = this;
}

ChannelView::~ChannelView() {
  if (current_ == this) current_ = nullptr;
}

void ChannelView::Open(AdapterView& view) {
  // A current_ the window manager no longer holds gets a new view instead of being raised.
  if (current_ != nullptr && TheWindowManager->Contains(current_)) {
    TheWindowManager->MakeActive(current_);
    return;
  }
  view.Host().BeginBusy();
  auto* channel_view = new ChannelView("ENCLOSURE_MANAGE", view);
  TheWindowManager->Add(channel_view);
  view.Host().EndBusy();
}

void ChannelView::FillList(DragList& list, int channel) {
  const ConfigImage& image = view_.model().current();
  // One button per target in target order, so an item's position in the list is its target.
  for (int t = 0; t < TARGETS_PER_CHANNEL; ++t) {
    const TargetItemLook look = target_item_look(device_of(image, channel, t));
    // Choosing a drive opens its menu (event 12108 to the main window).
    list.Add(std::make_unique<kit::UIW_BUTTON>(0, 0, 0, "", kItemButtonFlags, kItemObjectFlags, ChannelItemFunction,
                                               look.value, look.bitmap));
  }
}

void ChannelView::LampClicked(const EnclosureLamp& lamp) {
  EnclosureMonitor* monitor = Monitor(lamp.channel());
  if (monitor == nullptr) return;
  switch (lamp.kind()) {
    case LAMP_FAN: monitor->ShowFanProperty(); break;
    case LAMP_POWER_SUPPLY: monitor->ShowPowerProperty(); break;
    default: monitor->ShowTemperatureProperty(); break;
  }
}

void ChannelView::ItemRightClicked(kit::UI_WINDOW_OBJECT* item) {
  // The list's name gives the channel, the item's position the target.
  int channel = 0, target = -1;
  if (item == nullptr || !channel_of_view(item, &channel, &target)) return;
  // The target HostTargetIds gives for this channel is skipped; the window opens on LUN 0.
  if (target < 0 || target == HostTargetIds[channel]) return;
  TheWindowManager->Add(new PhysicalPropertyWindow("PHY_PROP", view_, DevicePosition{channel, target, 0}));
}

int ChannelView::Event(const kit::KitEvent& event) {
  switch (event.type) {
    case EVENT_LAMP_CLICKED:
      if (const auto* lamp = dynamic_cast<const EnclosureLamp*>(event.object)) LampClicked(*lamp);
      return event.type;
    case EVENT_DRIVE_PROPERTIES:
      ItemRightClicked(event.object);
      return event.type;
    // Closes the view: an S_CLOSE aimed at itself, then EVENT_CHANNEL_VIEW_CLOSED carrying the
    // view, both queued.
    case 14002: {
      kit::KitEvent close(kit::S_CLOSE);
      close.target = this;
      Put(close);
      kit::KitEvent closed(EVENT_CHANNEL_VIEW_CLOSED, 14002);
      closed.object = this;
      Put(closed);
      return event.type;
    }
    // Help is taken and does nothing here.
    case kit::L_HELP:
      return event.type;
    default:
      return kit::UIW_WINDOW::Event(event);
  }
}
