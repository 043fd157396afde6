// A poller that merges the notify part into its copy of the Enquiry3 must end with exactly
// the bytes of a full read, change after change; a group moved by more than one asks for a
// full read instead.
#include <functional>
#include <sstream>

#include "emulator/cli.h"

#include "emulator/adapter_logic.h"
#include "tests/emulator/emulator_fixture.h"

namespace rs::emu::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The pollers' merge rules for one notify answer (bytes 0-43 of the record).
// Returns false when a group moved by more than one (the poller reads the whole record).
bool merge(Bytes& copy, const Bytes& notify) {
  bool full_read = false;
  std::memcpy(&copy[4], &notify[4], 4);
  for (int group : {8, 12, 16, 20, 24, 28, 32}) {
    int seq_now = notify[group], seq_had = copy[group];
    if (seq_now == seq_had) continue;
    if (seq_now != ((seq_had + 1) & 0xFF)) {
      full_read = true;
      continue;
    }
    std::memcpy(&copy[group], &notify[group], 4);
    const uint8_t* g = &notify[group];
    switch (group) {
      case 8: {
        uint16_t value = static_cast<uint16_t>(g[2] | g[3] << 8);
        if (g[1] == 1) copy[132] = static_cast<uint8_t>(value);
        if (g[1] == 2) copy[133] = static_cast<uint8_t>(value);
        if (g[1] == 3) copy[134]++;
        if (g[1] == 4) copy[135]++;
        if (g[1] == 5) copy[136] = static_cast<uint8_t>(value);
        break;
      }
      case 16:
        if (g[2] == 3) {
          uint8_t bit = static_cast<uint8_t>(1u << (g[1] % 8));
          if (g[3] == 4)
            copy[138 + g[1] / 8] |= bit;
          else
            copy[138 + g[1] / 8] &= static_cast<uint8_t>(~bit);
        }
        break;
      case 20: copy[353 + g[1]] = static_cast<uint8_t>(g[3] * 16 + g[2] % 16); break;
      case 24: copy[393 + g[1]] = static_cast<uint8_t>(g[3] * 16 + g[2] % 16); break;
      case 28: {
        size_t at = 649 + (g[1] / 16) * 2;
        uint16_t w = static_cast<uint16_t>(copy[at] | copy[at + 1] << 8);
        w = g[2] == 1 ? (w | (1u << (g[1] % 16))) : (w & ~(1u << (g[1] % 16)));
        copy[at] = static_cast<uint8_t>(w);
        copy[at + 1] = static_cast<uint8_t>(w >> 8);
        break;
      }
      case 32: copy[681 + g[1]] = g[2]; break;
      default: break;
    }
  }
  return !full_read;
}

class NotifyMergeTest : public EmulatorTest {
 protected:
  Bytes full(HANDLE h) {
    Reply r = mailbox(h, TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL}, 1024);
    EXPECT_EQ(r.status, 0);
    return r.data;
  }
  Bytes notify(HANDLE h) {
    Reply r = mailbox(h, TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_NOTIFY_ONLY}, 44);
    EXPECT_EQ(r.status, 0);
    return r.data;
  }
};

struct Change {
  const char* name;
  std::function<void(HANDLE, EmulatorTest&)> apply;
};

TEST_F(NotifyMergeTest, MergingEveryChangeReproducesTheFullRecord) {
  create(
      "adapter class=40 channels=2 rebuild-seconds=60 init-seconds=60 chkcon-seconds=60 "
      "migration-seconds=60 auto-rebuild=0\n"
      "disk 0 0\ndisk 0 1\ndisk 0 2\ndisk 0 3\ndisk 1 0\ndisk 1 1\ndisk 1 4\n"
      "ld raid=5 drives=0:0,0:1,0:2\nld raid=1 drives=1:0,1:1\n");
  HANDLE h = open(0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  auto cmd = [](uint8_t op, std::array<uint8_t, 6> p, uint32_t len = 0, Bytes in = {}) {
    return [=](HANDLE handle, EmulatorTest&) {
      Reply r = mailbox(handle, op, p, len, in);
      ASSERT_TRUE(r.call_ok);
      ASSERT_LE(r.status, 15) << "opcode " << int(op);
    };
  };
  auto wait_s = [](int seconds) {
    return [=](HANDLE, EmulatorTest& t) { t.clock_.advance(static_cast<uint64_t>(seconds) * 1000); };
  };
  Bytes recon(40, 0);
  recon[0] = RECON_ADD_ONE_DRIVE;
  recon[1] = 1;
  recon[2] = 1;
  recon[3] = 0x14;  // channel 1, target 4
  recon[36] = RECON_LEVEL_UNCHANGED;

  const std::vector<Change> changes = {
      {"fail a member (device and LD groups)", cmd(TRC_SET_DEVICE_STATE, {0, 0x01, TRC_DEV_FAILED})},
      {"start its rebuild", cmd(TRC_START_REBUILD, {0, 0x01})},
      {"rebuild ends", wait_s(61)},
      {"hot spare, flattened address", cmd(TRC_SET_DEVICE_STATE, {0, 0x03, TRC_DEV_HOT_SPARE, 0})},
      {"hot spare back to ready", cmd(TRC_SET_DEVICE_STATE, {0, 0x03, TRC_DEV_FAILED})},
      {"rebuild rate (parameter 1)", cmd(TRC_SET_REBUILD_RATE, {}, 1, {55})},
      {"initialisation starts", cmd(TRC_START_INIT, {1})},
      {"initialisation aborted", cmd(TRC_ABORT_INIT, {1})},
      {"check consistency starts", cmd(TRC_START_CHKCON, {0})},
      {"check consistency ends", wait_s(61)},
      {"migration starts (operation group)", cmd(TRC_RECONSTRUCT, {1}, 40, recon)},
      {"migration ends", wait_s(61)},
      {"battery (parameter 5)", [](HANDLE, EmulatorTest& t) { t.edit([](Machine& m) { set_battery(m.adapters[0], 0x21); }); }},
      {"sense entry (parameter 3)", [](HANDLE, EmulatorTest& t) {
         t.edit([](Machine& m) { add_sense_entry(m.adapters[0], 0, 3, 0x11, 0, 1000000000); });
       }},
  };

  Bytes copy = full(h);
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    // Each change is polled on its own, as a poller every two seconds would see it.
    Bytes before = full(h);
    c.apply(h, *this);
    Bytes n = notify(h);
    Bytes expected = full(h);
    ASSERT_NE(before, expected);
    ASSERT_EQ(Bytes(n.begin(), n.begin() + 44), Bytes(expected.begin(), expected.begin() + 44));
    // Changes that move one group twice (a drive that fails and is rebuilt in one step)
    // ask for a full read; otherwise the merge must give the full record byte for byte.
    if (merge(copy, n)) {
      for (size_t i = 0; i < 761; ++i) ASSERT_EQ(copy[i], expected[i]) << "byte " << i;
    }
    copy = expected;
  }
}

TEST_F(NotifyMergeTest, ConfigurationWriteMakesEveryPollerReadTheWholeRecord) {
  create_preset("40ld");
  HANDLE h = open(0);
  Bytes copy = full(h);
  Reply cfg = mailbox(h, TRC_EXT_CMD, {TRC_EXT_READ_CONFIG40}, sizeof(AdapterConfigRecord40));
  ASSERT_EQ(cfg.status, 0);
  cfg.data[0] = 1;  // keep the first logical drive only
  Reply w = mailbox(h, TRC_EXT_CMD, {TRC_EXT_WRITE_CONFIG40}, sizeof(AdapterConfigRecord40), cfg.data);
  ASSERT_EQ(w.status, 0);
  Bytes n = notify(h);
  EXPECT_FALSE(merge(copy, n));
  EXPECT_EQ(full(h)[137], 1);
}

TEST_F(NotifyMergeTest, InjectedCounterMovesReachThePollers) {
  create_preset("40ld");
  HANDLE h = open(0);
  Bytes copy = full(h);
  std::ostringstream out, err;
  ASSERT_EQ(run_emulator_cli(root_.string(), {"inject", "notify", "device", "2"}, out, err), 0) << err.str();
  EXPECT_FALSE(merge(copy, notify(h))) << "a skipped sequence asks for a full read";
  copy = full(h);
  ASSERT_EQ(run_emulator_cli(root_.string(), {"inject", "notify", "global"}, out, err), 0);
  Bytes n = notify(h);
  EXPECT_TRUE(merge(copy, n));
  EXPECT_EQ(copy, full(h)) << "the global counter alone changes nothing else";
}

// A drive put in at an empty target, or a ready drive taken out, leaves its state byte at 0:
// the adapter-wide counter tells every poller to read the adapter again (Enquiry3 byte 135 on
// 40-LD adapters, byte 20 of the older enquiry on 8-LD ones).
TEST_F(NotifyMergeTest, DrivesPutInOrTakenOutMoveTheAdapterWideCounter) {
  for (const std::string preset : {"40ld", "8ld"}) {
    SCOPED_TRACE(preset);
    create_preset(preset);
    HANDLE h = open(0);
    const auto counter = [&] {
      return preset == "40ld" ? full(h)[135] : mailbox(h, TRC_ENQUIRY, {}, 168).data[20];
    };
    for (const char* command : {"insert", "remove"}) {
      const std::uint8_t before = counter();
      std::ostringstream out, err;
      ASSERT_EQ(run_emulator_cli(root_.string(), {command, "0", "3"}, out, err), 0) << err.str();
      EXPECT_EQ(counter(), static_cast<std::uint8_t>(before + 1)) << command;
    }
  }
}

TEST_F(NotifyMergeTest, SequencesWrapFrom255To0) {
  create_preset("40ld");
  edit([](Machine& m) { m.adapters[0].notify[20] = 255; });
  HANDLE h = open(0);
  Bytes copy = full(h);
  ASSERT_EQ(mailbox(h, TRC_SET_DEVICE_STATE, {0, 0x12, TRC_DEV_FAILED}, 0).status, 0);  // the spare
  Bytes n = notify(h);
  EXPECT_EQ(n[24], 0) << "device group sequence wraps";
  ASSERT_TRUE(merge(copy, n));
  EXPECT_EQ(copy[393 + 0x12], full(h)[393 + 0x12]);
}

}  // namespace
}  // namespace rs::emu::test
