// What a machine's identity may be, checked alike wherever it is written (machine init, and
// reg add of the identity's values): its services serve and register under it, and could never
// listen at an address that is not this host's or where another machine serves already.
#pragma once

#include <optional>
#include <string>

#include "tools/raidsuite/machine_identity.h"

namespace rs::tool {

// Why the text cannot be a machine's host name: empty, or with a blank, a path separator, '#' or
// a control character (a line end), which the hosts file cannot carry.
std::optional<std::string> host_name_fault(const std::string& host);
// Why the text cannot be a machine's address (not a dotted IPv4 address).
std::optional<std::string> address_text_fault(const std::string& address);

// Why the machine cannot go from `before` (none: a machine made now) to `after` now: a change
// while its services run; a new address that is not this host's; or one (all addresses: any of
// the host's) at which something on this host listens on port 1047 or 1048 already. The
// machine's own address is no conflict (a running machine initialised again). A host keeps no
// list of its machine roots, so a machine that is shut down goes unseen: svc boot then reports
// the server that cannot listen.
std::optional<std::string> identity_change_fault(const std::optional<MachineIdentity>& before,
                                                 const MachineIdentity& after);

}  // namespace rs::tool
