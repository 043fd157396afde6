// Smaller adapter records: progress answers, error counters, sense logs, battery, failure
// history, I/O statistics, background state and bitmaps, virtual-size map, reconstruction,
// channel information, recovery support, adapter clock, defective blocks. Byte-exact,
// little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// Progress of rebuild (0x18), check consistency / BGI (0x19), initialisation (0x1B):
// a u32 per cent. Reconstruction (0x61) answers one byte.
struct ProgressAnswer {
  uint32_t percent;
};
static_assert(sizeof(ProgressAnswer) == 4);

// TRC_GET_ERROR_COUNT (0x77).
struct DriveErrorCounts {
  uint8_t media_errors;
  uint8_t other_errors;
};
static_assert(sizeof(DriveErrorCounts) == 2);

// Fixed-format sense data, 18 bytes.
struct SenseData18 {
  uint8_t error_code;        // 0x70, valid bit 7
  uint8_t segment;
  uint8_t key;               // sense key bits 0-3
  uint8_t information[4];    // big-endian
  uint8_t additional_length;
  uint8_t command_specific[4];
  uint8_t asc;               // 12
  uint8_t ascq;              // 13
  uint8_t fru;
  uint8_t key_specific[3];
};
static_assert(sizeof(SenseData18) == 18);
static_assert(offsetof(SenseData18, asc) == 12);

constexpr uint8_t SENSE_ASC_FAILURE_PREDICTED = 0x5D;
constexpr uint8_t SENSE_ASCQ_FAILURE_PREDICTED_TEST = 0xFF;
constexpr int SENSE_RING_ENTRIES = 5;

// ExtSenseLog (TRC_EXT_SENSE_LOG, 0xB2 p1 0), 201 bytes.
struct ExtSenseEntry {
  uint8_t second;            // 0xFF = empty
  uint8_t minute;
  uint8_t hour;
  uint8_t day;
  uint8_t month;             // 1-12
  uint8_t year;              // year - 2000
  uint8_t cdb_length;        // 6, 10 or 12
  uint8_t reserved7;
  uint8_t channel;
  uint8_t target;
  uint8_t cdb[12];           // 10
  SenseData18 sense;         // 22
};
static_assert(sizeof(ExtSenseEntry) == 40);
static_assert(offsetof(ExtSenseEntry, sense) == 22);

struct ExtSenseLog {
  uint8_t next_index;        // 0-4, the oldest entry
  ExtSenseEntry entry[SENSE_RING_ENTRIES];
};
static_assert(sizeof(ExtSenseLog) == 201);

// Short sense dump (TRC_SENSE_DUMP 0x53, and 0x93), shaped by the length asked:
// 81 bytes with 16-byte entries, 101 bytes with 20-byte entries.
struct ShortSenseEntry16 {
  uint8_t channel;           // 0xFF = empty
  uint8_t target;            // 0xFF = empty
  uint8_t sense[14];         // sense bytes 0-13
};
struct ShortSenseDump81 {
  uint8_t next_index;
  ShortSenseEntry16 entry[SENSE_RING_ENTRIES];
};
static_assert(sizeof(ShortSenseDump81) == 81);

struct ShortSenseEntry20 {
  uint8_t channel;
  uint8_t target;
  uint8_t sense[18];
};
struct ShortSenseDump101 {
  uint8_t next_index;
  ShortSenseEntry20 entry[SENSE_RING_ENTRIES];
};
static_assert(sizeof(ShortSenseDump101) == 101);

// TRC_BATTERY_INFO (0x64): p1 5 answers the charge-cycle count, p1 1 a capability code in
// byte 0.
struct BatteryInfo {
  uint32_t value;
};
static_assert(sizeof(BatteryInfo) == 4);
constexpr uint8_t BATTERY_INFO_CAPABILITY = 1;
constexpr uint8_t BATTERY_INFO_CHARGE_CYCLES = 5;

// Drive failure history, 150 bytes: 0x92 (history of channels 0-2, ring index at 96) and
// 0xAF (channels 0-3, ring index at 128).
struct DriveErrorHistory {
  uint8_t parity_timeouts;   // bits 4-7 parity errors, bits 0-3 command time-outs
  uint8_t throttle_timeouts;
};
struct FailureRingEntry {
  uint8_t address;           // bit 7 valid, bits 0-2 channel, bits 3-6 target
  uint8_t reason;            // 0-13
};
constexpr int FAILURE_RING_ENTRIES = 10;

struct FailureHistory92 {
  DriveErrorHistory drive[3][16];  // channel * 32 + target * 2
  uint8_t next_index;              // 96
  FailureRingEntry ring[FAILURE_RING_ENTRIES];
  uint8_t reserved117[33];
};
static_assert(sizeof(FailureHistory92) == 150);
static_assert(offsetof(FailureHistory92, next_index) == 96);

struct FailureHistoryAF {
  DriveErrorHistory drive[4][16];
  uint8_t next_index;              // 128
  FailureRingEntry ring[FAILURE_RING_ENTRIES];
  uint8_t reserved149;
};
static_assert(sizeof(FailureHistoryAF) == 150);
static_assert(offsetof(FailureHistoryAF, next_index) == 128);

// I/O statistics (0xC3): six arrays of u32 counters, array-major, one entry per LD.
// Arrays: 0 reads, 1 writes, 2 blocks read, 3 blocks written, 4 and 5 unused.
template <int Lds>
struct IoStatisticsOf {
  uint32_t counter[6][Lds];
};
using IoStatistics8 = IoStatisticsOf<8>;
using PerfSample = IoStatisticsOf<40>;
static_assert(sizeof(IoStatistics8) == 192);
static_assert(sizeof(PerfSample) == 960);

// 0xA4/0x02: one byte per LD.
enum BackgroundState : uint8_t { BG_NONE = 0, BG_ENDED = 1, BG_RUNNING = 2 };
struct BackgroundStateRecord {
  uint8_t ld[40];
};
static_assert(sizeof(BackgroundStateRecord) == 40);

// 0xA4/0x13: bit n = LD n is in background initialisation (clear = check consistency).
struct BgiBitmap {
  uint8_t bits[5];
};
static_assert(sizeof(BgiBitmap) == 5);

// 0xA4/0x0F: bit i = device i (channel i / 16, target i % 16) has a predicted failure.
struct DeviceFlagBitmap {
  uint8_t bits[32];
};
static_assert(sizeof(DeviceFlagBitmap) == 32);

// FW65 predicted-failure map (0x65 p1 1): u32 per channel 0-2, bits 2t and 2t + 1 for target t.
struct Fw65Map {
  uint32_t channel[3];
};
static_assert(sizeof(Fw65Map) == 12);

// Virtual-size map (0x56): 8-LD one byte, 40-LD two u32 (bit n % 32 of word n / 32).
struct VirtualSizeMap8 {
  uint8_t bits;
};
struct VirtualSizeMap40 {
  uint32_t word[2];
};
static_assert(sizeof(VirtualSizeMap40) == 8);
constexpr uint8_t VSIZE_READ = 1;
constexpr uint8_t VSIZE_WRITE = 2;

// Reconstruction (0x60). Modes 0-2 start a migration, mode 3 asks for the running one.
enum ReconstructionMode : uint8_t {
  RECON_LEVEL_OR_STRIPE = 0,
  RECON_ADD_DRIVES = 1,
  RECON_ADD_ONE_DRIVE = 2,
  RECON_QUERY = 3,
};
constexpr uint8_t RECON_LEVEL_UNCHANGED = 0xFF;

struct ReconstructionRecord40 {
  uint8_t mode;
  uint8_t ld;
  uint8_t added_count;
  uint8_t added[32];         // channel * 16 + target
  uint8_t stripe;            // 35: adapter form
  uint8_t new_level;         // 36: 0xFF = unchanged
  uint8_t reserved[3];
};
static_assert(sizeof(ReconstructionRecord40) == 40);
static_assert(offsetof(ReconstructionRecord40, stripe) == 35);

struct ReconstructionRecord8 {
  uint8_t mode;
  uint8_t ld;
  uint8_t added_count;
  uint8_t added[8];
  uint8_t stripe;            // 11
  uint8_t new_level;         // 12
  uint8_t reserved[3];
};
static_assert(sizeof(ReconstructionRecord8) == 16);

// Channel information (0x71, p1 channel).
struct ChannelInfo {
  uint8_t termination[2];    // bit n = channel n, in both bytes
  uint8_t second_state[6];   // byte 2 + n: channel n in its second state
};
static_assert(sizeof(ChannelInfo) == 8);

// Alarm (0x51): 3 = query; 0 (on), 1 (off), 2 (silenced) = set, and the state a query answers.
constexpr uint8_t ALARM_ON = 0;
constexpr uint8_t ALARM_OFF = 1;
constexpr uint8_t ALARM_SILENCED = 2;
constexpr uint8_t ALARM_QUERY = 3;

// Read-modify-write (0x97): p1 16 read, 17 write.
constexpr uint8_t RMW_READ = 16;
constexpr uint8_t RMW_WRITE = 17;

// Recovery support (0x40 p1 0): byte 5 bit 0.
struct RecoverySupport {
  uint8_t reserved0[5];
  uint8_t flags;             // bit 0 = disaster recovery supported
  uint8_t reserved6[10];
};
static_assert(sizeof(RecoverySupport) == 16);

// Adapter clock (0xA1/0xE0), 8 bytes in.
struct AdapterClock {
  uint8_t second;
  uint8_t minute;
  uint8_t hour;
  uint8_t day;
  uint8_t month;             // 1-12
  uint8_t year;              // year - 2000
  uint8_t reserved[2];
};
static_assert(sizeof(AdapterClock) == 8);

// Defective blocks (0x57 p1 5): 128 u32; entry e listed when (e & 0xF) != 0xF and e >= 256.
struct DefectiveBlocks {
  uint32_t entry[128];
};
static_assert(sizeof(DefectiveBlocks) == 512);

// LD of a host disk (0x82 on a PhysicalDrive handle).
struct DiskLdAnswer {
  uint8_t adapter;
  uint8_t ld;
};
static_assert(sizeof(DiskLdAnswer) == 2);

#pragma pack(pop)
