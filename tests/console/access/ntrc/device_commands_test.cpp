// The local layer's commands for the devices behind the adapters, against the emulator:
// pass-through commands in both directions and with CHECK CONDITION, long commands reported
// by the change poll, the drive test, an enclosure watched by the change poll, and the host
// disk map.
#include <array>
#include <functional>

#include "adapter/drive_test.h"
#include "emulator/block_store.h"
#include "tests/console/access/ntrc/local_layer_fixture.h"
#include "tests/support/waits.h"

namespace {

// A 40-LD adapter (its blocks address drives as channel 0, target channel x 16 + target)
// with disks, a tape, processors and the three enclosure kinds.
constexpr const char* kDevices = R"(
adapter class=40 channels=2 format-seconds=1 device-seconds=1
disk 0 0 size=64M
disk 0 1 size=64M
disk 0 2 size=64M
ld raid=1 drives=0:1,0:2
device 0 3 type=tape
device 0 8 type=processor
device 0 9 type=other-processor
device 1 0 type=saf-te
device 1 1 type=cr6
device 1 2 type=conner
)";

std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

class DeviceCommands : public LocalLayerTest {
 protected:
  void SetUp() override {
    LocalLayerTest::SetUp();
    Machine(kDevices);
    OpenFullChecked();
  }

  // Progress of the drive test on 0:0: its value, or -1 when the layer answers 255.
  int Progress() {
    std::vector<std::uint8_t> data;
    std::uint32_t datasz = 0;
    if (Call(TRC_DRIVE_TEST_PROGRESS, 0, 0, 0, 0, 1, data, &datasz) != TRC_ST_OK) return -1;
    EXPECT_EQ(datasz, 1u);
    return data[0];
  }

  // Waits (a bounded number of polls) until the drive test's worker has ended.
  // Waits (by the clock: a loaded machine runs the test's worker late) until the drive test
  // ended; its last progress.
  int WaitTestEnd() {
    int p = Progress();
    rs::test::eventually([&] { return (p = Progress()) < 0 || p == DRIVE_TEST_DONE; }, std::chrono::seconds(30),
                         std::chrono::milliseconds(1));
    return p;
  }
};

TEST_F(DeviceCommands, PassThroughCommandsInOutAndNone) {
  struct Case {
    const char* name;
    std::uint8_t opcode;
    std::int32_t p1, p2, p3;
    std::uint32_t maxdata;
    int status;
    std::uint32_t datasz;
    std::function<void(const std::vector<std::uint8_t>&)> check;
  };
  const Case cases[] = {
      {"inquiry of a disk with its error counters", TRC_SCSI_INQUIRY, 0, 0, 0, 38, 0, 38,
       [](const auto& d) {
         EXPECT_EQ(std::string(d.begin() + 8, d.begin() + 16), "TARVDISK");
         EXPECT_EQ(d[36], 0);
       }},
      {"capacity", TRC_SCSI_READ_CAPACITY, 0, 1, 0, 8, 0, 8,
       [](const auto& d) { EXPECT_EQ(Be32(d.data()), 64u * 2048 - 1); }},
      {"device inquiry of a disk", TRC_DEVICE_INQUIRY, 0, 0, 0, 55, 0, 55,
       [](const auto& d) { EXPECT_EQ(d[38], DEVICE_KIND_NOT_PROCESSOR); }},
      {"the adapter's processor", TRC_DEVICE_INQUIRY, 0, 8, 0, 55, 0, 55,
       [](const auto& d) { EXPECT_EQ(d[38], ENCL_KIND_ADAPTER); }},
      {"an unknown processor", TRC_DEVICE_INQUIRY, 0, 9, 0, 55, 0, 55,
       [](const auto& d) { EXPECT_EQ(d[38], ENCL_KIND_NONE); }},
      {"SAF-TE", TRC_DEVICE_INQUIRY, 1, 0, 0, 55, 0, 55, [](const auto& d) { EXPECT_EQ(d[38], 2); }},
      {"CR6", TRC_DEVICE_INQUIRY, 1, 1, 0, 55, 0, 55, [](const auto& d) { EXPECT_EQ(d[38], 1); }},
      {"CONNER", TRC_DEVICE_INQUIRY, 1, 2, 0, 55, 0, 55, [](const auto& d) { EXPECT_EQ(d[38], 3); }},
      {"drive-stored configuration", TRC_SCSI_READ_BUFFER, 0, 1, 0, 23360, 0, 23360,
       [](const auto& d) { EXPECT_NE(d[0], 0xFF); }},
      {"enclosure configuration", TRC_ENCL_READ_CONFIG, 1, 0, 2, 100, 0, 100,
       [](const auto& d) { EXPECT_EQ(d[0], 2); }},
      {"kind-3 status", TRC_ENCL_READ_STATUS, 1, 2, 3, 100, 0, 100, [](const auto&) {}},
      {"SAF-TE probe record", TRC_ENCL_PROBE, 1, 0, 2, 88, 0, 88,
       [](const auto& d) {
         EXPECT_EQ(d[14], 2);
         EXPECT_EQ(d[84], 2);
         EXPECT_EQ(std::string(d.begin() + 36, d.begin() + 44), "TARVENCL");
       }},
      {"CR6 probe record", TRC_ENCL_PROBE, 1, 1, 1, 88, 0, 88, [](const auto& d) { EXPECT_EQ(d[48], 6); }},
      {"alarm on (data out)", TRC_ENCL_ALARM_ON, 1, 0, 2, 0, 0, 0, [](const auto&) {}},
      {"slot operation on the slot holding id 2", TRC_ENCL_SLOT_OPERATION, 1, 0, 0x42, 0, 0, 0,
       [](const auto&) {}},
      {"slot operation for an id no slot holds", TRC_ENCL_SLOT_OPERATION, 1, 0, 0x47, 0, 255, 0,
       [](const auto&) {}},
      {"diagnostic passes (no data)", TRC_SCSI_SEND_DIAGNOSTIC, 1, 0, 0, 4, 0, 0, [](const auto&) {}},
      {"test unit ready (no data)", TRC_RECOVERY_SECTOR, 3, 3, 0, 0, 0, 0, [](const auto&) {}},
      {"channel beyond the console's four", TRC_SCSI_INQUIRY, 4, 0, 0, 38, 255, 0, [](const auto&) {}},
      {"an empty target", TRC_SCSI_INQUIRY, 0, 10, 0, 38, 0x12, 0, [](const auto&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> data(std::max<std::uint32_t>(c.maxdata, 1), 0xEE);
    std::uint32_t datasz = 0;
    EXPECT_EQ(Call(c.opcode, 0, c.p1, c.p2, c.p3, c.maxdata, data, &datasz), c.status);
    EXPECT_EQ(datasz, c.datasz);
    if (c.status == 0) c.check(data);
  }
}

TEST_F(DeviceCommands, CheckConditionIsSentOnceMoreThenAnsweredWithItsSense) {
  std::vector<std::uint8_t> data(8);
  std::uint32_t datasz = 0;
  // One CHECK CONDITION: the second try succeeds.
  ASSERT_EQ(Emu({"inject", "check", "6", "0x29", "0", "--count", "1"}), 0);
  EXPECT_EQ(Call(TRC_SCSI_READ_CAPACITY, 0, 0, 0, 0, 8, data, &datasz), TRC_ST_OK);
  EXPECT_EQ(datasz, 8u);
  // Two: the second is the answer.
  ASSERT_EQ(Emu({"inject", "check", "6", "0x29", "0", "--count", "2"}), 0);
  EXPECT_EQ(Call(TRC_SCSI_READ_CAPACITY, 0, 0, 0, 0, 8, data, &datasz), 2);
  EXPECT_EQ(datasz, 0u);
  // SEND DIAGNOSTIC goes once and answers the sense key, ASC and ASCQ.
  ASSERT_EQ(Emu({"inject", "check", "4", "0x35", "1", "--count", "1"}), 0);
  EXPECT_EQ(Call(TRC_SCSI_SEND_DIAGNOSTIC, 0, 1, 0, 0, 4, data, &datasz), 2);
  ASSERT_EQ(datasz, 3u);
  EXPECT_EQ(data[0], 4);
  EXPECT_EQ(data[1], 0x35);
  EXPECT_EQ(data[2], 1);
}

TEST_F(DeviceCommands, LongCommandRunsInAWorkerAndIsReportedByThePoll) {
  std::vector<std::uint8_t> data;
  std::uint32_t datasz = 0;
  ChangeEvent ev{};
  ASSERT_EQ(Poll(0, &ev, &datasz), TRC_ST_NO_CHANGE);  // the snapshot
  // Call mode 1 runs in the caller and answers the mailbox status.
  EXPECT_EQ(Call(TRC_SCSI_REZERO, 0, 0, 3, 0, 0, data, &datasz, TRC_CALL_MODE_SYNC), TRC_ST_OK);
  // Asynchronous: answered at once, the result comes with the request slot.
  const std::uint32_t cmd = TrcCommandWord(TRC_SCSI_FORMAT, 0, 33, TRC_CALL_MODE_ASYNC);
  ASSERT_EQ(exec_cmd(cmd, 0, 0, 0, 0, &datasz, data.data()), TRC_ST_OK);
  ASSERT_TRUE(rs::test::eventually([&] { return Poll(0, &ev, &datasz) == TRC_ST_OK && ev.kind == CHANGE_WORKER_DONE; },
                                   std::chrono::seconds(30), std::chrono::milliseconds(1)));
  EXPECT_EQ(+ev.a, 33u);
  EXPECT_EQ(+ev.b, 0u);
}

TEST_F(DeviceCommands, DriveTestStartsReportsProgressAndIsAborted) {
  std::vector<std::uint8_t> data;
  std::uint32_t datasz = 0;
  EXPECT_EQ(Progress(), -1);  // no test yet
  ASSERT_EQ(Call(TRC_DRIVE_TEST_START, 0, 0, 0, DRIVE_TEST_SEQUENTIAL, 0, data, &datasz), TRC_ST_OK);
  const int running = Progress();
  EXPECT_GE(running, 0);
  EXPECT_LE(running, 100);
  if (running < 100) {
    // A second start while it runs is refused.
    EXPECT_EQ(Call(TRC_DRIVE_TEST_START, 0, 0, 0, DRIVE_TEST_SEQUENTIAL, 0, data, &datasz), 255);
  }
  EXPECT_EQ(Call(TRC_DRIVE_TEST_ABORT, 0, 0, 0, 0, 0, data, &datasz), TRC_ST_OK);
  EXPECT_EQ(WaitTestEnd(), -1);
  // Aborted: a new start is accepted. The member 0:1 on another target is no business of it.
  EXPECT_EQ(Call(TRC_DRIVE_TEST_ABORT, 0, 0, 0, 0, 0, data, &datasz), 255);
  ASSERT_EQ(Call(TRC_DRIVE_TEST_START, 0, 0, 0, DRIVE_TEST_SEQUENTIAL, 0, data, &datasz), TRC_ST_OK);
  EXPECT_EQ(Call(TRC_DRIVE_TEST_ABORT, 0, 0, 0, 0, 0, data, &datasz), TRC_ST_OK);
  EXPECT_EQ(WaitTestEnd(), -1);
  EXPECT_EQ(Call(TRC_DRIVE_TEST_START, 0, 4, 0, DRIVE_TEST_SEQUENTIAL, 0, data, &datasz), 255);
}

TEST_F(DeviceCommands, FinishedDriveTestAnswers100AndLeftItsPatternOnTheDrive) {
  std::vector<std::uint8_t> data;
  std::uint32_t datasz = 0;
  ASSERT_EQ(Call(TRC_DRIVE_TEST_START, 0, 0, 0, DRIVE_TEST_SEQUENTIAL, 0, data, &datasz), TRC_ST_OK);
  int progress = 0;
  rs::test::eventually([&] { return (progress = Progress()) < 0 || progress >= 100; }, std::chrono::seconds(30),
                       std::chrono::milliseconds(1));
  EXPECT_EQ(progress, 100);
  // The test overwrote the drive: its last unit holds the pattern of block 4095.
  std::vector<std::uint8_t> unit(4096);
  ASSERT_TRUE(rs::emu::read_data(rs::emu::drive_data_path(root_.path() + "/emulator", 0, 0),
                                 4095ull * 4096, unit.data(), 4096));
  EXPECT_FALSE(CheckTestPattern(unit.data(), 4095));
  // A new start is accepted.
  ASSERT_EQ(Call(TRC_DRIVE_TEST_START, 0, 0, 0, DRIVE_TEST_SEQUENTIAL, 0, data, &datasz), TRC_ST_OK);
  EXPECT_EQ(Call(TRC_DRIVE_TEST_ABORT, 0, 0, 0, 0, 0, data, &datasz), TRC_ST_OK);
  EXPECT_EQ(WaitTestEnd(), -1);
}

TEST_F(DeviceCommands, DriveTestEndsAtAMediaError) {
  ASSERT_EQ(Emu({"inject", "badblock", "0", "0", "20"}), 0);
  std::vector<std::uint8_t> data;
  std::uint32_t datasz = 0;
  ASSERT_EQ(Call(TRC_DRIVE_TEST_START, 0, 0, 0, DRIVE_TEST_SEQUENTIAL, 0, data, &datasz), TRC_ST_OK);
  EXPECT_EQ(WaitTestEnd(), -1);
  EXPECT_NE(std::find(notifier_.captions.begin(), notifier_.captions.end(), "Write Error"),
            notifier_.captions.end());
  // The adapter counted the medium errors against the drive.
  ASSERT_EQ(Call(TRC_SCSI_INQUIRY, 0, 0, 0, 0, 38, data, &datasz), TRC_ST_OK);
  EXPECT_GE(data[36], 1);
}

TEST_F(DeviceCommands, ClosingTheLayerStopsARunningDriveTestFirst) {
  std::vector<std::uint8_t> data;
  std::uint32_t datasz = 0;
  ASSERT_EQ(Call(TRC_DRIVE_TEST_START, 0, 0, 0, DRIVE_TEST_SEQUENTIAL, 0, data, &datasz), TRC_ST_OK);
  CloseLocalLayer();
  // The worker ended before the handles closed: no step of it fails on a closed handle, now or
  // while the layer is open again and runs a test of its own.
  OpenFullChecked();
  ASSERT_EQ(Call(TRC_DRIVE_TEST_START, 0, 0, 0, DRIVE_TEST_SEQUENTIAL, 0, data, &datasz), TRC_ST_OK);
  EXPECT_EQ(Call(TRC_DRIVE_TEST_ABORT, 0, 0, 0, 0, 0, data, &datasz), TRC_ST_OK);
  EXPECT_EQ(WaitTestEnd(), -1);
  EXPECT_TRUE(notifier_.captions.empty()) << notifier_.captions.front();
}

TEST_F(DeviceCommands, EnclosureWhoseFanFailsIsReportedOnceByThePoll) {
  std::vector<std::uint8_t> data;
  std::uint32_t datasz = 0;
  ChangeEvent ev{};
  // The device inquiry with the session's number records the SAF-TE enclosure on channel 1.
  ASSERT_EQ(Call(TRC_DEVICE_INQUIRY, 0, 1, 0, 0, 55, data, &datasz), TRC_ST_OK);
  ASSERT_EQ(Poll(0, &ev, &datasz), TRC_ST_NO_CHANGE);
  ASSERT_EQ(Poll(0, &ev, &datasz), TRC_ST_NO_CHANGE);
  ASSERT_EQ(Emu({"inject", "enclosure", "1", "0", "fan", "1", "1"}), 0);
  ASSERT_EQ(Poll(0, &ev, &datasz), TRC_ST_OK);
  EXPECT_EQ(+ev.kind, CHANGE_ENCLOSURE);
  EXPECT_EQ(+ev.a, 2u);
  EXPECT_EQ(+ev.d, 1u);
  EXPECT_EQ(Poll(0, &ev, &datasz), TRC_ST_NO_CHANGE);
  // Over-temperature: flags 0x80 0x01 give -32768 + 1.
  ASSERT_EQ(Emu({"inject", "enclosure", "1", "0", "flags", "0x8001"}), 0);
  ASSERT_EQ(Poll(0, &ev, &datasz), TRC_ST_OK);
  EXPECT_EQ(static_cast<std::int32_t>(ev.c), -32767);
  // A session number that names no open session records nothing.
  ASSERT_EQ(Call(TRC_DEVICE_INQUIRY, 0, 1, 2, 40, 55, data, &datasz), TRC_ST_OK);
  ASSERT_EQ(Emu({"inject", "enclosure", "1", "2", "fan", "0", "1"}), 0);
  EXPECT_EQ(Poll(0, &ev, &datasz), TRC_ST_NO_CHANGE);
}

TEST_F(DeviceCommands, HostDiskMapOfThreeDisks) {
  Machine(std::string(kDevices) + "ld raid=0 drives=0:0\nhostdisk foreign\nhostdisk 0 0\nhostdisk 0 1 dynamic\n");
  std::vector<std::uint8_t> data(1972);
  std::uint32_t datasz = 0;
  auto word = [&](int i) {
    std::uint32_t w;
    std::memcpy(&w, data.data() + 4 * i, 4);
    return w;
  };
  ASSERT_EQ(Call(TRC_MAP_PHYSICAL_DRIVES, 0, 255, 0, 0, 1972, data, &datasz), TRC_ST_OK);
  EXPECT_EQ(word(0), 1u);
  EXPECT_EQ(word(1), 2u);
  EXPECT_EQ(word(2), 1u);
  EXPECT_EQ(word(3), 2u);
  // Completing adapter 0 to four logical drives: the next disk numbers.
  ASSERT_EQ(Call(TRC_MAP_PHYSICAL_DRIVES, 0, 0, 4, 0, 1972, data, &datasz), TRC_ST_OK);
  EXPECT_EQ(word(1), 4u);
  EXPECT_EQ(word(4), 3u);
  EXPECT_EQ(word(5), 4u);
  EXPECT_EQ(Call(TRC_MAP_PHYSICAL_DRIVES, 0, 255, 0, 0, 1971, data, &datasz), 255);
  // A count outside 0..40 is refused, and the map is left as it was.
  for (const std::int32_t count : {-1, 41, INT32_MIN}) {
    EXPECT_EQ(Call(TRC_MAP_PHYSICAL_DRIVES, 0, 0, count, 0, 1972, data, &datasz), 255) << count;
    EXPECT_EQ(word(1), 4u) << count;
  }
  // Only the disk with a partition of type 0x42 is dynamic.
  EXPECT_EQ(Call(TRC_IS_DYNAMIC_DISK, 0, 2, 0, 0, 1, data, &datasz), TRC_ST_OK);
  EXPECT_EQ(data[0], 1);
  EXPECT_EQ(Call(TRC_IS_DYNAMIC_DISK, 0, 1, 0, 0, 1, data, &datasz), 255);
  EXPECT_EQ(data[0], 0);
}

TEST_F(DeviceCommands, EveryDeviceCommandAtTheEdgesAnswersAndRefusesWhatNamesNoDevice) {
  Machine(std::string(kDevices) + "hostdisk foreign\nhostdisk 0 0\n");
  constexpr std::int32_t kEdges[] = {0, -1, 255, 256, 4096, 0x7fffffff, INT32_MIN};
  const std::uint8_t opcodes[] = {
      TRC_SCSI_INQUIRY, TRC_SCSI_READ_CAPACITY, TRC_SCSI_FORMAT, TRC_DRIVE_TEST_START,
      TRC_DRIVE_TEST_PROGRESS, TRC_DRIVE_TEST_ABORT, TRC_SCSI_ERASE, TRC_SCSI_REZERO,
      TRC_SCSI_START_STOP, TRC_DEVICE_INQUIRY, TRC_ENCL_ALARM_ON, TRC_ENCL_ALARM_OFF,
      TRC_SCSI_SEND_DIAGNOSTIC, TRC_ENCL_PROBE, TRC_ENCL_READ_CONFIG, TRC_ENCL_READ_STATUS,
      TRC_SCSI_READ_BUFFER, TRC_ENCL_SLOT_OPERATION, TRC_RECOVERY_SECTOR, TRC_IS_DYNAMIC_DISK,
      TRC_MAP_PHYSICAL_DRIVES};
  // What the layer must refuse: a device position outside the console's four channels of 16
  // targets, a recovery-sector operation other than 1-3, a disk-map count outside 0..40.
  auto refused = [](std::uint8_t opcode, std::int32_t p1, std::int32_t p2, std::int32_t p3) {
    if (opcode == TRC_MAP_PHYSICAL_DRIVES) return p2 < 0 || p2 > 40;
    if (opcode == TRC_IS_DYNAMIC_DISK) return false;
    const std::int32_t channel = opcode == TRC_RECOVERY_SECTOR ? p3 : p1;
    const bool no_device = channel < 0 || channel >= 4 || (p2 & 0xFF) >= 16;
    return no_device || (opcode == TRC_RECOVERY_SECTOR && ((p1 & 0xFF) < 1 || (p1 & 0xFF) > 3));
  };
  for (const std::uint8_t opcode : opcodes) {
    for (const std::int32_t edge : kEdges) {
      for (int which = 0; which < 3; ++which) {
        std::int32_t p[3] = {0, 0, 0};
        p[which] = edge;
        for (const std::uint32_t maxdata : {1u, 65536u}) {
          SCOPED_TRACE(::testing::Message() << "opcode " << int{opcode} << " p " << p[0] << " "
                                            << p[1] << " " << p[2] << " maxdata " << maxdata);
          // Exactly the room the caller gives, so that a write beyond it is caught.
          std::vector<std::uint8_t> data(maxdata, 0xEE);
          std::uint32_t datasz = 0;
          const int status = Call(opcode, 0, p[0], p[1], p[2], maxdata, data, &datasz);
          if (refused(opcode, p[0], p[1], p[2])) {
            EXPECT_EQ(status, TRC_ST_FAILED);
            EXPECT_EQ(datasz, 0u);
          }
          EXPECT_LE(datasz, maxdata);
        }
      }
    }
  }
  // Stop what the calls started on the valid drives before the layer closes.
  Simple(TRC_DRIVE_TEST_ABORT, 0, 0, 0);
}

}  // namespace
