// raidgui's X fixture at a failed assertion: the test ends with its failure and what the screen
// showed, instead of waiting for ever for googletest's lock in the failure witness.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/machine_root.h"

namespace {

TEST(RaidguiFixture, AFailedAssertionEndsTheTestWithWhatTheScreenShowed) {
  rs::test::MachineRoot root{"raidgui-fixture"};
  rs::test::Child failing =
      rs::test::start_program(std::string(RAIDSUITE_BIN_DIR) + "/../tests/raidgui_fails_on_purpose", {}, root.path(),
                              root.path() + "/out", root.path() + "/err");
  // Far more than Xvfb's start and one picture take on a loaded machine: only a hang reaches it.
  const std::optional<int> ended = failing.wait(std::chrono::seconds(150));
  ASSERT_TRUE(ended.has_value()) << "the failed test hung:\n" << failing.output();
  EXPECT_EQ(*ended, 1) << failing.output() << failing.errors();
  const std::string output = failing.output();
  EXPECT_NE(output.find("failed on purpose"), std::string::npos) << output;
  EXPECT_NE(output.find("---- windows shown at the failure:"), std::string::npos) << output;
  EXPECT_NE(output.find("[  FAILED  ] RaidguiTest.FailsOnPurpose"), std::string::npos) << output;
}

}  // namespace
