/*
 * Builds prompts, one-line strings, multi-line texts and integer fields, either at coordinates
 * given in code or from a screen-file definition. Objects built in code get a region FIELD_HEIGHT
 * pixels high. A string cuts every text it is given to its maximum length. An integer field keeps
 * a parsed value beside the text it shows, and accepts edited text only when the whole text parses
 * as a number.
 */
#include "platform/kit/text_objects.h"

#include <algorithm>
#include <charconv>

#include "platform/kit/language.h"

namespace kit {

// The right edge is left plus 8 pixels per byte of text: "Name:" (5 bytes) at left 20 gives right
// 60.
UIW_PROMPT::UIW_PROMPT(int left, int top, std::string_view text, std::uint32_t objectFlags)
    : UI_WINDOW_OBJECT(ID_PROMPT, Region{left, top, left + 8 * static_cast<int>(text.size()), top + FIELD_HEIGHT - 1},
                       objectFlags) {
  SetText(text);
}

UIW_PROMPT::UIW_PROMPT(const ObjectDefinition& definition) : UI_WINDOW_OBJECT(ID_PROMPT, definition) {}

// A negative width is clamped to 0, which gives right = left - 1 and a Region::Width of 0.
UIW_STRING::UIW_STRING(int left, int top, int width, std::string_view text, int maxLength,
                       std::uint32_t stringFlags, std::uint32_t objectFlags, UserFunction userFunction)
    : UI_WINDOW_OBJECT(ID_STRING, Region{left, top, left + std::max(width, 0) - 1, top + FIELD_HEIGHT - 1}, objectFlags),
      maxLength_(maxLength > 0 ? maxLength : 0) {
  SetClassFlags(stringFlags);
  SetUserFunction(userFunction);
  SetText(text);
}

UIW_STRING::UIW_STRING(const ObjectDefinition& definition)
    : UI_WINDOW_OBJECT(ID_STRING, definition), maxLength_(definition.maxLength > 0 ? definition.maxLength : 0) {
  SetText(definition.text);
}

void UIW_STRING::SetText(std::string_view text) {
  // A maxLength_ of 0 (also what a negative maximum becomes) leaves the text whole; otherwise the
  // text is cut to the byte count that Utf8Prefix gives for maxLength_.
  if (maxLength_ > 0) text = text.substr(0, Utf8Prefix(text, static_cast<std::size_t>(maxLength_)));
  UI_WINDOW_OBJECT::SetText(text);
}

UIW_TEXT::UIW_TEXT(const ObjectDefinition& definition) : UI_WINDOW_OBJECT(ID_TEXT, definition) {}

UIW_INTEGER::UIW_INTEGER(int left, int top, int width, std::int32_t value, std::uint32_t objectFlags)
    : UI_WINDOW_OBJECT(ID_INTEGER, Region{left, top, left + std::max(width, 0) - 1, top + FIELD_HEIGHT - 1}, objectFlags) {
  SetInteger(value);
}

UIW_INTEGER::UIW_INTEGER(const ObjectDefinition& definition) : UI_WINDOW_OBJECT(ID_INTEGER, definition) {
  // The definition's text goes through the edit path, so text that is not a number leaves the
  // value at 0 and sets no text.
  EditedText(definition.text);
}

void UIW_INTEGER::SetInteger(std::int32_t value) {
  integer_ = value;
  // Unlike EditedText, this path notifies the peer with CHANGE_VALUE.
  UI_WINDOW_OBJECT::SetText(std::to_string(value));
  NotifyPeer(CHANGE_VALUE);
}

// Only spaces are trimmed: "  42 " stores 42 and shows "42". "4x" fails because from_chars stops
// at the 'x'; an empty text fails; "3000000000" fails as out of range. Each failure keeps the old
// value and text.
void UIW_INTEGER::EditedText(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc() && end == text.data() + text.size() && !text.empty()) {
    integer_ = value;
    UI_WINDOW_OBJECT::SetText(text);
  }
}

}  // namespace kit
