/*
 * Builds buttons either from code or from a screen-file definition, and sets what pressing does to
 * their selected mark before the base activation runs. Radio buttons clear the mark on every radio
 * sibling of the same parent, and check boxes toggle theirs.
 */
#include "platform/kit/button.h"

#include <algorithm>

namespace kit {

// Negative widths clamp to 0, giving right = left - 1, the zero-wide region that sizes the button
// to its content.
UIW_BUTTON::UIW_BUTTON(int left, int top, int width, std::string_view text, std::uint32_t buttonFlags,
                       std::uint32_t objectFlags, UserFunction userFunction, int value, std::string bitmapName)
    : UI_WINDOW_OBJECT(ID_BUTTON, Region{left, top, left + std::max(width, 0) - 1, top + BUTTON_HEIGHT - 1},
                       objectFlags) {
  SetText(text);
  SetClassFlags(buttonFlags);
  SetUserFunction(userFunction);
  SetValue(value);
  SetBitmapName(std::move(bitmapName));
}

UIW_BUTTON::UIW_BUTTON(const ObjectDefinition& definition) : UI_WINDOW_OBJECT(ID_BUTTON, definition) {}

bool UIW_BUTTON::IsPushButton() const {
  const bool entry = Parent() != nullptr && (Parent()->Kind() == ID_VT_LIST || Parent()->Kind() == ID_COMBO_BOX);
  return !IsRadio() && !IsCheckBox() && !entry;
}

void UIW_BUTTON::SetSelected(bool selected) {
  if (selected) {
    AddStatus(WOS_SELECTED);
  } else {
    ClearStatus(WOS_SELECTED);
  }
}

void UIW_BUTTON::Activate() {
  if (!Selectable()) return;
  if (IsRadio()) {
    if (Parent() != nullptr) {
      // Non-button siblings fail the cast and are skipped.
      for (UI_WINDOW_OBJECT* sibling : Parent()->Children()) {
        auto* radio = dynamic_cast<UIW_BUTTON*>(sibling);
        if (radio != nullptr && radio != this && radio->IsRadio()) radio->SetSelected(false);
      }
    }
    SetSelected(true);
  } else if (IsCheckBox()) {
    SetSelected(!Selected());
  }
  UI_WINDOW_OBJECT::Activate();
}

}  // namespace kit
