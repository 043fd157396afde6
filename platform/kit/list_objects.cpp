/*
 * Implements the scroll bar and the objects that hold items. Scroll records are clamped before the
 * peer hears of a change. ItemContainer treats every child except scroll bars as an item and keeps
 * WOS_CURRENT and WOS_SELECTED among them; the combo box, vertical list and group build on it.
 */
#include "platform/kit/list_objects.h"

#include <algorithm>

namespace kit {

// --- UIW_SCROLL_BAR ---

UIW_SCROLL_BAR::UIW_SCROLL_BAR(const Region& region, std::uint32_t scrollFlags, std::uint32_t objectFlags)
    : UI_WINDOW_OBJECT(ID_SCROLL_BAR, region, objectFlags) {
  SetClassFlags(scrollFlags);
}

UIW_SCROLL_BAR::UIW_SCROLL_BAR(const ObjectDefinition& definition) : UI_WINDOW_OBJECT(ID_SCROLL_BAR, definition) {}

void UIW_SCROLL_BAR::SetScroll(const ScrollRecord& scroll) {
  scroll_ = scroll;
  // An inverted range collapses to its minimum, so the clamp below always gets minimum <= maximum,
  // which std::clamp needs.
  if (scroll_.maximum < scroll_.minimum) scroll_.maximum = scroll_.minimum;
  scroll_.current = std::clamp(scroll_.current, scroll_.minimum, scroll_.maximum);
  NotifyPeer(CHANGE_SCROLL);
}

int UIW_SCROLL_BAR::Event(const KitEvent& event) {
  if (event.type == S_SET_SCROLL) {
    SetScroll(event.scroll);
    return event.type;
  }
  return UI_WINDOW_OBJECT::Event(event);
}

void UIW_SCROLL_BAR::Scrolled(int type, int thumbPosition) {
  if (!Selectable()) return;
  int position = scroll_.current;
  switch (type) {
    // A line step moves by showing and a page step by delta, each at least 1: with current 10 and
    // delta 0, a page right gives 11.
    case SCROLL_LINE_LEFT: position -= std::max(scroll_.showing, 1); break;
    case SCROLL_LINE_RIGHT: position += std::max(scroll_.showing, 1); break;
    case SCROLL_PAGE_LEFT: position -= std::max(scroll_.delta, 1); break;
    case SCROLL_PAGE_RIGHT: position += std::max(scroll_.delta, 1); break;
    case SCROLL_THUMB: position = thumbPosition; break;
    // Unknown types return before the position or the peer changes.
    default: return;
  }
  scroll_.current = std::clamp(position, scroll_.minimum, scroll_.maximum);
  NotifyPeer(CHANGE_SCROLL);
  // The user function gets the record already clamped, with L_SELECT.
  KitEvent event(type);
  event.object = this;
  event.scroll = scroll_;
  if (UserFunction function = UserFunctionOf()) function(this, event, L_SELECT);
}

// --- ItemContainer ---

std::vector<UI_WINDOW_OBJECT*> ItemContainer::Items() const {
  // Item indices count only children that are not scroll bars, in child order, so a container's
  // own scroll bar never shifts them.
  std::vector<UI_WINDOW_OBJECT*> items;
  for (UI_WINDOW_OBJECT* child : Children()) {
    if (child->Kind() != ID_SCROLL_BAR) items.push_back(child);
  }
  return items;
}

int ItemContainer::ItemCount() const { return static_cast<int>(Items().size()); }

UI_WINDOW_OBJECT* ItemContainer::Item(int index) const {
  const auto items = Items();
  if (index < 0 || index >= static_cast<int>(items.size())) return nullptr;
  return items[static_cast<std::size_t>(index)];
}

int ItemContainer::ItemIndex(const UI_WINDOW_OBJECT* item) const {
  const auto items = Items();
  auto at = std::find(items.begin(), items.end(), item);
  return at == items.end() ? -1 : static_cast<int>(at - items.begin());
}

UI_WINDOW_OBJECT* ItemContainer::Current() const {
  for (UI_WINDOW_OBJECT* item : Items()) {
    if (item->HasStatus(WOS_CURRENT)) return item;
  }
  return nullptr;
}

int ItemContainer::CurrentIndex() const { return ItemIndex(Current()); }

void ItemContainer::SetCurrent(UI_WINDOW_OBJECT* item) {
  for (UI_WINDOW_OBJECT* other : Items()) {
    // Other items lose WOS_CURRENT first, so at most one is current; an item that is not a child
    // leaves none current.
    if (other != item && other->HasStatus(WOS_CURRENT)) other->ClearStatus(WOS_CURRENT);
  }
  if (item != nullptr && item->Parent() == this) item->AddStatus(WOS_CURRENT);
  NotifyPeer(CHANGE_VALUE);
}

void ItemContainer::Choose(UI_WINDOW_OBJECT* item) {
  if (item == nullptr || item->Parent() != this || !Selectable() || !item->Selectable()) return;
  SetCurrent(item);
  // With multiple selection a choice toggles the item; otherwise it becomes the only selected
  // item.
  if (HasStatus(WOS_MULTIPLE_SELECTION)) {
    item->SetStatus(item->Status() ^ WOS_SELECTED);
  } else {
    for (UI_WINDOW_OBJECT* other : Items()) {
      if (other != item && other->HasStatus(WOS_SELECTED)) other->ClearStatus(WOS_SELECTED);
    }
    item->AddStatus(WOS_SELECTED);
  }
  // An item with a user function or a value activates itself; only otherwise does the container's
  // value go out as an action event, and a zero value sends nothing.
  if (item->UserFunctionOf() != nullptr || item->Value() != 0) {
    item->UI_WINDOW_OBJECT::Activate();
  } else if (Value() != 0) {
    Put(ActionEvent(Value()));
  }
}

void ItemContainer::DestroyItems() {
  // The loop walks its own vector of items; scroll bar children are not deleted.
  for (UI_WINDOW_OBJECT* item : Items()) delete item;
  NotifyPeer(CHANGE_VALUE);
}

// --- UIW_COMBO_BOX ---

UIW_COMBO_BOX::UIW_COMBO_BOX(int column, int line, int width, int height, ItemCompare compare,
                             std::uint32_t comboFlags, std::uint32_t objectFlags, std::uint32_t advancedFlags)
    : ItemContainer(ID_COMBO_BOX,
                    Region{column * CELL_WIDTH, line * CELL_HEIGHT, (column + width) * CELL_WIDTH - 1,
                           (line + height) * CELL_HEIGHT - 1},
                    objectFlags),
      compare_(compare) {
  SetClassFlags(comboFlags);
  SetAdvancedFlags(advancedFlags);
}

UIW_COMBO_BOX::UIW_COMBO_BOX(const ObjectDefinition& definition) : ItemContainer(ID_COMBO_BOX, definition) {}

void UIW_COMBO_BOX::Choose(UI_WINDOW_OBJECT* item) {
  if (item == nullptr || item->Parent() != this || !Selectable() || !item->Selectable()) return;
  // The text is set before the shared choosing runs, so anything that choosing triggers sees it.
  SetText(item->Text());
  ItemContainer::Choose(item);
}

void UIW_COMBO_BOX::DropDown() {
  if (!Selectable()) return;
  // A raw WM_COMMAND with CBN_DROPDOWN in the high word and the low 16 bits of the number id in
  // the low word: id 0x12345 gives 0x2345.
  KitEvent event = RawEvent(Handle(), WM_COMMAND,
                            (static_cast<std::uintptr_t>(CBN_DROPDOWN) << 16) | (NumberId() & 0xFFFF),
                            static_cast<std::intptr_t>(Handle()));
  event.object = this;
  Put(event);
}

// --- UIW_VT_LIST ---

UIW_VT_LIST::UIW_VT_LIST(const Region& region, std::uint32_t listFlags, std::uint32_t objectFlags)
    : ItemContainer(ID_VT_LIST, region, objectFlags) {
  SetClassFlags(listFlags);
}

UIW_VT_LIST::UIW_VT_LIST(const ObjectDefinition& definition) : ItemContainer(ID_VT_LIST, definition) {}

void UIW_VT_LIST::SetTopIndex(int index) {
  // The top index stays within the items, and at 0 when there are none.
  topIndex_ = std::clamp(index, 0, std::max(ItemCount() - 1, 0));
  NotifyPeer(CHANGE_VALUE);
}

// --- UIW_GROUP, UIW_TOOL_BAR ---

UIW_GROUP::UIW_GROUP(const Region& region, std::string_view title, std::uint32_t objectFlags)
    : ItemContainer(ID_GROUP, region, objectFlags) {
  SetText(title);
}

UIW_GROUP::UIW_GROUP(const ObjectDefinition& definition) : ItemContainer(ID_GROUP, definition) {}

UIW_TOOL_BAR::UIW_TOOL_BAR(const Region& region, std::uint32_t objectFlags)
    : UI_WINDOW_OBJECT(ID_TOOL_BAR, region, objectFlags) {}

}  // namespace kit
