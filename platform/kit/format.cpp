/*
 * Formats by scanning the text once: plain characters are copied, "%%" becomes '%', and each other
 * '%' goes to ParseSpec, which reads an optional "N$" position, then flags, width, precision and
 * length modifiers, and names the conversion. Convert checks the argument's held type against that
 * conversion and builds a snprintf directive that always uses 64-bit integer lengths. A conversion
 * that is unknown, has no argument or gets the wrong kind of argument is copied out exactly as
 * written. ConversionsForTests runs the same parser to list the conversions without formatting
 * anything.
 */
#include "platform/kit/format.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace kit {

namespace {

struct Spec {
  std::size_t end = 0;      // index just past the conversion
  // Set from the "N$" prefix only; a conversion without it takes the next argument in order.
  int position = 0;         // 1-based for "%N$", 0 for the next argument
  std::string flags;        // flags, width and precision, ready for snprintf
  char conversion = 0;      // 0 when the text after '%' is not a conversion we know
};

// Parses the conversion that starts at format[at] == '%'.
Spec ParseSpec(std::string_view format, std::size_t at) {
  Spec spec;
  std::size_t i = at + 1;
  // "%N$": digits followed by '$'.
  std::size_t digits = i;
  while (digits < format.size() && format[digits] >= '0' && format[digits] <= '9') ++digits;
  // A leading '0' is not a position: "%0$" is rejected and "%05d" keeps its 0 as the zero-pad
  // flag.
  if (digits > i && digits < format.size() && format[digits] == '$' && format[i] != '0') {
    // A position too large for an int names no argument: it is written out like one past the end.
    if (std::from_chars(format.data() + i, format.data() + digits, spec.position).ec != std::errc()) {
      // INT32_MAX becomes index INT32_MAX - 1, which lies past any argument list, so the
      // conversion is written out literally.
      spec.position = INT32_MAX;
    }
    i = digits + 1;
  }
  const std::size_t start = i;
  while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) ++i;
  while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
  if (i < format.size() && format[i] == '.') {
    ++i;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
  }
  // Flags, width and precision are passed to snprintf unchanged; a '*' width is not read, so "%*d"
  // ends with no conversion and is copied as text.
  spec.flags.assign(format.substr(start, i - start));
  // Length modifiers carry no meaning here: every integer argument is 64-bit.
  while (i < format.size() && std::string_view("hlLqjzt").find(format[i]) != std::string_view::npos) ++i;
  if (i < format.size() && std::string_view("diuxXcs").find(format[i]) != std::string_view::npos) {
    spec.conversion = format[i];
    spec.end = i + 1;
  } else {
    // With no known conversion letter, end stops at the first unread character. A lone '%' at the
    // end of the format gives end = at + 1, so it is copied as "%".
    spec.end = i;
  }
  return spec;
}

bool Convert(const Spec& spec, const FormatArg* arg, std::string& out) {
  // A null argument means the index was past the list, and the caller then copies the directive
  // literally.
  if (arg == nullptr) return false;
  char buffer[512];
  const std::string directive = "%" + spec.flags;
  int written = -1;
  const auto& value = arg->Get();
  switch (spec.conversion) {
    case 'd':
    case 'i': {
      std::int64_t number = 0;
      if (const auto* n = std::get_if<std::int64_t>(&value)) {
        number = *n;
      } else if (const auto* c = std::get_if<char>(&value)) {
        // A char argument given to %d prints its numeric code.
        number = *c;
      } else {
        return false;
      }
      // "ll" is appended to the user's flags so that the 64-bit value matches the directive
      // whatever length modifier the format had.
      written = std::snprintf(buffer, sizeof buffer, (directive + "lld").c_str(), static_cast<long long>(number));
      break;
    }
    case 'u':
    case 'x':
    case 'X': {
      std::uint64_t number = 0;
      if (const auto* n = std::get_if<std::int64_t>(&value)) {
        // A negative 32-bit value prints as its unsigned 32-bit form, as in C.
        number = *n >= INT32_MIN && *n < 0 ? static_cast<std::uint32_t>(*n) : static_cast<std::uint64_t>(*n);
      } else if (const auto* c = std::get_if<char>(&value)) {
        number = static_cast<unsigned char>(*c);
      } else {
        return false;
      }
      const std::string conversion = std::string("ll") + spec.conversion;
      written = std::snprintf(buffer, sizeof buffer, (directive + conversion).c_str(),
                              static_cast<unsigned long long>(number));
      break;
    }
    case 'c': {
      char c = 0;
      if (const auto* ch = std::get_if<char>(&value)) {
        c = *ch;
      } else if (const auto* n = std::get_if<std::int64_t>(&value)) {
        c = static_cast<char>(*n);
      } else {
        return false;
      }
      written = std::snprintf(buffer, sizeof buffer, (directive + "c").c_str(), c);
      break;
    }
    case 's': {
      const auto* text = std::get_if<std::string_view>(&value);
      if (text == nullptr) return false;
      // The copy supplies the terminating zero that snprintf needs and a string_view does not
      // guarantee.
      const std::string copy(*text);
      // Long texts would not fit the buffer; plain %s needs no snprintf.
      if (spec.flags.empty()) {
        out += copy;
        return true;
      }
      // The first call only measures the result; the second writes it into a string one byte
      // longer for the terminator, which is then dropped.
      const int length = std::snprintf(nullptr, 0, (directive + "s").c_str(), copy.c_str());
      if (length < 0) return false;
      std::string formatted(static_cast<std::size_t>(length) + 1, '\0');
      std::snprintf(formatted.data(), formatted.size(), (directive + "s").c_str(), copy.c_str());
      formatted.pop_back();
      out += formatted;
      return true;
    }
    default:
      return false;
  }
  if (written < 0) return false;
  // snprintf returns the full length it wanted, so the append is capped at the 511 characters the
  // buffer holds.
  out.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(written), sizeof buffer - 1));
  return true;
}

}  // namespace

std::string Sprintf(std::string_view format, std::initializer_list<FormatArg> args) {
  // Pointers into the initializer list let each conversion reach any argument by index, both for
  // positional and for sequential ones.
  const std::vector<const FormatArg*> list = [&] {
    std::vector<const FormatArg*> pointers;
    for (const FormatArg& arg : args) pointers.push_back(&arg);
    return pointers;
  }();
  std::string out;
  std::size_t next = 0;
  for (std::size_t at = 0; at < format.size();) {
    if (format[at] != '%') {
      out += format[at++];
      continue;
    }
    if (at + 1 < format.size() && format[at + 1] == '%') {
      out += '%';
      at += 2;
      continue;
    }
    const Spec spec = ParseSpec(format, at);
    if (spec.conversion == 0) {
      out.append(format.substr(at, spec.end - at));
      at = spec.end;
      continue;
    }
    // Only sequential conversions advance next. In "%2$s %s", the plain %s therefore takes the
    // first argument.
    const std::size_t index = spec.position > 0 ? static_cast<std::size_t>(spec.position - 1) : next++;
    const FormatArg* arg = index < list.size() ? list[index] : nullptr;
    // A failed conversion still uses up its argument. Sprintf("%d %s", {"a", "b"}) gives "%d b".
    if (!Convert(spec, arg, out)) out.append(format.substr(at, spec.end - at));
    at = spec.end;
  }
  return out;
}

std::string ConversionsForTests(std::string_view format) {
  // Maps d, i, u, x and X to 'd', which matches the integer kinds FormatArg stores.
  const auto letter = [](char conversion) { return conversion == 'c' || conversion == 's' ? conversion : 'd'; };
  std::vector<std::pair<int, char>> positional;
  std::string sequential;
  for (std::size_t at = 0; at < format.size();) {
    if (format[at] != '%') {
      ++at;
      continue;
    }
    if (at + 1 < format.size() && format[at + 1] == '%') {
      at += 2;
      continue;
    }
    const Spec spec = ParseSpec(format, at);
    if (spec.conversion != 0) {
      if (spec.position > 0) {
        positional.emplace_back(spec.position, letter(spec.conversion));
      } else {
        sequential += letter(spec.conversion);
      }
    }
    // Moving on by at least one character guarantees that the loop always makes progress.
    at = std::max(spec.end, at + 1);
  }
  if (positional.empty()) return sequential;
  // Pairs sort by position, so "%2$s %1$d %c" gives "ds" followed by the sequential "c", which is
  // "dsc". A position used twice is listed twice.
  std::sort(positional.begin(), positional.end());
  std::string letters;
  for (const auto& [position, letter] : positional) letters += letter;
  return letters + sequential;
}

}  // namespace kit
