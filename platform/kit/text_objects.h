// Text objects: prompts (static texts), one-line strings, multi-line texts, integer fields.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/kit/window_object.h"

namespace kit {

// String flags (class flags of a string).
inline constexpr std::uint32_t STF_PASSWORD = 0x0100;  // characters are hidden
inline constexpr std::uint32_t STF_READ_ONLY = 0x0200;

inline constexpr int FIELD_HEIGHT = 20;  // height of a text field built in code, in pixels

class UIW_PROMPT : public UI_WINDOW_OBJECT {
 public:
  UIW_PROMPT(int left, int top, std::string_view text, std::uint32_t objectFlags = 0);
  explicit UIW_PROMPT(const ObjectDefinition& definition);
};

// One-line input. Enter calls the user function with L_SELECT (Activate).
class UIW_STRING : public UI_WINDOW_OBJECT {
 public:
  // maxLength 0 = unlimited.
  UIW_STRING(int left, int top, int width, std::string_view text, int maxLength,
             std::uint32_t stringFlags, std::uint32_t objectFlags, UserFunction userFunction = nullptr);
  explicit UIW_STRING(const ObjectDefinition& definition);

  int MaxLength() const { return maxLength_; }
  bool Hidden() const { return (ClassFlags() & STF_PASSWORD) != 0; }
  // Cut to MaxLength() characters (bytes of UTF-8 never split).
  void SetText(std::string_view text) override;
  // Typing in the native field reports the new text here (no events).
  void EditedText(std::string_view text) { SetText(text); }

 private:
  int maxLength_;
};

// Multi-line, read-only display of a long text; CR/LF kept.
class UIW_TEXT : public UI_WINDOW_OBJECT {
 public:
  explicit UIW_TEXT(const ObjectDefinition& definition);
  std::size_t Length() const { return Text().size(); }
};

// An integer field.
class UIW_INTEGER : public UI_WINDOW_OBJECT {
 public:
  UIW_INTEGER(int left, int top, int width, std::int32_t value, std::uint32_t objectFlags = 0);
  explicit UIW_INTEGER(const ObjectDefinition& definition);

  std::int32_t Integer() const { return integer_; }
  void SetInteger(std::int32_t value);
  // The native field reports edits here; text that is not a number keeps the old value.
  void EditedText(std::string_view text);

 private:
  std::int32_t integer_ = 0;
};

}  // namespace kit
