// roll_call with something other than a file where rollkeep.dat is kept: it ends at once with
// exit code 1, saying in the event log what stands there, and leaves it as it was. Before, a
// FIFO held it in open() for ever, and raidserver and the console with it.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/registration/registration_machine.h"
#include "tests/support/odd_file.h"
#include "tests/support/test_addresses.h"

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
INSTANTIATE_TEST_SUITE_P(Kinds, RollCallOddFiles, ::testing::ValuesIn(rs::test::kOddFiles),
                         [](const ::testing::TestParamInfo<OddFile>& info) { return rs::test::odd_file_name(info.param); });

}  // namespace
}  // namespace regtest
