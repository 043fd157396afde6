// Helpers the console's windows share: items enabled by name, bitmaps of the screen file,
// prompt palettes, the boxes of adapter notices and confirmations, and the end of the session.
#pragma once

#include <memory>
#include <string_view>

namespace kit {
class UI_WINDOW_OBJECT;
class UIW_WINDOW;
struct KitEvent;
}  // namespace kit
class RaidWindowManager;

// Enables or disables the child object of that name (nothing when there is none). Enabling
// clears its non-selectable flag; disabling sets it (non_selectable_form) or only greys the
// item in its native menu.
void enable_item(kit::UIW_WINDOW* window, std::string_view name, bool enable, bool non_selectable_form);

// Gives the object the bitmap of that name from the screen file's bitmap directory (a
// missing bitmap changes nothing); redisplays it when asked.
void load_screen_bitmap(kit::UI_WINDOW_OBJECT* object, std::string_view bitmap_name, bool redisplay);

// Palette kinds 1 and 4: prompts in magenta; 2, 3, 6 and 7: prompts in blue; others unchanged.
void set_palette_map(kit::UI_WINDOW_OBJECT* object, int kind);
// Kind 4 for every prompt or text child whose name contains "RAID_PRM_"; answers the number
// of children looked at.
int apply_prompt_palettes(kit::UIW_WINDOW* window);

// The "Please wait" notice "START_WINDOW" with the language string `text`, centred and shown
// until the caller takes it out of the window manager; null without a window manager.
std::unique_ptr<kit::UIW_WINDOW> show_start_window(int text);

// The box of an adapter notice event (27501 .. 27518), then a redisplay of the front window;
// 27541 .. 27550 only redisplay it; other events show and redraw nothing.
void show_adapter_notice(RaidWindowManager* windows, const kit::KitEvent& event);
// Whether show_adapter_notice shows or redraws anything for the event.
bool is_adapter_notice(const kit::KitEvent& event);

// "You have chosen <subject>. Continue?" with OK and Cancel (Cancel the default): 14001 for
// OK, 14002 otherwise.
int confirm_box(kit::UIW_WINDOW* window, const char* subject, const char* caption);

// Ends the server session: with a window (the main window exists) the server list closes it;
// without (start-up failures) the local layer gives up its full-access hold. Then the
// single-instance semaphore is given up.
void close_session(kit::UIW_WINDOW* window);
