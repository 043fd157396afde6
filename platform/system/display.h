// Whether a GUI program has somewhere to show its windows. The toolkit aborts the program when
// it finds no platform to start on, or when the X display it is given cannot be opened (a
// display that is set but not there, as with a broken ssh X forwarding), so the programs ask
// first and end with words of their own.
#pragma once

#include <string>

namespace rs::sys {

enum class DisplayState {
    usable,       // a display to use, or a platform the user chose
    none,         // neither DISPLAY nor WAYLAND_DISPLAY is set
    unreachable,  // DISPLAY names an X display that cannot be opened
};

struct DisplayCheck {
    DisplayState state = DisplayState::none;
    std::string name;  // the X display tried, for unreachable
};

// usable when WAYLAND_DISPLAY names a display, when the user chose the toolkit's platform
// (QT_QPA_PLATFORM, or the toolkit's own "-platform NAME" argument; offscreen serves tests and
// screenshots) other than X, or when the X display of DISPLAY opens; X is tried by opening a
// connection to it and closing it again.
DisplayCheck check_display(int argc, char** argv);

// The line a program says when check_display found no display to use: "no display (neither
// DISPLAY nor WAYLAND_DISPLAY is set)" or "cannot open the display :97 (DISPLAY)".
std::string display_problem(const DisplayCheck& check);

}  // namespace rs::sys
