// The console's model of one adapter's configuration: the ConfigImage (logical drives and
// the device table), the ArrayTable the logical drives lie on, and the records derived from
// them. Byte-exact and little-endian: LdRecord and DeviceRecord are stored as they are in
// the configuration file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "adapter/adapter_records_misc.h"

inline constexpr int MAX_LOGICAL_DRIVES = 40;
inline constexpr int MAX_LOGICAL_DRIVES_8LD = 8;
inline constexpr int MAX_ARRAYS = 40;
inline constexpr int MAX_ARMS = 32;  // drives per span
inline constexpr int MAX_ARMS_8LD = 8;
inline constexpr int MAX_SPANS = 8;
inline constexpr int TARGETS_PER_CHANNEL = 16;
inline constexpr int DEVICE_RECORDS = 2048;
inline constexpr int BLOCKS_PER_MB = 2048;

// Device types in the console's code.
enum DeviceType : std::uint8_t {
  DEV_TYPE_NONE = 0,
  DEV_TYPE_DISK = 1,
  DEV_TYPE_TAPE = 2,
  DEV_TYPE_CDROM = 3,
  DEV_TYPE_ADAPTER = 4,
  DEV_TYPE_PROCESSOR = 5,
  DEV_TYPE_CHANGER = 6,
  DEV_TYPE_ENCLOSURE = 7,
};

// Device states in the console's code.
enum DeviceState : std::uint8_t {
  DEV_STATE_NONE = 0,
  DEV_STATE_READY = 1,
  DEV_STATE_ONLINE = 2,
  DEV_STATE_FAILED = 3,
  DEV_STATE_HOT_SPARE = 4,
  DEV_STATE_REBUILDING = 5,
  DEV_STATE_FORMATTING = 6,
};

// Logical-drive states in the console's code.
enum LdState : std::uint8_t {
  LD_STATE_OPTIMAL = 0,
  LD_STATE_DEGRADED = 1,
  LD_STATE_FAILED = 2,
};

// Bit n % 32 of word n / 32: logical drive n uses virtual sizing (the adapter's record).
using VirtualSizeMap = VirtualSizeMap40;

inline constexpr std::uint8_t STRIPE_CODE_MASK = 0x7F;
inline constexpr std::uint8_t WRITE_POLICY_BIT = 0x80;

#pragma pack(push, 1)

// One drive position of a span: the span count, then the drive of this position in spans
// 0-7 (channel in bits 0-3, target in bits 4-7).
struct ArmEntry {
  std::uint8_t span_count;
  std::uint8_t drive[MAX_SPANS];
};
static_assert(sizeof(ArmEntry) == 9);

struct LdRecord {
  std::uint8_t raid_level;
  std::uint8_t stripe;        // bits 0-6 StripeCode, bit 7 write policy
  std::uint8_t read_policy;
  std::uint8_t cache_policy;
  std::uint8_t state;         // LdState
  std::uint8_t arms;          // drives per span
  std::uint8_t unused[2];
  ArmEntry arm[MAX_ARMS];
  std::uint32_t span_start[MAX_SPANS];
  std::uint32_t span_length[MAX_SPANS];  // blocks per drive

  int span_count() const { return arm[0].span_count; }
};
static_assert(sizeof(LdRecord) == 360);
static_assert(offsetof(LdRecord, arm) == 8);
static_assert(offsetof(LdRecord, span_start) == 296);
static_assert(offsetof(LdRecord, span_length) == 328);

struct DeviceRecord {
  std::uint8_t type;           // DeviceType
  std::uint8_t read_state;     // as read from the adapter
  std::uint8_t state;          // DeviceState
  std::uint8_t unused3[2];
  std::uint8_t kept;           // 8-LD record's device byte 2, written back unchanged
  std::uint8_t dedicated_ld;   // hot spare: logical drive + 1, 0 = global
  std::uint8_t unused7;
  std::uint32_t size_blocks;
};
static_assert(sizeof(DeviceRecord) == 12);
static_assert(offsetof(DeviceRecord, kept) == 5);
static_assert(offsetof(DeviceRecord, size_blocks) == 8);

struct ConfigImage {
  std::uint8_t ld_count;
  std::uint8_t carried[3];     // the 40-LD record's bytes 1-3, carried back unchanged
  LdRecord ld[MAX_LOGICAL_DRIVES];
  DeviceRecord device[DEVICE_RECORDS];
};
static_assert(sizeof(ConfigImage) == 38980);
static_assert(offsetof(ConfigImage, ld) == 4);
static_assert(offsetof(ConfigImage, device) == 14404);

struct ArrayRecord {
  std::uint32_t size_blocks;   // drive count x the smallest member's size
  std::uint32_t drive_count;
  std::uint32_t channel[MAX_ARMS];
  std::uint32_t target[MAX_ARMS];
};
static_assert(sizeof(ArrayRecord) == 264);

struct ArrayTable {
  std::uint32_t count;
  ArrayRecord array[MAX_ARRAYS];
};
static_assert(sizeof(ArrayTable) == 10564);

// Entry i names the dedicated hot spare kept for array i; 255 in both = none.
struct HotSpareMap {
  std::uint8_t channel[MAX_ARRAYS];
  std::uint8_t target[MAX_ARRAYS];
};
static_assert(sizeof(HotSpareMap) == 80);
inline constexpr std::uint8_t NO_SPARE = 255;


struct FreeSegment {
  std::uint32_t start;
  std::uint32_t length;
};
struct ArrayUsage {
  std::uint32_t ld;
  std::uint32_t raid_level;
  std::uint32_t start;
  std::uint32_t length;
};

struct ArrayFreeSpace {
  std::uint32_t blocks_per_drive;
  std::uint32_t drive_count;
  std::uint32_t free_blocks;    // per drive
  std::uint8_t usage_count;
  std::uint8_t segment_count;
  std::uint8_t unused[2];
  FreeSegment segment[MAX_ARRAYS];
  ArrayUsage usage[MAX_LOGICAL_DRIVES];
};
static_assert(sizeof(ArrayFreeSpace) == 976);
static_assert(offsetof(ArrayFreeSpace, segment) == 16);
static_assert(offsetof(ArrayFreeSpace, usage) == 336);

#pragma pack(pop)

// The free space of every array (39040 bytes).
struct FreeSpaceTable {
  ArrayFreeSpace array[MAX_ARRAYS];
};
static_assert(sizeof(FreeSpaceTable) == 39040);

// A drive byte of an arm entry.
inline std::uint8_t drive_byte(int channel, int target) {
  return static_cast<std::uint8_t>((channel & 0x0F) | (target & 0x0F) << 4);
}
inline int drive_channel(std::uint8_t drive) { return drive & 0x0F; }
inline int drive_target(std::uint8_t drive) { return drive >> 4; }

// The LUN 0 DeviceRecord of (channel, target) by the console's LunsPerTarget.
int device_index(int channel, int target);
DeviceRecord& device_of(ConfigImage& image, int channel, int target);
const DeviceRecord& device_of(const ConfigImage& image, int channel, int target);

// Every DeviceRecord at its fresh values (type 0, read state 1, state 1), all else zero.
void make_fresh_image(ConfigImage& image);

// 8 on an adapter with 8-logical-drive firmware (the current adapter), else 32.
int max_drives_per_array();
// 8 or 40 by the current adapter's firmware class.
int max_logical_drives();

int IsLdSpanned(const LdRecord& ld);
int IsDriveInLd(int channel, int target, const ConfigImage& image);
// True when logical drive `ld` names (channel, target) in any arm and span.
bool ld_names_drive(const LdRecord& ld, int channel, int target);
void LdArrayRange(int ld, int* first, int* last, const ConfigImage& image, const ArrayTable& table);
void hot_spare_map(const ConfigImage& image, const ArrayTable& table, HotSpareMap* map);
void array_free_segments(const ConfigImage& image, const ArrayTable& table, FreeSpaceTable& space);

// Capacity in MB of a logical drive: data drives x the per-drive span blocks / 2048, the
// blocks summed over every arm's spans (64-bit, so arrays above 2 TB do not wrap).
std::uint32_t ld_capacity_mb(const LdRecord& ld);
// The stripe size in KB of stripe codes 2 to 9 (1 to 128); 0 for code 1 (512 bytes) and
// for codes outside the table.
int stripe_size_kb(int code);
