// Adapter configuration records: the 8-LD AdapterConfigRecord in span formats 4 (1436 bytes,
// opcodes 0x07/0x20) and 8 (2204 bytes, 0x67/0x68), the 40-LD AdapterConfigRecord40 (25412
// bytes, 0xA1/0x04 and 0xA1/0x0D) and the drive-stored DriveConfigRecord40. Byte-exact,
// little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// Head of every logical-drive entry.
struct AdapterLdParams {
  uint8_t span_count;       // 0: at most 4 in the 1436-byte record, 8 otherwise
  uint8_t raid_level;       // 1
  uint8_t read_policy;      // 2: adapter code
  uint8_t stripe;           // 3: stripe in 512-byte blocks (1 ... 128), 0 = 256
  uint8_t state;            // 4: AdapterLdState
  uint8_t write_policy;     // 5: 0 or 1
  uint8_t cache_policy;     // 6: adapter code
  uint8_t drives_per_span;  // 7
};
static_assert(sizeof(AdapterLdParams) == 8);

struct AdapterDevice {
  uint8_t dedicated_ld;     // 0: dedicated LD + 1, 0 = none (global)
  uint8_t state;            // 1: TRC_DEV_ code
  uint8_t kept;             // 2: kept by the console (8-LD record only)
  uint8_t reserved;         // 3
  uint32_t size_blocks;     // 4
};
static_assert(sizeof(AdapterDevice) == 8);
static_assert(offsetof(AdapterDevice, size_blocks) == 4);

// 8-LD span: drives as {channel, target} pairs.
struct SpanDrive8 {
  uint8_t channel;
  uint8_t target;
};
struct AdapterSpan8 {
  uint32_t start_block;
  uint32_t length_blocks;   // per drive
  SpanDrive8 drive[8];
};
static_assert(sizeof(AdapterSpan8) == 24);

// 40-LD span: drives as {0, channel * 16 + target}.
struct SpanDrive40 {
  uint8_t zero;
  uint8_t device;
};
struct AdapterSpan40 {
  uint32_t start_block;
  uint32_t length_blocks;
  SpanDrive40 drive[32];
};
static_assert(sizeof(AdapterSpan40) == 72);

constexpr int CFG8_DEVICES = 75;   // 15 slots for each of channels 0-4 (see enq8_slot_of_target)
constexpr int CFG8_MAX_LD = 8;
constexpr int CFG40_MAX_LD = 40;
constexpr int CFG40_DEVICES = 256; // channel * 16 + target

template <int Spans>
struct AdapterLdEntry8 {
  AdapterLdParams params;
  AdapterSpan8 span[Spans];
};

// AdapterConfigRecord of the 8-LD firmware; Spans is its span format (4 or 8).
template <int Spans>
struct AdapterConfigRecordOf {
  uint8_t ld_count;
  uint8_t reserved[3];
  AdapterLdEntry8<Spans> ld[CFG8_MAX_LD];
  AdapterDevice device[CFG8_DEVICES];
};
using AdapterLdEntrySpan4 = AdapterLdEntry8<4>;
using AdapterLdEntrySpan8 = AdapterLdEntry8<8>;
using AdapterConfigRecord = AdapterConfigRecordOf<4>;   // span format 4: 0x07 / 0x20
using AdapterConfigRecord2 = AdapterConfigRecordOf<8>;  // span format 8: 0x67 / 0x68
static_assert(sizeof(AdapterLdEntrySpan4) == 104);
static_assert(sizeof(AdapterLdEntrySpan8) == 200);
static_assert(sizeof(AdapterConfigRecord) == 1436);
static_assert(offsetof(AdapterConfigRecord, device) == 836);
static_assert(sizeof(AdapterConfigRecord2) == 2204);
static_assert(offsetof(AdapterConfigRecord2, device) == 1604);

struct AdapterLdEntry40 {
  AdapterLdParams params;
  AdapterSpan40 span[8];
};
static_assert(sizeof(AdapterLdEntry40) == 584);

struct AdapterConfigRecord40 {
  uint8_t ld_count;
  uint8_t carried[3];       // carried through the console's image unchanged
  AdapterLdEntry40 ld[CFG40_MAX_LD];
  AdapterDevice device[CFG40_DEVICES];
};
static_assert(sizeof(AdapterConfigRecord40) == 25412);
static_assert(offsetof(AdapterConfigRecord40, ld) == 4);
static_assert(offsetof(AdapterConfigRecord40, device) == 23364);

// Configuration as a drive stores it (READ BUFFER mode 1 buffer 0). The drive answers the
// record from offset 4 on; the reader sets the count itself.
struct DriveSpan40 {
  uint32_t start_block;
  uint32_t length_blocks;
  uint8_t device[32];       // channel * 16 + target
};
static_assert(sizeof(DriveSpan40) == 40);

struct DriveLdEntry40 {
  AdapterLdParams params;   // first byte 0 or 0xFF ends the list
  DriveSpan40 span[8];
};
static_assert(sizeof(DriveLdEntry40) == 328);

struct DriveConfigRecord40 {
  uint8_t ld_count;
  uint8_t carried[3];
  DriveLdEntry40 ld[CFG40_MAX_LD];
  AdapterDevice device[CFG40_DEVICES];
};
static_assert(offsetof(DriveConfigRecord40, device) == 13124);
static_assert(sizeof(DriveConfigRecord40) == 15172);

// What a drive answers: 40-LD 23360 bytes (the record without its head, rest unused);
// 8-LD 1600 bytes (eight entries of the span-8 format, no count, no devices).
constexpr uint32_t DRIVE_CONFIG40_ANSWER_SIZE = 23360;
constexpr uint32_t DRIVE_CONFIG8_ANSWER_SIZE = 1600;

#pragma pack(pop)
