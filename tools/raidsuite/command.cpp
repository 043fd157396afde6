/*
 * Keeps the subcommand table, which Registrar constructors fill during static initialisation, and
 * the error printers and option reader that subcommands share.
 */
#include "tools/raidsuite/command.h"

#include <algorithm>
#include <iostream>

#include "platform/system/registry.h"

namespace rs::tool {
namespace {
// A function-local static exists before any Registrar in another file uses it, whatever order the
// files' initialisers run in.
std::vector<Command>& registry() {
    static std::vector<Command> list;
    return list;
}
}  // namespace

Registrar::Registrar(const Command& command) {
    auto& list = registry();
    // Inserting at lower_bound keeps the list sorted by name, so commands() lists them
    // alphabetically; a duplicate name goes before the existing one, and find_command returns it.
    auto at = std::lower_bound(list.begin(), list.end(), command,
                               [](const Command& a, const Command& b) { return std::string(a.name) < b.name; });
    list.insert(at, command);
}

const std::vector<Command>& commands() { return registry(); }

const Command* find_command(const std::string& name) {
    for (const auto& c : registry()) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

int usage_error(const std::string& command, const std::string& message) {
    std::cerr << "raidsuite " << command << ": " << message << "\n"
              << "Try 'raidsuite " << command << " --help'.\n";
    return 2;
}

int failure(const std::string& command, const std::string& message) {
    std::cerr << "raidsuite " << command << ": " << message << "\n";
    return 1;
}

std::string registry_failure(LONG error) {
    const std::string registry = "the machine's registry " + rs::sys::registry_file();
    const std::string code = " (error " + std::to_string(error) + ")";
    // For example, "the machine's registry FILE is damaged (error 1015)".
    return registry + (error == static_cast<LONG>(ERROR_REGISTRY_CORRUPT) ? " is damaged" : " cannot be read") + code;
}

// i must index the option itself; on success it indexes the value, so the caller's ++i skips it:
// {"--host","A"} with i=0 gives "A" and i=1.
bool option_value(const std::string& command, const Args& args, size_t& i, std::string& value) {
    if (i + 1 >= args.size()) {
        usage_error(command, "option " + args[i] + " needs a value");
        return false;
    }
    value = args[++i];
    return true;
}

}  // namespace rs::tool
