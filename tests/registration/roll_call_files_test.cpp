// roll_call with something other than a file where rollkeep.dat, servlist.dat or the hosts file
// is kept: it says in the event log what stands there, ends with exit code 1 where its list
// could not be written, and leaves each as it was. Before, a FIFO held it in open() for ever,
// and raidserver and the console with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/registration/registration_machine.h"
#include "tests/support/odd_file.h"
#include "tests/support/test_addresses.h"
#include "tests/support/waits.h"

namespace regtest {
namespace {

using rs::test::OddFile;

class RollCallOddFiles : public ::testing::TestWithParam<OddFile> {};

TEST_P(RollCallOddFiles, RollKeepDatThatIsNoFileEndsEveryOperationAtOnce) {
  Machine client("node-g", rs::test::test_address("roll_call.odd_files.node_g").text());
  client.write_shared("servlist.dat", "EARLIER\n");
  const std::string path = client.shared_file("rollkeep.dat");
  ASSERT_TRUE(rs::test::place_odd_file(path, GetParam()));
  const std::vector<std::string> operations = {"0", "2", "3", "4"};
  for (const std::string& op : operations) {
    // run waits 20 s, far above need, and answers -1 for a roll_call still running then.
    EXPECT_EQ(client.run("roll_call", {op, "hostname"}), 1) << op;
  }
  EXPECT_TRUE(rs::test::odd_file_still_there(path, GetParam()));
  EXPECT_EQ(client.read_shared("servlist.dat"), "EARLIER\n");
  const std::vector<Event> events = client.events_of("ROLL_CALL");
  const std::string said = "rollkeep.dat cannot be read: " + rs::test::odd_file_words(GetParam());
  const auto count = [&](const std::string& text) {
    return std::count_if(events.begin(), events.end(), [&](const Event& e) { return e.type == "Error" && e.text == text; });
  };
  EXPECT_EQ(count(said), static_cast<long>(operations.size())) << said;
  EXPECT_EQ(count("Unable to Find Registration Server name."), static_cast<long>(operations.size()));
}
// servlist.dat with something else in its place: the list fetched replaces it whole (a FIFO, a
// loop of links or a huge file is only a file to replace), except a directory, which no file
// replaces: roll_call then ends with 1 and says so in the event log and on its terminal, and
// the directory stays.
// Before, it ended 0 and said nothing, and the console went on to local mode without a word.
TEST_P(RollCallOddFiles, AListThatCannotReplaceServlistDatEndsWithOneAndIsSaid) {
  Machine keeper("keeper", rs::test::test_address("roll_call.odd_files.keeper").text(), 20.0);
  Child keeper_process = keeper.start("roll_keep", {}, "ROLL_KEEPER");
  ASSERT_TRUE(eventually([&] { return rs::test::listening_in(keeper_process.pid(), keeper.address(), 1048); }))
      << keeper_process.errors();
  Machine client("node-h", rs::test::test_address("roll_call.odd_files.node_h").text());
  client.write_shared("rollkeep.dat", keeper.address() + ":1048\n");
  ASSERT_EQ(client.run("roll_call", {"1", "hostname"}), 0);
  const std::string path = client.shared_file("servlist.dat");
  const OddFile kind = GetParam();
  ASSERT_TRUE(rs::test::place_odd_file(path, kind));
  if (kind == OddFile::kDirectory) {
    std::ofstream(path + "/kept") << "x";
  }
  const bool replaced = kind != OddFile::kDirectory;
  std::string errors;
  EXPECT_EQ(client.run("roll_call", {"3", "hostname"}, nullptr, &errors), replaced ? 0 : 1);
  // An exit code 1 has its words on the terminal too.
  EXPECT_EQ(errors.find("roll_call: servlist.dat cannot be written: it is a directory\n") != std::string::npos, !replaced)
      << errors;
  const std::vector<Event> events = client.events_of("ROLL_CALL");
  const bool said = std::any_of(events.begin(), events.end(), [](const Event& e) {
    return e.type == "Error" && e.text == "servlist.dat cannot be written: it is a directory";
  });
  EXPECT_EQ(said, !replaced);
  if (replaced) {
    EXPECT_EQ(client.read_shared("servlist.dat").value_or("").find("NODE-H"), 0u);
  } else {
    EXPECT_TRUE(std::filesystem::is_directory(path));
  }
}

// The hosts file, through which roll_call finds the registration server that rollkeep.dat
// names, with something else in its place: the name leads nowhere, and the event log names the
// hosts file and what stands there beside the failed registration. Before, only the
// registration server that could not be reached was said.
TEST_P(RollCallOddFiles, AHostsFileThatIsNoFileIsNamedWhenTheRegistrarCannotBeFound) {
  Machine client("node-i", rs::test::test_address("roll_call.odd_files.node_i").text());
  client.write_shared("rollkeep.dat", "registrar-audm1:1048\n");
  const std::string hosts = client.shared_file("hosts");
  std::filesystem::remove(hosts);
  ASSERT_TRUE(rs::test::place_odd_file(hosts, GetParam()));
  EXPECT_EQ(client.run("roll_call", {"4", "hostname"}), 0);
  const std::vector<Event> events = client.events_of("ROLL_CALL");
  const auto said = [&](const std::string& text) {
    return std::any_of(events.begin(), events.end(), [&](const Event& e) { return e.type == "Error" && e.text == text; });
  };
  EXPECT_TRUE(said("The hosts file " + hosts + " cannot be read: " + rs::test::odd_file_words(GetParam())));
  EXPECT_TRUE(said("Registration failed: cannot reach Registration Server registrar-audm1."));
  EXPECT_TRUE(rs::test::odd_file_still_there(hosts, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Kinds, RollCallOddFiles, ::testing::ValuesIn(rs::test::kOddFiles),
                         [](const ::testing::TestParamInfo<OddFile>& info) { return rs::test::odd_file_name(info.param); });

}  // namespace
}  // namespace regtest
