#include "platform/system/display.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace rs::sys {
namespace {

const char* named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// The platform the user chose for the toolkit, or nullptr. The toolkit takes its options
// with one dash or two.
const char* chosen_platform(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return argv[i + 1];
    }
    return named("QT_QPA_PLATFORM");
}

bool x_display_opens(const char* name) {
    xcb_connection_t* connection = xcb_connect(name, nullptr);
    const bool opened = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return opened;
}

}  // namespace

DisplayCheck check_display(int argc, char** argv) {
    const char* display = named("DISPLAY");
    if (const char* platform = chosen_platform(argc, argv)) {
        // "xcb" takes options after a colon ("xcb:..."); every other platform is the user's choice.
        if (std::strncmp(platform, "xcb", 3) != 0) return {DisplayState::usable, {}};
    } else if (named("WAYLAND_DISPLAY") != nullptr) {
        return {DisplayState::usable, {}};
    }
    if (display == nullptr) return {DisplayState::none, {}};
    if (!x_display_opens(display)) return {DisplayState::unreachable, display};
    return {DisplayState::usable, {}};
}

std::string display_problem(const DisplayCheck& check) {
    if (check.state == DisplayState::unreachable) return "cannot open the display " + check.name + " (DISPLAY)";
    return "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
}

}  // namespace rs::sys
