// The channel view ("ENCLOSURE_MANAGE"): for the adapter shown, one column per channel with
// a list of the channel's 16 targets and, below it, the fan, power-supply and temperature
// lamps of the channel's enclosure. A right click on a drive opens its properties, a click on
// a lamp the enclosure's window of that kind. At most one view is open (a second request
// brings it to the front); the kit's close deletes it.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "console/access/engine_globals.h"
#include "console/trees/tree_events.h"
#include "platform/kit/button.h"
#include "platform/kit/list_objects.h"
#include "platform/kit/window.h"

class AdapterView;
class EnclosureMonitor;
struct DeviceRecord;

inline constexpr int EVENT_OPEN_CHANNEL_VIEW = 15110;
inline constexpr int EVENT_CHANNEL_VIEW_CLOSED = 15111;
inline constexpr int EVENT_LAMP_CLICKED = 15114;
inline constexpr int EVENT_ITEM_UNDER_CURSOR = 21082;
inline constexpr int EVENT_CURSOR_LEFT_LIST = 21083;

enum LampKind { LAMP_FAN = 0, LAMP_POWER_SUPPLY = 1, LAMP_TEMPERATURE = 2 };

// One target of a channel list: its bitmap and value by the device's type and state.
struct TargetItemLook {
  const char* bitmap;
  int value;
};
TargetItemLook target_item_look(const DeviceRecord& device);

// Where the columns stand (left edges in the window), by the adapter's channel count.
int channel_list_left(int channels, int channel);
int lamp_left(int channels, int channel, int kind);

// The index of the item under `cursor` (screen coordinates) in a list whose window lies at
// `rect`, rows `item_height` high from item `top_index`; -1 for none. A cursor on a row's
// lower edge counts to that row.
int item_at(const kit::Region& rect, int item_height, int top_index, int count, kit::Point cursor);

// The list of one channel ("CHANNELVT_<channel>"): reports the item under the mouse and a
// right click on an item (EVENT_DRIVE_PROPERTIES) to its window.
class DragList : public kit::UIW_VT_LIST {
 public:
  DragList(int left, int top, int width, int height, int channel, bool scroll);
  int Event(const kit::KitEvent& event) override;
  int channel() const { return channel_; }

 private:
  kit::UI_WINDOW_OBJECT* ItemUnderCursor() const;
  void Tell(int code, kit::UI_WINDOW_OBJECT* item);

  int channel_;
};

class EnclosureLamp : public kit::UIW_BUTTON {
 public:
  EnclosureLamp(int channel, int kind, int left, int top);
  int channel() const { return channel_; }
  int kind() const { return kind_; }

 private:
  int channel_;
  int kind_;
};

class ChannelView : public kit::UIW_WINDOW {
 public:
  ChannelView(const char* name, AdapterView& view);
  ~ChannelView() override;

  // Event 15110 of the main window: the open view to the front, else a new view added to the
  // window manager (built under the busy cursor).
  static void Open(AdapterView& view);
  static ChannelView* Current() { return current_; }

  int Event(const kit::KitEvent& event) override;

  DragList* List(int channel) const { return lists_[static_cast<std::size_t>(channel)]; }
  EnclosureLamp* Lamp(int channel, int kind) const {
    return lamps_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(kind)];
  }
  EnclosureMonitor* Monitor(int channel) const { return monitors_[static_cast<std::size_t>(channel)].get(); }

 private:
  void FillList(DragList& list, int channel);
  void LampClicked(const EnclosureLamp& lamp);
  void ItemRightClicked(kit::UI_WINDOW_OBJECT* item);

  static ChannelView* current_;
  AdapterView& view_;
  int channels_;
  std::array<DragList*, MAX_CHANNELS> lists_{};  // children of the window
  std::array<std::array<EnclosureLamp*, 3>, MAX_CHANNELS> lamps_{};
  std::array<std::unique_ptr<EnclosureMonitor>, MAX_CHANNELS> monitors_;
};
