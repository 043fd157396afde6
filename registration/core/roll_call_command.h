#pragma once
// roll_call's command line: an operation digit "0" to "4", one separator, then a server name
// or the word "hostname" (this machine); or the single word "-ver".
#include <chrono>
#include <string>
#include <vector>

namespace registration {

// How long (real time) one roll_call operation may take in all, a list walk of any number of
// parts included. A walk of the store's 2000 names takes a small part of it on a loaded
// machine; its callers (raidserver among them) can wait this long and a little more.
inline constexpr std::chrono::milliseconds kRollCallDeadline{10000};
// How long a program waits for the roll_call it started before ending it: the deadline and a
// margin for its start, its event log and its writing of servlist.dat.
inline constexpr std::chrono::milliseconds kRollCallWaitLimit = kRollCallDeadline + std::chrono::seconds(10);

struct RollCallCommand {
  enum class Kind { Version, Operation, Invalid } kind = Kind::Invalid;
  char op = 0;               // '0' to '4'
  std::string name;          // as given, blanks included; empty when absent
  bool this_machine = false;  // the name was exactly "hostname"
};

// The arguments after the program name are joined with single blanks into the command line
// that the rules read, so one argument holding blanks and several arguments read alike.
std::string join_command_line(const std::vector<std::string>& args);
RollCallCommand parse_roll_call(const std::string& command_line);

// The name this machine registers under: "<HOST NAME> (Windows NT <major>.<minor>)", the host
// name in upper case, the whole cut to 255 bytes.
std::string registered_machine_name(const std::string& host_name, bool have_version,
                                     unsigned major, unsigned minor);

}  // namespace registration
