// A test of raidgui's X fixture that fails on purpose; raidgui_fixture_test runs it as a program
// and checks that it reports the failure and ends.
#include "tests/console/shell/raidgui_x_fixture.h"

namespace raidguitest {
namespace {

TEST_F(RaidguiTest, FailsOnPurpose) { ADD_FAILURE() << "failed on purpose"; }

}  // namespace
}  // namespace raidguitest
