// raidserver's commands for the devices behind its adapters, through the real server:
// pass-through commands in both directions and with CHECK CONDITION, the drive test, an
// enclosure whose fan fails reported by the change poll, and the host disk map.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "adapter/drive_test.h"
#include "adapter/ioctl_buf.h"
#include "adapter/trc.h"
#include "tests/raidserver/server_fixture.h"
#include "tests/support/waits.h"

namespace srvtest {
namespace {

// A 40-LD adapter (blocks address channel 0, target channel x 16 + target) with disks,
// processors and a SAF-TE enclosure, and three host disks, one of them foreign.
constexpr char kDevices[] =
    "adapter class=40 channels=2 format-seconds=1\n"
    "disk 0 0 size=64M\ndisk 0 1 size=64M\ndisk 0 2 size=64M\ndisk 0 3 size=64M\n"
    "ld raid=1 drives=0:1,0:2\nld raid=0 drives=0:0\n"
    "device 0 8 type=processor\ndevice 0 9 type=other-processor\n"
    "device 1 0 type=saf-te\ndevice 1 2 type=conner\n"
    "hostdisk foreign\nhostdisk 0 0\nhostdisk 0 1 dynamic\n";

std::uint32_t On(std::uint8_t opcode, std::uint8_t slot = 0, std::uint8_t mode = 0) {
  return TrcCommandWord(opcode, 0, slot, mode);
}

std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

class RaidserverDevices : public ::testing::Test {
 protected:
  // Each test its own machine address, so that the tests run side by side.
  void Boot(const std::string& address_row, const std::string& devices = kDevices) {
    machine_ = std::make_unique<TestMachine>("DEVICES", rs::test::test_address(address_row), "");
    const std::string topology = machine_->root() + "/devices.topology";
    std::ofstream(topology) << devices;
    ASSERT_EQ(machine_->Emu({"create", "--topology", topology}), 0);
    machine_->SetPassword("secret");
    machine_->SetClockScale(50);
    machine_->Start();
    admin_ = std::make_unique<Client>(machine_->address());
    ASSERT_EQ(admin_->Open("DEVICES", TRC_ACCESS_FULL).status, TRC_ST_OK);
    ASSERT_EQ(admin_->CheckPassword("secret").status, TRC_ST_OK);
  }

  // Drive test progress of 0:0, or -1 when the server answers 255.
  int Progress() {
    const Reply r = admin_->Call(On(TRC_DRIVE_TEST_PROGRESS), 0, 0, 0, 1);
    return r.status == TRC_ST_OK && r.data.size() == 1 ? r.data[0] : -1;
  }
  // Polls the progress until the test has ended (a minute at most: a guard, not a speed).
  int WaitTestEnd() {
    int p = Progress();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (p >= 0 && p < 100 && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      p = Progress();
    }
    return p;
  }

  std::unique_ptr<TestMachine> machine_;
  std::unique_ptr<Client> admin_;
};

TEST_F(RaidserverDevices, PassThroughCommandsOverTheWire) {
  ASSERT_NO_FATAL_FAILURE(Boot("raidserver.devices.pass_through"));
  struct Case {
    const char* name;
    std::uint8_t opcode;
    std::int32_t p1, p2, p3;
    std::uint32_t maxdata;
    std::int64_t status;
    std::size_t size;
    std::function<void(const std::vector<std::uint8_t>&)> check;
  };
  const Case cases[] = {
      {"inquiry with the error counters", TRC_SCSI_INQUIRY, 0, 1, 0, 38, 0, 38,
       [](const auto& d) { EXPECT_EQ(std::string(d.begin() + 8, d.begin() + 16), "TARVDISK"); }},
      {"capacity", TRC_SCSI_READ_CAPACITY, 0, 0, 0, 8, 0, 8,
       [](const auto& d) { EXPECT_EQ(Be32(d.data()), 64u * 2048 - 1); }},
      {"device inquiry of a disk", TRC_DEVICE_INQUIRY, 0, 0, 0, 55, 0, 55,
       [](const auto& d) { EXPECT_EQ(d[38], 1); }},
      {"the adapter's processor", TRC_DEVICE_INQUIRY, 0, 8, 0, 55, 0, 55,
       [](const auto& d) { EXPECT_EQ(d[38], 4); }},
      {"an unknown processor is no enclosure", TRC_DEVICE_INQUIRY, 0, 9, 0, 55, 0, 55,
       [](const auto& d) { EXPECT_EQ(d[38], 0xFF); }},
      {"SAF-TE", TRC_DEVICE_INQUIRY, 1, 0, 0, 55, 0, 55, [](const auto& d) { EXPECT_EQ(d[38], 2); }},
      {"the probe record", TRC_ENCL_PROBE, 1, 0, 2, 84, 0, 84,
       [](const auto& d) {
         EXPECT_EQ(d[14], 2);
         EXPECT_EQ(d[17], 0);
         EXPECT_EQ(d[18], 0);
         EXPECT_EQ(d[48], 6);
       }},
      {"kind-3 configuration", TRC_ENCL_READ_CONFIG, 1, 2, 3, 100, 0, 100,
       [](const auto& d) { EXPECT_EQ(d[0], 2); }},
      {"drive-stored configuration of the 40-LD class", TRC_SCSI_READ_BUFFER, 0, 1, 0, 23360, 0,
       23360, [](const auto& d) { EXPECT_NE(d[0], 0xFF); }},
      {"alarm on (data out, no answer)", TRC_ENCL_ALARM_ON, 1, 0, 2, 0, 0, 0, [](const auto&) {}},
      {"slot operation", TRC_ENCL_SLOT_OPERATION, 1, 0, 0x12, 0, 0, 0, [](const auto&) {}},
      {"diagnostic (none)", TRC_SCSI_SEND_DIAGNOSTIC, 1, 0, 0, 4, 0, 0, [](const auto&) {}},
      {"target 16 on a 40-LD adapter", TRC_SCSI_INQUIRY, 0, 16, 0, 38, 255, 0, [](const auto&) {}},
      {"an empty target", TRC_SCSI_READ_CAPACITY, 0, 10, 0, 8, 0x12, 0, [](const auto&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply r = admin_->Call(On(c.opcode), c.p1, c.p2, c.p3, c.maxdata);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.data.size(), c.size);
    if (r.status == 0 && r.data.size() == c.size) c.check(r.data);
  }
  // CHECK CONDITION twice: the resend's answer; SEND DIAGNOSTIC answers its sense.
  ASSERT_EQ(machine_->Emu({"inject", "check", "4", "0x44", "0", "--count", "2"}), 0);
  EXPECT_EQ(admin_->Call(On(TRC_SCSI_READ_CAPACITY), 0, 0, 0, 8).status, 2);
  ASSERT_EQ(machine_->Emu({"inject", "check", "4", "0x35", "1", "--count", "1"}), 0);
  const Reply diag = admin_->Call(On(TRC_SCSI_SEND_DIAGNOSTIC), 1, 0, 0, 4);
  EXPECT_EQ(diag.status, 2);
  EXPECT_EQ(diag.data, (std::vector<std::uint8_t>{4, 0x35, 1}));
}

TEST_F(RaidserverDevices, DriveTestProgressAbortAndMediaError) {
  ASSERT_NO_FATAL_FAILURE(Boot("raidserver.devices.drive_test"));
  ASSERT_EQ(admin_->Call(On(TRC_DRIVE_TEST_START), 0, 0, DRIVE_TEST_SEQUENTIAL).status, TRC_ST_OK);
  const int running = Progress();
  EXPECT_GE(running, 0);
  EXPECT_LE(running, 100);
  if (running < 100) {
    EXPECT_EQ(admin_->Call(On(TRC_DRIVE_TEST_START), 0, 0, DRIVE_TEST_SEQUENTIAL).status, 255);
  }
  EXPECT_EQ(admin_->Call(On(TRC_DRIVE_TEST_ABORT), 0, 0).status, TRC_ST_OK);
  EXPECT_EQ(WaitTestEnd(), -1);

  // A bad block in the first unit ends the next test at its first write.
  ASSERT_EQ(machine_->Emu({"inject", "badblock", "0", "0", "3"}), 0);
  ASSERT_EQ(admin_->Call(On(TRC_DRIVE_TEST_START), 0, 0, DRIVE_TEST_SEQUENTIAL).status, TRC_ST_OK);
  EXPECT_EQ(WaitTestEnd(), -1);
  const Reply counters = admin_->Call(On(TRC_SCSI_INQUIRY), 0, 0, 0, 38);
  ASSERT_EQ(counters.data.size(), 38u);
  EXPECT_GE(counters.data[36], 1);
}

TEST_F(RaidserverDevices, FormatInAWorkerIsReportedByTheNextPoll) {
  ASSERT_NO_FATAL_FAILURE(Boot("raidserver.devices.format"));
  ASSERT_EQ(admin_->Call(On(TRC_POLL_CHANGES), 0, 0, 0, 20).status, TRC_ST_NO_CHANGE);
  // 0:3 belongs to no logical drive.
  ASSERT_EQ(admin_->Call(On(TRC_SCSI_FORMAT, 21, TRC_CALL_MODE_ASYNC), 0, 3).status, TRC_ST_OK);
  Reply r;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < give_up) {
    r = admin_->Call(On(TRC_POLL_CHANGES), 0, 0, 0, 20);
    if (r.status == TRC_ST_OK && r.word(0) == CHANGE_WORKER_DONE) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(r.status, TRC_ST_OK);
  EXPECT_EQ(r.word(0), CHANGE_WORKER_DONE);
  EXPECT_EQ(r.word(4), 21u);
  EXPECT_EQ(r.word(8), 0u);
}

// FORMAT UNIT of drive 0:3 as a raw mailbox: the pass-through opcode and its block.
std::vector<std::uint8_t> RawFormatOfDrive3() {
  std::vector<std::uint8_t> raw(sizeof(CmdMailbox) + sizeof(PassthruBlock), 0);
  raw[0] = TRC_PASSTHRU;
  PassthruBlock block{};
  block.flags = 12;
  block.target = 3;
  block.cdb[0] = 0x04;
  block.cdb_length = 6;
  block.sense_length = 32;
  block.scsi_status = 0xFF;
  std::memcpy(raw.data() + sizeof(CmdMailbox), &block, sizeof block);
  return raw;
}

// A client's long device command never runs in the connection under the command lock: in the
// call mode that the command layer keeps for its calls to itself it runs in a worker all the
// same, and as a raw pass-through it is refused (the device opcodes are its door). Either is
// answered at once and the other consoles are served meanwhile; the format here takes an hour
// of machine time (72 s), on a real drive hours.
TEST_F(RaidserverDevices, AClientsLongDeviceCommandHoldsUpNoOtherConsole) {
  std::string devices = kDevices;
  devices.replace(devices.find("format-seconds=1"), 16, "format-seconds=3600");
  ASSERT_NO_FATAL_FAILURE(Boot("raidserver.devices.format_in_caller", devices));
  struct Case {
    const char* name;
    std::uint32_t cmd;
    std::int32_t target;
    std::vector<std::uint8_t> data;
    std::int64_t status;
  };
  const Case cases[] = {
      {"raw pass-through", TRC_RAW_MAILBOX, 0, RawFormatOfDrive3(), TRC_ST_FAILED},
      {"the layer's own call mode", On(TRC_SCSI_FORMAT, 21, TRC_CALL_MODE_SYNC), 3, {}, TRC_ST_OK},
  };
  auto formatting = [&] {
    std::string shown;
    machine_->Emu({"show"}, &shown);
    return shown.find("format drive 0:3") != std::string::npos;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The clients wait 10 s for each answer.
    const auto maxdata = static_cast<std::uint32_t>(c.data.size());
    EXPECT_EQ(admin_->Call(c.cmd, 0, c.target, 0, maxdata, c.data).status, c.status);
    Client viewer(machine_->address());
    const Reply open = viewer.Open("DEVICES", TRC_ACCESS_VIEW_ONLY);
    ASSERT_EQ(open.status, TRC_ST_OK);
    EXPECT_EQ(viewer.Call(On(TRC_KEEP_ALIVE), static_cast<std::int32_t>(open.word(0))).status,
              TRC_ST_OK);
    if (c.status == TRC_ST_OK) {
      EXPECT_TRUE(rs::test::eventually(formatting, std::chrono::seconds(60))) << "started in a worker";
    } else {
      EXPECT_FALSE(formatting());
    }
  }
}

TEST_F(RaidserverDevices, EnclosureFanFailureReachesTheConsoleThroughThePoll) {
  ASSERT_NO_FATAL_FAILURE(Boot("raidserver.devices.enclosure_fan"));
  // The device inquiry names the session the connection holds (0): the enclosure is watched.
  ASSERT_EQ(admin_->Call(On(TRC_DEVICE_INQUIRY), 1, 0, 0, 55).status, TRC_ST_OK);
  // A view-only connection cannot plant a slot in the full-access session.
  Client viewer(machine_->address());
  ASSERT_EQ(viewer.Open("DEVICES", TRC_ACCESS_VIEW_ONLY).status, TRC_ST_OK);
  ASSERT_EQ(viewer.Call(On(TRC_DEVICE_INQUIRY), 1, 2, 0, 55).status, TRC_ST_OK);

  ASSERT_EQ(admin_->Call(On(TRC_POLL_CHANGES), 0, 0, 0, 20).status, TRC_ST_NO_CHANGE);
  ASSERT_EQ(admin_->Call(On(TRC_POLL_CHANGES), 0, 0, 0, 20).status, TRC_ST_NO_CHANGE);
  ASSERT_EQ(machine_->Emu({"inject", "enclosure", "1", "2", "fan", "0", "1"}), 0);
  EXPECT_EQ(admin_->Call(On(TRC_POLL_CHANGES), 0, 0, 0, 20).status, TRC_ST_NO_CHANGE);
  ASSERT_EQ(machine_->Emu({"inject", "enclosure", "1", "0", "fan", "1", "1"}), 0);
  const Reply change = admin_->Call(On(TRC_POLL_CHANGES), 0, 0, 0, 20);
  ASSERT_EQ(change.status, TRC_ST_OK);
  EXPECT_EQ(change.word(0), CHANGE_ENCLOSURE);
  EXPECT_EQ(change.word(4), 2u);   // fan 1
  EXPECT_EQ(change.word(16), 1u);  // channel 1
  EXPECT_EQ(admin_->Call(On(TRC_POLL_CHANGES), 0, 0, 0, 20).status, TRC_ST_NO_CHANGE);
}

TEST_F(RaidserverDevices, HostDiskMapOfThreeDisks) {
  ASSERT_NO_FATAL_FAILURE(Boot("raidserver.devices.host_disk_map"));
  const std::vector<std::uint8_t> room(1316, 0);
  const Reply map = admin_->Call(On(TRC_MAP_PHYSICAL_DRIVES), 255, 0, 0, 1316, room);
  ASSERT_EQ(map.status, TRC_ST_OK);
  ASSERT_EQ(map.data.size(), 1316u);
  EXPECT_EQ(map.word(0), 1u);
  EXPECT_EQ(map.word(4), 2u);
  EXPECT_EQ(map.word(8), 1u);
  EXPECT_EQ(map.word(12), 2u);
  // A count the map cannot be completed to is refused with no data, also for a view-only
  // session (which may read the map), and raidserver goes on serving.
  Client viewer(machine_->address());
  ASSERT_EQ(viewer.Open("DEVICES", TRC_ACCESS_VIEW_ONLY).status, TRC_ST_OK);
  EXPECT_EQ(viewer.Call(On(TRC_MAP_PHYSICAL_DRIVES), 0, -1, 0, 1316).status, TRC_ST_FAILED);
  for (const std::int32_t count : {-1, 41, INT32_MIN}) {
    const Reply refused = viewer.Call(On(TRC_MAP_PHYSICAL_DRIVES), 0, count, 0, 1316, room);
    EXPECT_EQ(refused.status, TRC_ST_FAILED) << count;
    EXPECT_TRUE(refused.data.empty()) << count;
  }
  EXPECT_EQ(viewer.Call(On(TRC_MAP_PHYSICAL_DRIVES), 255, 0, 0, 1316, room).word(4), 2u);
  // Within the 40 logical drives, the next disk numbers.
  const Reply completed = admin_->Call(On(TRC_MAP_PHYSICAL_DRIVES), 0, 3, 0, 1316, room);
  EXPECT_EQ(completed.word(4), 3u);
  EXPECT_EQ(completed.word(16), 3u);
  const Reply dynamic = admin_->Call(On(TRC_IS_DYNAMIC_DISK), 2, 0, 0, 1, {0});
  EXPECT_EQ(dynamic.status, TRC_ST_OK);
  EXPECT_EQ(dynamic.data, (std::vector<std::uint8_t>{1}));
  EXPECT_EQ(admin_->Call(On(TRC_IS_DYNAMIC_DISK), 1, 0, 0, 1, {0}).status, 255);
}

}  // namespace
}  // namespace srvtest
