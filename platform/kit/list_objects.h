// Containers of items: combo boxes, vertical lists, groups, tool bars, and scroll bars.
// Items are the object's children (a scroll bar child is not an item).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/kit/window_object.h"

namespace kit {

// Scroll flags.
inline constexpr std::uint32_t SBF_VERTICAL = 2;  // otherwise horizontal
// Combo flags.
inline constexpr std::uint32_t CBF_UNSORTED = 1;

// An order of items a combo box may be given; stored only (items keep the order they are added in).
using ItemCompare = int (*)(const UI_WINDOW_OBJECT* a, const UI_WINDOW_OBJECT* b);

// Cell size in pixels used where constructors take display cells (combo boxes).
inline constexpr int CELL_WIDTH = 8;
inline constexpr int CELL_HEIGHT = 16;

class UIW_SCROLL_BAR : public UI_WINDOW_OBJECT {
 public:
  UIW_SCROLL_BAR(const Region& region, std::uint32_t scrollFlags, std::uint32_t objectFlags = 0);
  explicit UIW_SCROLL_BAR(const ObjectDefinition& definition);

  bool Vertical() const { return (ClassFlags() & SBF_VERTICAL) != 0; }
  const ScrollRecord& Scroll() const { return scroll_; }
  void SetScroll(const ScrollRecord& scroll);
  // S_SET_SCROLL sets the record from the event.
  int Event(const KitEvent& event) override;
  // The user scrolled: type is one of SCROLL_* (thumb, line or page left/right). The new
  // position follows from the record's steps (or is `thumbPosition` for SCROLL_THUMB),
  // clamped to the range; then the user function is called with L_SELECT and an event of
  // that type whose scroll.current is the new position.
  void Scrolled(int type, int thumbPosition = 0);

 private:
  ScrollRecord scroll_;
};

// Common item handling of lists, combo boxes and groups.
class ItemContainer : public UI_WINDOW_OBJECT {
 public:
  using UI_WINDOW_OBJECT::UI_WINDOW_OBJECT;

  // The children that are items (in order).
  std::vector<UI_WINDOW_OBJECT*> Items() const;
  int ItemCount() const;
  UI_WINDOW_OBJECT* Item(int index) const;
  int ItemIndex(const UI_WINDOW_OBJECT* item) const;

  // The item with WOS_CURRENT, or null.
  UI_WINDOW_OBJECT* Current() const;
  int CurrentIndex() const;
  // Makes one item current (clears the mark on the others); null clears it.
  void SetCurrent(UI_WINDOW_OBJECT* item);
  // The user chose an item: it becomes current (and, unless the container allows several,
  // the only selected one); then the item's user function with L_SELECT when it has one, else
  // an event of the item's value (object = the item) when non-zero, else of the container's
  // value (object = the container) when non-zero.
  virtual void Choose(UI_WINDOW_OBJECT* item);
  // Deletes every item (the scroll bar stays).
  void DestroyItems();
};

class UIW_COMBO_BOX : public ItemContainer {
 public:
  // Position and size in display cells (CELL_WIDTH x CELL_HEIGHT); the height includes the list.
  UIW_COMBO_BOX(int column, int line, int width, int height, ItemCompare compare,
                std::uint32_t comboFlags, std::uint32_t objectFlags, std::uint32_t advancedFlags);
  explicit UIW_COMBO_BOX(const ObjectDefinition& definition);

  ItemCompare Compare() const { return compare_; }

  // Choosing also shows the item's text in the box.
  void Choose(UI_WINDOW_OBJECT* item) override;
  // The user opened the list: a raw WM_COMMAND with CBN_DROPDOWN is put for this object.
  void DropDown();

 private:
  ItemCompare compare_ = nullptr;
};

class UIW_VT_LIST : public ItemContainer {
 public:
  UIW_VT_LIST(const Region& region, std::uint32_t listFlags, std::uint32_t objectFlags);
  explicit UIW_VT_LIST(const ObjectDefinition& definition);

  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int height) { itemHeight_ = height; }
  // Index of the first visible item; the backend reports scrolling here.
  int TopIndex() const { return topIndex_; }
  void SetTopIndex(int index);

 private:
  int itemHeight_ = 18;
  int topIndex_ = 0;
};

// A titled group of objects (its children iterate like a list's items).
class UIW_GROUP : public ItemContainer {
 public:
  UIW_GROUP(const Region& region, std::string_view title, std::uint32_t objectFlags = 0);
  explicit UIW_GROUP(const ObjectDefinition& definition);
};

// A row of buttons along the top of a window, built in code.
class UIW_TOOL_BAR : public UI_WINDOW_OBJECT {
 public:
  explicit UIW_TOOL_BAR(const Region& region = {}, std::uint32_t objectFlags = 0);
};

}  // namespace kit
