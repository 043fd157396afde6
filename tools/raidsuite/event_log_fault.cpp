#include "tools/raidsuite/event_log_fault.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/eventlog.h"
#include "platform/system/file_io.h"

namespace rs::tool {

std::optional<std::string> event_log_fault() {
    const std::string path = rs::sys::event_log_file();
    // Opened as the services open it to append, without making it.
    const int fd = rs::sys::open_regular(path, O_WRONLY | O_APPEND);
    if (fd >= 0) {
        ::close(fd);
        return std::nullopt;
    }
    if (errno == ENOENT) return std::nullopt;
    return "the event log " + path + " cannot be written: " + rs::sys::open_error_text(errno);
}

}  // namespace rs::tool
