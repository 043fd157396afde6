#include "platform/system/display.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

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

// A Wayland display is the socket WAYLAND_DISPLAY names: an absolute path, or a name in
// XDG_RUNTIME_DIR (without which no Wayland client connects).
bool wayland_display_opens(const char* name) {
    std::string path = name;
    if (path.front() != '/') {
        const char* runtime = named("XDG_RUNTIME_DIR");
        if (runtime == nullptr) return false;
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool opened = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return opened;
}

}  // namespace

DisplayCheck check_display(int argc, char** argv) {
    const char* display = named("DISPLAY");
    std::string gone_wayland;
    if (const char* platform = chosen_platform(argc, argv)) {
        // "xcb" takes options after a colon ("xcb:..."); every other platform is the user's choice.
        if (std::strncmp(platform, "xcb", 3) != 0) return {DisplayState::usable, {}, {}};
    } else if (const char* wayland = named("WAYLAND_DISPLAY")) {
        if (wayland_display_opens(wayland)) return {DisplayState::usable, {}, {}};
        gone_wayland = wayland;
    }
    if (display == nullptr) {
        if (!gone_wayland.empty()) return {DisplayState::unreachable, {}, gone_wayland};
        return {DisplayState::none, {}, {}};
    }
    if (!x_display_opens(display)) return {DisplayState::unreachable, display, gone_wayland};
    return {DisplayState::usable, {}, {}};
}

std::string display_problem(const DisplayCheck& check) {
    if (check.state != DisplayState::unreachable) return "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    std::string tried;
    if (!check.name.empty()) tried = check.name + " (DISPLAY)";
    if (!check.wayland.empty()) tried += (tried.empty() ? "" : " or ") + check.wayland + " (WAYLAND_DISPLAY)";
    return "cannot open the display " + tried;
}

}  // namespace rs::sys
