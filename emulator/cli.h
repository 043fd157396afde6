// The emulator's command line, shared by raidemu and `raidsuite emu`.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace rs::emu {

// Runs one command (args without the program name) on the machine of `root`; returns the
// exit code (0 success, 1 failure, 2 usage).
// The command list, as `raidemu` and `raidsuite emu --help` print it.
const char* emulator_usage();

int run_emulator_cli(const std::string& root, const std::vector<std::string>& args,
                     std::ostream& out, std::ostream& err);

}  // namespace rs::emu
