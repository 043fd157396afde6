// The state file: one machine for every process of the root, no lost updates, a readable
// format that reads back to the same state, and topology files checked line by line.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "emulator/state_codec.h"
#include "tests/emulator/emulator_fixture.h"

namespace rs::emu::test {
namespace {

// Runs the command through std::system and returns its exit code, or -1 when the shell did not
// exit normally.
int run(const std::string& command) {
  int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string raidemu() { return std::string(RAIDSUITE_BIN_DIR) + "/raidemu"; }

// The fixture's handle stays open across the other process's change, so the second enquiry must
// read the state the child wrote. 0x01 is drive 0:1 in the 40-LD flattened address, 0 * 16 + 1.
TEST_F(EmulatorTest, AnotherProcessSeesTheChangeAtOnce) {
  create_preset("40ld");
  HANDLE h = open(0);
  auto e = record_of<TarvRAID_Enquiry3>(mailbox(h, TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL}, 1024));
  ASSERT_EQ(e.device_state[0x01] & 0x0F, TRC_DEV_ONLINE);
  ASSERT_EQ(run(raidemu() + " fail 0 1 >/dev/null"), 0);
  e = record_of<TarvRAID_Enquiry3>(mailbox(h, TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL}, 1024));
  EXPECT_EQ(e.device_state[0x01] & 0x0F, TRC_DEV_FAILED);
  // And the other way round: this process's command shows in the other's view.
  ASSERT_EQ(mailbox(h, TRC_SET_REBUILD_RATE, {}, 1, {61}).status, 0);
  std::string out = root_.string() + "/show.txt";
  // The rate set through this process's mailbox must appear in the output of show run in a child
  // process.
  ASSERT_EQ(run(raidemu() + " show >" + out), 0);
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("rebuild rate 61%"), std::string::npos) << text.str();
}

TEST_F(EmulatorTest, ConcurrentProcessesLoseNoUpdate) {
  create_preset("40ld");
  // Two processes raise the same drive's error counter twenty times each, at the same time.
  std::string loop = "for i in $(seq 20); do " + raidemu() + " inject other 0 0 1 || exit 1; done";
  // Both loops run in background subshells and wait joins them. 40 = 2 * 20, so any increment lost
  // between the two writers shows as a lower count in the second reply byte.
  ASSERT_EQ(run("(" + loop + ") & (" + loop + ") & wait"), 0);
  HANDLE h = open(0);
  EXPECT_EQ(mailbox(h, TRC_GET_ERROR_COUNT, {0, 0}, 2).data[1], 40);
}

TEST_F(EmulatorTest, StateReadsBackToTheSameState) {
  create_preset("both");
  HANDLE h = open(0);
  // Fails a drive, adds a fault and gives a drive a vendor with a space and quotes, so the encoded
  // text has to carry them.
  ASSERT_EQ(mailbox(h, TRC_SET_DEVICE_STATE, {0, 0x01, TRC_DEV_FAILED}, 0).status, 0);
  edit([](Machine& m) {
    m.faults.push_back(Fault{FaultKind::Status, 1, 0x23, -1, 3, 0x42, 0});
    m.adapters[1].drives[0].vendor = "ODD \"NAME\"";
  });
  std::string text = encode_machine(machine());
  std::string error;
  std::optional<Machine> back = decode_machine(text, &error);
  ASSERT_TRUE(back) << error;
  // Encoding the decoded machine must give the same text, and the quoted vendor must survive
  // unchanged.
  EXPECT_EQ(encode_machine(*back), text);
  EXPECT_EQ(back->adapters[1].drives[0].vendor, "ODD \"NAME\"");
  // Decoding must refuse a channel count of 99 and a block left open, reporting through error.
  EXPECT_FALSE(decode_machine("raidemu-state 1\nadapter {\n  channels 99\n}\n", &error));
  EXPECT_FALSE(decode_machine("adapter {\n", &error));
}

TEST_F(EmulatorTest, CorruptStateFileFailsTheCallWithoutTouchingIt) {
  create_preset("40ld");
  HANDLE h = open(0);
  std::string path = MachineStore(root_.string()).state_path();
  { std::ofstream(path, std::ios::trunc) << "raidemu-state 1\nadapter {\n"; }
  // The file, closed by the scope above, now ends inside an open adapter block. The call must
  // fail, and the file must stay byte for byte as written.
  EXPECT_FALSE(mailbox(h, TRC_FLUSH_CACHE, {}, 0).call_ok);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "raidemu-state 1\nadapter {\n");
}

// A topology text and the exact error it must give; an empty error means the text must parse.
struct TopologyCase {
  const char* text;
  const char* error;  // empty: valid
};

// A refused line names its number, the setting, its value and what the setting may be.
TEST(TopologyTest, LinesAreCheckedWithTheirNumbers) {
  // Channels=6 on an 8-LD adapter is above its 1 to 5. With "adapter channels=1" only channel 0
  // exists, so disk 1 0 is a bad address. Size=1M is under the 4M minimum. A drive declared as a
  // spare may not then join an LD.
  const TopologyCase cases[] = {
      {"adapter class=40 channels=3\ndisk 2 15\nld raid=0 drives=2:15\n", ""},
      {"silent\nadapter class=8\n", ""},
      {"", "no adapter: the topology has no adapter line"},
      {"# only a comment\n\n", "no adapter: the topology has no adapter line"},
      {"disk 0 0\n", "line 1: disk before an adapter"},
      {"adapter class=9\n", "line 1: adapter setting class=9: allowed 8, 40"},
      {"adapter class=8 channels=6\n", "line 1: adapter setting channels=6: allowed 1 to 5"},
      {"adapter colour=red\n", "line 1: unknown adapter setting colour (settings: class, channels, span-format, "
       "host-id, rebuild-rate, board-signature, subsystem-id, subsystem-vendor, cache-mb, battery, charge-cycles, "
       "rebuild-seconds, init-seconds, chkcon-seconds, bgi-seconds, migration-seconds, auto-rebuild, multi-lun, "
       "ext-feature, recovery, format-seconds, device-seconds)"},
      {"adapter\ndisk 0 7\n", "line 2: bad drive address"},
      {"adapter channels=1\ndisk 1 0\n", "line 2: bad drive address"},
      {"adapter\ndisk 0 0\ndisk 0 0\n", "line 3: drive declared twice"},
      {"adapter\ndisk 0 0\nld raid=5 drives=0:0\n", "line 3: too few drives for RAID 5: it needs at least 3, given 1"},
      {"adapter\ndisk 0 0\ndisk 0 1\nld raid=1 spans=2 drives=0:0,0:1\n",
       "line 4: too few drives for RAID 1: it needs at least 2 in each span, given 1"},
      {"adapter\ndisk 0 0\nld raid=0 drives=0:1\n", "line 3: undeclared drive 0:1"},
      {"adapter\ndisk 0 0 size=1K\n",
       "line 2: disk setting size=1K: allowed 4M to 2T (a number with M, G or T, or a count of 512-byte blocks)"},
      {"adapter\ndisk 0 0 size=1M\n",
       "line 2: disk setting size=1M: allowed 4M to 2T (a number with M, G or T, or a count of 512-byte blocks)"},
      {"adapter\ndisk 0 0 size=abc\n",
       "line 2: disk setting size=abc: allowed 4M to 2T (a number with M, G or T, or a count of 512-byte blocks)"},
      {"adapter\ndisk 0 0 state=rebuilding\n", "line 2: disk setting state=rebuilding: allowed ready, failed"},
      {"adapter\ndisk 0 0 speed=10k\n",
       "line 2: unknown disk setting speed (settings: size, vendor, product, revision, state)"},
      {"adapter\ndisk 0 0\nld raid=0 drives=0:0 stripe=48\n",
       "line 3: ld setting stripe=48: allowed 0, 1, 2, 4, 8, 16, 32, 64, 128 (KB)"},
      {"adapter\ndisk 0 0\nld raid=0 drives=0:0 stripe=256\n",
       "line 3: ld setting stripe=256: allowed 0, 1, 2, 4, 8, 16, 32, 64, 128 (KB)"},
      {"adapter\ndisk 0 0\nld raid=6 drives=0:0\n", "line 3: ld setting raid=6: allowed 0, 1, 3, 5"},
      {"adapter\ndisk 0 0\nld raid=0 drives=0:0 colour=red\n",
       "line 3: unknown ld setting colour (settings: raid, spans, stripe, drives, write, read, cache)"},
      {"adapter\ndisk 0 0\ndisk 0 1\nld raid=0 drives=0:0\nspare 0 1\nld raid=0 drives=0:1\n",
       "line 6: drive 0:1 used twice: it is a spare"},
      {"adapter\ndisk 0 0\nspare 0 0\nspare 0 0 ld=1\n", "line 4: spare 0:0 declared twice"},
      {"adapter\ndevice 0 3 type=robot\n",
       "line 2: device setting type=robot: allowed tape, recovery, cdrom, changer, processor, other-processor, "
       "saf-te, cr6, conner"},
      {"adapter class=8 host-id=6\n", "line 1: 8-LD adapters use host id 7"},
      {"adapter\nhostdisk 0 3\n", "line 2: hostdisk names no logical drive"},
      {"adapter\nfrobnicate\n", "line 2: unknown keyword frobnicate"},
  };
  // parse_topology gets each text with 0 as its second argument; the error must match exactly, and
  // a machine must come back only when the error is empty.
  for (const TopologyCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    std::optional<Machine> m = parse_topology(c.text, 0, &error);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(m.has_value(), std::string(c.error).empty());
  }
}

}  // namespace
}  // namespace rs::emu::test
