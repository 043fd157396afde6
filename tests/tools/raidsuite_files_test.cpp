// raidsuite machine init with something other than a file where it reads and writes the
// machine's hosts file and its clock scale: it ends at once saying what stands there, and
// leaves it as it was. Before, a FIFO held it in open() for ever.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/system/eventlog.h"
#include "tests/platform/system/temp_root.h"
#include "tests/support/odd_file.h"
#include "tests/support/program_process.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using rs::test::OddFile;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class RaidsuiteOddFiles : public ::testing::TestWithParam<OddFile> {};

TEST_P(RaidsuiteOddFiles, MachineInitSaysWhatStandsInPlaceOfItsFiles) {
  const OddFile kind = GetParam();
  rs::test::TempRoot scratch;
  const std::string root = scratch.path() + "/alpha";
  // The guard, far above need: a tool still running then is ended (124).
  const std::string init = "timeout 60 " + rs::test::program_path("raidsuite") + " machine init " + root;
  ASSERT_EQ(rs::test::run_shell(init + " --host alpha --address 127.0.2.20").code, 0);

  // A new host name moves the hosts file's line: the file is read first.
  const std::string hosts = root + "/System32/drivers/etc/hosts";
  fs::remove(hosts);
  ASSERT_TRUE(rs::test::place_odd_file(hosts, kind));
  const rs::test::ToolRun moved = rs::test::run_shell(init + " --host beta --address 127.0.2.20");
  EXPECT_EQ(moved.code, 1) << moved.out;
  EXPECT_TRUE(contains(moved.out, "cannot read " + hosts + ": " + rs::test::odd_file_words(kind))) << moved.out;
  EXPECT_TRUE(rs::test::odd_file_still_there(hosts, kind));

  // A program's link in System32: a link of any kind is made again; a directory or a FIFO,
  // from which no program runs, is named and the init ends 1 (before: "is ready", and the
  // program's command was not found); a file put there by hand stays.
  fs::remove(hosts);
  const std::string program = root + "/System32/watchadm";
  fs::remove(program);
  ASSERT_TRUE(rs::test::place_odd_file(program, kind));
  const rs::test::ToolRun linked = rs::test::run_shell(init);
  const bool no_program = kind == OddFile::kFifo || kind == OddFile::kDirectory;
  EXPECT_EQ(linked.code, no_program ? 1 : 0) << linked.out;
  EXPECT_EQ(contains(linked.out, "cannot link " + program + ": " + rs::test::odd_file_words(kind) +
                                     "; move it aside and run machine init again\n"),
            no_program)
      << linked.out;
  if (no_program || kind == OddFile::kHuge) {
    EXPECT_TRUE(rs::test::odd_file_still_there(program, kind));
  } else {
    EXPECT_TRUE(fs::is_symlink(program) && fs::equivalent(program, rs::test::program_path("watchadm")));
  }
  fs::remove(program);

  // The clock scale is written whole (a huge one is only a file to replace).
  if (kind == OddFile::kHuge) return;
  const std::string scale = root + "/clock_scale";
  fs::remove(scale);
  ASSERT_TRUE(rs::test::place_odd_file(scale, kind));
  const rs::test::ToolRun scaled = rs::test::run_shell(init + " --clock-scale 60");
  EXPECT_EQ(scaled.code, 1) << scaled.out;
  EXPECT_TRUE(contains(scaled.out, "cannot write the clock scale")) << scaled.out;
  EXPECT_TRUE(rs::test::odd_file_still_there(scale, kind));
}
// The emulator's state, which every program of the machine reads whole under the machine's
// lock, and the event log, read whole by `raidsuite events`: with something else in their
// place, `emu show` and `events` say at once what stands there and end with 1, and leave it as
// it was. Before, a huge one was read whole (more than 30 s and gigabytes), and a FIFO, a
// directory or a loop at the event log printed nothing, or that the log is empty, and ended 0.
TEST_P(RaidsuiteOddFiles, EmuShowAndEventsSayWhatStandsInPlaceOfWhatTheyRead) {
  const OddFile kind = GetParam();
  const std::string words = rs::test::odd_file_words(kind);
  rs::test::TempRoot root;
  ASSERT_EQ(rs::test::run_raidsuite(root.path(), "emu create --preset 8ld").code, 0);
  const std::string state = root.path() + "/emulator/machine.state";
  fs::remove(state);
  ASSERT_TRUE(rs::test::place_odd_file(state, kind));
  // The guard, far above need: a tool still running then is ended (124).
  const std::string raidsuite = "timeout 60 " + rs::test::program_path("raidsuite") + " --root " + root.path();
  const rs::test::ToolRun shown = rs::test::run_shell(raidsuite + " emu show");
  EXPECT_EQ(shown.code, 1) << shown.out;
  EXPECT_TRUE(contains(shown.out, "cannot read " + state + ": " + words)) << shown.out;
  EXPECT_TRUE(rs::test::odd_file_still_there(state, kind));

  const std::string log = rs::sys::event_log_file(root.path());
  fs::create_directories(fs::path(log).parent_path());
  fs::remove(log);
  ASSERT_TRUE(rs::test::place_odd_file(log, kind));
  for (const char* follow : {"", " --follow"}) {
    const rs::test::ToolRun events = rs::test::run_shell(raidsuite + " events" + follow);
    EXPECT_EQ(events.code, 1) << follow << events.out;
    EXPECT_TRUE(contains(events.out, "the event log " + log + " cannot be read: " + words)) << follow << events.out;
  }
  EXPECT_TRUE(rs::test::odd_file_still_there(log, kind));
}

INSTANTIATE_TEST_SUITE_P(Kinds, RaidsuiteOddFiles, ::testing::ValuesIn(rs::test::kOddFiles),
                         [](const ::testing::TestParamInfo<OddFile>& info) { return rs::test::odd_file_name(info.param); });

}  // namespace
