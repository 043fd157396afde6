// The kit's sprintf: C conversions (%d %i %u %x %X %c %s %%, with flags, width and precision)
// and positional ones (%1$s, %2$d). Arguments are checked against the conversions, so a
// language string with an unexpected conversion can never read past its arguments.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace kit {

class FormatArg {
 public:
  FormatArg(int value) : value_(static_cast<std::int64_t>(value)) {}
  FormatArg(unsigned value) : value_(static_cast<std::int64_t>(value)) {}
  FormatArg(long value) : value_(static_cast<std::int64_t>(value)) {}
  FormatArg(long long value) : value_(static_cast<std::int64_t>(value)) {}
  FormatArg(unsigned long value) : value_(static_cast<std::int64_t>(value)) {}
  FormatArg(char value) : value_(value) {}
  FormatArg(const char* value) : value_(std::string_view(value ? value : "")) {}
  FormatArg(std::string_view value) : value_(value) {}
  FormatArg(const std::string& value) : value_(std::string_view(value)) {}

  const std::variant<std::int64_t, char, std::string_view>& Get() const { return value_; }

 private:
  std::variant<std::int64_t, char, std::string_view> value_;
};

// Formats; a conversion without a matching argument (missing, or a text where a number is
// asked) is written out literally instead of being read.
std::string Sprintf(std::string_view format, std::initializer_list<FormatArg> args);

// The conversions of a format in argument order, one letter each: 'd' for integers (d i u x X),
// 'c', 's'. Positional conversions are reported in position order. "%%" is not a conversion.
// The tests check the language strings with it, through the parser Sprintf uses.
std::string ConversionsForTests(std::string_view format);

}  // namespace kit
