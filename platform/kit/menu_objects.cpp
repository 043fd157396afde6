#include "platform/kit/menu_objects.h"

namespace kit {

UIW_PULL_DOWN_MENU::UIW_PULL_DOWN_MENU(std::uint32_t objectFlags)
    : UI_WINDOW_OBJECT(ID_PULL_DOWN_MENU, Region{}, objectFlags) {}

UIW_PULL_DOWN_MENU::UIW_PULL_DOWN_MENU(const ObjectDefinition& definition)
    : UI_WINDOW_OBJECT(ID_PULL_DOWN_MENU, definition) {}

UIW_PULL_DOWN_ITEM::UIW_PULL_DOWN_ITEM(std::string_view text, std::uint32_t objectFlags, int value)
    : MenuItem(ID_PULL_DOWN_ITEM, Region{}, objectFlags) {
  SetText(text);
  SetValue(value);
}

UIW_PULL_DOWN_ITEM::UIW_PULL_DOWN_ITEM(const ObjectDefinition& definition)
    : MenuItem(ID_PULL_DOWN_ITEM, definition) {}

UIW_POP_UP_ITEM::UIW_POP_UP_ITEM(std::string_view text, std::uint32_t itemFlags, std::uint32_t objectFlags, int value)
    : MenuItem(ID_POP_UP_ITEM, Region{}, objectFlags) {
  SetText(text);
  SetClassFlags(itemFlags);
  SetValue(value);
}

UIW_POP_UP_ITEM::UIW_POP_UP_ITEM(const ObjectDefinition& definition) : MenuItem(ID_POP_UP_ITEM, definition) {}

UIW_POP_UP_MENU::UIW_POP_UP_MENU(std::uint32_t objectFlags) : MenuItem(ID_POP_UP_MENU, Region{}, objectFlags) {}

UIW_POP_UP_MENU::UIW_POP_UP_MENU(const ObjectDefinition& definition) : MenuItem(ID_POP_UP_MENU, definition) {}

}  // namespace kit
