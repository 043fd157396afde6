// The names of the windows a screen file holds, in file order; empty when the file cannot be
// read or unpacked.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/kit/screen_format.h"

inline std::vector<std::string> ScreenFileWindowNames(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  kit::ScreenFileContents contents;
  std::string error;
  if (!kit::UnpackScreenFile(bytes, contents, error)) return {};
  std::vector<std::string> names;
  for (const kit::ObjectDefinition& window : contents.windows) names.push_back(window.name);
  return names;
}
