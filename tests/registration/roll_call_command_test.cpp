/*
 * Checks parse_roll_call on joined command lines, and registered_machine_name, which builds the
 * name a machine registers.
 */
#include "registration/core/roll_call_command.h"

#include <gtest/gtest.h>

namespace registration {
namespace {

using Kind = RollCallCommand::Kind;

TEST(RollCallCommand, ReadsTheOperationAndTheNameFromTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    Kind kind;
    char op;
    std::string name;
    bool this_machine;
  };
  // The version flag ignores case but must stand alone. Only lower-case "hostname" sets
  // this_machine. Operations 0 to 4 are accepted and 5 is not, and several name words are joined
  // with single spaces.
  const Case cases[] = {
      {{"-VeR"}, Kind::Version, 0, "", false},
      {{"-ver", "x"}, Kind::Invalid, 0, "", false},
      {{"3", "hostname"}, Kind::Operation, '3', "hostname", true},
      {{"0", "HOSTNAME"}, Kind::Operation, '0', "HOSTNAME", false},  // only lower case expands
      {{"1", "my server"}, Kind::Operation, '1', "my server", false},
      {{"1", "my", "server"}, Kind::Operation, '1', "my server", false},
      {{"4"}, Kind::Operation, '4', "", false},
      {{"5", "x"}, Kind::Invalid, 0, "", false},
      {{"x"}, Kind::Invalid, 0, "", false},
      {{}, Kind::Invalid, 0, "", false},
  };
  for (const auto& c : cases) {
    const RollCallCommand command = parse_roll_call(join_command_line(c.args));
    SCOPED_TRACE(join_command_line(c.args));
    EXPECT_EQ(command.kind, c.kind);
    EXPECT_EQ(command.op, c.op);
    EXPECT_EQ(command.name, c.name);
    EXPECT_EQ(command.this_machine, c.this_machine);
  }
  // An over-long name is cut to 255 characters.
  EXPECT_EQ(parse_roll_call("1 " + std::string(300, 'n')).name.size(), 255u);
}

TEST(RollCallCommand, MachineNameIsUpperCaseHostAndSystemVersion) {
  // The host is upper-cased and followed by its system version; a false flag gives 3.51.
  EXPECT_EQ(registered_machine_name("node7", true, 4, 0), "NODE7 (Windows NT 4.0)");
  EXPECT_EQ(registered_machine_name("node7", false, 0, 0), "NODE7 (Windows NT 3.51)");
  // A 300-character host gives 255 'H' with no version at all, so the whole name is cut to 255
  // characters.
  EXPECT_EQ(registered_machine_name(std::string(300, 'h'), true, 4, 0),
            std::string(255, 'H'));
}

}  // namespace
}  // namespace registration
