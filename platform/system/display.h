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
    unreachable,  // DISPLAY or WAYLAND_DISPLAY names a display that cannot be opened, none can
};

struct DisplayCheck {
    DisplayState state = DisplayState::none;
    std::string name;     // the X display tried (DISPLAY), for unreachable
    std::string wayland;  // the Wayland display tried (WAYLAND_DISPLAY), for unreachable
};

// usable when the Wayland display of WAYLAND_DISPLAY takes a connection, when the user chose the
// toolkit's platform (QT_QPA_PLATFORM, or the toolkit's own "-platform NAME" argument;
// offscreen serves tests and screenshots) other than X, or when the X display of DISPLAY opens;
// each is tried by opening a connection to it and closing it again. A WAYLAND_DISPLAY left
// behind by a desktop session that has gone is no display: the toolkit would abort on it.
DisplayCheck check_display(int argc, char** argv);

// The line a program says when check_display found no display to use: "no display (neither
// DISPLAY nor WAYLAND_DISPLAY is set)", "cannot open the display :97 (DISPLAY)", "cannot open
// the display wayland-0 (WAYLAND_DISPLAY)" or "cannot open the display :97 (DISPLAY) or
// wayland-0 (WAYLAND_DISPLAY)".
std::string display_problem(const DisplayCheck& check);

}  // namespace rs::sys
