/*
 * Gives each window decoration class, the icon and the date object their constructors, which only
 * pass the class's own ID_ kind and any screen-file definition to UI_WINDOW_OBJECT.
 */
#include "platform/kit/decorations.h"

namespace kit {

UIW_BORDER::UIW_BORDER(const ObjectDefinition& definition) : UI_WINDOW_OBJECT(ID_BORDER, definition) {}

UIW_TITLE::UIW_TITLE(const ObjectDefinition& definition) : UI_WINDOW_OBJECT(ID_TITLE, definition) {}

UIW_MAXIMIZE_BUTTON::UIW_MAXIMIZE_BUTTON(const ObjectDefinition& definition)
    : UI_WINDOW_OBJECT(ID_MAXIMIZE_BUTTON, definition) {}

// Only the minimize and system buttons can also be built without a definition, from the kind
// alone.
UIW_MINIMIZE_BUTTON::UIW_MINIMIZE_BUTTON() : UI_WINDOW_OBJECT(ID_MINIMIZE_BUTTON) {}
UIW_MINIMIZE_BUTTON::UIW_MINIMIZE_BUTTON(const ObjectDefinition& definition)
    : UI_WINDOW_OBJECT(ID_MINIMIZE_BUTTON, definition) {}

UIW_SYSTEM_BUTTON::UIW_SYSTEM_BUTTON() : UI_WINDOW_OBJECT(ID_SYSTEM_BUTTON) {}
UIW_SYSTEM_BUTTON::UIW_SYSTEM_BUTTON(const ObjectDefinition& definition)
    : UI_WINDOW_OBJECT(ID_SYSTEM_BUTTON, definition) {}

UIW_ICON::UIW_ICON(const ObjectDefinition& definition) : UI_WINDOW_OBJECT(ID_ICON, definition) {}

UIW_DATE::UIW_DATE(const ObjectDefinition& definition) : UI_WINDOW_OBJECT(ID_DATE, definition) {}

}  // namespace kit
