// Building a machine: the presets and the topology file format (see emulator/README.md).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "emulator/model.h"

namespace rs::emu {

std::vector<std::string> preset_names();
// The preset's topology text; empty when there is no such preset.
std::string preset_topology(const std::string& name);
// Builds a machine from topology text; nullopt with `error` ("line N: ...") when invalid.
std::optional<Machine> parse_topology(const std::string& text, int64_t now_ms, std::string* error);

}  // namespace rs::emu
