// The machine state as text (the state file below the machine root): readable, and written
// and read by one field list so the two directions cannot drift apart.
#pragma once

#include <optional>
#include <string>

#include "emulator/model.h"

namespace rs::emu {

std::string encode_machine(const Machine& machine);
std::optional<Machine> decode_machine(const std::string& text, std::string* error);

}  // namespace rs::emu
