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
// rollkeep.dat is a host and perhaps a few comments; a larger file is refused unread.
inline constexpr std::size_t kRollKeepFileLimit = 1 << 16;
// servlist.dat holds at most the store's 2000 names of 255 bytes and their line ends; a
// larger file is none that roll_call wrote, and is refused unread.
inline constexpr std::size_t kServListFileLimit = 1 << 20;

// The host of the first line that, after leading blanks and tabs, is neither empty nor a
// comment ("@", "#", ";"), cut at its first ":". Lines are read 1023 characters at a time;
// a last line without a line end is read whole.
std::optional<std::string> parse_rollkeep(std::istream& in);

}  // namespace registration
