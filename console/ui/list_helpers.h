// The choice in a named list (or combo box) of a screen-file window, and the caption of a
// device's property or progress window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kit {
class UIW_WINDOW;
}

// For the items 0 .. last_index writes 1 into flags[i] when the item is selected, else 0.
// -1 when the list is missing or has fewer items (the flags written stay), else 0.
int read_list_selection(kit::UIW_WINDOW* window, std::string_view list_name, std::uint8_t* flags,
                        int last_index);
// Clears the selected and current marks of every item, then marks the item at `index`
// current (mode 1), selected (mode 2) or both (mode 3). Nothing when the list is missing.
void select_list_item(kit::UIW_WINDOW* window, std::string_view list_name, int index, int mode);
// kind 1: the index of the current item; kind 2: of the first selected item; -1 when none.
int find_list_selection(kit::UIW_WINDOW* window, std::string_view list_name, int kind);

// A caption built from a device's inquiry text (vendor at byte 8, product at byte 17, both
// NUL-terminated there by the caller), with a value its owner keeps beside it.
class CaptionText {
 public:
  // kind 0: string 695; 1: string 696 with vendor, product and number; 4: string 696 as it
  // is; any other: "vendor - product, <device type name of the kind>".
  CaptionText(std::int32_t value, int kind, int number, const char* inquiry);

  std::int32_t value() const { return value_; }
  const std::string& text() const { return text_; }

 private:
  std::int32_t value_;
  std::string text_;
};
