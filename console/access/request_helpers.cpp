#include "console/access/request_helpers.h"

#include <cstring>
#include <fstream>
#include <vector>

std::int32_t LastVersionAdapter = 255;

void forget_version_adapter() { LastVersionAdapter = 255; }

int read_log_tail(const std::string& log_path, char* buffer) {
  std::ifstream in(log_path, std::ios::binary | std::ios::ate);
  if (!in) return 1;
  const std::streamoff length = in.tellg();
  const bool longer = length > static_cast<std::streamoff>(LOG_TAIL_SIZE);
  in.seekg(longer ? length - static_cast<std::streamoff>(LOG_TAIL_SIZE) : 0);
  std::vector<char> tail(LOG_TAIL_SIZE);
  in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  std::size_t size = static_cast<std::size_t>(in.gcount());
  std::size_t from = 0;
  if (longer) {
    // Start after the first line break: the cut line would be a fragment.
    const void* newline = std::memchr(tail.data(), '\n', size);
    from = newline == nullptr ? size : static_cast<const char*>(newline) - tail.data() + 1;
  }
  std::memcpy(buffer, tail.data() + from, size - from);
  return 0;
}
