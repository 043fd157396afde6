// raidemu: creates, shows and manipulates the emulated adapters of the machine root
// ($SystemRoot).
#include <iostream>

#include "emulator/cli.h"
#include "platform/system/machine_check.h"
#include "platform/system/machine_root.h"

int main(int argc, char** argv) {
  if (!rs::sys::check_machine_root("raidemu")) return 1;
  std::vector<std::string> args(argv + 1, argv + argc);
  return rs::emu::run_emulator_cli(rs::sys::machine_root(), args, std::cout, std::cerr);
}
