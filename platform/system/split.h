// Splitting of file and registry paths into their parts.
#pragma once

#include <string>
#include <vector>

namespace rs::sys {

// The non-empty parts of text between separators: "/a//b/" and '/' give {"a", "b"}.
std::vector<std::string> split_nonempty(const std::string& text, char separator);

}  // namespace rs::sys
