// What raidserver leaves behind for consoles, as real programs: Log.dat records of
// connections, sessions, password failures and firmware commands, read back and emptied over
// TCP port 1047 while other connections run; IDE adapters numbered after the SCSI adapters
// through a fake idebridge.dll; opcode 253 reaching fake gateway plug-ins, 238 without one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "adapter/trc.h"
#include "tests/raidserver/plugin_test_root.h"
#include "tests/raidserver/service_machine.h"

namespace srvtest {
namespace {

// The clients leave from net 9 of the test's address range, the net of these tests' machines.
const bool kNet = (UseLoopbackNet(9), true);

// Bare opcodes sent without TrcCommandWord. The reply to 252 is compared byte for byte with
// Log.dat, and 251 must leave that file reading as empty.
constexpr std::uint32_t kReadLog = 252;
constexpr std::uint32_t kClearLog = 251;
// The reply to 247 is two bytes, the SCSI adapter count then the IDE adapter count, as the IDE
// test checks.
constexpr std::uint32_t kAdapterCounts = 247;
// Drive states passed as the third parameter of TRC_SET_DEVICE_STATE: 4 must yield the "Failed"
// record and 3 the "Made Online" record.
constexpr std::uint8_t kDeviceFailed = 4;
constexpr std::uint8_t kDeviceOnline = 3;

// Keeps every byte, embedded NULs included, so the whole log can be compared with the file.
std::string Text(const Reply& reply) {
  return std::string(reply.data.begin(), reply.data.end());
}

// Cuts at the first NUL. With none, find returns npos and substr keeps the whole text.
std::string CString(const Reply& reply) {
  const std::string text = Text(reply);
  return text.substr(0, text.find('\0'));
}

// The escaping prefixes each regex metacharacter with a backslash, so a text such as "Connected
// (View Only) from " matches its parentheses literally rather than as a group.
bool HasRecord(const std::string& log, char letter, const std::string& text) {
  // "*" + ctime's text and line end, then "@<letter>$<text>&" on the second line.
  const std::regex record(R"(\*[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4}\n@)" +
                          std::string(1, letter) + R"(\$)" +
                          std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                          "&\n");
  // regex_search rather than regex_match, because the record may sit anywhere among the others.
  return std::regex_search(log, record);
}

TEST(RaidserverConsoleTraces, LogDatRecordsReadAndEmptiedWhileConnectionsRun) {
  TestMachine machine("DELTA", rs::test::test_address("raidserver_service.DELTA"), "8ld");
  machine.SetPassword("secret");
  machine.Start();
  Client admin(machine.address());
  // The wrong password goes first, so its failure (status -1) leaves the "Authorization Failed"
  // record before the right one is accepted.
  ASSERT_EQ(admin.Open("DELTA", TRC_ACCESS_FULL).status, TRC_ST_OK);
  EXPECT_EQ(admin.CheckPassword("wrong").status, -1);
  ASSERT_EQ(admin.CheckPassword("secret").status, TRC_ST_OK);
  // The second argument sets the client's source, so the viewer's connect and disconnect records
  // name LoopbackAddress(33) and can be told apart from the admin's.
  Client viewer(machine.address(), 33);
  ASSERT_EQ(viewer.Open("DELTA", TRC_ACCESS_VIEW_ONLY).status, TRC_ST_OK);

  // Firmware commands that change drive states and the configuration.
  EXPECT_LT(admin.Call(TrcCommandWord(TRC_SET_DEVICE_STATE, 0), 1, 15, kDeviceFailed).status, 16);
  EXPECT_LT(admin.Call(TrcCommandWord(TRC_SET_DEVICE_STATE, 0), 1, 15, kDeviceOnline).status, 16);
  // The 2204 configuration bytes are written back unchanged, which is still enough for the
  // "Configuration Changed on Adapter #1" record.
  const Reply config = admin.Call(TrcCommandWord(TRC_READ_CONFIG2, 0), 0, 0, 0, 2204);
  ASSERT_EQ(config.status, TRC_ST_OK);
  EXPECT_EQ(admin.Call(TrcCommandWord(TRC_WRITE_CONFIG2, 0), 0, 0, 0, 2204, config.data).status,
            TRC_ST_OK);
  // Ending the viewer's session must log a disconnect from its address, 33.
  EXPECT_EQ(viewer.Call(TrcCommandWord(TRC_CLOSE_SESSION, 0), 1).status, TRC_ST_OK);

  const Reply log = admin.Call(kReadLog, 0, 0, 0, TRC_MAX_FRAME_DATA);
  ASSERT_EQ(log.status, TRC_ST_OK);
  // Equality with the file means the whole Log.dat fits in one TRC_MAX_FRAME_DATA reply here.
  EXPECT_EQ(Text(log), machine.ReadSharedFile("Log.dat"));
  struct Expected {
    char letter;
    std::string text;
  };
  // The order here is not checked: each record is searched for on its own.
  const Expected expected[] = {
      {'i', "RAID_SERV Service Booted"},
      {'c', "Connected from "},
      {'e', "Authorization Failed from "},
      {'c', "Connected (View Only) from " + LoopbackAddress(33)},
      {'e', "Physical Drive #15 on Adapter #1 Channel #2 Failed"},
      {'i', "Physical Drive #15 on Adapter #1 Channel #2 Made Online"},
      {'i', "Configuration Changed on Adapter #1"},
      {'d', "Disconnected from " + LoopbackAddress(33)},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.text);
    // Texts ending in a space lack the admin's address, which the test does not fix. So only
    // "@letter$text" is searched, without the timestamp or the closing "&".
    if (e.text.back() == ' ') {
      EXPECT_NE(Text(log).find("@" + std::string(1, e.letter) + "$" + e.text), std::string::npos);
    } else {
      EXPECT_TRUE(HasRecord(Text(log), e.letter, e.text));
    }
  }
  // Connections are Log.dat records only; the event log has the service's own reports.
  for (const ServerEvent& event : ServerEvents(machine.root())) {
    EXPECT_EQ(event.text.find("Connected"), std::string::npos) << event.text;
  }

  // Emptied while the viewer's connection runs; a new connection is the next record.
  EXPECT_EQ(viewer.Call(kClearLog).status, TRC_ST_FAILED) << "only full access empties it";
  ASSERT_EQ(admin.Call(kClearLog).status, TRC_ST_OK);
  EXPECT_EQ(machine.ReadSharedFile("Log.dat"), "");
  // Source 34 keeps this connection apart from the viewer's 33 in the emptied log.
  Client late(machine.address(), 34);
  ASSERT_EQ(late.Open("DELTA", TRC_ACCESS_VIEW_ONLY).status, TRC_ST_OK);
  const Reply after = admin.Call(kReadLog, 0, 0, 0, TRC_MAX_FRAME_DATA);
  ASSERT_EQ(after.status, TRC_ST_OK);
  EXPECT_TRUE(HasRecord(Text(after), 'c', "Connected (View Only) from " + LoopbackAddress(34)));
  // The admin's earlier connect record must be gone, not merely followed by new ones.
  EXPECT_EQ(Text(after).find("Connected from"), std::string::npos);
}

// A command for adapter `adapter` that only reads (any session may send it).
Reply ReadOn(Client& client, std::uint8_t adapter) {
  // Adapter 0 on a machine with SCSI adapters answers all 152 bytes. IDE adapters answer a
  // NUL-terminated text from the fake library.
  return client.Call(TrcCommandWord(TRC_ADP_INQUIRY, adapter), 0, 0, 0, 152);
}

TEST(RaidserverConsoleTraces, IdeAdaptersNumberedAfterTheScsiAdapters) {
  struct Case {
    const char* host;
    const char* preset;  // "" for a machine with IDE adapters only
    std::uint8_t scsi;
  };
  // ECHO has one SCSI adapter from preset "8ld" and FOXTROT none, so their IDE adapters start at 1
  // and at 0.
  const Case cases[] = {{"ECHO", "8ld", 1}, {"FOXTROT", "", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    TestMachine machine(c.host, rs::test::test_address(std::string("raidserver_service.") + c.host), c.preset);
    machine.SetPassword("secret");
    CopyFile(FAKE_IDEBRIDGE, machine.root() + "/System32/idebridge.dll");
    // The fake library takes its adapter count from this file: two IDE adapters.
    std::ofstream(machine.root() + "/fake_ide_adapters") << 2;
    machine.Start();

    Client admin(machine.address());
    // Sent with no session at all, yet answered.
    const Reply counts = admin.Call(kAdapterCounts);
    ASSERT_EQ(counts.status, TRC_ST_OK);
    ASSERT_EQ(counts.data, (std::vector<std::uint8_t>{c.scsi, 2}));

    Client stranger(machine.address());
    EXPECT_EQ(ReadOn(stranger, c.scsi).status, TRC_ST_FAILED) << "no session, nothing carried out";

    ASSERT_EQ(admin.Open(c.host, TRC_ACCESS_FULL).status, TRC_ST_OK);
    ASSERT_EQ(admin.CheckPassword("secret").status, TRC_ST_OK);
    for (std::uint8_t ide = 0; ide < 2; ++ide) {
      // For ECHO, adapters 1 and 2 answer "IDE adapter 1 opcode 5" and "IDE adapter 2 opcode 5",
      // and adapter 3 fails with no data. For FOXTROT the same holds for 0, 1 and 2.
      const Reply reply = ReadOn(admin, static_cast<std::uint8_t>(c.scsi + ide));
      EXPECT_EQ(reply.status, TRC_ST_OK);
      EXPECT_EQ(CString(reply), "IDE adapter " + std::to_string(c.scsi + ide) + " opcode 5");
    }
    const Reply beyond = ReadOn(admin, static_cast<std::uint8_t>(c.scsi + 2));
    EXPECT_EQ(beyond.status, TRC_ST_FAILED);
    EXPECT_TRUE(beyond.data.empty());
    // An oversized answer of the library is cut to the data area, and to what was asked.
    EXPECT_EQ(admin.Call(TrcCommandWord(TRC_ADP_INQUIRY, c.scsi), 0x7FFFFFFF, 0, 0,
                         TRC_MAX_FRAME_DATA + 1).data.size(),
              TRC_MAX_FRAME_DATA);
    // With no length asked, even the library's oversized answer returns no data.
    EXPECT_TRUE(admin.Call(TrcCommandWord(TRC_ADP_INQUIRY, c.scsi), 0x7FFFFFFF).data.empty());
    // Only ECHO has an adapter 0 of its own. On FOXTROT, adapter 0 is the first IDE adapter,
    // already checked.
    if (c.scsi > 0) {
      const Reply own = ReadOn(admin, 0);
      EXPECT_EQ(own.status, TRC_ST_OK);
      EXPECT_EQ(own.data.size(), 152u) << "adapter 0 is the machine's own";
    }

    // The marker file is checked only after Stop, since the fake writes it when closed.
    machine.Stop();
    EXPECT_TRUE(std::filesystem::exists(machine.root() + "/fake_ide_closed"))
        << "fnCloseIDEFunc runs at stop";
  }
}

TEST(RaidserverConsoleTraces, GatewayCommandsReachTheirPlugins) {
  TestMachine machine("GOLF", rs::test::test_address("raidserver_service.GOLF"), "8ld");
  machine.SetPassword("secret");
  // AddGatewayPlugin takes no machine, so it runs after Enter and before Start, which loads the
  // plug-ins.
  machine.Enter();
  // The third argument is the client id matched against the command word's adapter byte (7 reaches
  // A, 9 reaches B). The fourth decides polling.
  AddGatewayPlugin("alpha", FAKE_GATEWAY_A, 7, 1);
  AddGatewayPlugin("bravo", FAKE_GATEWAY_B, 9, 0);
  machine.Start();

  Client admin(machine.address());
  ASSERT_EQ(admin.Open("GOLF", TRC_ACCESS_FULL).status, TRC_ST_OK);
  Client viewer(machine.address());
  ASSERT_EQ(viewer.Open("GOLF", TRC_ACCESS_VIEW_ONLY).status, TRC_ST_OK);
  // Refused even with full access while the password is unchecked.
  EXPECT_EQ(admin.Call(TrcCommandWord(TRC_GATEWAY_CMD, 7), 1, 2, 3, 64).status, TRC_ST_FAILED)
      << "not before the password check";
  ASSERT_EQ(admin.CheckPassword("secret").status, TRC_ST_OK);

  struct Case {
    std::uint8_t client_id;
    int status;
    std::string answer;
  };
  const Case cases[] = {
      {7, TRC_ST_OK, "A value=2 p=1,2,3 max=64 in=0"},
      {9, TRC_ST_OK, "B value=2 p=1,2,3 max=64 in=0"},
      {8, TRC_ST_NO_GATEWAY, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.client_id));
    // ORs 2 into the third byte of the command word, which both fake plug-ins report back as
    // value=2.
    const std::uint32_t cmd = TrcCommandWord(TRC_GATEWAY_CMD, c.client_id) | (2u << 16);
    const Reply reply = admin.Call(cmd, 1, 2, 3, 64);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(CString(reply), c.answer);
    // The viewer is refused for every id, including 8, which has no plug-in, so access is judged
    // before any plug-in lookup.
    EXPECT_EQ(viewer.Call(cmd, 1, 2, 3, 64).status, TRC_ST_FAILED) << "view only changes nothing";
  }
  // Polled on every tick once loaded (Poll 1); Poll 0 never.
  EXPECT_TRUE(Eventually([&] {
    // Each tick adds a line, so two lines prove at least two polls. Eventually retries until then.
    std::ifstream polls(machine.root() + "/fake_poll_A");
    int lines = 0;
    for (std::string line; std::getline(polls, line);) ++lines;
    return lines >= 2;
  }));
  EXPECT_FALSE(std::filesystem::exists(machine.root() + "/fake_poll_B"));

  // A machine without plug-ins answers 238.
  TestMachine plain("HOTEL", rs::test::test_address("raidserver_service.HOTEL"), "8ld");
  plain.SetPassword("secret");
  plain.Start();
  Client other(plain.address());
  ASSERT_EQ(other.Open("HOTEL", TRC_ACCESS_FULL).status, TRC_ST_OK);
  ASSERT_EQ(other.CheckPassword("secret").status, TRC_ST_OK);
  // With no plug-ins, the server answers TRC_ST_NO_GATEWAY with no data, as it does for an unknown
  // id where plug-ins exist.
  const Reply none = other.Call(TrcCommandWord(TRC_GATEWAY_CMD, 7), 1, 2, 3, 64);
  EXPECT_EQ(none.status, TRC_ST_NO_GATEWAY);
  EXPECT_TRUE(none.data.empty());
}

}  // namespace
}  // namespace srvtest
