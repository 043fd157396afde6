// What the property windows share: a value field set by name, a help topic and the end of a
// modal window that its caller deletes.
#pragma once

#include <string>
#include <string_view>

namespace kit {
class UIW_WINDOW;
}

// Sets the named field's text (cleared first, so the field redraws) and gives it the value
// palette; a field the window lacks is skipped.
void set_field_text(kit::UIW_WINDOW& window, std::string_view name, const std::string& text);
// WinHelp's topic `context` of `file`, owned by the window manager's window.
void show_help_topic(const char* file, int context);
// Takes a modal window out of the window manager unless it already left.
void close_modal(kit::UIW_WINDOW& window);
// Runs a modal window already in the window manager until OK (14001) or until it leaves;
// help (1009) shows the topic and waits again. Then close_modal.
void run_until_closed(kit::UIW_WINDOW& window, const char* help_file, int help_context);
