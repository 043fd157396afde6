// (internal) What the manager hands a service process it starts, in its environment: the name
// of the service entry, the descriptor of the inherited service lock, and the start arguments.
// The dispatcher takes them out of the environment, so the service's own children do not see
// them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rs::service::detail {

constexpr const char* kEnvServiceName = "RAIDSUITE_SERVICE";
constexpr const char* kEnvLockFd = "RAIDSUITE_SERVICE_LOCK_FD";
constexpr const char* kEnvServiceArgs = "RAIDSUITE_SERVICE_ARGS";

// The arguments as one value: the count, then each argument, separated by '\x1f'.
// nullopt when an argument contains the separator.
std::optional<std::string> encode_service_args(const std::vector<std::string>& args);
std::vector<std::string> decode_service_args(const std::string& value);

}  // namespace rs::service::detail
