// The machine as `raidemu show` prints it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "emulator/model.h"

namespace rs::emu {

// "channel:target" of a device index.
std::string drive_address(int index);
// Adapters, drives, logical drives, running operations with progress, faults, journal.
// Finishes operations whose time is up first.
void describe_machine(Machine& machine, int64_t now_ms, std::ostream& out);

}  // namespace rs::emu
