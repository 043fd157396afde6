// The process's limit of open descriptors (RLIMIT_NOFILE).
#pragma once

#include <cstdint>

namespace rs::sys {

// Raises the limit to the most the system allows the process (its hard limit), so that a
// server takes as many clients as the machine lets it; answers the limit now in force.
std::uint64_t raise_descriptor_limit();

// The limit in force now; it may have been changed from outside the process.
std::uint64_t descriptor_limit();

}  // namespace rs::sys
