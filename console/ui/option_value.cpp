/*
 * Walks the line one blank-ended word at a time; the first word equal to the option decides the
 * answer, even with an empty value.
 */
#include "console/ui/option_value.h"

bool get_option_value(std::string_view command_line, std::string_view option, std::string& out) {
  out.clear();
  std::size_t start = 0;
  while (start <= command_line.size()) {
    const std::size_t blank = command_line.find(' ', start);
    if (blank == std::string_view::npos) break;  // the last word is never an option
    if (command_line.substr(start, blank - start) == option) {
      const std::size_t value_start = blank + 1;
      const std::size_t value_end = command_line.find(' ', value_start);
      // For "-server NAME -x": the blank at 7 ends the word, the value runs from 8 to the blank at
      // 12, so out is "NAME".
      out = std::string(command_line.substr(value_start, value_end == std::string_view::npos
                                                             ? std::string_view::npos
                                                             : value_end - value_start));
      return !out.empty();
    }
    start = blank + 1;
  }
  return false;
}
