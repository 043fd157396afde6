/*
 * Reads the machine's identity and carries a change of it into the two files that name it. The
 * host name comes from the TCP/IP parameters key and the address from the machine's own setting;
 * an empty address means all addresses. change_identity_files prints the change, then rewrites the
 * hosts file, then rollkeep.dat, and stops at the first that fails, leaving the earlier file
 * already changed. Each move function reports its change through `said` and writes only when it
 * changed something.
 */
#include "tools/raidsuite/machine_identity.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/system/file_io.h"
#include "platform/system/machine.h"
#include "platform/system/machine_root.h"
#include "platform/system/registry.h"
#include "registration/core/registration_files.h"

namespace rs::tool {

MachineIdentity current_identity() {
    rs::sys::RegKey key;
    MachineIdentity identity;
    // A missing key or value leaves the host empty.
    if (key.open(HKEY_LOCAL_MACHINE, rs::sys::kTcpipParametersKey) == ERROR_SUCCESS) {
        identity.host = key.get_string("Hostname").value_or("");
    }
    const auto address = rs::sys::machine_address();
    if (address) identity.address = rs::sys::format_ipv4(*address);
    return identity;
}

namespace {

// Whether a hosts line maps the address to the name (among its names; names ignore case).
bool names(const std::string& line, const MachineIdentity& identity) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string address;
    if (!(words >> address) || address != identity.address) return false;
    for (std::string name; words >> name;) {
        if (::strcasecmp(name.c_str(), identity.host.c_str()) == 0) return true;
    }
    return false;
}

}  // namespace

bool move_hosts_line(const MachineIdentity& from, const MachineIdentity& to, std::string* said) {
    said->clear();
    // Without both an address and a host, no line can be written, so the file is left untouched.
    if (to.address.empty() || to.host.empty()) return true;
    const std::string path = rs::sys::hosts_file();
    std::vector<std::string> lines;
    {
        std::string text;
        // A missing hosts file yields no lines, and the new line is then added. Any other read
        // error is returned in said, with false.
        if (!rs::sys::read_bounded_file(path, rs::sys::kHostsFileLimit, text) && errno != ENOENT) {
            *said = rs::sys::open_error_text(errno);
            return false;
        }
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    const std::string wanted = to.address + "\t" + to.host;
    bool has_new = false;
    // has_new means some line already maps the new address to the new name.
    for (const std::string& line : lines) has_new = has_new || names(line, to);
    // The old line would still answer first for the name: it goes, or becomes the new one.
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        if (from.address.empty() || from == to || !names(line, from)) {
            kept.push_back(line);
        } else if (has_new) {
            *said = "\"" + line + "\" removed";
        } else {
            *said = "\"" + line + "\" -> \"" + wanted + "\"";
            kept.push_back(wanted);
            has_new = true;
        }
    }
    if (!has_new) {
        kept.push_back(wanted);
        *said = "\"" + wanted + "\" added";
    }
    // An empty said means nothing changed, so nothing is written. A failed write returns false
    // with said set, which lets change_identity_files tell a write failure from a read failure.
    if (said->empty()) return true;
    std::string text;
    for (const std::string& line : kept) text += line + "\n";
    return rs::sys::replace_file(path, text, 0644, rs::sys::Durability::synced) == 0;
}

bool move_rollkeep_name(const MachineIdentity& from, const MachineIdentity& to, std::string* said) {
    said->clear();
    const std::string path = rs::sys::shared_file(registration::kRollKeepFile);
    std::string text;
    // None (or none that can be read): the machine registers nowhere.
    if (!rs::sys::read_bounded_file(path, registration::kRollKeepFileLimit, text)) return true;
    std::istringstream in(text);
    const std::optional<std::string> named = registration::parse_rollkeep(in);
    if (!named) return true;
    std::string replacement;
    // rollkeep.dat names either a host, matched ignoring case, or an address, matched exactly; the
    // host is checked first.
    if (!from.host.empty() && !to.host.empty() && ::strcasecmp(named->c_str(), from.host.c_str()) == 0) {
        replacement = to.host;
    } else if (!from.address.empty() && !to.address.empty() && *named == from.address) {
        replacement = to.address;
    }
    if (replacement.empty() || replacement == *named) return true;
    // The name stands at the start of the first line that is neither blank nor a comment.
    for (std::size_t line = 0; line < text.size();) {
        // On a last line with no newline, find gives npos, which is clamped to the size; then line
        // = size + 1 ends the loop.
        const std::size_t end = std::min(text.find('\n', line), text.size());
        // This may skip past the line's end; the start < end check treats such a line as blank.
        const std::size_t start = text.find_first_not_of(" \t\r", line);
        if (start < end && text[start] != '@' && text[start] != '#' && text[start] != ';') {
            // If the first line does not begin with the parsed name as written, the file is left
            // alone.
            if (text.compare(start, named->size(), *named) != 0) return true;
            text.replace(start, named->size(), replacement);
            *said = *named + " -> " + replacement;
            return rs::sys::replace_file(path, text, 0644, rs::sys::Durability::synced) == 0;
        }
        line = end + 1;
    }
    return true;
}

bool change_identity_files(const MachineIdentity& before, const MachineIdentity& after, std::string* fault) {
    const auto either = [](const std::string& value, const char* unset) { return value.empty() ? unset : value; };
    if (before.host != after.host) {
        std::cout << "Host name " << either(before.host, "(this host's)") << " -> " << after.host << "\n";
    }
    if (before.address != after.address) {
        std::cout << "Address " << either(before.address, "(all addresses)") << " -> " << after.address << "\n";
    }
    std::string moved;
    // When moved is empty the write failed; otherwise it holds the read error.
    if (!move_hosts_line(before, after, &moved)) {
        *fault = moved.empty() ? "cannot write " + rs::sys::hosts_file()
                               : "cannot read " + rs::sys::hosts_file() + ": " + moved;
        return false;
    }
    if (!moved.empty()) std::cout << "Hosts file " << rs::sys::hosts_file() << ": " << moved << "\n";
    const std::string rollkeep = rs::sys::shared_file(registration::kRollKeepFile);
    if (!move_rollkeep_name(before, after, &moved)) {
        *fault = "cannot write " + rollkeep;
        return false;
    }
    if (!moved.empty()) std::cout << "rollkeep.dat " << rollkeep << ": " << moved << "\n";
    return true;
}

}  // namespace rs::tool
