// The emulated machine's state: adapters with their drives, logical drives, settings,
// counters, logs and running operations, plus injected faults. Every record an adapter
// answers is derived from this model when it is read, so all records agree.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace rs::emu {

enum class FirmwareClass : uint8_t { Ld8 = 8, Ld40 = 40 };

constexpr int kMaxAdapters = 12;
constexpr int kTargetsPerChannel = 16;
constexpr int kMaxChannels8 = 5;
constexpr int kMaxChannels40 = 16;
constexpr uint8_t kPeripheralDisk = 0x00;

// An enclosure's services as its pages and buffers report them.
struct EnclosureState {
  uint8_t fans = 2, supplies = 2, slots = 6, sensors = 2;
  std::array<uint8_t, 8> fan_status{};       // 0 ok, 1 malfunctioning, 2 not installed
  std::array<uint8_t, 8> supply_status{};    // 0x00 on and ok, 0x10 on and malfunctioning ...
  std::array<uint8_t, 16> slot_ids{{0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 0}};
  std::array<uint8_t, 8> temperatures{{80, 82}};  // degrees Fahrenheit + 10
  uint16_t temperature_flags = 0;            // bit 15 valid, bit i sensor i over its limit
  uint8_t door_lock = 0, speaker = 0;
  std::array<uint16_t, 16> insertions{};
  uint32_t power_on_minutes = 0, power_cycles = 0;
};

struct Drive {
  bool present = false;
  uint8_t peripheral = kPeripheralDisk;  // INQUIRY byte 0
  uint8_t state = 0;                     // TRC_DEV_ code
  uint8_t prev_state = 0;                // high nibble of the enquiry byte
  uint8_t dedicated_ld = 0;              // hot spare: dedicated LD + 1, 0 = global
  uint32_t blocks = 0;                   // capacity in 512-byte blocks
  std::string vendor = "TARVDISK";
  std::string product = "EMU-DISK";
  std::string revision = "1.00";
  uint8_t media_errors = 0;
  uint8_t other_errors = 0;
  bool predicted_failure = false;
  uint8_t lun_mask = 1;                  // bit n: a device answers at LUN n
  bool recovery = false;                 // tape with "$DR-" in its INQUIRY data
  std::string kind;                      // processors: saf-te, cr6, conner, processor, other
  int64_t bad_block = -1;                // a block that cannot be read or written (-1 none)
  bool unresponsive = false;             // pass-through commands time out (selection time-out)
  EnclosureState enclosure;              // enclosures (kind saf-te, cr6, conner)
};

struct Span {
  uint32_t start = 0;
  uint32_t length = 0;             // blocks per drive
  std::vector<uint8_t> devices;    // channel * 16 + target, one per drive position
};

struct LogicalDrive {
  uint8_t raid_level = 0;
  uint8_t read_policy = 0;
  uint8_t stripe = 128;            // adapter form: blocks, 0 = 256
  uint8_t state = 2;               // ALD_ code
  uint8_t write_policy = 0;
  uint8_t cache_policy = 0;
  uint8_t drives_per_span = 0;
  std::vector<Span> spans;
};

enum class OpKind : uint8_t {
  Rebuild = 1,
  Init = 2,
  ChkCon = 3,
  Bgi = 4,
  Migration = 5,
  Format = 6,     // FORMAT UNIT on a drive: the format-in-progress bit
  DeviceCmd = 7,  // other long device commands (ERASE, REZERO, START STOP)
};

// A long operation; finished ones stay so that progress keeps answering 100 %.
struct Operation {
  OpKind kind = OpKind::Rebuild;
  uint8_t target = 0;              // device index (rebuild) or LD
  int64_t start_ms = 0;            // machine clock
  int64_t duration_ms = 0;
  bool finished = false;
  uint8_t final_status = 0;        // status answered once finished
  uint8_t final_percent = 100;     // per cent answered once finished: below 100 when it failed
  std::vector<uint8_t> record;     // migration: the 40-byte reconstruction record
};

struct SenseEntry {
  std::array<uint8_t, 40> bytes{};  // ExtSenseEntry
};

struct Adapter {
  FirmwareClass fw = FirmwareClass::Ld40;
  bool silent = false;             // a port that answers neither probe
  int span_format = 8;             // 8-LD only: 4 (0x07/0x20) or 8 (0x67/0x68)
  int channels = 2;
  uint8_t host_id = 7;
  std::vector<Drive> drives;       // channels * 16, index channel * 16 + target
  std::vector<LogicalDrive> lds;
  std::array<uint8_t, 3> config_carried{};

  // Identity.
  std::array<uint8_t, 4> firmware{{0x15, 0x01, 'G', 0}};
  std::array<uint8_t, 4> bios{{0x02, 0x01, 'A', 0}};
  uint32_t board_signature = 0;
  uint16_t subsystem_id = 0x0475;
  uint16_t subsystem_vendor = 0x1106;
  uint16_t cache_mb = 64;

  // Settings.
  uint8_t rebuild_rate = 30;
  uint8_t alarm = 0;
  uint8_t rmw = 1;
  uint8_t battery = 0;
  uint32_t charge_cycles = 120;
  uint8_t battery_capability = 1;
  bool multi_lun = true;
  bool ext_feature = false;
  bool recovery_support = false;
  std::array<uint8_t, 8> channel_info{};
  std::array<uint8_t, 8> vsize_map{};
  std::array<uint8_t, 40> background{};   // 0xA4/0x02 per LD

  // Counters (8-LD enquiry bytes 18, 19, 20, 151; Enquiry3 134, 135; notify groups).
  uint8_t sense_alert = 0;
  uint8_t view_only_counter = 0;
  uint8_t notify_counter = 0;
  uint8_t pfa_counter = 0;
  uint8_t param2_value = 0;
  std::array<uint8_t, 40> notify{};       // TarvRAID_Notify as last written
  std::array<uint8_t, 80> device_value{};

  // Logs.
  uint8_t sense_next = 0;
  std::array<SenseEntry, 5> sense{};
  std::array<uint8_t, 150> failure_history{};  // FailureHistoryAF layout

  // I/O statistics per LD, six arrays of 40: the values at io_updated_ms, from which they grow
  // with the load (requests per second per LD number, set by 'raidemu load').
  std::array<uint32_t, 240> io{};
  int64_t io_updated_ms = 0;
  std::array<uint32_t, 40> reads_per_s{};
  std::array<uint32_t, 40> writes_per_s{};

  // Adapter clock: the time set by 0xA1/0xE0, as an offset to the machine clock.
  bool clock_set = false;
  int64_t clock_offset_s = 0;

  // Long operations and their durations (machine seconds).
  std::vector<Operation> ops;
  uint32_t rebuild_s = 120, init_s = 60, chkcon_s = 90, bgi_s = 120, migration_s = 180;
  uint32_t format_s = 30, device_cmd_s = 10;
  uint8_t chkcon_final_status = 0;        // 1 = "corrected some problems"
  bool auto_rebuild = true;               // a hot spare takes over a failed member

  // Whatever changes the adapter (a command, an injected fault, the end of a long operation)
  // marks it, so that the store writes the machine back; an unmarked change is lost to the
  // machine's other processes. Not part of the state file.
  bool changed = false;
  void mark_changed() { changed = true; }

  int max_lds() const { return fw == FirmwareClass::Ld8 ? 8 : 40; }
  int max_channels() const { return fw == FirmwareClass::Ld8 ? kMaxChannels8 : kMaxChannels40; }
};

enum class FaultKind : uint8_t {
  NotExecuted = 1,  // the status byte stays 0xAA
  CallFails = 2,    // the driver call itself fails
  Status = 3,       // answer a given status (with data when 1-15)
  Delay = 4,        // answer after a delay
  CheckCondition = 5,  // pass-through: CHECK CONDITION with the given sense, nothing runs
  Corrupt = 6,      // the command runs, then one answer byte is overwritten
  Short = 7,        // the command runs, but only the first bytes of the answer arrive
};

struct Fault {
  FaultKind kind = FaultKind::NotExecuted;
  int port = -1;                   // -1 = any
  int opcode = -1;                 // -1 = any
  int sub = -1;                    // p1 of 0xA1 / 0xA4, -1 = any
  int remaining = -1;              // -1 = always
  uint8_t status = 0;
  uint32_t delay_ms = 0;
  std::array<uint8_t, 3> sense{};  // CheckCondition: key, ASC, ASCQ
  uint32_t offset = 0;             // Corrupt: data offset; Short: bytes that arrive
  uint8_t value = 0;               // Corrupt: the byte written there
};

// A host disk "\\.\PhysicalDriveN" as the scenario defines it; without any, the host
// disks are the logical drives of all adapters in port order.
struct HostDiskSpec {
  bool foreign = false;            // another controller's disk: answers no adapter probe
  int port = 0;                    // else logical drive `ld` of the adapter at `port`
  int ld = 0;
  bool dynamic = false;            // first partition of type 0x42
  bool unreadable = false;         // its sector reads fail
};

struct Machine {
  std::vector<Adapter> adapters;   // port n = adapters[n]
  std::vector<Fault> faults;
  std::vector<HostDiskSpec> host_disks;
  bool journal = false;

  // As Adapter::mark_changed, for the machine's own parts (faults, host disks, journal, the
  // list of adapters). Not part of the state file.
  bool changed = false;
  void mark_changed() { changed = true; }
  bool any_changed() const {
    if (changed) return true;
    for (const Adapter& a : adapters)
      if (a.changed) return true;
    return false;
  }
  void clear_changed() {
    changed = false;
    for (Adapter& a : adapters) a.changed = false;
  }
};

}  // namespace rs::emu
