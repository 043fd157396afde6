// Menus: a window's menu bar (UIW_PULL_DOWN_MENU) holds UIW_PULL_DOWN_ITEMs, each of which
// drops down its UIW_POP_UP_ITEM children; an item with children opens a submenu.
// UIW_POP_UP_MENU is a free-standing container of items.
#pragma once

#include "platform/kit/window_object.h"

namespace kit {

// Menu item flags (class flags of an item).
inline constexpr std::uint32_t MNIF_SEPARATOR = 0x800;

class UIW_PULL_DOWN_MENU : public UI_WINDOW_OBJECT {
 public:
  explicit UIW_PULL_DOWN_MENU(const ObjectDefinition& definition);
};

// Base of both item kinds: choosing puts the item's value (or calls its user function).
class MenuItem : public UI_WINDOW_OBJECT {
 public:
  using UI_WINDOW_OBJECT::UI_WINDOW_OBJECT;

  bool IsSeparator() const { return (ClassFlags() & MNIF_SEPARATOR) != 0; }
  bool HasSubmenu() const { return !Children().empty(); }
};

class UIW_PULL_DOWN_ITEM : public MenuItem {
 public:
  explicit UIW_PULL_DOWN_ITEM(const ObjectDefinition& definition);
};

class UIW_POP_UP_ITEM : public MenuItem {
 public:
  explicit UIW_POP_UP_ITEM(const ObjectDefinition& definition);
};

class UIW_POP_UP_MENU : public MenuItem {
 public:
  explicit UIW_POP_UP_MENU(const ObjectDefinition& definition);
};

}  // namespace kit
