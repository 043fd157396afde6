// UIW_BUTTON: push buttons, radio buttons, check boxes, bitmap buttons, and the entries of
// combo boxes and lists.
#pragma once

#include <string>
#include <string_view>

#include "platform/kit/window_object.h"

namespace kit {

// Button flags (class flags of a button). The console's values 0x260, 0x220, 0x340 and 32
// read naturally under these bits.
inline constexpr std::uint32_t BTF_SEND_VALUE = 0x020;   // put the value when pressed
inline constexpr std::uint32_t BTF_STICKY = 0x040;       // keeps a selected state (selectable item)
inline constexpr std::uint32_t BTF_CHECK_BOX = 0x080;
inline constexpr std::uint32_t BTF_RADIO_BUTTON = 0x100;
inline constexpr std::uint32_t BTF_BITMAP_ONLY = 0x200;  // no text drawn
// The keys of a window's buttons (UIW_WINDOW::Event): Escape presses the escape button; Enter
// presses the default button when the focus is on no push button and no field that takes
// Enter itself.
inline constexpr std::uint32_t BTF_DEFAULT = 0x400;
inline constexpr std::uint32_t BTF_ESCAPE = 0x800;
inline constexpr std::uint32_t BTF_CHECK_STYLE = 0x0A0;  // check boxes built in code
inline constexpr std::uint32_t BTF_RADIO_STYLE = 0x160;  // radio buttons built in code

// Height of a button built in code, in pixels.
inline constexpr int BUTTON_HEIGHT = 24;

class UIW_BUTTON : public UI_WINDOW_OBJECT {
 public:
  // Width 0 (a region 0 wide) sizes the button to its content: the backend decides.
  UIW_BUTTON(int left, int top, int width, std::string_view text, std::uint32_t buttonFlags,
             std::uint32_t objectFlags, UserFunction userFunction = nullptr, int value = 0,
             std::string bitmapName = {});
  explicit UIW_BUTTON(const ObjectDefinition& definition);

  bool IsRadio() const { return (ClassFlags() & BTF_RADIO_BUTTON) != 0; }
  bool IsCheckBox() const { return (ClassFlags() & BTF_CHECK_BOX) != 0; }
  // A button of its own that presses (no radio, check box or entry of a list or combo box).
  bool IsPushButton() const;
  bool Selected() const { return HasStatus(WOS_SELECTED); }
  // Sets or clears the selected mark and tells the peer.
  void SetSelected(bool selected);

  // Pressing: a radio button becomes selected and its radio siblings lose the mark; a check
  // box toggles; then the user function or the value event (UI_WINDOW_OBJECT::Activate).
  void Activate() override;
};

}  // namespace kit
