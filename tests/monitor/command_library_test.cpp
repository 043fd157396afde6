// raidwatch's command library and submit layer against the emulator, in the test process:
// adapter discovery, the commands the submit layer refuses, failed and unexecuted commands.
#include <chrono>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "adapter/trc.h"
#include "monitor/submit.h"
#include "platform/system/clock.h"
#include "tests/monitor/library_fixture.h"

namespace monitor {
namespace {

TEST_F(CommandLibraryTest, DiscoveryKeepsTwelveAdaptersAndSkipsSilentPorts) {
  std::string topology = "adapter class=8\nsilent\nadapter class=40\n";
  for (int i = 0; i < 11; ++i) topology += "adapter class=40\n";
  Machine(topology);
  Discover();
  EXPECT_EQ(Data().adapter_count, 12);
  EXPECT_EQ(Data().adapters[0].fw_class, 8);
  EXPECT_EQ(Data().adapters[1].fw_class, 40);  // port 2: the silent port 1 was skipped
  // The 13th adapter (port 13) was never opened: the scan stopped at 12.
  ASSERT_EQ(Emu({"journal", "on"}), 0);
  Data().current_adapter = 11;
  std::uint8_t info[1024] = {};
  EXPECT_EQ(mesg_cmd(TRC_EXT_CMD, TRC_EXT_PRODUCT_INFO, 0, 0, info), 0);
  const std::vector<std::string> journal = Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_NE(journal[0].find("port=12 "), std::string::npos) << journal[0];
}

TEST_F(CommandLibraryTest, RefusedCommandsNeverReachTheAdapter) {
  Machine("adapter class=40\n");
  Discover();
  ASSERT_EQ(Emu({"journal", "on"}), 0);
  std::uint8_t data[64] = {};
  struct Case {
    std::uint8_t opcode, sub;
    int status;
    const char* event;  // expected event text, or nullptr
  };
  const Case cases[] = {
      {0x99, 0, kNotMapped, "submit() not fired.1"},
      {TRC_EXT_SENSE_LOG, 1, kNotMapped, nullptr},
      {TRC_EXT_CMD, 0x0B, kNotMapped, "submit(): Not fired.2"},
      {TRC_EXT2_CMD, 0x05, 16, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mesg_cmd(c.opcode, c.sub, 1, 2, data), c.status) << int{c.opcode};
    if (c.event != nullptr) {
      EXPECT_NE(EventLog().find(c.event), std::string::npos) << c.event;
    }
  }
  EXPECT_NE(EventLog().find("Bug!!: Opcode: 99, Subop: 00. p1=1 p2=2"), std::string::npos);
  // The library itself refuses 0xA1 sub-operations it does not know.
  std::uint32_t length = 0;
  EXPECT_EQ(ntrc::exec_cmd(TrcCommandWord(TRC_EXT_CMD, 0), 0x0B, 0, 0, 0, &length, data), 255);
  EXPECT_TRUE(Journal().empty());
  // An opcode without a length of its own is sent without data and reported.
  length = 0;
  ntrc::exec_cmd(TrcCommandWord(0x99, 0), 0, 0, 0, 0, &length, data);
  EXPECT_NE(EventLog().find("Datalen Not Set"), std::string::npos);
  ASSERT_EQ(Journal().size(), 1u);
  EXPECT_NE(Journal()[0].find("op=0x99"), std::string::npos);
  EXPECT_NE(Journal()[0].find("len=8 "), std::string::npos) << Journal()[0];
}

TEST_F(CommandLibraryTest, FailedAndUnexecutedCommandsBringNoData) {
  Machine("adapter class=8\n");
  Discover();
  ASSERT_EQ(Emu({"journal", "on"}), 0);
  std::uint8_t enquiry[178];

  ASSERT_EQ(Emu({"inject", "status", "20", "--opcode", "4", "--count", "1"}), 0);
  std::memset(enquiry, 0x5A, sizeof enquiry);
  EXPECT_EQ(mesg_cmd(TRC_ENQUIRY, 0, 0, 0, enquiry), 20);
  EXPECT_EQ(enquiry[3], 0x5A);

  // One try only, with the service time-out.
  ASSERT_EQ(Emu({"inject", "notexec", "--opcode", "4", "--count", "1"}), 0);
  EXPECT_EQ(mesg_cmd(TRC_ENQUIRY, 0, 0, 0, enquiry), TRC_ST_NOT_EXECUTED);
  EXPECT_EQ(enquiry[3], 0x5A);
  const std::vector<std::string> journal = Journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_NE(journal[1].find("timeout=864000"), std::string::npos) << journal[1];

  EXPECT_EQ(mesg_cmd(TRC_ENQUIRY, 0, 0, 0, enquiry), 0);
  EXPECT_EQ(enquiry[3], 2);  // two channels
}

TEST_F(CommandLibraryTest, ScanFindsTheDrivesAndTheBoardTable) {
  Machine("adapter class=40 channels=2 board-signature=0x3A10B5E2\n"
          "disk 0 0 size=1G vendor=SEAGATE product=ST39103LW revision=0004\n"
          "disk 1 15 size=1G\n");
  Discover();
  ASSERT_EQ(IdentifyBoardType(0), 0);
  EXPECT_EQ(Data().adapters[0].board_type, 7);
  ScanBus();
  const AdapterData& a = Data().adapters[0];
  EXPECT_EQ(a.channel_count, 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&a.device_cache[0][8]), 8), "SEAGATE ");
  EXPECT_EQ(a.device_cache[0][0], 0);
  EXPECT_EQ(a.device_cache[1][0], kNoDevice);
  EXPECT_EQ(a.device_cache[7][0], kNoDevice);  // the adapter's own id
  EXPECT_EQ(a.device_cache[16 + 15][0], 0);
  // The rest of the table's structure: vendor rows, then the two late signatures.
  EXPECT_EQ(BoardTypeOf(0, 0x0510, 0x1C0E), 10);
  EXPECT_EQ(BoardTypeOf(0x3A10B5F3, 0x0510, 0x1106), 3);
  EXPECT_EQ(BoardTypeOf(0, 0x0475, 0x1106), 0);
}

TEST_F(CommandLibraryTest, DriveTestRunsInAWorkerUntilAborted) {
  Machine("adapter class=40 channels=1\ndisk 0 0 size=64M\n");
  rs::sys::set_clock_scale(1000);  // the test's 10 ms pauses between commands
  Discover();
  auto call = [](std::uint8_t opcode, std::int32_t mode, std::uint8_t* answer) {
    std::uint32_t length = 0;
    return ntrc::exec_cmd(TrcCommandWord(opcode, 0), 0, 0, mode, 0, &length, answer);
  };
  std::uint8_t progress = 0;
  EXPECT_EQ(call(TRC_DRIVE_TEST_PROGRESS, 0, &progress), 255);  // no test yet
  EXPECT_EQ(call(TRC_DRIVE_TEST_ABORT, 0, nullptr), 255);
  ASSERT_EQ(call(TRC_DRIVE_TEST_START, 2, nullptr), 0);
  EXPECT_EQ(call(TRC_DRIVE_TEST_START, 2, nullptr), 255);  // one test per drive
  const bool advanced = rs::test::eventually(
      [&] { return call(TRC_DRIVE_TEST_PROGRESS, 0, &progress) == 0 && progress > 0; }, std::chrono::minutes(1),
      std::chrono::milliseconds(5));
  ASSERT_TRUE(advanced);
  EXPECT_LE(progress, 100);
  EXPECT_EQ(call(TRC_DRIVE_TEST_ABORT, 0, nullptr), 0);
  // 255 = aborted or failed
  EXPECT_TRUE(rs::test::eventually([&] { return call(TRC_DRIVE_TEST_PROGRESS, 0, &progress) == 255; },
                                   std::chrono::minutes(1), std::chrono::milliseconds(5)));
}

TEST_F(CommandLibraryTest, MigrationRecordNeverRunsPastItsBuffer) {
  // The library accepts a data length up to the record's own plus the 36 header bytes; the
  // migration record is sent with the caller's length, so that length must stay inside the
  // buffer the library made for the record.
  Machine("adapter class=40\n");
  Discover();
  ASSERT_EQ(Emu({"journal", "on"}), 0);
  constexpr std::uint32_t kRecord = 40;  // a 40-logical-drive adapter's migration record
  std::uint8_t data[kRecord + MIOCTL_INFO_SIZE] = {};
  std::uint32_t length = sizeof data;
  ntrc::exec_cmd(TrcCommandWord(TRC_RECONSTRUCT, 0), 0, 0, 0, 0, &length, data);
  const std::vector<std::string> journal = Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_NE(journal[0].find("len=" + std::to_string(kRecord + sizeof(CmdMailbox)) + " "),
            std::string::npos)
      << journal[0];
  EXPECT_LE(length, kRecord);
}

TEST_F(CommandLibraryTest, DriveCommandsAtTheEdgesAnswerAndRefuseWhatNamesNoDrive) {
  Machine("adapter class=40 channels=2 format-seconds=1 device-seconds=1\n"
          "disk 0 0 size=64M\ndisk 1 15 size=64M\n");
  rs::sys::set_clock_scale(1000);  // the long commands, carried out in the caller
  Discover();
  constexpr std::int32_t kEdges[] = {0, -1, 255, 256, 4096, 0x7fffffff, INT32_MIN};
  const std::uint8_t opcodes[] = {TRC_SCSI_INQUIRY,        TRC_SCSI_READ_CAPACITY,
                                  TRC_SCSI_FORMAT,         TRC_SCSI_ERASE,
                                  TRC_SCSI_REZERO,         TRC_SCSI_START_STOP,
                                  TRC_ENCL_SLOT_OPERATION, TRC_MAKE_HOT_SPARE_PACKED,
                                  TRC_DRIVE_TEST_PROGRESS, TRC_DRIVE_TEST_ABORT};
  for (const std::uint8_t opcode : opcodes) {
    for (const std::int32_t edge : kEdges) {
      for (int which = 0; which < 3; ++which) {
        std::int32_t p[3] = {0, 0, 0};
        p[which] = edge;
        SCOPED_TRACE(::testing::Message() << "opcode " << int{opcode} << " p " << p[0] << " "
                                          << p[1] << " " << p[2]);
        // The caller's buffer holds the longest answer and nothing more.
        std::vector<std::uint8_t> data(256, 0xEE);
        std::uint32_t length = 0;
        // Long commands in the caller, so that no worker outlives the test.
        const int status = ntrc::exec_cmd(TrcCommandWord(opcode, 0, 0, TRC_CALL_MODE_SYNC), p[0],
                                          p[1], p[2], 0, &length, data.data());
        // The library serves four channels of 16 targets.
        if (p[0] < 0 || p[0] >= 4 || p[1] < 0 || p[1] >= 16) {
          EXPECT_EQ(status, TRC_ST_FAILED);
          EXPECT_EQ(length, 0u);
        }
        EXPECT_LE(length, data.size());
      }
    }
  }
}

}  // namespace
}  // namespace monitor
