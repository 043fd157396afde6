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
// The set of adapters in one line: "2 adapters (0: 40-LD, 6 drives, 2 logical drives; ...)";
// empty for a machine without adapters.
std::string adapter_set_summary(const Machine& machine);

}  // namespace rs::emu
