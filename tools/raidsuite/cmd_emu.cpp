// raidsuite emu: the emulated adapters of the machine root (the same commands as raidemu).
#include <iostream>

#include "emulator/cli.h"
#include "platform/system/machine_root.h"
#include "tools/raidsuite/command.h"

namespace {

int run(const rs::tool::Args& args) {
  int rc = rs::emu::run_emulator_cli(rs::sys::machine_root(), args, std::cout, std::cerr);
  if (rc == 2) std::cerr << "raidsuite emu: see --help\n";
  return rc;
}

const rs::tool::Registrar registrar({"emu", "create, show and disturb the emulated adapters",
                                     rs::emu::emulator_usage(), run});

}  // namespace
