// Adapter state records as the firmware answers them: the 8-LD enquiry (opcode 0x04), the
// 40-LD Enquiry3 (0xA1/0x0F p2 2) and its notify part (p2 1), both product information
// records and the 8-LD adapter inquiry. Byte-exact, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "adapter/trc_opcodes.h"

#pragma pack(push, 1)

// Device-state bytes (enquiry device entries: low nibble = state, high nibble = the state
// before the last change) and AdapterDevice byte 1 carry the TRC_DEV_ codes; 7 = no device.

// Logical-drive state: low nibble of the enquiry LD byte and AdapterLdParams byte 4.
enum AdapterLdState : uint8_t {
  ALD_OFFLINE = 0,
  ALD_DEGRADED = 1,
  ALD_OPTIMAL = 2,
};
// Activity bits in the high nibble of the enquiry LD byte.
constexpr uint8_t ALD_BIT_INIT = 0x10;
constexpr uint8_t ALD_BIT_CHKCON = 0x20;  // check consistency or background initialisation

// Battery status byte (0x04/0x05 byte 22, Enquiry3 byte 136).
constexpr uint8_t BATT_MODULE_MISSING = 0x01;
constexpr uint8_t BATT_VOLTAGE_LOW = 0x02;
constexpr uint8_t BATT_TEMPERATURE = 0x04;
constexpr uint8_t BATT_PACK_MISSING = 0x08;
constexpr uint8_t BATT_FAST_CHARGING = 0x10;
constexpr uint8_t BATT_FAST_CHARGE_FAILED = 0x20;
constexpr uint8_t BATT_CHARGE_MASK = 0x30;
constexpr uint8_t BATT_READ_CYCLES = 0x40;

constexpr int ENQ8_CHANNELS = 5;
constexpr int ENQ8_SLOTS_PER_CHANNEL = 15;
constexpr int ENQ8_MAX_LD = 8;
constexpr int ENQ40_MAX_LD = 40;
constexpr int ENQ40_DEVICES = 256;

// 8-LD slot s of a channel holds target s, except slot 7, which holds target 15
// (target 7 is the adapter's own id).
constexpr int enq8_slot_of_target(int target) {
  return target == 15 ? 7 : (target == 7 || target < 0 || target > 15) ? -1 : target;
}
constexpr int enq8_target_of_slot(int slot) { return slot == 7 ? 15 : slot; }

// TRC_ENQUIRY (0x04), 8-LD firmware. Readers ask 168, 178 or 562 bytes; the adapter answers
// this record and zeroes the rest.
struct TarvRAID_Enquiry {
  uint8_t reserved0;
  uint8_t rebuild_rate;             // 1: notify parameter id 1 (same as 0x05 byte 1)
  uint8_t reserved2;
  uint8_t channel_count;            // 3
  uint8_t reserved4[8];
  uint8_t param2_value;             // 12: notify parameter id 2
  uint8_t reserved13[5];
  uint8_t sense_alert_counter;      // 18: moves when new sense data is logged
  uint8_t view_only_counter;        // 19
  uint8_t notify_counter;           // 20
  uint8_t reserved21;
  uint8_t battery_status;           // 22
  uint8_t reserved23;
  uint8_t ld_count;                 // 24
  uint8_t ld_map;                   // 25
  uint16_t unnamed_26;              // 26
  uint32_t ld_size[ENQ8_MAX_LD];    // 28
  uint8_t raid_level[ENQ8_MAX_LD];  // 60
  uint8_t ld_state[ENQ8_MAX_LD];    // 68: state | activity bits
  uint8_t device_state[ENQ8_CHANNELS * ENQ8_SLOTS_PER_CHANNEL];  // 76: channel * 15 + slot
  uint8_t pfa_change_counter;       // 151: change makes consoles re-read the FW65 map
  uint16_t format_bits[ENQ8_CHANNELS];  // 152: bit t = target t formatting
  uint8_t reserved162[6];
};
static_assert(sizeof(TarvRAID_Enquiry) == 168);
static_assert(offsetof(TarvRAID_Enquiry, sense_alert_counter) == 18);
static_assert(offsetof(TarvRAID_Enquiry, battery_status) == 22);
static_assert(offsetof(TarvRAID_Enquiry, ld_count) == 24);
static_assert(offsetof(TarvRAID_Enquiry, ld_size) == 28);
static_assert(offsetof(TarvRAID_Enquiry, raid_level) == 60);
static_assert(offsetof(TarvRAID_Enquiry, ld_state) == 68);
static_assert(offsetof(TarvRAID_Enquiry, device_state) == 76);
static_assert(offsetof(TarvRAID_Enquiry, pfa_change_counter) == 151);
static_assert(offsetof(TarvRAID_Enquiry, format_bits) == 152);

// Notify parameter ids (parameter group).
enum NotifyParamId : uint8_t {
  NOTIFY_PARAM_REBUILD_RATE = 1,  // byte 132 := value
  NOTIFY_PARAM_VALUE2 = 2,        // byte 133 := value
  NOTIFY_PARAM_SENSE_ALERT = 3,   // byte 134 + 1
  NOTIFY_PARAM_ADAPTER_EVENT = 4, // byte 135 + 1
  NOTIFY_PARAM_BATTERY = 5,       // byte 136 := value
};
constexpr uint8_t NOTIFY_OP_MIGRATION = 3;        // operation group: LD map bit at 138
constexpr uint8_t NOTIFY_OP_STATUS_RUNNING = 4;   // status that sets the bit

// TarvRAID_Notify: bytes 4-43 of the Enquiry3 (its offsets are 4 less than there).
// Each group starts with a sequence byte that moves by one per change.
struct TarvRAID_Notify {
  uint32_t global_counter;     // 0 (Enquiry3 4)
  uint8_t param_seq;           // 4 (8)
  uint8_t param_id;
  uint16_t param_value;
  uint8_t view_only_seq;       // 8 (12)
  uint8_t unused9[3];
  uint8_t op_seq;              // 12 (16)
  uint8_t op_ld;
  uint8_t op_operation;
  uint8_t op_status;
  uint8_t ld_seq;              // 16 (20)
  uint8_t ld_index;
  uint8_t ld_state;            // low nibble of Enquiry3 353 + LD
  uint8_t ld_high;             // high nibble of Enquiry3 353 + LD
  uint8_t dev_seq;             // 20 (24)
  uint8_t dev_index;           // channel * 16 + target
  uint8_t dev_new_state;
  uint8_t dev_prev_state;
  uint8_t fmt_seq;             // 24 (28)
  uint8_t fmt_index;
  uint8_t fmt_value;           // 1 = format running
  uint8_t fmt_unused;
  uint8_t val_seq;             // 28 (32)
  uint8_t val_index;
  uint8_t val_value;
  uint8_t val_unused;
  uint8_t kind8_byte;          // 32 (36)
  uint8_t reserved33[7];
};
static_assert(sizeof(TarvRAID_Notify) == 40);
static_assert(offsetof(TarvRAID_Notify, param_seq) == 4);
static_assert(offsetof(TarvRAID_Notify, view_only_seq) == 8);
static_assert(offsetof(TarvRAID_Notify, op_seq) == 12);
static_assert(offsetof(TarvRAID_Notify, ld_seq) == 16);
static_assert(offsetof(TarvRAID_Notify, dev_seq) == 20);
static_assert(offsetof(TarvRAID_Notify, fmt_seq) == 24);
static_assert(offsetof(TarvRAID_Notify, val_seq) == 28);
static_assert(offsetof(TarvRAID_Notify, kind8_byte) == 32);

constexpr int ENQ3_FORMAT_WORDS = 16;
constexpr int ENQ3_DEVICE_VALUES = 80;

// TarvRAID_Enquiry3 (0xA1/0x0F p2 2), 40-LD firmware. Readers ask 1024, 764 or 761 bytes.
struct TarvRAID_Enquiry3 {
  uint32_t size;                            // 0
  TarvRAID_Notify notify;                   // 4
  uint8_t reserved44[88];
  uint8_t param1_value;                     // 132 (rebuild rate)
  uint8_t param2_value;                     // 133
  uint8_t sense_alert_counter;              // 134
  uint8_t notify_counter;                   // 135
  uint8_t battery_status;                   // 136
  uint8_t ld_count;                         // 137
  uint8_t ld_map[5];                        // 138: bit n = LD n under migration
  uint16_t unnamed_143;                     // 143
  uint8_t reserved145[8];
  uint32_t ld_value[ENQ40_MAX_LD];          // 153
  uint8_t raid_level[ENQ40_MAX_LD];         // 313
  uint8_t ld_state[ENQ40_MAX_LD];           // 353
  uint8_t device_state[ENQ40_DEVICES];      // 393: channel * 16 + target
  uint16_t format_bits[ENQ3_FORMAT_WORDS];  // 649: word per channel, bit t = target t
  uint8_t device_value[ENQ3_DEVICE_VALUES]; // 681
  uint8_t reserved761[263];
};
static_assert(sizeof(TarvRAID_Enquiry3) == 1024);
static_assert(offsetof(TarvRAID_Enquiry3, notify) == 4);
static_assert(offsetof(TarvRAID_Enquiry3, param1_value) == 132);
static_assert(offsetof(TarvRAID_Enquiry3, battery_status) == 136);
static_assert(offsetof(TarvRAID_Enquiry3, ld_map) == 138);
static_assert(offsetof(TarvRAID_Enquiry3, unnamed_143) == 143);
static_assert(offsetof(TarvRAID_Enquiry3, ld_value) == 153);
static_assert(offsetof(TarvRAID_Enquiry3, raid_level) == 313);
static_assert(offsetof(TarvRAID_Enquiry3, ld_state) == 353);
static_assert(offsetof(TarvRAID_Enquiry3, device_state) == 393);
static_assert(offsetof(TarvRAID_Enquiry3, format_bits) == 649);
static_assert(offsetof(TarvRAID_Enquiry3, device_value) == 681);
static_assert(offsetof(TarvRAID_Enquiry3, reserved761) == 761);

// The notify answer (p2 1): the first 44 bytes of the Enquiry3.
constexpr uint32_t ENQ3_NOTIFY_ANSWER_SIZE = 44;

// Firmware and BIOS versions: bytes 0 and 1 BCD, byte 2 a letter, byte 3 not shown;
// shown as "%c.%02d.%02d" (byte 2, BCD of byte 1, BCD of byte 0).
struct FirmwareVersion {
  uint8_t minor_bcd;
  uint8_t major_bcd;
  uint8_t letter;
  uint8_t unused;
};
static_assert(sizeof(FirmwareVersion) == 4);

// Product information, 40-LD (0xA1/0x0E).
struct TarvRAID_ProductInfo40 {
  uint8_t reserved0[8];
  FirmwareVersion firmware;       // 8
  uint8_t reserved12[12];
  FirmwareVersion bios;           // 24
  uint8_t reserved28[93];
  uint8_t channel_count;          // 121
  uint8_t reserved122[2];
  uint32_t board_signature;       // 124
  uint16_t cache_mb;              // 128
  uint16_t subsystem_id;          // 130
  uint16_t subsystem_vendor;      // 132
  uint8_t reserved134[890];
};
static_assert(sizeof(TarvRAID_ProductInfo40) == 1024);
static_assert(offsetof(TarvRAID_ProductInfo40, firmware) == 8);
static_assert(offsetof(TarvRAID_ProductInfo40, bios) == 24);
static_assert(offsetof(TarvRAID_ProductInfo40, channel_count) == 121);
static_assert(offsetof(TarvRAID_ProductInfo40, board_signature) == 124);
static_assert(offsetof(TarvRAID_ProductInfo40, cache_mb) == 128);
static_assert(offsetof(TarvRAID_ProductInfo40, subsystem_id) == 130);
static_assert(offsetof(TarvRAID_ProductInfo40, subsystem_vendor) == 132);

// Product information, 8-LD (TRC_PRODUCT_INFO, 0x0C).
struct TarvRAID_ProductInfo8 {
  uint8_t reserved0[172];
  uint16_t subsystem_id;          // 172
  uint16_t subsystem_vendor;      // 174
  uint32_t board_signature;       // 176
  uint8_t reserved180[844];
};
static_assert(sizeof(TarvRAID_ProductInfo8) == 1024);
static_assert(offsetof(TarvRAID_ProductInfo8, subsystem_id) == 172);
static_assert(offsetof(TarvRAID_ProductInfo8, board_signature) == 176);

// Adapter inquiry, 8-LD (TRC_ADP_INQUIRY, 0x05). Bytes 1, 3 and 22 equal those of 0x04.
struct TarvRAID_AdapterInquiry {
  uint8_t reserved0;
  uint8_t rebuild_rate;           // 1
  uint8_t reserved2;
  uint8_t channel_count;          // 3
  FirmwareVersion firmware;       // 4
  uint8_t reserved8[3];
  uint8_t cache_mb;               // 11
  uint8_t reserved12;
  FirmwareVersion bios;           // 13
  uint8_t reserved17[5];
  uint8_t battery_status;         // 22
  uint8_t reserved23[129];
};
static_assert(sizeof(TarvRAID_AdapterInquiry) == 152);
static_assert(offsetof(TarvRAID_AdapterInquiry, firmware) == 4);
static_assert(offsetof(TarvRAID_AdapterInquiry, cache_mb) == 11);
static_assert(offsetof(TarvRAID_AdapterInquiry, bios) == 13);
static_assert(offsetof(TarvRAID_AdapterInquiry, battery_status) == 22);

#pragma pack(pop)
