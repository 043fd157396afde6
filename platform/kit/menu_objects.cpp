/*
 * Builds each menu class from a screen-file definition, giving the base its own object-table id.
 */
#include "platform/kit/menu_objects.h"

namespace kit {

UIW_PULL_DOWN_MENU::UIW_PULL_DOWN_MENU(const ObjectDefinition& definition)
    : UI_WINDOW_OBJECT(ID_PULL_DOWN_MENU, definition) {}

UIW_PULL_DOWN_ITEM::UIW_PULL_DOWN_ITEM(const ObjectDefinition& definition)
    : MenuItem(ID_PULL_DOWN_ITEM, definition) {}

// The pop-up menu derives from MenuItem, so it also answers IsSeparator and HasSubmenu.
UIW_POP_UP_ITEM::UIW_POP_UP_ITEM(const ObjectDefinition& definition) : MenuItem(ID_POP_UP_ITEM, definition) {}

UIW_POP_UP_MENU::UIW_POP_UP_MENU(const ObjectDefinition& definition) : MenuItem(ID_POP_UP_MENU, definition) {}

}  // namespace kit
