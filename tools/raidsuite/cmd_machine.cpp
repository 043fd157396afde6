// raidsuite machine: create a machine root, set its administrator password and show its identity.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "platform/system/clock.h"
#include "platform/system/eventlog.h"
#include "platform/system/file_io.h"
#include "platform/system/machine.h"
#include "platform/system/machine_check.h"
#include "platform/system/machine_root.h"
#include "platform/system/registry.h"
#include "tools/raidsuite/command.h"
#include "tools/raidsuite/identity_rules.h"
#include "tools/raidsuite/machine_identity.h"
#include "tools/raidsuite/machine_password.h"

namespace fs = std::filesystem;

namespace {

using rs::tool::Args;

constexpr const char* kName = "machine";
constexpr const char* kUsage =
    "usage: raidsuite machine init ROOT [--host NAME] [--address A.B.C.D] [--clock-scale N]\n"
    "       raidsuite machine password\n"
    "       raidsuite machine show\n"
    "\n"
    "init  creates the machine root ROOT (or completes an existing one): its shared directory\n"
    "      System32/drivers/etc with a hosts file, its registry, and links to the suite's\n"
    "      programs in System32 (a link deleted since too; one it cannot make is said). --host\n"
    "      and --address set the machine's host name and IPv4 address (several machines on one\n"
    "      host use 127.0.0.x addresses of their own); without them the machine has the real\n"
    "      host name and all addresses. An address that is not\n"
    "      one of this host's, or at which something on this host already listens on port 1047\n"
    "      or 1048 (another machine; for all addresses, at any of the host's), is refused; so is\n"
    "      such a value written with raidsuite reg add. On a machine made before, a new host name or\n"
    "      address is refused while a service of the machine runs; on one that is shut down it\n"
    "      is written with the machine's own line in its hosts file, and each change is said\n"
    "      (old -> new). --clock-scale N makes the machine's timers run N times faster (tests).\n"
    "password  sets the administrator password (raidpass.val, as adminlock does): asked twice\n"
    "      on a terminal, otherwise the first line of standard input.\n"
    "show  prints the current machine's root, identity and files.";

// The programs a machine's System32 offers, linked to the suite's files as built: those beside
// this tool's real file, whichever link it was started by (this machine's System32 or another's).
constexpr const char* kPrograms[] = {"raidgui", "raidserver", "roll_keep", "roll_call", "raidwatch", "watchadm",
                                     "Cachedev", "adminlock", "raidemu", "raidsuite", "language.dll", "raidscrn.dat"};

// Links every program into system32, saying each link it cannot make; true when all are there.
bool link_programs(const std::string& system32) {
    // canonical resolves every link in /proc/self/exe, so from is the directory of the tool's real
    // file, not of the System32 link it was started through; on failure nothing is linked and
    // false comes back.
    std::error_code ec;
    const fs::path from = fs::canonical("/proc/self/exe", ec).parent_path();
    if (ec) {
        std::cerr << "raidsuite machine: cannot link the suite's programs: this tool's own file cannot be found: "
                  << ec.message() << "\n";
        return false;
    }
    bool all = true;
    // A failed program does not end the loop, so one run reports every link it cannot make instead
    // of only the first.
    for (const char* name : kPrograms) {
        const fs::path source = from / name;
        const fs::path target = fs::path(system32) / name;
        // A source that cannot be checked counts as missing, since exists returns false when it
        // sets ec.
        if (!fs::exists(source, ec)) {
            std::cerr << "raidsuite machine: cannot link " << target.string() << ": " << source.string()
                      << " is missing\n";
            all = false;
            continue;
        }
        // An existing link, dangling or aimed at another build, is dropped so that it is made
        // again to this tool's directory.
        if (fs::is_symlink(target, ec)) fs::remove(target, ec);
        // symlink_status does not follow links, so after the removal above a regular file here is
        // a real file and not a link's target.
        const fs::file_status there = fs::symlink_status(target, ec);
        if (fs::is_regular_file(there)) continue;  // a real file put there by hand stays
        // Any other thing still standing at the target, such as a directory or a FIFO, blocks the
        // link and is reported with EISDIR or EINVAL.
        if (fs::exists(there)) {
            // No program runs from a directory or a FIFO: the machine would lack the program.
            std::cerr << "raidsuite machine: cannot link " << target.string() << ": "
                      << rs::sys::open_error_text(fs::is_directory(there) ? EISDIR : EINVAL)
                      << "; move it aside and run machine init again\n";
            all = false;
            continue;
        }
        // The source is absolute because from came from canonical, so the link resolves wherever
        // System32 lies.
        fs::create_symlink(source, target, ec);
        if (ec) {
            std::cerr << "raidsuite machine: cannot link " << target.string() << ": " << ec.message() << "\n";
            all = false;
        }
    }
    // True only when each name in kPrograms is now a link or a regular file in system32.
    return all;
}

// The text as one word of a shell's command line: quoted when it holds more than letters, digits
// and the characters of a plain path.
std::string shell_word(const std::string& text) {
    // An empty text is never plain, so it comes out as '' and still stands as one word; "/tmp/m1"
    // stays as it is, while "/tmp/my root" becomes '/tmp/my root'.
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._-+,:@%=", c) != nullptr;
    });
    if (plain) return text;
    std::string out = "'";
    // Each single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Writes the hosts file unless one is there already (whatever stands there, untouched).
bool write_hosts(const std::string& host, const std::string& address) {
    std::string text = "# Host names of this machine, consulted before the system's resolver:\n"
                       "# one address and its names per line.\n"
                       "127.0.0.1\tlocalhost\n";
    // The machine's own line is written only when both the host name and the address are given;
    // with one of them, or none, the file holds only localhost.
    if (!host.empty() && !address.empty()) text += address + "\t" + host + "\n";
    // O_EXCL makes the create fail with EEXIST when anything already stands at the path, and that
    // failure counts as success, so an existing hosts file is never rewritten here.
    return rs::sys::write_regular(rs::sys::hosts_file(), O_CREAT | O_EXCL, text) || errno == EEXIST;
}

int init(const Args& args) {
    // args[0] is "init"; a missing root, an empty one or an option in its place, as in "init
    // --host h", is a usage error.
    if (args.size() < 2 || args[1].empty() || args[1][0] == '-') {
        return rs::tool::usage_error(kName, "init needs the machine root directory");
    }
    std::string host, address, scale_text;
    for (size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--host") {
            if (!rs::tool::option_value(kName, args, i, host)) return 2;
            // The host name and the address are checked while parsing, before anything of the
            // machine is touched.
            if (const auto fault = rs::tool::host_name_fault(host)) return rs::tool::usage_error(kName, *fault);
        } else if (args[i] == "--address") {
            if (!rs::tool::option_value(kName, args, i, address)) return 2;
            if (const auto fault = rs::tool::address_text_fault(address)) return rs::tool::usage_error(kName, *fault);
        } else if (args[i] == "--clock-scale") {
            if (!rs::tool::option_value(kName, args, i, scale_text)) return 2;
        } else {
            return rs::tool::usage_error(kName, "unexpected argument '" + args[i] + "'");
        }
    }
    double scale = 1.0;
    if (!scale_text.empty()) {
        char* end = nullptr;
        scale = std::strtod(scale_text.c_str(), &end);
        // Trailing text such as "5x" leaves *end set, and NaN fails !(scale >= 0.001) because
        // every comparison with NaN is false; "0" is refused, "2.5" and "1e6" are accepted.
        if (!end || *end || !(scale >= 0.001) || scale > 1e6)
            return rs::tool::usage_error(kName, "invalid clock scale '" + scale_text + "'");
    }
    std::error_code ec;
    // Normalized, so "./m/../m" and "m" give the same root, which is printed and quoted in the
    // export hint.
    const std::string root = fs::absolute(args[1], ec).lexically_normal().string();
    if (ec) return rs::tool::failure(kName, "invalid root '" + args[1] + "'");
    ::setenv("SystemRoot", root.c_str(), 1);
    // A root that is no directory, and a registry that is no file: said, and left as they are.
    if (fs::exists(root, ec) && !fs::is_directory(root, ec)) {
        return rs::tool::failure(kName, "the machine root " + root + " is not a directory: a machine root is a directory");
    }
    // A registry standing in a root that is no machine root is diagnosed by check_machine_root and
    // left untouched.
    if (rs::sys::registry_stands(root) && !rs::sys::is_machine_root(root)) {
        rs::sys::check_machine_root("raidsuite machine");
        return 1;
    }
    // A machine made before: its services serve at its identity and register under it, so it
    // changes only while none of them runs, and its own hosts line moves with it.
    std::optional<rs::tool::MachineIdentity> before;
    // Only an existing machine root has a before; for a new one identity_change_fault gets
    // nullopt.
    if (rs::sys::is_machine_root(root)) before = rs::tool::current_identity();
    const rs::tool::MachineIdentity after =
        before ? rs::tool::MachineIdentity{host.empty() ? before->host : host, address.empty() ? before->address : address}
               : rs::tool::MachineIdentity{host, address};
    // Checked before any directory or registry write, so a refused change leaves the machine as it
    // was.
    if (const auto fault = rs::tool::identity_change_fault(before, after)) return rs::tool::failure(kName, *fault);
    if (!rs::sys::make_dirs(root)) return rs::tool::failure(kName, "cannot create the machine root " + root);
    // r carries the first failing step onward; each later registry step runs only while r is
    // ERROR_SUCCESS.
    LONG r = rs::sys::make_machine_root();
    if (r == ERROR_SUCCESS && !fs::is_directory(rs::sys::shared_dir())) {
        return rs::tool::failure(kName, "cannot create the machine root " + root);
    }
    // Only the values given are written; an omitted Hostname or IPAddress stays as the registry
    // has it.
    if (r == ERROR_SUCCESS && (!host.empty() || !address.empty())) {
        rs::sys::RegKey params;
        r = params.create(HKEY_LOCAL_MACHINE, rs::sys::kTcpipParametersKey);
        if (r == ERROR_SUCCESS && !host.empty()) r = params.set_string("Hostname", host);
        if (r == ERROR_SUCCESS && !address.empty()) r = params.set_string("IPAddress", address);
    }
    // A damaged registry gets its own advice; any other error code falls to the generic message
    // below.
    if (r == static_cast<LONG>(ERROR_REGISTRY_CORRUPT)) {
        return rs::tool::failure(kName, rs::tool::registry_failure(r) +
                                            ": it was left as it is. Put back a copy of it kept from before, or "
                                            "move it aside, run machine init again and install the services "
                                            "again (svc install, watchadm -add, Cachedev -install)");
    }
    if (r != ERROR_SUCCESS) return rs::tool::failure(kName, "cannot write the registry (error " + std::to_string(r) + ")");
    if (!scale_text.empty() && !rs::sys::set_clock_scale(scale)) return rs::tool::failure(kName, "cannot write the clock scale");
    // After the registry: the hosts file is only created when absent, and on an existing machine
    // its own line is moved by change_identity_files instead.
    if (!write_hosts(host, address)) return rs::tool::failure(kName, "cannot write " + rs::sys::hosts_file());
    std::string fault;
    // Runs only when the identity really changed, so a plain re-run of init moves no files.
    if (before && after != *before && !rs::tool::change_identity_files(*before, after, &fault)) {
        return rs::tool::failure(kName, fault);
    }
    const std::string system32 = rs::sys::map_path(root + "/System32");
    // Linking comes last, so a failure here ends with 1 although the root, registry and hosts file
    // are already made.
    if (!link_programs(system32)) {
        return rs::tool::failure(kName, "the machine root " + root + " is made, but not every program of the suite is "
                                        "linked into " + system32 + " (above)");
    }
    // The identity is read back from the machine, so it shows the real host name or "all
    // addresses" when none was set.
    std::cout << "Machine root " << root << " is ready: " << rs::sys::machine_host_name() << " at "
              << (rs::sys::machine_address() ? rs::sys::format_ipv4(*rs::sys::machine_address()) : "all addresses")
              << ".\nUse it with: export SystemRoot=" << shell_word(root) << "\n";
    return 0;
}

int show() {
    // The identity's defaults would stand in for what a damaged registry no longer says.
    rs::sys::RegKey identity;
    if (const LONG r = identity.open(HKEY_LOCAL_MACHINE, rs::sys::kTcpipParametersKey); r != ERROR_SUCCESS)
        return rs::tool::failure(kName, rs::tool::registry_failure(r));
    // No address means the machine answers at all the host's addresses.
    auto address = rs::sys::machine_address();
    std::cout << "root:        " << rs::sys::machine_root() << "\n"
              << "host name:   " << rs::sys::machine_host_name() << "\n"
              << "address:     " << (address ? rs::sys::format_ipv4(*address) : "all addresses") << "\n"
              << "clock scale: " << rs::sys::clock_scale() << "\n"
              << "shared dir:  " << rs::sys::shared_dir() << "\n"
              << "registry:    " << rs::sys::registry_file() << "\n"
              << "event log:   " << rs::sys::event_log_file() << "\n";
    return 0;
}

int run(const Args& args) {
    if (args.empty()) return rs::tool::usage_error(kName, "missing operation (init, password or show)");
    // init gets the whole args, root at args[1]; password and show take nothing after the
    // operation.
    if (args[0] == "init") return init(args);
    if (args[0] == "password") {
        if (args.size() > 1) return rs::tool::usage_error(kName, "password takes no arguments");
        // Whether standard input is a terminal picks between asking twice and reading its first
        // line.
        return rs::tool::set_machine_password(std::cin, ::isatty(STDIN_FILENO) == 1);
    }
    if (args[0] == "show") {
        if (args.size() > 1) return rs::tool::usage_error(kName, "show takes no arguments");
        return show();
    }
    return rs::tool::usage_error(kName, "unknown operation '" + args[0] + "'");
}

const rs::tool::Registrar registrar({kName, "create a machine root and show its identity", kUsage, run});

}  // namespace
