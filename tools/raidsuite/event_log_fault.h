// Whether the machine's services can write their event records, for what svc list and
// svc boot print beside the services.
#pragma once

#include <optional>
#include <string>

namespace rs::tool {

// "the event log <path> cannot be written: <what stands there>" when something other than a
// file the services can append to stands at the Application log's place (a directory, a FIFO,
// a loop of links...); nullopt when it is a file, or missing (the first record makes it).
std::optional<std::string> event_log_fault();

}  // namespace rs::tool
