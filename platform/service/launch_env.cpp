/*
 * Packs the start arguments into one environment value and unpacks them again: a decimal count
 * first, then each argument after a separator, so no arguments encode as just "0" and one empty
 * argument as "1" followed by the separator.
 */
#include "platform/service/launch_env.h"

#include <cstdlib>

namespace rs::service::detail {

namespace {
constexpr char kSeparator = '\x1f';
}

std::optional<std::string> encode_service_args(const std::vector<std::string>& args) {
    std::string value = std::to_string(args.size());
    for (const std::string& arg : args) {
        if (arg.find(kSeparator) != std::string::npos) return std::nullopt;
        value += kSeparator;
        value += arg;
    }
    return value;
}

std::vector<std::string> decode_service_args(const std::string& value) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = value.find(kSeparator, start);
        parts.push_back(value.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // A value whose leading count disagrees with the number of parts decodes as no arguments; for
    // example, a count of 2 followed by a single argument gives an empty list.
    size_t count = static_cast<size_t>(std::strtoul(parts.front().c_str(), nullptr, 10));
    parts.erase(parts.begin());
    if (parts.size() != count) return {};
    return parts;
}

}  // namespace rs::service::detail
