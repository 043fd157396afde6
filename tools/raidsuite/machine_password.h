// raidsuite machine password: the administrator password of a machine without a display, written
// by the same code as adminlock.
#pragma once

#include <iosfwd>

namespace rs::tool {

// Reads the password from `in`: on a terminal asked twice without echo (both must match, as in
// adminlock's dialog), otherwise its first line. Writes raidpass.val; answers the exit code.
int set_machine_password(std::istream& in, bool on_terminal);

}  // namespace rs::tool
