/*
 * Turns roll_call's arguments into a command and builds the name this machine registers under.
 * join_command_line feeds parse_roll_call, which picks the kind and cuts the name;
 * registered_machine_name serves commands that name this machine.
 */
#include "registration/core/roll_call_command.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

#include "registration/core/registration_wire.h"

namespace registration {

std::string join_command_line(const std::vector<std::string>& args) {
  std::string line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) line += ' ';
    line += args[i];
  }
  return line;
}

RollCallCommand parse_roll_call(const std::string& command_line) {
  RollCallCommand command;
  // Compared without regard to case, so "-VER" asks for the version too, but nothing may follow
  // the word.
  if (::strcasecmp(command_line.c_str(), "-ver") == 0) {
    command.kind = RollCallCommand::Kind::Version;
    return command;
  }
  // An empty line, or one whose first character lies outside '0' to '4' (such as "5 x"), stays
  // Invalid.
  if (command_line.empty() || command_line[0] < '0' || command_line[0] > '4') return command;
  command.kind = RollCallCommand::Kind::Operation;
  command.op = command_line[0];
  // The character after the digit is skipped whatever it is: "1 srv" and "1xsrv" both give "srv".
  if (command_line.size() > 2) command.name = command_line.substr(2);
  command.this_machine = command.name == "hostname";
  command.name = command.name.substr(0, kMaxNameLength);
  return command;
}

std::string registered_machine_name(const std::string& host_name, bool have_version,
                                    unsigned major, unsigned minor) {
  // Only the host part and its blank are upper-cased; host "build7" on 4.0 gives "BUILD7 (Windows
  // NT 4.0)".
  std::string name = host_name.substr(0, kMaxNameLength) + " ";
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  name += have_version ? "(Windows NT " + std::to_string(major) + "." + std::to_string(minor) + ")"
                       : std::string("(Windows NT 3.51)");
  return name.substr(0, kMaxNameLength);
}

}  // namespace registration
