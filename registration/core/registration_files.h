#pragma once
// The two text files of the shared directory that belong to registration:
// rollkeep.dat names the registration server's host, servlist.dat holds one registered name
// per line as the last list operation fetched it.
#include <istream>
#include <optional>
#include <string>

namespace registration {

inline constexpr const char* kRollKeepFile = "rollkeep.dat";
inline constexpr const char* kServListFile = "servlist.dat";
inline constexpr std::size_t kMaxRegistrarHostLength = 1023;

// The host of the first line that, after leading blanks and tabs, is neither empty nor a
// comment ("@", "#", ";"), cut at its first ":". Lines are read 1023 characters at a time;
// a last line without a line end is read whole.
std::optional<std::string> parse_rollkeep(std::istream& in);

}  // namespace registration
