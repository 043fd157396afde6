/*
 * Supplies the kit's standard object table and the lookups that search an object table or a user
 * table. Each standard row pairs an object id with Create<T>, which builds a new T from a
 * definition with new. Both lookups walk the rows in order until the TABLE_END sentinel, and the
 * first matching row wins.
 */
#include "platform/kit/user_table.h"

#include "platform/kit/button.h"
#include "platform/kit/decorations.h"
#include "platform/kit/list_objects.h"
#include "platform/kit/menu_objects.h"
#include "platform/kit/text_objects.h"
#include "platform/kit/window.h"

namespace kit {

namespace {

// One instantiation per class gives a plain function pointer that matches the CreateFunction
// signature.
template <class T>
UI_WINDOW_OBJECT* Create(const ObjectDefinition& definition) {
  return new T(definition);
}

// The last row carries TABLE_END in its id; the lookup stops there, so rows after it would never
// be reached.
constexpr ObjectTableRow kStandardTable[] = {
    {ID_BORDER, &Create<UIW_BORDER>, "UIW_BORDER", 0},
    {ID_BUTTON, &Create<UIW_BUTTON>, "UIW_BUTTON", 0},
    {ID_COMBO_BOX, &Create<UIW_COMBO_BOX>, "UIW_COMBO_BOX", 0},
    {ID_DATE, &Create<UIW_DATE>, "UIW_DATE", 0},
    {ID_GROUP, &Create<UIW_GROUP>, "UIW_GROUP", 0},
    {ID_ICON, &Create<UIW_ICON>, "UIW_ICON", 0},
    {ID_MAXIMIZE_BUTTON, &Create<UIW_MAXIMIZE_BUTTON>, "UIW_MAXIMIZE_BUTTON", 0},
    {ID_MINIMIZE_BUTTON, &Create<UIW_MINIMIZE_BUTTON>, "UIW_MINIMIZE_BUTTON", 0},
    {ID_POP_UP_ITEM, &Create<UIW_POP_UP_ITEM>, "UIW_POP_UP_ITEM", 0},
    {ID_POP_UP_MENU, &Create<UIW_POP_UP_MENU>, "UIW_POP_UP_MENU", 0},
    {ID_PROMPT, &Create<UIW_PROMPT>, "UIW_PROMPT", 0},
    {ID_PULL_DOWN_ITEM, &Create<UIW_PULL_DOWN_ITEM>, "UIW_PULL_DOWN_ITEM", 0},
    {ID_PULL_DOWN_MENU, &Create<UIW_PULL_DOWN_MENU>, "UIW_PULL_DOWN_MENU", 0},
    {ID_SCROLL_BAR, &Create<UIW_SCROLL_BAR>, "UIW_SCROLL_BAR", 0},
    {ID_STRING, &Create<UIW_STRING>, "UIW_STRING", 0},
    {ID_SYSTEM_BUTTON, &Create<UIW_SYSTEM_BUTTON>, "UIW_SYSTEM_BUTTON", 0},
    {ID_TEXT, &Create<UIW_TEXT>, "UIW_TEXT", 0},
    {ID_TITLE, &Create<UIW_TITLE>, "UIW_TITLE", 0},
    {ID_VT_LIST, &Create<UIW_VT_LIST>, "UIW_VT_LIST", 0},
    {ID_WINDOW, &Create<UIW_WINDOW>, "UIW_WINDOW", 0},
    {TABLE_END, nullptr, nullptr, 0},
};

}  // namespace

const ObjectTableRow* StandardObjectTable() { return kStandardTable; }

// A null table gives null. With duplicate ids, the earlier row is used.
CreateFunction FindCreateFunction(const ObjectTableRow* table, std::uint32_t id) {
  for (; table != nullptr && table->id != TABLE_END; ++table) {
    if (table->id == id) return table->create;
  }
  return nullptr;
}

// The sentinel is checked on the first word, reserved, not on the name. Rows with a null name are
// skipped, and names must match exactly, case included.
UserFunction FindUserFunction(const UserTableRow* table, std::string_view name) {
  for (; table != nullptr && table->reserved != TABLE_END; ++table) {
    if (table->name != nullptr && name == table->name) return table->function;
  }
  return nullptr;
}

}  // namespace kit
