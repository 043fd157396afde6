/*
 * Tests the local layer against emulated adapters, grouped under fixture aliases: adapter
 * discovery, the mailbox command (device flattening and retry pauses), sessions and the
 * full-access rule, exec_cmd's data-length rules, and the change poll. Each test builds a machine
 * with Machine(). It then either calls the table functions directly after MR_Init() or goes
 * through exec_cmd with Call() or Simple(). Faults come from raidemu inject commands, and a
 * --count limits them to that many matching calls. For each session and adapter, the first change
 * poll takes a snapshot and reports nothing; later polls report the differences.
 */
#include <sys/wait.h>
#include <unistd.h>

#include "console/access/ntrc/adapter_table.h"
#include "console/access/ntrc/device_commands.h"
#include "console/access/ntrc/layer_hooks.h"
#include "console/access/ntrc/worker_results.h"
#include "platform/system/named_objects.h"
#include "tests/console/access/ntrc/local_layer_fixture.h"

namespace {

// ---- Discovery -----------------------------------------------------------------------------

using Discovery = LocalLayerTest;

// Silent entries take machine numbers but answer nothing. The two answering adapters sit at scsi2
// and scsi3, yet they get the dense indexes 0 and 1, and only the class-8 one counts as 8-LD.
TEST_F(Discovery, MixedMachineNumbersAnsweringAdaptersDensely) {
  Machine("silent\nsilent\nadapter class=8 channels=2\nadapter class=40 channels=2\nsilent\n");
  MR_Init();
  ASSERT_EQ(AdapterCount(), 2);
  EXPECT_TRUE(AdapterIs8Ld(0));
  EXPECT_FALSE(AdapterIs8Ld(1));
  EXPECT_EQ(AdapterDeviceName(0), "\\\\.\\scsi2:");
  EXPECT_EQ(AdapterDeviceName(1), "\\\\.\\scsi3:");
  // Handle and index map both ways, and an invalid handle answers -1.
  EXPECT_EQ(AdapterOfHandle(AdapterHandle(1)), 1);
  EXPECT_EQ(AdapterOfHandle(INVALID_HANDLE_VALUE), -1);
}

TEST_F(Discovery, KeepsAtMostTwelveAdapters) {
  std::string topology;
  // Fourteen answering adapters are offered. Twelve are kept, and the last one kept is scsi11, so
  // the first twelve in discovery order survive.
  for (int i = 0; i < 14; ++i) topology += "adapter class=40 channels=1\n";
  Machine(topology);
  MR_Init();
  EXPECT_EQ(AdapterCount(), 12);
  EXPECT_EQ(AdapterDeviceName(11), "\\\\.\\scsi11:");
}

TEST_F(Discovery, AdapterCountThroughTheLayerAndNoAdapters) {
  Machine("adapter class=40 channels=1\nadapter class=8 channels=1\n");
  // The first view-only session gets index 1, because entry 0 is held for full access.
  ASSERT_EQ(OpenViewOnly(), 1);
  std::vector<std::uint8_t> data;
  std::uint32_t datasz = 0;
  ASSERT_EQ(Call(TRC_ADAPTER_COUNT, 0, 0, 0, 0, 1, data, &datasz), TRC_ST_OK);
  EXPECT_EQ(datasz, 1u);
  EXPECT_EQ(data[0], 2);
  // With two adapters, index 2 is out of range. The failure also sets the data length to 0.
  EXPECT_EQ(Call(TRC_ADAPTER_COUNT, 2, 0, 0, 0, 1, data, &datasz), TRC_ST_FAILED)
      << "adapter beyond the count";
  EXPECT_EQ(datasz, 0u);
}

TEST_F(Discovery, MachineWithoutAdaptersStillOpensSessions) {
  // Sessions open, keep alive and close with no adapter at all, while GET_VERSION is refused here.
  EXPECT_EQ(OpenViewOnly(), 1);
  EXPECT_EQ(Simple(TRC_GET_VERSION), TRC_ST_FAILED);
  EXPECT_EQ(Simple(TRC_KEEP_ALIVE, 0, 1), TRC_ST_OK);
  EXPECT_EQ(Simple(TRC_CLOSE_SESSION, 0, 1), TRC_ST_OK);
}

// ---- Mailbox command ----------------------------------------------------------------------

using Mailbox = LocalLayerTest;

// FlattenDevice rewrites (channel, target) to (0, channel x 16 + target) and answers 1. It does so
// only for a 40-LD adapter and for opcodes that address a device, so 2 and 5 become 0 and 37.
// Read-config and error-count opcodes, the 8-LD adapter and index -1 all leave both bytes alone
// and answer 0.
TEST_F(Mailbox, FlattenDeviceOnlyOn40LdAdaptersAndDeviceOpcodes) {
  Machine("adapter class=40 channels=3\nadapter class=8 channels=3\n");
  MR_Init();
  const struct {
    std::int8_t adapter;
    std::uint8_t opcode;
    int rewritten;
    std::uint8_t p1, p2;
  } cases[] = {
      {0, TRC_SET_DEVICE_STATE, 1, 0, 37},
      {0, TRC_START_REBUILD, 1, 0, 37},
      {0, TRC_SCSI_START_STOP, 1, 0, 37},
      {0, TRC_READ_CONFIG, 0, 2, 5},
      {0, TRC_GET_ERROR_COUNT, 0, 2, 5},
      {1, TRC_SET_DEVICE_STATE, 0, 2, 5},
      {-1, TRC_SET_DEVICE_STATE, 0, 2, 5},
  };
  for (const auto& c : cases) {
    std::uint8_t p1 = 2, p2 = 5;
    EXPECT_EQ(FlattenDevice(c.adapter, c.opcode, &p1, &p2), c.rewritten) << int(c.opcode);
    EXPECT_EQ(p1, c.p1);
    EXPECT_EQ(p2, c.p2);
  }
  std::uint8_t p1 = 2, p2 = 5;
  // The handle form resolves the adapter from its handle and applies the same rule.
  EXPECT_EQ(FlattenDeviceByHandle(AdapterHandle(0), TRC_SET_DEVICE_STATE, &p1, &p2), 1);
  EXPECT_EQ(p2, 37);
}

// Each case ties its fault to opcode 35 and issues one GET_REBUILD_RATE, measuring the manual
// clock across it. Ten failing calls fail and nine succeed, neither case with a pause. The 0xAA
// times fit a 100 ms pause after each 0xAA from the fourth on: three cost nothing and five cost
// 200 ms. A firmware status comes back as the result with no pause.
TEST_F(Mailbox, RetryPatterns) {
  Machine("adapter class=40 channels=1\n");
  MR_Init();
  const struct {
    const char* name;
    std::vector<std::string> fault;  // raidemu inject arguments
    int status;
    std::uint64_t paused_ms;
  } cases[] = {
      {"ten failing calls", {"inject", "callfail", "--count", "10"}, TRC_ST_FAILED, 0},
      {"nine failing calls", {"inject", "callfail", "--count", "9"}, TRC_ST_OK, 0},
      {"0xAA on every try", {"inject", "notexec"}, TRC_ST_FAILED, 700},
      {"0xAA on tries 1-3", {"inject", "notexec", "--count", "3"}, TRC_ST_OK, 0},
      {"0xAA on tries 1-5", {"inject", "notexec", "--count", "5"}, TRC_ST_OK, 200},
      {"a firmware status", {"inject", "status", "2", "--count", "1"}, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.fault;
    args.insert(args.end(), {"--opcode", "35"});
    ASSERT_EQ(Emu(args), 0);
    IoctlBuffer buffer(1);
    const std::uint64_t before = clock_.tick_ms();
    EXPECT_EQ(IssueMailboxCmd(AdapterHandle(0), TRC_GET_REBUILD_RATE, 0, 0, 0, 0, 0, 0, 1,
                              buffer.header(), 0),
              c.status);
    EXPECT_EQ(clock_.tick_ms() - before, c.paused_ms);
    // Whatever the outcome, the ioctl header ends up with header length 28, timeout 180 and length
    // 9.
    EXPECT_EQ(+buffer.header()->srb.HeaderLength, 28u);
    EXPECT_EQ(+buffer.header()->srb.Timeout, 180u);
    EXPECT_EQ(+buffer.header()->srb.Length, 9u);
    // Cleared after every case, so that a fault left over from one case cannot reach the next.
    ASSERT_EQ(Emu({"inject", "clear"}), 0);
  }
}

// ---- Sessions and the access rule ------------------------------------------------------

using Sessions = LocalLayerTest;

// Before any session exists, version, keep-alive and closing entry 0 all fail. After a full-access
// open, the version answers in 4 bytes.
TEST_F(Sessions, NothingButOpenAndCloseBeforeASession) {
  Machine("adapter class=40 channels=1\n");
  EXPECT_EQ(Simple(TRC_GET_VERSION), TRC_ST_FAILED);
  EXPECT_EQ(Simple(TRC_KEEP_ALIVE, 0, 0), TRC_ST_FAILED);
  EXPECT_EQ(Simple(TRC_CLOSE_SESSION, 0, 0), TRC_ST_FAILED) << "carried out: no such session";
  ASSERT_EQ(Simple(TRC_OPEN_SESSION, 0, TRC_ACCESS_FULL), TRC_ST_OK);
  std::vector<std::uint8_t> data;
  std::uint32_t datasz = 0;
  ASSERT_EQ(Call(TRC_GET_VERSION, 0, 0, 0, 0, 4, data, &datasz), TRC_ST_OK);
  ASSERT_EQ(datasz, 4u);
  std::uint32_t version;
  std::memcpy(&version, data.data(), 4);
  EXPECT_EQ(version, LOCAL_LAYER_VERSION);
}

// Entry 0 is the single full-access slot, and either access code asks for it, while access code 3
// is refused. Entries 1 to 63 are view-only and handed out lowest-free first, so after 17 closes
// the next open gets 17. Index 64 lies beyond the table.
TEST_F(Sessions, OneFullAccessAndSixtyThreeViewOnly) {
  Machine("adapter class=40 channels=1\n");
  ASSERT_EQ(Simple(TRC_OPEN_SESSION, 0, TRC_ACCESS_FULL), TRC_ST_OK);
  EXPECT_EQ(Simple(TRC_OPEN_SESSION, 0, TRC_ACCESS_FULL_ALT), TRC_ST_FULL_ACCESS_TAKEN);
  EXPECT_EQ(Simple(TRC_OPEN_SESSION, 0, 3), TRC_ST_FAILED);
  for (int i = 1; i <= 63; ++i) ASSERT_EQ(OpenViewOnly(), i);
  EXPECT_EQ(OpenViewOnly(), -TRC_ST_NO_SESSION_SLOT);
  EXPECT_EQ(Simple(TRC_CLOSE_SESSION, 0, 17), TRC_ST_OK);
  EXPECT_EQ(OpenViewOnly(), 17) << "the first empty entry";

  EXPECT_EQ(Simple(TRC_CLOSE_SESSION, 0, 0), TRC_ST_OK);
  EXPECT_EQ(Simple(TRC_OPEN_SESSION, 0, TRC_ACCESS_FULL), TRC_ST_OK);
  EXPECT_EQ(Simple(TRC_CLOSE_SESSION, 0, 64), TRC_ST_FAILED);
}

// A child process creates the named semaphore that marks full access as held elsewhere. Two pipes
// order the steps: ready says the name exists, and release lets the child exit.
TEST_F(Sessions, FullAccessHeldByAnotherProcess) {
  Machine("adapter class=40 channels=1\n");
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another program of the machine (raidserver) holding full access.
    HANDLE sem = CreateSemaphore(nullptr, 0, 1, "RAID_ALL_ACCESS");
    char c = sem != nullptr ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    (void)!read(release[0], &c, 1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');

  // While the child holds the name, full access is refused, view-only access still opens, and
  // entry 0 stays empty.
  EXPECT_EQ(Simple(TRC_OPEN_SESSION, 0, TRC_ACCESS_FULL), TRC_ST_FULL_ACCESS_TAKEN);
  EXPECT_EQ(OpenViewOnly(), 1) << "view-only access stays open to the console";
  EXPECT_EQ(Simple(TRC_CLOSE_SESSION, 0, 0), TRC_ST_FAILED) << "entry 0 stayed empty";

  (void)!write(release[1], "x", 1);
  int wstatus = 0;
  waitpid(child, &wstatus, 0);
  // Once the child has exited, the name no longer blocks, and full access opens.
  EXPECT_EQ(Simple(TRC_OPEN_SESSION, 0, TRC_ACCESS_FULL), TRC_ST_OK);
  // While this console holds full access, the name exists for the other programs.
  HANDLE seen = OpenSemaphore(SEMAPHORE_ALL_ACCESS, FALSE, "RAID_ALL_ACCESS");
  EXPECT_NE(seen, nullptr);
  if (seen != nullptr) CloseHandle(seen);
  EXPECT_EQ(Simple(TRC_CLOSE_SESSION, 0, 0), TRC_ST_OK);
  // After session 0 closes, the name is gone again.
  EXPECT_EQ(OpenSemaphore(SEMAPHORE_ALL_ACCESS, FALSE, "RAID_ALL_ACCESS"), nullptr);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

// Exactly 120000 ms idle still passes. The poll counts as activity, since a further 120001 ms are
// needed before the next poll fails and empties the entry.
TEST_F(Sessions, IdleSessionEndsAfterMoreThan120Seconds) {
  Machine("adapter class=40 channels=1\n");
  const int s = OpenViewOnly();
  ChangeEvent ev{};
  std::uint32_t datasz = 0;
  clock_.advance(120000);
  EXPECT_EQ(Poll(s, &ev, &datasz), TRC_ST_NO_CHANGE) << "exactly 120000 ms: still alive";
  clock_.advance(120001);
  EXPECT_EQ(Poll(s, &ev, &datasz), TRC_ST_FAILED);
  EXPECT_EQ(Simple(TRC_KEEP_ALIVE, 0, s), TRC_ST_FAILED) << "the entry was emptied";

  // The next open sweeps idle sessions, full access included.
  ASSERT_EQ(Simple(TRC_OPEN_SESSION, 0, TRC_ACCESS_FULL), TRC_ST_OK);
  // The full-access session idles past the limit, and the next open sweeps it. So full access can
  // be opened again, and view-only gets entry 1, the entry emptied above.
  clock_.advance(120001);
  EXPECT_EQ(OpenViewOnly(), 1);
  EXPECT_EQ(Simple(TRC_OPEN_SESSION, 0, TRC_ACCESS_FULL), TRC_ST_OK);
}

// A changing command needs full access plus a passed password check on it. A check passed in a
// view-only session grants nothing, a failed check clears an earlier pass, and closing full access
// forgets the pass.
TEST_F(Sessions, ChangingCommandsNeedTheCheckedFullAccessSession) {
  Machine("adapter class=40 channels=1\n");
  ASSERT_EQ(write_admin_password("right"), RaidpassWrite::ok);
  auto set_rate = [&](std::uint8_t rate) {
    std::vector<std::uint8_t> data{rate};
    std::uint32_t datasz = 1;
    return Call(TRC_SET_REBUILD_RATE, 0, 0, 0, 0, 0, data, &datasz);
  };
  auto rate = [&]() {
    std::vector<std::uint8_t> data;
    std::uint32_t datasz = 0;
    EXPECT_EQ(Call(TRC_GET_REBUILD_RATE, 0, 0, 0, 0, 1, data, &datasz), TRC_ST_OK);
    return data[0];
  };

  ASSERT_EQ(OpenViewOnly(), 1);
  // The first rate is kept so the test can show that refused sets left it unchanged.
  const std::uint8_t initial = rate();
  EXPECT_EQ(set_rate(77), TRC_ST_FAILED) << "view-only console";
  EXPECT_EQ(CheckPassword("right"), 0);
  EXPECT_EQ(set_rate(77), TRC_ST_FAILED) << "a check without full access grants nothing";

  ASSERT_EQ(Simple(TRC_OPEN_SESSION, 0, TRC_ACCESS_FULL), TRC_ST_OK);
  EXPECT_EQ(set_rate(77), TRC_ST_FAILED) << "before the password check";
  EXPECT_EQ(CheckPassword("wrong"), TRC_ST_PASSWORD_REFUSED);
  EXPECT_EQ(set_rate(77), TRC_ST_FAILED);
  EXPECT_EQ(rate(), initial);
  EXPECT_EQ(CheckPassword("right"), 0);
  EXPECT_EQ(set_rate(77), TRC_ST_OK);
  EXPECT_EQ(rate(), 77);
  EXPECT_EQ(CheckPassword("wrong"), TRC_ST_PASSWORD_REFUSED);
  EXPECT_EQ(set_rate(78), TRC_ST_FAILED) << "a failed check clears the flag";

  // Closing full access forgets the check.
  EXPECT_EQ(CheckPassword("right"), 0);
  EXPECT_EQ(Simple(TRC_CLOSE_SESSION, 0, 0), TRC_ST_OK);
  ASSERT_EQ(Simple(TRC_OPEN_SESSION, 0, TRC_ACCESS_FULL), TRC_ST_OK);
  EXPECT_EQ(set_rate(79), TRC_ST_FAILED);
}

TEST_F(Sessions, PasswordCheckWithoutFileIsRefused) {
  Machine("adapter class=40 channels=1\n");
  ASSERT_EQ(Simple(TRC_OPEN_SESSION, 0, TRC_ACCESS_FULL), TRC_ST_OK);
  // With no password file written, even an empty password is refused.
  EXPECT_EQ(CheckPassword(""), TRC_ST_PASSWORD_REFUSED);
}

// ---- exec_cmd's data rules -------------------------------------------------------------------

using ExecCmd = LocalLayerTest;

TEST_F(ExecCmd, DataLengthsInAndOut) {
  Machine("adapter class=40 channels=2\ndisk 0 0 size=8G\ndisk 0 1 size=8G\nld raid=1 drives=0:0,0:1\n");
  OpenFullChecked();
  std::vector<std::uint8_t> data;
  std::uint32_t datasz = 2;
  // datasz is input for a write. Two bytes for SET_REBUILD_RATE, which is sent one byte elsewhere,
  // are refused, and datasz is reset to 0.
  EXPECT_EQ(Call(TRC_SET_REBUILD_RATE, 0, 0, 0, 0, 0, data, &datasz), TRC_ST_FAILED)
      << "more data than the opcode takes";
  EXPECT_EQ(datasz, 0u);

  // 0x56 on a 40-LD adapter: 8 bytes sent, maxdata 1: all 8 answer bytes come back.
  data.assign(8, 0);
  datasz = 8;
  // The answer length is 8 bytes although maxdata is 1. The buffer here holds 8 bytes, so the copy
  // fits.
  EXPECT_EQ(Call(TRC_VIRTUAL_SIZE_MAP, 0, 1, 0, 0, 1, data, &datasz), TRC_ST_OK);
  EXPECT_EQ(datasz, 8u);

  // Through the layer the enquiry3 is read whole whatever p2 the caller gives.
  data.assign(1024, 0);
  datasz = 0;
  EXPECT_EQ(Call(TRC_EXT_CMD, 0, TRC_EXT_ENQUIRY3, TRC_ENQ3_NOTIFY_ONLY, 0, 1024, data, &datasz),
            TRC_ST_OK);
  EXPECT_EQ(datasz, 1024u);
  EXPECT_EQ(data[137], 1) << "byte 137 lies beyond the notify part";

  // A firmware status of 16 or more comes back without data; 1 to 15 with it.
  ASSERT_EQ(Emu({"inject", "status", "32", "--opcode", "35", "--count", "1"}), 0);
  data.assign(1, 0xEE);
  datasz = 0;
  // The injected status hits only the next call on that opcode. The 0xEE left in the buffer shows
  // that nothing was written for status 32.
  EXPECT_EQ(Call(TRC_GET_REBUILD_RATE, 0, 0, 0, 0, 1, data, &datasz), 32);
  EXPECT_EQ(datasz, 0u);
  EXPECT_EQ(data[0], 0xEE);
  ASSERT_EQ(Emu({"inject", "status", "3", "--opcode", "35", "--count", "1"}), 0);
  EXPECT_EQ(Call(TRC_GET_REBUILD_RATE, 0, 0, 0, 0, 1, data, &datasz), 3);
  EXPECT_EQ(datasz, 1u);

  // The change poll needs room for a ChangeEvent.
  EXPECT_EQ(Call(TRC_POLL_CHANGES, 0, 0, 0, 0, 19, data, &datasz), TRC_ST_FAILED);
  // Opcodes the layer does not accept.
  for (std::uint8_t op : {TRC_PASSTHRU, TRC_GET_LD_OF_DISK, std::uint8_t{0xC1}, std::uint8_t{0xE6}}) {
    datasz = 0;
    EXPECT_EQ(Call(op, 0, 0, 0, 0, 0, data, &datasz), TRC_ST_FAILED) << int(op);
  }
  // None of the refusals above raised a box.
  EXPECT_TRUE(notifier_.captions.empty());
}

// On an 8-LD adapter, the 2204-byte configuration is read whole and then in parts of 1000, 1000
// and 204 bytes. The parts joined in order must equal the whole.
TEST_F(ExecCmd, ConfigurationTransferInParts) {
  Machine("adapter class=8 channels=2 span-format=8\ndisk 0 0 size=4G\ndisk 0 1 size=4G\n"
          "ld raid=1 drives=0:0,0:1\n");
  OpenFullChecked();
  std::vector<std::uint8_t> whole(2204);
  std::uint32_t datasz = 0;
  ASSERT_EQ(Call(TRC_READ_CONFIG2, 0, 0, 0, 0, 2204, whole, &datasz), TRC_ST_OK);

  std::vector<std::uint8_t> assembled;
  const std::uint32_t sizes[] = {1000, 1000, 204};
  for (int part = 0; part < 3; ++part) {
    std::vector<std::uint8_t> piece;
    datasz = 0;
    ASSERT_EQ(Call(TRC_READ_CONFIG2_PART, 0, part, 0, 0, 1000, piece, &datasz), TRC_ST_OK);
    ASSERT_EQ(datasz, sizes[part]);
    assembled.insert(assembled.end(), piece.begin(), piece.begin() + datasz);
  }
  EXPECT_EQ(assembled, whole);
  std::vector<std::uint8_t> piece;
  // Part 3 would start at 3000, past the 2204 bytes, and -1 is negative. 4294968 x 1000 =
  // 4294968000, which wraps in 32 bits to 704 and would look in range if it were not caught.
  for (std::int32_t outside : {3, -1, 4294968}) {  // the last one wraps when multiplied by 1000
    EXPECT_EQ(Call(TRC_READ_CONFIG2_PART, 0, outside, 0, 0, 1000, piece, &datasz), TRC_ST_FAILED);
  }

  // Writing it back: each part must carry exactly its bytes; the last part writes.
  piece.assign(whole.begin(), whole.begin() + 1000);
  datasz = 999;
  EXPECT_EQ(Call(TRC_WRITE_CONFIG2_PART, 0, 0, 0, 0, 0, piece, &datasz), TRC_ST_FAILED);
  for (int part = 0; part < 3; ++part) {
    piece.assign(whole.begin() + part * 1000, whole.begin() + part * 1000 + sizes[part]);
    datasz = sizes[part];
    EXPECT_EQ(Call(TRC_WRITE_CONFIG2_PART, 0, part, 0, 0, 0, piece, &datasz), TRC_ST_OK) << part;
    // An accepted part answers no data.
    EXPECT_EQ(datasz, 0u);
  }
  std::vector<std::uint8_t> again(2204);
  // Read back after the last part was written, the configuration holds the same bytes.
  ASSERT_EQ(Call(TRC_READ_CONFIG2, 0, 0, 0, 0, 2204, again, &datasz), TRC_ST_OK);
  EXPECT_EQ(again, whole);
}

TEST_F(ExecCmd, ModuleOpcodesGoThroughTheirHandlers) {
  Machine("adapter class=40 channels=1\ndisk 0 1 size=8G\n");
  OpenFullChecked();
  std::vector<std::uint8_t> data(300, 0xEE);
  std::uint32_t datasz = 0;
  // The inquiry answer lies behind the pass-through block; maxdata cuts it.
  int handler_status = TRC_ST_OK;
  // The handler takes the place of the module's handler for this opcode. It sees the request's
  // buffer sized for the pass-through block plus 255 bytes and fills the answer bytes with their
  // own index.
  SetLayerCmdHandler(TRC_DEVICE_INQUIRY, [&](LayerRequest& r) {
    IoctlBuffer& buf = **r.buffer;
    EXPECT_EQ(buf.data_length(), PASSTHRU_BLOCK_SIZE + 255);
    for (std::uint32_t i = 0; i < 255; ++i) buf.bytes()[PASSTHRU_DATA_OFFSET + i] = static_cast<std::uint8_t>(i);
    *r.datasz = 255;
    return handler_status;
  });
  // The handler claims 255 bytes, but maxdata 56 cuts the copy: bytes 0 to 55 carry their index,
  // and byte 56 keeps 0xEE.
  EXPECT_EQ(Call(TRC_DEVICE_INQUIRY, 0, 0, 1, 0, 56, data, &datasz), TRC_ST_OK);
  EXPECT_EQ(datasz, 56u);
  EXPECT_EQ(data[55], 55);
  EXPECT_EQ(data[56], 0xEE);
  handler_status = 16;
  data.assign(300, 0xEE);
  // A handler status of 16 follows the firmware rule: nothing is copied, datasz is 0, and the
  // buffer is untouched.
  EXPECT_EQ(Call(TRC_DEVICE_INQUIRY, 0, 0, 1, 0, 56, data, &datasz), 16);
  EXPECT_EQ(datasz, 0u);
  EXPECT_EQ(data[0], 0xEE);

  // A long command hands its buffer to a worker, which then owns it.
  std::unique_ptr<IoctlBuffer> taken;
  SetLayerCmdHandler(TRC_SCSI_FORMAT, [&](LayerRequest& r) {
    // Moving the buffer out of the request makes the test its owner through taken.
    taken = std::move(*r.buffer);
    *r.datasz = 0;
    return TRC_ST_OK;
  });
  EXPECT_EQ(Call(TRC_SCSI_FORMAT, 0, 0, 1, 0, 0, data, &datasz, TRC_CALL_MODE_ASYNC), TRC_ST_OK);
  ASSERT_TRUE(taken);
  // The buffer holds the ioctl info header plus one pass-through block.
  EXPECT_EQ(taken->size(), MIOCTL_INFO_SIZE + PASSTHRU_BLOCK_SIZE);
  // The layer's own modules again, for the tests that follow in this process.
  InstallDeviceCommands();
}

// ---- Change poll -------------------------------------------------------------------------

using ChangePoll = LocalLayerTest;

// One failed-drive case: the topology, the drive the emulator fails, which kind of session polls,
// and the event expected.
struct FailedDriveCase {
  const char* name;
  const char* topology;
  const char* channel;
  const char* target;
  int session_kind;  // 0 full access, 1 view only
  ChangeEvent expected;
};

// Events name the channel and target as given, not flattened: the 40-LD drive at 1:14 reports 1
// and 14, not 0 and 30.
TEST_F(ChangePoll, FailedDriveOnBothClasses) {
  const FailedDriveCase cases[] = {
      {"40-LD channel 1 target 2",
       "adapter class=40 channels=2\ndisk 1 2 size=8G\ndisk 1 3 size=8G\nld raid=1 drives=1:2,1:3\n",
       "1", "2", 1, {CHANGE_DEVICE_STATE, 1, 2, TRC_DEV_ONLINE, TRC_DEV_FAILED}},
      {"40-LD channel 1 target 14, session 0",
       "adapter class=40 channels=2\ndisk 1 14 size=8G\ndisk 0 3 size=8G\nld raid=1 drives=1:14,0:3\n",
       "1", "14", 0, {CHANGE_DEVICE_STATE, 1, 14, TRC_DEV_ONLINE, TRC_DEV_FAILED}},
      {"8-LD channel 1 target 2",
       "adapter class=8 channels=2\ndisk 1 2 size=4G\ndisk 1 3 size=4G\nld raid=1 drives=1:2,1:3\n",
       "1", "2", 1, {CHANGE_DEVICE_STATE, 1, 2, TRC_DEV_ONLINE, TRC_DEV_FAILED}},
      {"8-LD target 15 sits in slot 7",
       "adapter class=8 channels=2\ndisk 1 15 size=4G\ndisk 1 3 size=4G\nld raid=1 drives=1:15,1:3\n",
       "1", "15", 0, {CHANGE_DEVICE_STATE, 1, 15, TRC_DEV_ONLINE, TRC_DEV_FAILED}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case closes the layer and builds a fresh machine, so sessions and snapshots start anew.
    CloseLocalLayer();
    Machine(c.topology);
    int s = 0;
    if (c.session_kind == 0) {
      OpenFullChecked();
    } else {
      s = OpenViewOnly();
    }
    ChangeEvent ev{};
    // Starts at 99 to show that a poll with no change writes 0.
    std::uint32_t datasz = 99;
    EXPECT_EQ(Poll(s, &ev, &datasz), TRC_ST_NO_CHANGE) << "the first poll takes the snapshot";
    EXPECT_EQ(datasz, 0u);
    EXPECT_EQ(Poll(s, &ev, &datasz), TRC_ST_NO_CHANGE);

    ASSERT_EQ(Emu({"fail", c.channel, c.target}), 0);
    ASSERT_EQ(Poll(s, &ev, &datasz), TRC_ST_OK);
    // A reported change carries a 20-byte event.
    EXPECT_EQ(datasz, 20u);
    EXPECT_EQ(+ev.kind, +c.expected.kind);
    EXPECT_EQ(+ev.a, +c.expected.a);
    EXPECT_EQ(+ev.b, +c.expected.b);
    EXPECT_EQ(+ev.c, +c.expected.c);
    EXPECT_EQ(+ev.d, +c.expected.d);

    // The drive is reported once; what follows are adapter-wide changes at most.
    for (int i = 0; i < 4; ++i) {
      const int status = Poll(s, &ev, &datasz);
      if (status == TRC_ST_NO_CHANGE) break;
      ASSERT_EQ(status, TRC_ST_OK);
      EXPECT_FALSE(ev.kind == CHANGE_DEVICE_STATE && ev.a == c.expected.a && ev.b == c.expected.b);
    }
    EXPECT_EQ(Poll(s, &ev, &datasz), TRC_ST_NO_CHANGE);
  }
}

// Building the adapters again (or a firmware reset) starts their notification counters anew,
// below what the session saw: the poll reads the whole state again and goes on reporting.
TEST_F(ChangePoll, AfterTheAdaptersAreBuiltAgainAFailedDriveIsStillReported) {
  // A three-drive RAID-5 keeps its logical drive alive after one member fails.
  const char* topology =
      "adapter class=40 channels=2\ndisk 1 2 size=8G\ndisk 1 3 size=8G\ndisk 1 4 size=8G\n"
      "ld raid=5 drives=1:2,1:3,1:4\n";
  Machine(topology);
  const int s = OpenViewOnly();
  ChangeEvent ev{};
  std::uint32_t datasz = 0;
  ASSERT_EQ(Poll(s, &ev, &datasz), TRC_ST_NO_CHANGE);
  // The device notifications' counter moves on before the rebuild.
  ASSERT_EQ(Emu({"inject", "notify", "device", "3"}), 0);
  // Polls until a poll reports no change, at most 20 times, and answers whether that happened.
  const auto drain = [&] {
    for (int i = 0; i < 20; ++i) {
      if (Poll(s, &ev, &datasz) == TRC_ST_NO_CHANGE) return true;
    }
    return false;
  };
  ASSERT_TRUE(drain());

  // The same topology again: the second drain shows the rebuilt machine's changes settle within 20
  // polls.
  Machine(topology);
  ASSERT_TRUE(drain());
  ASSERT_EQ(Emu({"fail", "1", "3"}), 0);
  bool reported = false;
  // Other reports may come first, so up to 20 events are scanned for channel 1, target 3 going to
  // failed.
  for (int i = 0; i < 20 && !reported; ++i) {
    const int status = Poll(s, &ev, &datasz);
    if (status == TRC_ST_NO_CHANGE) break;
    ASSERT_EQ(status, TRC_ST_OK);
    reported = ev.kind == CHANGE_DEVICE_STATE && ev.a == 1 && ev.b == 3 && ev.d == TRC_DEV_FAILED;
  }
  EXPECT_TRUE(reported);
}

// FlattenDevice turns 2, 5 into 0, 37 on this 40-LD adapter, yet the event still names channel 2
// and target 5.
TEST_F(ChangePoll, ChangeMadeThroughTheLayerReachesTheMailboxFlattened) {
  Machine("adapter class=40 channels=3\ndisk 2 5 size=8G\ndisk 2 6 size=8G\nld raid=1 drives=2:5,2:6\n");
  OpenFullChecked();
  ChangeEvent ev{};
  std::uint32_t datasz = 0;
  ASSERT_EQ(Poll(0, &ev, &datasz), TRC_ST_NO_CHANGE);
  ASSERT_EQ(Simple(TRC_SET_DEVICE_STATE, 0, 2, 5, TRC_DEV_FAILED), TRC_ST_OK);
  ASSERT_EQ(Poll(0, &ev, &datasz), TRC_ST_OK);
  EXPECT_EQ(+ev.kind, CHANGE_DEVICE_STATE);
  EXPECT_EQ(+ev.a, 2u);
  EXPECT_EQ(+ev.b, 5u);
  EXPECT_EQ(+ev.d, TRC_DEV_FAILED);
}

TEST_F(ChangePoll, EnquiryFailureShowsTheBoxAndKeepsTheSnapshot) {
  Machine("adapter class=8 channels=2\ndisk 0 1 size=4G\ndisk 0 2 size=4G\nld raid=1 drives=0:1,0:2\n");
  const int s = OpenViewOnly();
  ChangeEvent ev{};
  std::uint32_t datasz = 0;
  ASSERT_EQ(Poll(s, &ev, &datasz), TRC_ST_NO_CHANGE);
  // The drive fails first, and then status 32 is injected once on opcode 4, the opcode of the
  // poll's next mailbox call.
  ASSERT_EQ(Emu({"fail", "0", "1"}), 0);
  ASSERT_EQ(Emu({"inject", "status", "32", "--opcode", "4", "--count", "1"}), 0);
  // The poll fails and raises one Enquiry Error box with empty text.
  EXPECT_EQ(Poll(s, &ev, &datasz), TRC_ST_FAILED);
  ASSERT_EQ(notifier_.captions.size(), 1u);
  EXPECT_EQ(notifier_.captions[0], "Enquiry Error");
  EXPECT_EQ(notifier_.texts[0], "");
  // The snapshot survived the failure, so the drive's change is still found on the following poll.
  ASSERT_EQ(Poll(s, &ev, &datasz), TRC_ST_OK) << "the change is still reported afterwards";
  EXPECT_EQ(+ev.b, 1u);
}

// A posted result is taken only by session 0 polling the result's own adapter. The fourth and
// fifth arguments of PostWorkerResult come back as the event's a and b.
TEST_F(ChangePoll, WorkerResultsOfSessionZero) {
  Machine("adapter class=40 channels=1\nadapter class=40 channels=1\n");
  OpenFullChecked();
  ChangeEvent ev{};
  std::uint32_t datasz = 0;
  ASSERT_EQ(Poll(0, &ev, &datasz), TRC_ST_NO_CHANGE);

  // A result of adapter 1 stays pending while adapter 0 is polled.
  PostWorkerResult(1, 0, 3, 12, 0);
  // Polling adapter 0 leaves adapter 1's result pending.
  EXPECT_EQ(Poll(0, &ev, &datasz), TRC_ST_NO_CHANGE);
  EXPECT_EQ(PendingWorkerResults(), 1);

  PostWorkerResult(0, 2, 9, 40, 1);
  ASSERT_EQ(Poll(0, &ev, &datasz), TRC_ST_OK);
  EXPECT_EQ(datasz, 20u);
  EXPECT_EQ(+ev.kind, CHANGE_WORKER_DONE);
  EXPECT_EQ(+ev.a, 40u);
  EXPECT_EQ(+ev.b, 1u);
  EXPECT_EQ(PendingWorkerResults(), 1);

  // View-only sessions never take results.
  const int s = OpenViewOnly();
  ASSERT_EQ(Poll(s, &ev, &datasz, 1), TRC_ST_NO_CHANGE);
  EXPECT_EQ(Poll(s, &ev, &datasz, 1), TRC_ST_NO_CHANGE);
  EXPECT_EQ(PendingWorkerResults(), 1);

  // Session 0 has not polled adapter 1 before, so its first poll there takes the snapshot and
  // reports nothing, not even the pending result. The next poll takes the result.
  ASSERT_EQ(Poll(0, &ev, &datasz, 1), TRC_ST_NO_CHANGE) << "a new adapter: snapshot first";
  ASSERT_EQ(Poll(0, &ev, &datasz, 1), TRC_ST_OK);
  EXPECT_EQ(+ev.kind, CHANGE_WORKER_DONE);
  EXPECT_EQ(+ev.a, 12u);
  EXPECT_EQ(PendingWorkerResults(), 0);
}

}  // namespace
