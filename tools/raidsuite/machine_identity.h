// A machine's identity as machine init changes it: its host name and address in the registry,
// and the line of its hosts file that names it.
#pragma once

#include <string>

namespace rs::tool {

struct MachineIdentity {
    std::string host;     // empty: this host's own name
    std::string address;  // empty: all addresses
    bool operator==(const MachineIdentity&) const = default;
};

// The current machine root's identity as its registry holds it.
MachineIdentity current_identity();

// Rewrites the hosts file's line of the old identity (the old address with the old name among
// its names) for the new one, or adds a line for the new one when there is none; other lines
// stay; nothing for an identity without a host name or an address. *said tells what changed
// ("\"OLD\" -> \"NEW\"", "... removed", "... added"; "" when nothing). False when the file cannot
// be read (*said then says what stands there instead of a hosts file) or written.
bool move_hosts_line(const MachineIdentity& from, const MachineIdentity& to, std::string* said);

// When rollkeep.dat names the machine itself as its registration server, by its old host name
// or old address, rewrites that name for the new one (the rest of the file stays): else
// raidserver would register with a name nothing resolves any more. *said tells what changed
// ("OLD -> NEW"; "" when nothing). False when the file cannot be written.
bool move_rollkeep_name(const MachineIdentity& from, const MachineIdentity& to, std::string* said);

// A machine's identity written anew (machine init, reg add): says each change (old -> new) on
// standard output and moves the machine's own hosts line and rollkeep.dat's name along, saying
// each move. False with *fault set when one of those files cannot be read or written.
bool change_identity_files(const MachineIdentity& before, const MachineIdentity& after, std::string* fault);

}  // namespace rs::tool
