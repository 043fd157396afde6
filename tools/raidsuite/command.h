// The front tool's subcommands. Each lives in its own file cmd_<name>.cpp and registers
// itself with a static Registrar, so an area adds its subcommand without touching the others:
//
//   namespace {
//   int run(const std::vector<std::string>& args) { ... }
//   const rs::tool::Registrar registrar({"emu", "create and inspect emulated adapters",
//                                        "usage: raidsuite emu ...", run});
//   }
//
// run gets the arguments after the subcommand's name and returns the exit code: 0 success,
// 1 failure, 2 bad arguments (print with usage_error). "--help" / "-h" anywhere prints the
// usage and exits 0 before run is called.
#pragma once

#include <string>
#include <vector>

#include "platform/system/win32_types.h"

namespace rs::tool {

using Args = std::vector<std::string>;

struct Command {
    const char* name;
    const char* summary;  // one line for `raidsuite help`
    const char* usage;    // full help text
    int (*run)(const Args& args);
};

struct Registrar {
    explicit Registrar(const Command& command);
};

// Every registered subcommand, by name.
const std::vector<Command>& commands();
const Command* find_command(const std::string& name);

// Prints "raidsuite <command>: <message>" and a pointer to --help on stderr; returns 2.
int usage_error(const std::string& command, const std::string& message);
// Prints "raidsuite <command>: <message>" on stderr; returns 1.
int failure(const std::string& command, const std::string& message);

// Why the machine's registry failed a read: "the machine's registry FILE is damaged (error
// 1015)", or that it cannot be read, with the error.
std::string registry_failure(LONG error);

// The value after an option ("--host NAME"): true and the value, advancing i; false with an
// error printed when the value is missing.
bool option_value(const std::string& command, const Args& args, size_t& i, std::string& value);

}  // namespace rs::tool
