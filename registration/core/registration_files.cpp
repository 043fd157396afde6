#include "registration/core/registration_files.h"

namespace registration {

std::optional<std::string> parse_rollkeep(std::istream& in) {
  std::string chunk;
  char c;
  bool more = true;
  while (more) {
    // One read of at most 1023 characters, ending after a line end, as a C line read would.
    chunk.clear();
    bool line_end = false;
    while (chunk.size() < kMaxRegistrarHostLength && in.get(c)) {
      if (c == '\n') {
        line_end = true;
        break;
      }
      chunk.push_back(c);
    }
    more = static_cast<bool>(in);
    if (!line_end && chunk.empty() && !more) break;
    if (line_end && !chunk.empty() && chunk.back() == '\r') chunk.pop_back();

    const std::size_t start = chunk.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    const char first = chunk[start];
    if (first == '@' || first == '#' || first == ';') continue;
    return chunk.substr(start, chunk.find(':', start) - start);
  }
  return std::nullopt;
}

}  // namespace registration
