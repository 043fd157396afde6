// Whether a GUI program has somewhere to show its windows. The toolkit aborts the program when
// it finds no platform to start on, so the programs ask first and end with words of their own.
#pragma once

namespace rs::sys {

// True when DISPLAY or WAYLAND_DISPLAY names a display, or the user chose the toolkit's
// platform (QT_QPA_PLATFORM, or the toolkit's own "-platform NAME" argument; offscreen serves
// tests and screenshots).
bool display_available(int argc, char** argv);

}  // namespace rs::sys
