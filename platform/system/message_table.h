// A program's own message table: the texts its event ids stand for, as a message compiler
// would have built them into the executable. Each program registers its table once at start;
// ReportEvent renders its records from it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/system/win32_types.h"

namespace rs::sys {

struct MessageEntry {
    DWORD id;
    const char* text;
};

// Adds entries to this process's table (a later entry for the same id replaces the earlier).
void add_message_table(const MessageEntry* entries, std::size_t count);
template <std::size_t N>
void add_message_table(const MessageEntry (&entries)[N]) {
    add_message_table(entries, N);
}
// The text of an id, or nullptr.
const char* find_message(DWORD id);

// Renders a message text on one line: %1..%99 (with an optional !fmt! suffix, ignored) take
// the insertion strings, %n, CR and LF become one " / " separator (runs collapse, none at the
// ends), %t and tabs a space, %% a percent sign, %0 ends the text.
std::string render_message(const std::string& text, const std::vector<std::string>& strings);

}  // namespace rs::sys
