#include "tools/raidsuite/event_log_fault.h"

#include <fcntl.h>

#include "platform/system/eventlog.h"
#include "platform/system/file_io.h"

namespace rs::tool {

std::optional<std::string> event_log_fault() {
    const std::string path = rs::sys::event_log_file();
    // Opened as the services open it to append, without making it.
    const std::string fault = rs::sys::open_fault(path, O_WRONLY | O_APPEND);
    if (fault.empty()) return std::nullopt;
    return "the event log " + path + " cannot be written: " + fault;
}

}  // namespace rs::tool
