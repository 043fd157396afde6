// raidemu: creates, shows and manipulates the emulated adapters of the machine root
// ($SystemRoot).
#include <algorithm>
#include <iostream>

#include "emulator/cli.h"
#include "platform/system/machine_check.h"
#include "platform/system/machine_root.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // A help request needs no machine: the usage is the same everywhere.
  const bool help = std::find(args.begin(), args.end(), "--help") != args.end();
  if (!help && !rs::sys::check_machine_root("raidemu")) return 1;
  return rs::emu::run_emulator_cli(rs::sys::machine_root(), args, std::cout, std::cerr);
}
