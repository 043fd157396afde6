// raidemu and `raidsuite emu` as programs on a temporary machine root.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "tests/emulator/emulator_fixture.h"

namespace rs::emu::test {
namespace {

struct ProgramRun {
  int rc = -1;
  std::string out;
};

ProgramRun run(const std::string& command) {
  ProgramRun r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = ::pclose(p);
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class RaidemuProgramTest : public EmulatorTest, public ::testing::WithParamInterface<const char*> {
 protected:
  std::string tool() { return std::string(RAIDSUITE_BIN_DIR) + "/" + GetParam(); }
};

TEST_P(RaidemuProgramTest, CreatesFromATopologyFileAndShowsIt) {
  // Each adapter line starts the next adapter, so the channel, drives and logical drive after the
  // first line belong to adapter 0, and the last line makes adapter 1.
  std::string topo = (root_ / "machine.topo").string();
  // The temporary ofstream is flushed and closed at the end of the statement, before the program
  // reads the file.
  std::ofstream(topo) << "# a small machine\n"
                         "adapter class=40 channels=1\n"
                         "disk 0 0 size=2G\ndisk 0 1 size=2G\nld raid=1 drives=0:0,0:1\n"
                         "device 0 4 type=tape\n"
                         "adapter class=8 span-format=4\n";
  ProgramRun created = run(tool() + " create --topology " + topo);
  ASSERT_EQ(created.rc, 0) << created.out;
  EXPECT_NE(created.out.find("adapter 0: 40-LD firmware, 1 channel"), std::string::npos) << created.out;
  EXPECT_NE(created.out.find("adapter 1: 8-LD firmware (span format 4)"), std::string::npos);
  EXPECT_NE(created.out.find("LD 0  RAID 1  optimal  drives [0:0 0:1]"), std::string::npos);
  EXPECT_NE(created.out.find("0:4    tape"), std::string::npos);

  // The journal is switched on before the drive fails and before the flush, so the flush made
  // below through this process's handle is expected in the journal. Failing 0:1 leaves LD 0, a
  // RAID 1 on 0:0 and 0:1, degraded.
  ASSERT_EQ(run(tool() + " journal on").rc, 0);
  ASSERT_EQ(run(tool() + " fail 0 1").rc, 0);
  HANDLE h = open(0);
  mailbox(h, TRC_FLUSH_CACHE, {}, 0);
  ProgramRun journal = run(tool() + " journal show");
  // The test relies on the fixture's handle and the programs sharing one machine root, so the call
  // made here shows as a journal entry for port 0.
  EXPECT_NE(journal.out.find("port=0 op=0x0a"), std::string::npos) << journal.out;
  ProgramRun shown = run(tool() + " show");
  EXPECT_NE(shown.out.find("LD 0  RAID 1  degraded"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("journal on"), std::string::npos);
}

// Creating over a machine that has adapters says, in one line, which set it replaced.
TEST_P(RaidemuProgramTest, CreateOverAdaptersSaysWhichItReplaced) {
  // On an empty root nothing is replaced, so the first create must not mention it.
  ProgramRun first = run(tool() + " create --preset 8ld");
  ASSERT_EQ(first.rc, 0) << first.out;
  EXPECT_EQ(first.out.find("replaced"), std::string::npos) << first.out;
  // Preset both replaces the single 8-LD adapter made above, with the singular "adapter". The 40ld
  // create then replaces both of its adapters, plural, listed by index and separated by "; ".
  ProgramRun second = run(tool() + " create --preset both");
  ASSERT_EQ(second.rc, 0) << second.out;
  EXPECT_NE(second.out.find("raidemu: replaced 1 adapter (0: 8-LD, 4 drives, 2 logical drives)\n"), std::string::npos)
      << second.out;
  ProgramRun third = run(tool() + " create --preset 40ld");
  ASSERT_EQ(third.rc, 0) << third.out;
  EXPECT_NE(third.out.find("raidemu: replaced 2 adapters (0: 40-LD, 6 drives, 2 logical drives; "
                           "1: 8-LD, 4 drives, 2 logical drives)\n"),
            std::string::npos)
      << third.out;
}

TEST_P(RaidemuProgramTest, BadInputGetsAClearErrorAndChangesNothing) {
  // With no machine created yet, show is refused with exit code 1.
  ASSERT_EQ(run(tool() + " show").rc, 1) << "no machine yet";
  std::string topo = (root_ / "bad.topo").string();
  std::ofstream(topo) << "adapter class=40\ndisk 0 0\nld raid=5 drives=0:0\n";
  ProgramRun bad = run(tool() + " create --topology " + topo);
  EXPECT_EQ(bad.rc, 1);
  EXPECT_NE(bad.out.find("line 3: too few drives for RAID 5: it needs at least 3, given 1"), std::string::npos)
      << bad.out;
  // A directory where the file should be is named as one.
  bad = run(tool() + " create --topology " + root_.string());
  EXPECT_EQ(bad.rc, 1);
  EXPECT_EQ(bad.out, "raidemu: " + root_.string() + " is a directory, not a topology file\n");
  std::ofstream(topo, std::ios::trunc) << "adapter class=40\ndisk 0 0 size=1M\n";
  bad = run(tool() + " create --topology " + topo);
  EXPECT_EQ(bad.rc, 1);
  EXPECT_EQ(bad.out, "raidemu: topology: line 2: disk setting size=1M: allowed 4M to 2T (a number with M, G or T, "
                     "or a count of 512-byte blocks)\n");
  // The shell's '' passes an empty preset name, which the message quotes as ''.
  ProgramRun no_preset = run(tool() + " create --preset ''");
  EXPECT_EQ(no_preset.rc, 1);
  EXPECT_EQ(no_preset.out, "raidemu: no preset '' (see 'presets')\n");
  EXPECT_EQ(run(tool() + " create --preset nosuch").rc, 1);
  ASSERT_EQ(run(tool() + " create --preset 8ld").rc, 0);
  // From here on a machine exists, and its state file is read before and after the refused
  // commands to show that none of them wrote it.
  std::string state = MachineStore(root_.string()).state_path();
  std::ifstream before_in(state);
  // The default-constructed iterator {} marks the end of the stream, so the whole file is read
  // into the string.
  std::string before((std::istreambuf_iterator<char>(before_in)), {});
  EXPECT_EQ(run(tool() + " fail 0 9").rc, 1);
  // 300 is outside the 0 to 255 range of a command status.
  const ProgramRun status = run(tool() + " inject status 300");
  EXPECT_EQ(status.rc, 1);
  EXPECT_EQ(status.out, "raidemu: inject status VALUE: VALUE is a command status from 0 to 255 (0x00 to 0xff)\n");
  // Each of these refuses a value, not the words: exit code 1, a message starting with the raidemu
  // prefix, and no usage text, unlike the exit-code-2 cases of the next test. If the output has no
  // colon, find gives npos and substr compares the whole output.
  for (const char* words : {" inject end scrub 0", " inject end bgi 40", " inject end rebuild 9 0", " inject end format 0 3"}) {
    const ProgramRun end = run(tool() + words);
    EXPECT_EQ(end.rc, 1) << words;
    EXPECT_EQ(end.out.substr(0, end.out.find(':')), "raidemu") << end.out;
    EXPECT_EQ(end.out.find("usage"), std::string::npos) << end.out;
  }
  // An unknown command is a usage error, exit code 2, yet it too must leave the state file as it
  // was.
  EXPECT_EQ(run(tool() + " frobnicate").rc, 2);
  std::ifstream after_in(state);
  std::string after((std::istreambuf_iterator<char>(after_in)), {});
  EXPECT_EQ(before, after);
}

// Wrong words get what was wrong on the first line, then the usage, and exit code 2.
TEST_P(RaidemuProgramTest, WrongWordsAreNamedBeforeTheUsage) {
  // A 40-LD machine is made first so the end of the test can tell whether any case below, such as
  // those naming --preset 8ld, replaced it.
  ASSERT_EQ(run(tool() + " create --preset 40ld").rc, 0);
  struct Case {
    const char* args;
    const char* first_line;
  };
  // Each case pairs its arguments with the exact first line expected. The --preset and --topology
  // conflict gives the same message whichever option comes first.
  const Case cases[] = {
      {"fail 0", "raidemu: fail: missing TGT (fail CH TGT)"},
      {"remove 0 1 2", "raidemu: remove: unexpected argument '2'"},
      {"inject", "raidemu: inject: missing FAULT (inject FAULT)"},
      {"inject bogus", "raidemu: inject: unknown fault 'bogus'"},
      {"bogus", "raidemu: unknown command 'bogus'"},
      {"inject status", "raidemu: inject status: missing VALUE (inject status VALUE)"},
      {"inject delay", "raidemu: inject delay: missing MS (inject delay MS)"},
      {"inject check 1 2", "raidemu: inject check: missing ASCQ (inject check KEY ASC ASCQ)"},
      {"inject battery", "raidemu: inject battery: missing VALUE (inject battery VALUE)"},
      {"inject media 0", "raidemu: inject media: missing TGT (inject media CH TGT [COUNT])"},
      {"inject clear now", "raidemu: inject clear: unexpected argument 'now'"},
      {"inject end rebuild 0", "raidemu: inject end: missing TGT (inject end KIND CH TGT)"},
      {"inject end bgi", "raidemu: inject end: missing LD (inject end KIND LD)"},
      {"inject end bgi 0 1", "raidemu: inject end: unexpected argument '1'"},
      {"load", "raidemu: load: missing READS WRITES (load READS WRITES)"},
      {"load 1", "raidemu: load: missing WRITES (load READS WRITES)"},
      {"create --preset", "raidemu: create: option --preset needs a value"},
      {"create --preset 8ld --topology machine.topo",
       "raidemu: create: --preset and --topology exclude each other: give one of them"},
      {"create --topology machine.topo --preset 8ld",
       "raidemu: create: --preset and --topology exclude each other: give one of them"},
      {"create --preset 8ld --preset both", "raidemu: create: option --preset is given twice"},
      {"show extra", "raidemu: show: unexpected argument 'extra'"},
      {"show --adapter 1", "raidemu: show: unknown option --adapter"},
  };
  for (const Case& c : cases) {
    ProgramRun r = run(tool() + " " + c.args);
    EXPECT_EQ(r.rc, 2) << c.args;
    // When the output has no newline, find gives npos and the whole output is compared.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.first_line) << r.out;
    EXPECT_NE(r.out.find("usage: raidemu <command>"), std::string::npos) << r.out;
  }
  // None of them replaced the adapters.
  const ProgramRun shown = run(tool() + " show");
  // The 40-LD firmware is still shown and no 8-LD one, so none of the cases created anything.
  EXPECT_NE(shown.out.find("40-LD firmware"), std::string::npos) << shown.out;
  EXPECT_EQ(shown.out.find("8-LD firmware"), std::string::npos) << shown.out;
}

// A help request is answered with the usage on standard output and 0, on a machine and where
// there is none.
TEST_P(RaidemuProgramTest, AHelpRequestEndsWithZero) {
  // There are two runs: one on the test's root, and one with SystemRoot pointing to a directory
  // under it where no machine exists. The parentheses make 2>/dev/null apply inside, so run's
  // appended 2>&1 captures standard output only, and the usage must have gone there.
  for (const std::string& on : {std::string(), "env SystemRoot=" + (root_ / "no-machine").string() + " "}) {
    SCOPED_TRACE(on);
    const ProgramRun help = run("(" + on + tool() + " --help 2>/dev/null)");
    EXPECT_EQ(help.rc, 0) << help.out;
    EXPECT_NE(help.out.find("usage: raidemu <command>"), std::string::npos) << help.out;
  }
}

// The instances are named explicitly because "raidsuite emu" contains a space: index 0 is raidemu
// and index 1 is raidsuite_emu.
INSTANTIATE_TEST_SUITE_P(Tools, RaidemuProgramTest, ::testing::Values("raidemu", "raidsuite emu"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.index == 0 ? "raidemu" : "raidsuite_emu");
                         });

}  // namespace
}  // namespace rs::emu::test
