// The device layer as the programs use it: discovery by opening ports until one fails, the
// class probes, several handles and threads on one adapter, the host disks, and buffers
// that do not describe themselves correctly.
#include <atomic>
#include <thread>

#include "platform/system/last_error.h"
#include "tests/emulator/emulator_fixture.h"

namespace rs::emu::test {
namespace {

using DeviceTest = EmulatorTest;

// The configuration makes three ports (a class-40 adapter, a silent one, a class-8 adapter), so
// scsi0 to scsi2 open in any letter case; the second loop shows that a port past the last, a name
// without the device prefix or without a number, another device kind and the empty name all fail
// with ERROR_FILE_NOT_FOUND, the failure discovery stops on.
TEST_F(DeviceTest, PortsOpenUpToTheLastAdapterAndNamesAreCaseInsensitive) {
  create("adapter class=40\nsilent\nadapter class=8\n");
  for (const char* name : {"\\\\.\\scsi0:", "\\\\.\\SCSI1:", "\\\\.\\Scsi2:"}) {
    rs::driver::Device d(name);
    EXPECT_TRUE(d.valid()) << name;
  }
  for (const char* name : {"\\\\.\\scsi3:", "scsi0:", "\\\\.\\scsi:", "\\\\.\\tape0", ""}) {
    EXPECT_EQ(rs::driver::OpenDevice(name), INVALID_HANDLE_VALUE) << name;
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  }
}

// Without create() there is no machine state, so even port 0 is refused, and the failed open
// leaves no machine.state file behind.
TEST_F(DeviceTest, NoEmulatedMachineMeansNoAdapters) {
  EXPECT_EQ(rs::driver::OpenDevice("\\\\.\\scsi0:"), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(std::filesystem::exists(root_ / "emulator" / "machine.state"));
}

// What each program's probe sees, port by port.
TEST_F(DeviceTest, ClassProbesAnswerAsTheProgramsExpect) {
  // Port 0 is the class-40 adapter, port 1 the silent one and port 2 the class-8 adapter, in the
  // order the configuration lists them.
  create("adapter class=40\nsilent\nadapter class=8\n");
  HANDLE p40 = open(0), silent = open(1), p8 = open(2);
  struct Probe {
    uint8_t opcode;
    std::array<uint8_t, 6> p;
    uint32_t length;
    bool on40, on8;
  };
  const Probe probes[] = {
      {TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL}, 1024, true, false},  // console, raidwatch
      {TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL}, 761, true, false},   // raidserver
      {TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL}, 764, true, false},   // Cachedev
      {TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_NOTIFY_ONLY}, 44, true, false},
      {TRC_EXT_CMD, {TRC_EXT_PRODUCT_INFO}, 1024, true, false},
      {TRC_ADP_INQUIRY, {}, 152, false, true},
      {TRC_ENQUIRY, {}, 168, false, true},
      {TRC_ENQUIRY, {}, 562, false, true},
      {TRC_PRODUCT_INFO, {}, 1024, false, true},
  };
  // Every probe goes to all three ports: the class-40 adapter accepts only the extended commands
  // and the class-8 adapter only the plain ones, at each of the listed lengths.
  for (const Probe& pr : probes) {
    SCOPED_TRACE(std::to_string(pr.opcode) + "/" + std::to_string(pr.length));
    EXPECT_EQ(mailbox(p40, pr.opcode, pr.p, pr.length).status == 0, pr.on40);
    EXPECT_EQ(mailbox(p8, pr.opcode, pr.p, pr.length).status == 0, pr.on8);
    // The silent port completes the call itself but fails every command with a status other than
    // TRC_ST_NOT_EXECUTED, so it looks like an adapter that answers nothing rather than a broken
    // call.
    Reply s = mailbox(silent, pr.opcode, pr.p, pr.length);
    EXPECT_TRUE(s.call_ok);
    EXPECT_NE(s.status, 0);
    EXPECT_NE(s.status, TRC_ST_NOT_EXECUTED);
  }
  // Answers shorter than asked are zero-filled, never stale.
  Reply long_ask = mailbox(p8, TRC_ENQUIRY, {}, 562, std::vector<uint8_t>(562, 0xCC));
  // The buffer was sent pre-filled with 0xCC, so a zero in its last byte shows that the part past
  // the answer was cleared.
  EXPECT_EQ(long_ask.data[561], 0);
  EXPECT_EQ(long_ask.data[3], 2);  // channel count
}

TEST_F(DeviceTest, FortyLdAdaptersTakeBothAddressForms) {
  // The one disk is at channel 2, target 5, and the adapter has channels 0 to 2.
  create("adapter class=40 channels=3\ndisk 2 5\n");
  HANDLE h = open(0);
  // Flattened by the console and raidserver: p1 0, p2 = 2 * 16 + 5; raidwatch sends (2, 5).
  EXPECT_EQ(mailbox(h, TRC_GET_ERROR_COUNT, {0, 37}, 2).status, 0);
  // The same disk addressed as a (channel, target) pair.
  EXPECT_EQ(mailbox(h, TRC_GET_ERROR_COUNT, {2, 5}, 2).status, 0);
  EXPECT_NE(mailbox(h, TRC_GET_ERROR_COUNT, {0, 5}, 2).status, 0);  // channel 0, target 5: empty
  EXPECT_NE(mailbox(h, TRC_GET_ERROR_COUNT, {3, 5}, 2).status, 0);  // beyond the channels
}

// Four threads each send 25 rate changes, each followed by an enquiry, alternating between a
// handle of their own (even i) and the handle they all share; any failed call or nonzero status is
// counted.
TEST_F(DeviceTest, ManyHandlesAndThreadsShareOneAdapter) {
  create_preset("40ld");
  HANDLE shared = open(0);
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      rs::driver::Device own("\\\\.\\scsi0:");
      for (int i = 0; i < 25; ++i) {
        HANDLE h = (i % 2) ? shared : own.get();
        // t * 25 + i runs from 0 to 99, so no two threads send the same rate.
        Reply r = mailbox(h, TRC_SET_REBUILD_RATE, {}, 1, {static_cast<uint8_t>(t * 25 + i)});
        if (!r.call_ok || r.status != 0) ++failures;
        if (mailbox(h, TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL}, 1024).status != 0) ++failures;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  // Every rate change raised parameter 1 once: no command was lost or run twice.
  auto e = record_of<TarvRAID_Enquiry3>(mailbox(shared, TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL}, 1024));
  // 4 threads times 25 changes give 100.
  EXPECT_EQ(e.notify.param_seq, 100);
}

TEST_F(DeviceTest, BuffersThatDoNotDescribeThemselvesAreRefused) {
  create_preset("40ld");
  HANDLE h = open(0);
  IoctlBuffer buf(16);
  const uint8_t p[6] = {};
  FillMailboxRequest(buf.header(), 1024, 180, TRC_GET_REBUILD_RATE, p);  // Length beyond the buffer
  DWORD n = 0;
  EXPECT_FALSE(rs::driver::DeviceIoControl(h, IOCTL_SCSI_MINIPORT, buf.bytes(), buf.size(), buf.bytes(), buf.size(), &n));
  // The refusal is also written into the request's own mailbox status.
  EXPECT_EQ(buf.mailbox().status, TRC_ST_NOT_EXECUTED);
  FillMailboxRequest(buf.header(), 16, 180, TRC_GET_REBUILD_RATE, p);
  IoctlBuffer other(16);
  // The request now fits, but separate input and output buffers are refused; only one buffer
  // passed as both input and output succeeds, and it reports the whole buffer size.
  EXPECT_FALSE(rs::driver::DeviceIoControl(h, IOCTL_SCSI_MINIPORT, buf.bytes(), buf.size(), other.bytes(), other.size(), &n));
  EXPECT_TRUE(rs::driver::DeviceIoControl(h, IOCTL_SCSI_MINIPORT, buf.bytes(), buf.size(), buf.bytes(), buf.size(), &n));
  EXPECT_EQ(n, buf.size());
  // An unknown control code is refused.
  EXPECT_FALSE(rs::driver::DeviceIoControl(h, 0x12345, nullptr, 0, nullptr, 0, &n));
  // The rescan takes the 28-byte header alone.
  uint8_t header[32] = {};
  // Byte 29 lies outside the 28 bytes handed to the call.
  header[29] = 0xFF;
  EXPECT_TRUE(rs::driver::DeviceIoControl(h, IOCTL_SCSI_RESCAN_BUS, header, 28, header, 28, &n));
  ASSERT_TRUE(rs::driver::CloseDevice(h));
  handles_.clear();
  // A second close fails, and so does any later call on the closed handle, with
  // ERROR_INVALID_HANDLE.
  EXPECT_FALSE(rs::driver::CloseDevice(h));
  EXPECT_FALSE(rs::driver::DeviceIoControl(h, IOCTL_SCSI_RESCAN_BUS, header, 28, header, 28, &n));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(DeviceTest, HostDisksAreTheLogicalDrivesNumberedByAdapterAndLd) {
  create("silent\n" + preset_topology("both"));
  // Adapter numbers are dense: the silent port 0 gets none, so port 1 is adapter 0.
  const std::array<uint8_t, 2> expected[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  // GET_LD_OF_DISK answers the disk's (adapter, LD) pair in data[0] and data[1]; with two LDs per
  // adapter, disks 0 to 3 map to 0/0, 0/1, 1/0 and 1/1.
  for (int disk = 0; disk < 4; ++disk) {
    std::string name = "\\\\.\\PhysicalDrive" + std::to_string(disk);
    rs::driver::Device d(name.c_str());
    ASSERT_TRUE(d.valid()) << name;
    Reply ld = mailbox(d.get(), TRC_GET_LD_OF_DISK, {}, 2);
    EXPECT_EQ(ld.status, 0);
    EXPECT_EQ((std::array<uint8_t, 2>{ld.data[0], ld.data[1]}), expected[disk]);
    // The disk answers its adapter's probe.
    bool is40 = expected[disk][0] == 0;
    // The 761-byte enquiry succeeds only on the disks whose adapter number is 0.
    EXPECT_EQ(mailbox(d.get(), TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL}, 761).status == 0, is40);
    uint8_t layout[rs::driver::DRIVE_LAYOUT_SIZE];
    DWORD n = 0;
    EXPECT_TRUE(rs::driver::DeviceIoControl(d.get(), rs::driver::IOCTL_DISK_GET_DRIVE_LAYOUT, nullptr, 0,
                                            layout, sizeof layout, &n));
    // The next test reads 0x42 at byte 32 of the layout as a dynamic disk; none of these disks is
    // one.
    EXPECT_NE(layout[32], 0x42);
    uint8_t sector[512];
    EXPECT_TRUE(rs::driver::ReadDevice(d.get(), 512, sector, sizeof sector, &n));
  }
  // With only four LDs there is no fifth host disk.
  EXPECT_EQ(rs::driver::OpenDevice("\\\\.\\PhysicalDrive4"), INVALID_HANDLE_VALUE);
}

// Foreign disks open, give a layout and read sectors, but answer neither adapter's probe.
TEST_F(DeviceTest, ScenarioHostDisksMixForeignAndAdapterDisks) {
  // Disks 0 and 1 belong to another controller; 2 and 3 are LDs 0 and 1 of adapter 0.
  create(preset_topology("40ld") +
         "hostdisk foreign\nhostdisk foreign dynamic\nhostdisk 0 0\nhostdisk 0 1 dynamic unreadable\n");
  struct Expect {
    bool answers_probe;
    bool dynamic;
    bool readable;
  };
  const Expect expected[] = {{false, false, true}, {false, true, true}, {true, false, true}, {true, true, false}};
  for (int disk = 0; disk < 4; ++disk) {
    SCOPED_TRACE(disk);
    rs::driver::Device d(("\\\\.\\PhysicalDrive" + std::to_string(disk)).c_str());
    ASSERT_TRUE(d.valid());
    Reply probe = mailbox(d.get(), TRC_EXT_CMD, {TRC_EXT_ENQUIRY3, TRC_ENQ3_FULL}, 1024);
    Reply inq = mailbox(d.get(), TRC_ADP_INQUIRY, {}, 152);
    // Either probe is enough, the extended enquiry or the plain inquiry, so the check holds
    // whatever the adapter's class.
    EXPECT_EQ(probe.status == 0 || inq.status == 0, expected[disk].answers_probe);
    uint8_t layout[rs::driver::DRIVE_LAYOUT_SIZE];
    DWORD n = 0;
    ASSERT_TRUE(rs::driver::DeviceIoControl(d.get(), rs::driver::IOCTL_DISK_GET_DRIVE_LAYOUT, nullptr, 0, layout,
                                            sizeof layout, &n));
    EXPECT_EQ(layout[32] == 0x42, expected[disk].dynamic);
    uint8_t sector[512];
    EXPECT_EQ(rs::driver::ReadDevice(d.get(), 512, sector, sizeof sector, &n) != FALSE, expected[disk].readable);
  }
  // PhysicalDrive3 is declared as "hostdisk 0 1", so it names adapter 0, LD 1.
  rs::driver::Device ld1("\\\\.\\PhysicalDrive3");
  Reply which = mailbox(ld1.get(), TRC_GET_LD_OF_DISK, {}, 2);
  EXPECT_EQ(which.data[0], 0);
  EXPECT_EQ(which.data[1], 1);
}

}  // namespace
}  // namespace rs::emu::test
