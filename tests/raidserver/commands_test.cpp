// Server commands through the real server: configuration transfers in parts on both record
// forms, the change poll after a drive failure, and the transport commands.
#include <gtest/gtest.h>

#include <fstream>

#include "adapter/trc.h"
#include "tests/raidserver/server_fixture.h"

namespace srvtest {
namespace {

constexpr std::uint32_t kServerListPart = 3;
constexpr std::uint32_t kServerList = 255;
constexpr std::uint32_t kClearLog = 251;
constexpr std::uint32_t kReadLog = 252;

// Builds the command word from an opcode and an adapter index through TrcCommandWord. The tests
// pass 0 for the first adapter of a topology and 1 for the second.
std::uint32_t OnAdapter(std::uint8_t opcode, std::uint8_t adapter) {
  return TrcCommandWord(opcode, adapter);
}

// An 8-LD adapter of each configuration record form: 1436 bytes (span format 4) and 2204.
constexpr char kTwoRecordForms[] =
    "adapter class=8 channels=2 span-format=4\n"
    "disk 0 0 size=4G\ndisk 0 1 size=4G\nld raid=1 drives=0:0,0:1\n"
    "adapter class=8 channels=2 span-format=8\n"
    "disk 0 0 size=4G\ndisk 0 1 size=4G\nld raid=1 drives=0:0,0:1\n";

// Admin reads each adapter's record whole, and a view-only session reads it in parts. The parts
// must join to the whole. The admin then writes the record back in the same parts, and the log
// must name both adapters.
TEST(RaidserverCommands, ConfigurationInPartsOnBothRecordForms) {
  TestMachine machine("PARTS", rs::test::test_address("raidserver.PARTS"), "");
  const std::string topology = machine.root() + "/two-forms.topology";
  std::ofstream(topology) << kTwoRecordForms;
  ASSERT_EQ(machine.Emu({"create", "--topology", topology}), 0);
  machine.SetPassword("secret");
  machine.Start();
  Client admin(machine.address());
  ASSERT_EQ(admin.Open("PARTS", TRC_ACCESS_FULL).status, TRC_ST_OK);
  ASSERT_EQ(admin.CheckPassword("secret").status, TRC_ST_OK);
  Client viewer(machine.address());
  ASSERT_EQ(viewer.Open("PARTS", TRC_ACCESS_VIEW_ONLY).status, TRC_ST_OK);

  // parts gives the expected size of each part in order. No part exceeds the 1000-byte limit asked
  // for, so 1436 = 1000 + 436 and 2204 = 1000 + 1000 + 204.
  struct Form {
    std::uint8_t adapter;
    std::uint8_t read_whole, read_part, write_part;
    std::vector<std::size_t> parts;
  };
  const Form forms[] = {
      {0, TRC_READ_CONFIG, TRC_READ_CONFIG_PART, TRC_WRITE_CONFIG_PART, {1000, 436}},
      {1, TRC_READ_CONFIG2, TRC_READ_CONFIG2_PART, TRC_WRITE_CONFIG2_PART, {1000, 1000, 204}},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(static_cast<int>(form.adapter));
    const Reply whole = admin.Call(OnAdapter(form.read_whole, form.adapter), 0, 0, 0, 2204);
    ASSERT_EQ(whole.status, TRC_ST_OK);

    std::vector<std::uint8_t> joined;
    for (std::size_t k = 0; k < form.parts.size(); ++k) {
      // The part index travels in the first parameter. View-only access is enough to read parts.
      const Reply part = viewer.Call(OnAdapter(form.read_part, form.adapter),
                                     static_cast<std::int32_t>(k), 0, 0, 1000);
      ASSERT_EQ(part.status, TRC_ST_OK);
      ASSERT_EQ(part.data.size(), form.parts[k]);
      joined.insert(joined.end(), part.data.begin(), part.data.end());
    }
    EXPECT_EQ(joined, whole.data);
    // An index equal to the part count (2 or 3) lies past the record and fails.
    const std::int32_t beyond = static_cast<std::int32_t>(form.parts.size());
    EXPECT_EQ(viewer.Call(OnAdapter(form.read_part, form.adapter), beyond, 0, 0, 1000).status,
              TRC_ST_FAILED);
    // A view-only session is refused a part write, even one of the right size for part 0.
    EXPECT_EQ(viewer.Call(OnAdapter(form.write_part, form.adapter), 0, 0, 0, 1000,
                          std::vector<std::uint8_t>(1000)).status,
              TRC_ST_FAILED) << "view only writes nothing";

    // The write travels in the same parts; a part of the wrong size is refused.
    std::size_t offset = 0;
    for (std::size_t k = 0; k < form.parts.size(); ++k) {
      // Cuts part k out of the joined bytes at a running offset. For example, in the second form
      // part 2 covers bytes 2000 to 2203.
      const std::vector<std::uint8_t> bytes(joined.begin() + static_cast<long>(offset),
                                            joined.begin() +
                                                static_cast<long>(offset + form.parts[k]));
      // Only before the last part is written, a copy one byte short (435 or 203 bytes) is sent and
      // must fail. The right-sized write that follows still succeeds.
      if (k + 1 == form.parts.size()) {
        std::vector<std::uint8_t> short_part(bytes.begin(), bytes.end() - 1);
        EXPECT_EQ(admin.Call(OnAdapter(form.write_part, form.adapter),
                             static_cast<std::int32_t>(k), 0, 0, 1000, short_part).status,
                  TRC_ST_FAILED);
      }
      EXPECT_EQ(admin.Call(OnAdapter(form.write_part, form.adapter), static_cast<std::int32_t>(k),
                           0, 0, 1000, bytes).status,
                TRC_ST_OK);
      offset += form.parts[k];
    }
    // A fresh whole read equals the first one, so writing the parts back reproduced the record
    // byte for byte.
    EXPECT_EQ(admin.Call(OnAdapter(form.read_whole, form.adapter), 0, 0, 0, 2204).data,
              whole.data);
  }
  // The log numbers adapters from 1, so adapter indices 0 and 1 show as #1 and #2.
  const std::string log = machine.ReadSharedFile("Log.dat");
  EXPECT_NE(log.find("Configuration Changed on Adapter #1"), std::string::npos);
  EXPECT_NE(log.find("Configuration Changed on Adapter #2"), std::string::npos);
}

// A later part answers only from a record that part 0 read: never from an earlier record after
// part 0 failed, nor before any part 0.
TEST(RaidserverCommands, ConfigurationPartAfterAFailedPartZeroIsRefused) {
  TestMachine machine("PART0", rs::test::test_address("raidserver.PART0"), "");
  const std::string topology = machine.root() + "/two-forms.topology";
  std::ofstream(topology) << kTwoRecordForms;
  ASSERT_EQ(machine.Emu({"create", "--topology", topology}), 0);
  machine.Start();
  Client viewer(machine.address());
  ASSERT_EQ(viewer.Open("PART0", TRC_ACCESS_VIEW_ONLY).status, TRC_ST_OK);
  const std::uint32_t read_part = OnAdapter(TRC_READ_CONFIG_PART, 0);

  // Nothing has been staged yet, so part 1 has no record to answer from.
  EXPECT_EQ(viewer.Call(read_part, 1, 0, 0, 1000).status, TRC_ST_FAILED) << "no part 0 yet";
  ASSERT_EQ(viewer.Call(read_part, 0, 0, 0, 1000).status, TRC_ST_OK);
  // After part 0 succeeds, part 1 is the 436-byte tail of the 1436-byte record.
  EXPECT_EQ(viewer.Call(read_part, 1, 0, 0, 1000).data.size(), 436u);
  // Part 1 of the other record form is not in the staged record either.
  EXPECT_EQ(viewer.Call(OnAdapter(TRC_READ_CONFIG2_PART, 0), 1, 0, 0, 1000).status,
            TRC_ST_FAILED);

  // One injected status 16 for opcode 0x07. The next line expects the part 0 read to meet it and
  // pass 16 back to the client unchanged.
  ASSERT_EQ(machine.Emu({"inject", "status", "16", "--opcode", "0x07", "--count", "1"}), 0);
  EXPECT_EQ(viewer.Call(read_part, 0, 0, 0, 1000).status, 16);
  // The failed part 0 drops the record staged by the earlier successful part 0. Part 1 fails and
  // carries no bytes.
  const Reply after_failure = viewer.Call(read_part, 1, 0, 0, 1000);
  EXPECT_EQ(after_failure.status, TRC_ST_FAILED);
  EXPECT_TRUE(after_failure.data.empty());

  // The injection was for one command only, so a new part 0 stages the record again and part 1
  // answers.
  ASSERT_EQ(viewer.Call(read_part, 0, 0, 0, 1000).status, TRC_ST_OK);
  EXPECT_EQ(viewer.Call(read_part, 1, 0, 0, 1000).data.size(), 436u);
}

// In each preset, a failed drive must show up exactly once among the polled events as a
// CHANGE_DEVICE_STATE for its channel and target, with state TRC_DEV_FAILED.
TEST(RaidserverCommands, DriveFailureArrivesAsOneChangeEventWithItsAddress) {
  struct Case {
    const char* preset;
    std::uint32_t channel, target;
  };
  // On the 8-LD firmware target 15 sits in slot 7 of its channel's record.
  const Case cases[] = {{"8ld", 1, 15}, {"40ld", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    TestMachine machine("POLL", rs::test::test_address(std::string("raidserver.POLL_") + c.preset), c.preset);
    machine.Start();
    Client client(machine.address());
    ASSERT_EQ(client.Open("POLL", TRC_ACCESS_FULL).status, TRC_ST_OK);
    // Both polls must report no change, so nothing is pending before the failure and any event
    // seen later follows it.
    ASSERT_EQ(client.Call(TRC_POLL_CHANGES, 0, 0, 0, 20).status, TRC_ST_NO_CHANGE);
    ASSERT_EQ(client.Call(TRC_POLL_CHANGES, 0, 0, 0, 20).status, TRC_ST_NO_CHANGE);

    ASSERT_EQ(machine.Emu({"fail", std::to_string(c.channel), std::to_string(c.target)}), 0);
    int device_events = 0;
    // Polls at most 20 times and stops at the first TRC_ST_NO_CHANGE. Each OK reply holds one
    // ChangeEvent, read through word() at 0 (kind), 4 (channel), 8 (target) and 16 (new state).
    for (int i = 0; i < 20; ++i) {
      const Reply poll = client.Call(TRC_POLL_CHANGES, 0, 0, 0, 20);
      if (poll.status == TRC_ST_NO_CHANGE) break;
      ASSERT_EQ(poll.status, TRC_ST_OK);
      ASSERT_EQ(poll.data.size(), sizeof(ChangeEvent));
      if (poll.word(0) == CHANGE_DEVICE_STATE && poll.word(4) == c.channel &&
          poll.word(8) == c.target) {
        ++device_events;
        EXPECT_EQ(poll.word(16), TRC_DEV_FAILED);
      }
    }
    // Other events may arrive too; only the failed drive's must appear exactly once.
    EXPECT_EQ(device_events, 1);
  }
}

// `emu create` while the server runs builds the adapters again: their notification counters
// start anew, below what the session saw. The poll reads the whole state again and a drive
// that fails afterwards still reaches the console that logged in before.
TEST(RaidserverCommands, AfterTheAdaptersAreBuiltAgainAFailedDriveIsStillReported) {
  TestMachine machine("RELOAD", rs::test::test_address("raidserver.RELOAD"), "40ld");
  machine.SetPassword("secret");
  machine.Start();
  Client client(machine.address());
  ASSERT_EQ(client.Open("RELOAD", TRC_ACCESS_FULL).status, TRC_ST_OK);
  ASSERT_EQ(client.CheckPassword("secret").status, TRC_ST_OK);
  // Polls until TRC_ST_NO_CHANGE, up to 40 times. It returns false if events are still arriving
  // after 40 polls, which fails the ASSERT around it.
  const auto drain = [&] {
    for (int i = 0; i < 40; ++i) {
      if (client.Call(TRC_POLL_CHANGES, 0, 0, 0, 20).status == TRC_ST_NO_CHANGE) return true;
    }
    return false;
  };
  ASSERT_EQ(client.Call(TRC_POLL_CHANGES, 0, 0, 0, 20).status, TRC_ST_NO_CHANGE);
  // The device notifications' counter moves on before the reload.
  ASSERT_EQ(machine.Emu({"inject", "notify", "device", "3"}), 0);
  // After draining, the session has seen the raised device counter.
  ASSERT_TRUE(drain());

  ASSERT_EQ(machine.Emu({"create"}), 0);
  // The rebuild's own events must also drain to no change before the drive fails.
  ASSERT_TRUE(drain());
  ASSERT_EQ(machine.Emu({"fail", "0", "1"}), 0);
  bool reported = false;
  // Stops at the first matching device-failed event, at no change, or after 40 polls.
  for (int i = 0; i < 40 && !reported; ++i) {
    const Reply poll = client.Call(TRC_POLL_CHANGES, 0, 0, 0, 20);
    if (poll.status == TRC_ST_NO_CHANGE) break;
    ASSERT_EQ(poll.status, TRC_ST_OK);
    // Needs kind, channel 0, target 1 and the failed state in one event.
    reported = poll.word(0) == CHANGE_DEVICE_STATE && poll.word(4) == 0 && poll.word(8) == 1 &&
               poll.word(16) == TRC_DEV_FAILED;
  }
  EXPECT_TRUE(reported);
  machine.Stop();
}

// A counted notification (here the sense alert of the 40-LD notify part) is reported once,
// however many polls follow it.
TEST(RaidserverCommands, CountedNotificationIsReportedOnce) {
  TestMachine machine("SENSE", rs::test::test_address("raidserver.SENSE"), "40ld");
  machine.Start();
  Client client(machine.address());
  ASSERT_EQ(client.Open("SENSE", TRC_ACCESS_FULL).status, TRC_ST_OK);
  ASSERT_EQ(client.Call(TRC_POLL_CHANGES, 0, 0, 0, 20).status, TRC_ST_NO_CHANGE);
  ASSERT_EQ(client.Call(TRC_POLL_CHANGES, 0, 0, 0, 20).status, TRC_ST_NO_CHANGE);

  // Raises one sense alert. Over the five polls that follow, each reply must be OK or no change,
  // and exactly one may carry CHANGE_SENSE_ALERT.
  ASSERT_EQ(machine.Emu({"inject", "sense", "1", "1", "3", "0x11", "0"}), 0);
  int alerts = 0;
  for (int i = 0; i < 5; ++i) {
    const Reply poll = client.Call(TRC_POLL_CHANGES, 0, 0, 0, 20);
    ASSERT_TRUE(poll.status == TRC_ST_OK || poll.status == TRC_ST_NO_CHANGE);
    if (poll.status == TRC_ST_OK && poll.word(0) == CHANGE_SENSE_ALERT) ++alerts;
  }
  EXPECT_EQ(alerts, 1);
}

// Covers the commands that work without a session: server list paging and the session check,
// adapter count, the request length limit, and reading and clearing Log.dat.
TEST(RaidserverCommands, TransportCommandsAndLimits) {
  TestMachine machine("TRANS", rs::test::test_address("raidserver.TRANS"), "8ld");
  machine.SetPassword("secret");
  std::string lines;
  // Ten lines, SERVER1 to SERVER10, one per line.
  for (int i = 1; i <= 10; ++i) lines += "SERVER" + std::to_string(i) + " (Windows NT 4.0)\n";
  machine.WriteSharedFile("servlist.dat", lines);
  machine.Start();
  Client client(machine.address());

  // Page 2 holds lines 7 to 9, each in its own 256-byte slot; 255 with p1 = 1 is the same.
  for (const std::uint32_t cmd : {kServerListPart, kServerList}) {
    const Reply page = client.Call(cmd, cmd == kServerList ? 1 : 0, 2, 0, 768);
    ASSERT_EQ(page.status, TRC_ST_OK);
    ASSERT_EQ(page.data.size(), 768u);
    // EXPECT_STREQ reads each slot as a C string, so a slot's text must end in a zero byte. The
    // middle slot at offset 256 is left unchecked.
    EXPECT_STREQ(reinterpret_cast<const char*>(page.data.data()), "SERVER7 (Windows NT 4.0)\n");
    EXPECT_STREQ(reinterpret_cast<const char*>(page.data.data() + 512),
                 "SERVER9 (Windows NT 4.0)\n");
  }

  // Commands other than the transport ones need a session.
  EXPECT_EQ(client.Call(TRC_GET_VERSION, 0, 0, 0, 4).status, TRC_ST_FAILED);
  ASSERT_EQ(client.Open("TRANS", TRC_ACCESS_FULL).status, TRC_ST_OK);
  // The 8ld machine has one adapter, and its count comes back as a single byte.
  EXPECT_EQ(client.Call(TRC_ADAPTER_COUNT, 0, 0, 0, 1).data, std::vector<std::uint8_t>{1});
  EXPECT_EQ(client.Call(OnAdapter(TRC_ADAPTER_COUNT, 1), 0, 0, 0, 1).status, TRC_ST_FAILED)
      << "no adapter 1";

  // A request longer than the opcode's length plus the header is refused.
  EXPECT_EQ(client.Call(TRC_READ_CONFIG2, 0, 0, 0, 2204, std::vector<std::uint8_t>(2240)).status,
            TRC_ST_OK);
  // 2240 bytes is accepted and 2241 refused. For TRC_READ_CONFIG2, whose length is 2204, this puts
  // the allowed header at 36 bytes.
  EXPECT_EQ(client.Call(TRC_READ_CONFIG2, 0, 0, 0, 2204, std::vector<std::uint8_t>(2241)).status,
            TRC_ST_FAILED);

  // Log.dat: full access with its password; a short limit answers the tail with 158.
  EXPECT_EQ(client.Call(kReadLog, 0, 0, 0, 1000).status, TRC_ST_FAILED);
  // The log read is refused until the password is checked.
  ASSERT_EQ(client.CheckPassword("secret").status, TRC_ST_OK);
  const std::string log = machine.ReadSharedFile("Log.dat");
  ASSERT_GT(log.size(), 10u);
  // A limit of 10, below the log's size, answers status 158 with exactly the last 10 bytes.
  const Reply tail = client.Call(kReadLog, 0, 0, 0, 10);
  EXPECT_EQ(tail.status, 158);
  EXPECT_EQ(std::string(tail.data.begin(), tail.data.end()), log.substr(log.size() - 10));
  // With a limit of 61440, the whole log comes back with TRC_ST_OK.
  const Reply whole = client.Call(kReadLog, 0, 0, 0, 61440);
  EXPECT_EQ(whole.status, TRC_ST_OK);
  EXPECT_EQ(std::string(whole.data.begin(), whole.data.end()), log);
  // kClearLog needs no parameters or data and leaves Log.dat empty.
  EXPECT_EQ(client.Call(kClearLog).status, TRC_ST_OK);
  EXPECT_EQ(machine.ReadSharedFile("Log.dat"), "");
}

TEST(RaidserverCommands, EmptyServerListNamesTheLocalMachine) {
  TestMachine machine("LIST", rs::test::test_address("raidserver.LIST"), "8ld");
  machine.Start();
  Client client(machine.address());
  const Reply page = client.Call(kServerListPart, 0, 0, 0, 768);
  ASSERT_EQ(page.status, TRC_ST_OK);
  // No servlist.dat was written. The reply is exactly 19 bytes, "localhost (WinNT)#" plus its zero
  // byte, not a 768-byte page.
  EXPECT_EQ(std::string(page.data.begin(), page.data.end()), std::string("localhost (WinNT)#", 19));
}

}  // namespace
}  // namespace srvtest

namespace srvtest {
namespace {

// Runs opcode 0x23 under injected faults and checks the status and data size the client gets, then
// sends the same opcode through the raw mailbox.
TEST(RaidserverCommands, FirmwareStatusesRetriesAndRawMailbox) {
  TestMachine machine("FIRM", rs::test::test_address("raidserver.FIRM"), "8ld");
  machine.SetPassword("secret");
  machine.SetClockScale(10);  // the pauses between unanswered tries
  machine.Start();
  Client admin(machine.address());
  ASSERT_EQ(admin.Open("FIRM", TRC_ACCESS_FULL).status, TRC_ST_OK);
  ASSERT_EQ(admin.CheckPassword("secret").status, TRC_ST_OK);

  struct Case {
    std::vector<std::string> inject;
    std::int64_t status;
    std::size_t data_size;
  };
  // Status 2 still returns one data byte, while status 16 returns none. Nine notexec answers still
  // end in TRC_ST_OK but ten fail, so the server tries up to ten times. Ten callfail answers also
  // fail.
  const Case cases[] = {
      {{"inject", "status", "2", "--opcode", "0x23", "--count", "1"}, 2, 1},  // with data
      {{"inject", "status", "16", "--opcode", "0x23", "--count", "1"}, 16, 0},
      {{"inject", "notexec", "--opcode", "0x23", "--count", "9"}, TRC_ST_OK, 1},
      {{"inject", "notexec", "--opcode", "0x23", "--count", "10"}, TRC_ST_FAILED, 0},
      {{"inject", "callfail", "--opcode", "0x23", "--count", "10"}, TRC_ST_FAILED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inject[1] + " " + c.inject[2]);
    ASSERT_EQ(machine.Emu(c.inject), 0);
    const Reply reply = admin.Call(0x23, 0, 0, 0, 1);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.data.size(), c.data_size);
    // Clearing after each case keeps an unused injection count from reaching the next case.
    ASSERT_EQ(machine.Emu({"inject", "clear"}), 0);
  }

  // The raw mailbox: the caller's bytes are the mailbox and the data behind it.
  std::vector<std::uint8_t> raw(8 + 1, 0);
  raw[0] = 0x23;
  const Reply answered = admin.Call(TRC_RAW_MAILBOX, 0, 0, 0, 9, raw);
  ASSERT_EQ(answered.status, TRC_ST_OK);
  // The reply echoes the same layout: the mailbox, then the one data byte.
  ASSERT_EQ(answered.data.size(), 9u);
  EXPECT_EQ(answered.data[0], 0x23);
  EXPECT_EQ(answered.data[1], 0) << "the adapter's status byte";
  // The data byte behind the mailbox equals what a plain 0x23 command returns.
  EXPECT_EQ(answered.data[8], admin.Call(0x23, 0, 0, 0, 1).data.at(0));
  // Seven bytes cannot hold the 8-byte mailbox, so the call fails.
  EXPECT_EQ(admin.Call(TRC_RAW_MAILBOX, 0, 0, 0, 7, std::vector<std::uint8_t>(7)).status,
            TRC_ST_FAILED);
}

}  // namespace
}  // namespace srvtest

namespace srvtest {
namespace {

// Sends the same opcode 0x18 call for channel 1, target 1 on each preset. The journal must show
// the 40ld mailbox with one parameter byte for the drive and the 8ld mailbox with two.
TEST(RaidserverCommands, FortyLdAdaptersAddressADriveByOneNumber) {
  struct Case {
    const char* preset;
    const char* mailbox;
  };
  // Rebuild progress of channel 1, target 1.
  const Case cases[] = {{"40ld", "op=0x18 p=00,11,00"}, {"8ld", "op=0x18 p=01,01,00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    TestMachine machine("FLAT", rs::test::test_address(std::string("raidserver.FLAT_") + c.preset), c.preset);
    ASSERT_EQ(machine.Emu({"journal", "on"}), 0);
    machine.Start();
    Client client(machine.address());
    ASSERT_EQ(client.Open("FLAT", TRC_ACCESS_VIEW_ONLY).status, TRC_ST_OK);
    // The reply is not checked; only the journal line the call leaves matters.
    client.Call(0x18, 1, 1, 0, 4);
    bool found = false;
    // Any journal line may hold the expected mailbox text.
    for (const std::string& line : machine.Journal()) {
      found = found || line.find(c.mailbox) != std::string::npos;
    }
    EXPECT_TRUE(found);
  }
}

// A command that only sends data (maximum length 0, the console's B1 command): the adapter
// gets the data, and the next request on the session is answered in step.
TEST(RaidserverCommands, DataSentWithMaximumLengthZeroReachesTheAdapter) {
  TestMachine machine("SENDONLY", rs::test::test_address("raidserver.SENDONLY"), "8ld");
  machine.SetPassword("secret");
  ASSERT_EQ(machine.Emu({"journal", "on"}), 0);
  machine.Start();
  Client admin(machine.address());
  ASSERT_EQ(admin.Open("SENDONLY", TRC_ACCESS_FULL).status, TRC_ST_OK);
  ASSERT_EQ(admin.CheckPassword("secret").status, TRC_ST_OK);

  // The maximum length is 0, p1 is 1, and eight bytes go as data. The reply is OK and carries no
  // data.
  const Reply b1 = admin.Call(OnAdapter(TRC_CMD_B1, 0), 1, 0, 0, 0, {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00});
  EXPECT_EQ(b1.status, TRC_ST_OK);
  EXPECT_TRUE(b1.data.empty());
  // The version reply (300) arrives for this request, not a leftover of the B1 call, so the
  // session is still in step.
  const Reply version = admin.Call(TRC_GET_VERSION, 0, 0, 0, 4);
  EXPECT_EQ(version.status, TRC_ST_OK);
  EXPECT_EQ(version.word(), 300u);
  bool sent = false;
  // The journal must show opcode 0xb1 with the eight bytes as hex on the same line.
  for (const std::string& line : machine.Journal()) {
    sent = sent || (line.find("op=0xb1") != std::string::npos && line.find("data=ffffffff01000000") != std::string::npos);
  }
  EXPECT_TRUE(sent) << "the adapter got the eight bytes";
}

}  // namespace
}  // namespace srvtest
