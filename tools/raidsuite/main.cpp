// raidsuite: the administrator's tool for a machine root, with git-style subcommands.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/system/machine_check.h"
#include "platform/system/machine_root.h"
#include "tools/raidsuite/command.h"

namespace {

constexpr const char* kUsage =
    "usage: raidsuite [--root DIR] <command> [arguments]\n"
    "\n"
    "Works on the machine root named by the environment variable SystemRoot\n"
    "(default /var/lib/raidsuite); --root DIR names it instead, before or after\n"
    "the command. Every command but\n"
    "'machine init' needs a root that 'machine init' has made a machine.\n"
    "'raidsuite <command> --help' describes a command.\n"
    "The reference of every command: docs/raidsuite.md of the source tree; of the\n"
    "machine root, its files, services and logs: docs/machine.md.\n"
    "\n"
    "Commands:\n";

void print_usage(std::ostream& out) {
    out << kUsage;
    for (const auto& c : rs::tool::commands()) {
        std::string name = c.name;
        name.resize(std::max<size_t>(name.size() + 2, 10), ' ');
        out << "  " << name << c.summary << "\n";
    }
}

// A command's usage, with the section of the reference that describes it.
void print_command_usage(const rs::tool::Command& command) {
    std::cout << command.usage << "\n\nThe reference: docs/raidsuite.md#" << command.name << " in the source tree.\n";
}

// Takes "--root DIR" at args[at] as the machine root; false (the error printed) without DIR.
bool set_root(const rs::tool::Args& args, size_t at) {
    if (at + 1 >= args.size() || args[at + 1].empty()) {
        std::cerr << "raidsuite: --root needs a directory\n";
        return false;
    }
    ::setenv("SystemRoot", args[at + 1].c_str(), 1);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    rs::tool::Args args(argv + 1, argv + argc);
    size_t i = 0;
    while (i < args.size() && args[i].size() > 1 && args[i][0] == '-') {
        if (args[i] == "--root") {
            if (!set_root(args, i)) return 2;
            i += 2;
        } else if (args[i] == "--help" || args[i] == "-h") {
            print_usage(std::cout);
            return 0;
        } else {
            std::cerr << "raidsuite: unknown option " << args[i] << "\n";
            print_usage(std::cerr);
            return 2;
        }
    }
    if (i >= args.size()) {
        print_usage(std::cerr);
        return 2;
    }
    const std::string name = args[i];
    if (name == "help") {
        if (i + 1 < args.size()) {
            if (const auto* c = rs::tool::find_command(args[i + 1])) {
                print_command_usage(*c);
                return 0;
            }
        }
        print_usage(std::cout);
        return 0;
    }
    const rs::tool::Command* command = rs::tool::find_command(name);
    if (!command) {
        std::cerr << "raidsuite: '" << name << "' is not a raidsuite command.\n";
        print_usage(std::cerr);
        return 2;
    }
    rs::tool::Args rest(args.begin() + static_cast<long>(i) + 1, args.end());
    // --root names the machine wherever it is typed, after the command as well as before it.
    for (size_t at = 0; at < rest.size();) {
        if (rest[at] != "--root") {
            ++at;
            continue;
        }
        if (!set_root(rest, at)) return 2;
        rest.erase(rest.begin() + static_cast<long>(at), rest.begin() + static_cast<long>(at) + 2);
    }
    for (const auto& a : rest) {
        if (a == "--help" || a == "-h" || a == "/?") {
            print_command_usage(*command);
            return 0;
        }
    }
    // Every command but the one that makes a machine works on an existing machine.
    const bool makes_machine = name == "machine" && !rest.empty() && rest[0] == "init";
    if (!makes_machine && !rs::sys::check_machine_root("raidsuite " + name)) {
        // A machine whose registry cannot be read still shuts down: its services get the system
        // shutdown (the adapters' caches are flushed) and end, as the power going would end them.
        const bool shuts_down = name == "svc" && rest.size() == 1 && rest[0] == "shutdown";
        if (shuts_down && rs::sys::registry_stands(rs::sys::machine_root_path())) command->run(rest);
        return 1;
    }
    return command->run(rest);
}
