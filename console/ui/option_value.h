// The console's command-line options ("-server NAME", "-password TEXT").
#pragma once

#include <string>
#include <string_view>

// The value of `option` on the command line: the line is read as words separated by single
// blanks; a word is the option only when it equals `option` exactly and a blank follows it,
// and its value is the next word. Answers true with the value in `out`, or false with `out`
// empty (also for an empty value, such as after two blanks). The last word of the line is
// never taken as an option.
bool get_option_value(std::string_view command_line, std::string_view option, std::string& out);
