// Opcodes and statuses of an adapter call, shared by every program of the suite.
//
// Opcode space (low byte of the command word):
//   below 0xC0  firmware commands, passed to the adapter's mailbox;
//   0xC0 up     commands carried out by a command layer itself (sessions, change poll,
//               pass-through to devices, enclosures, configuration in parts ...);
//   0xF8, 0xF9, 0xFD  host-side operations.
#pragma once

#include <cstdint>

// ---- Statuses of an adapter call -------------------------------------------------------
// 0 success; 1..15 firmware statuses that come with answer data; 16 and above failures
// without data; the rest are made by the command layers, never by the firmware.
inline constexpr int TRC_ST_OK = 0;
inline constexpr int TRC_ST_LAST_WITH_DATA = 15;   // statuses up to this one carry data
inline constexpr int TRC_ST_NO_CHANGE = 156;         // change poll: nothing new
inline constexpr int TRC_ST_FULL_ACCESS_TAKEN = 157; // a full-access session is open
inline constexpr int TRC_ST_NO_SESSION_SLOT = 158;   // no free view-only session
inline constexpr int TRC_ST_NOT_EXECUTED = 0xAA;     // mailbox preset: adapter did not run it
inline constexpr int TRC_ST_NO_GATEWAY = 238;        // no gateway plug-in serves the adapter
inline constexpr int TRC_ST_FAILED = 255;            // refused, failed, or transport failure
// The password check answers -1 (not 255) for a wrong password or a missing raidpass.val.
inline constexpr int TRC_ST_PASSWORD_REFUSED = -1;

// True when a status carries answer data (0..15). -1 counts as a failure (unsigned view).
constexpr bool TrcStatusHasData(int status) {
  return static_cast<std::uint32_t>(status) <= static_cast<std::uint32_t>(TRC_ST_LAST_WITH_DATA);
}

// ---- Firmware opcodes (below 0xC0) -------------------------------------------------------
inline constexpr std::uint8_t TRC_PASSTHRU = 0x03;          // SCSI command through PassthruBlock
inline constexpr std::uint8_t TRC_ENQUIRY = 0x04;           // 8-LD enquiry record
inline constexpr std::uint8_t TRC_ADP_INQUIRY = 0x05;       // 8-LD adapter information (152)
inline constexpr std::uint8_t TRC_SET_DEVICE_STATE = 0x06;  // p1 ch, p2 tg, p3 state
inline constexpr std::uint8_t TRC_READ_CONFIG = 0x07;       // 1436-byte configuration
inline constexpr std::uint8_t TRC_START_REBUILD = 0x08;     // p1 ch, p2 tg
inline constexpr std::uint8_t TRC_START_CHKCON = 0x09;      // p1 logical drive
inline constexpr std::uint8_t TRC_FLUSH_CACHE = 0x0A;
inline constexpr std::uint8_t TRC_START_INIT = 0x0B;        // p1 logical drive
inline constexpr std::uint8_t TRC_PRODUCT_INFO = 0x0C;      // 8-LD product information (1024)
inline constexpr std::uint8_t TRC_REBUILD_PROGRESS = 0x18;  // p1 ch, p2 tg; u32 per cent
inline constexpr std::uint8_t TRC_CHKCON_PROGRESS = 0x19;   // p1 logical drive; u32 per cent
inline constexpr std::uint8_t TRC_INIT_PROGRESS = 0x1B;     // p1 logical drive; u32 per cent
inline constexpr std::uint8_t TRC_WRITE_CONFIG = 0x20;      // 1436-byte configuration
inline constexpr std::uint8_t TRC_GET_REBUILD_RATE = 0x23;  // 1 byte
inline constexpr std::uint8_t TRC_SET_REBUILD_RATE = 0x24;  // 1 byte
inline constexpr std::uint8_t TRC_SET_LD_PROPERTY = 0x26;   // p1 LD, p2 property, p3 value
inline constexpr std::uint8_t TRC_ABORT_REBUILD = 0x28;     // p1 ch, p2 tg
inline constexpr std::uint8_t TRC_ABORT_CHKCON = 0x29;      // p1 logical drive
inline constexpr std::uint8_t TRC_ABORT_INIT = 0x2B;        // p1 logical drive
inline constexpr std::uint8_t TRC_DEVICE_CMD_31 = 0x31;     // device command, data both ways
inline constexpr std::uint8_t TRC_READ_WORD_32 = 0x32;      // 2 bytes out
inline constexpr std::uint8_t TRC_WRITE_WORD_33 = 0x33;     // 2 bytes in
inline constexpr std::uint8_t TRC_CMD_37 = 0x37;            // 8 bytes both ways
inline constexpr std::uint8_t TRC_RECOVERY_SUPPORT = 0x40;  // p1 0 read, 1 write; 16 bytes
inline constexpr std::uint8_t TRC_CMD_41 = 0x41;            // 2048 bytes both ways (raidserver)
inline constexpr std::uint8_t TRC_ALARM = 0x51;             // 1 byte both ways
inline constexpr std::uint8_t TRC_SENSE_DUMP = 0x53;        // short sense dump (81 / 101)
inline constexpr std::uint8_t TRC_DEVICE_PREPARE_SIZE = 0x55;  // before READ CAPACITY
inline constexpr std::uint8_t TRC_VIRTUAL_SIZE_MAP = 0x56;  // p1 1 read, 2 write
inline constexpr std::uint8_t TRC_DEFECTIVE_BLOCKS = 0x57;
inline constexpr std::uint8_t TRC_RECONSTRUCT = 0x60;       // RAID-level migration record
inline constexpr std::uint8_t TRC_RECONSTRUCT_PROGRESS = 0x61;  // 1 byte per cent
inline constexpr std::uint8_t TRC_BATTERY_INFO = 0x64;
inline constexpr std::uint8_t TRC_FW65 = 0x65;              // firmware behind TRC_FW65_QUERY
inline constexpr std::uint8_t TRC_READ_CONFIG2 = 0x67;      // 2204-byte configuration
inline constexpr std::uint8_t TRC_WRITE_CONFIG2 = 0x68;
inline constexpr std::uint8_t TRC_CMD_69 = 0x69;            // 101 bytes out (raidserver)
inline constexpr std::uint8_t TRC_RESET_ERROR_COUNT = 0x6A;
inline constexpr std::uint8_t TRC_CHANNEL_INFO = 0x71;      // p1 channel; 8 bytes
inline constexpr std::uint8_t TRC_WRITE_CHANNEL_INFO = 0x72;  // 8 bytes in
inline constexpr std::uint8_t TRC_CHANNEL_DEACTIVATE = 0x73;  // p1 channel
inline constexpr std::uint8_t TRC_CHANNEL_ACTIVATE = 0x74;    // p1 channel, p2 value
inline constexpr std::uint8_t TRC_DEVICE_CMD_75 = 0x75;     // p1 ch, p2 tg, p3 1 or 2
inline constexpr std::uint8_t TRC_DEVICE_CMD_76 = 0x76;     // p1 ch, p2 tg
inline constexpr std::uint8_t TRC_GET_ERROR_COUNT = 0x77;
inline constexpr std::uint8_t TRC_HOST_TARGET_ID = 0x7D;
inline constexpr std::uint8_t TRC_GET_LD_OF_DISK = 0x82;
inline constexpr std::uint8_t TRC_READ_CONFIG40_ALT = 0x83;   // 25412 bytes (raidserver)
inline constexpr std::uint8_t TRC_WRITE_CONFIG40_ALT = 0x84;  // 25412 bytes (raidserver)
inline constexpr std::uint8_t TRC_FAILURE_HISTORY = 0x92;     // 150 bytes (raidwatch)
inline constexpr std::uint8_t TRC_SENSE_DUMP2 = 0x93;         // as 0x53, 101 bytes (raidwatch)
inline constexpr std::uint8_t TRC_RMW_SETTING = 0x97;         // p1 16 read, 17 write; 1 byte
inline constexpr std::uint8_t TRC_EXT_CMD = 0xA1;             // 40-LD command, sub-opcode in p1
inline constexpr std::uint8_t TRC_CMD_A2 = 0xA2;              // 2048 bytes both ways (raidserver)
inline constexpr std::uint8_t TRC_EXT2_CMD = 0xA4;            // sub-opcode in p1
inline constexpr std::uint8_t TRC_CMD_A9 = 0xA9;              // 1 byte (p1 0 read)
inline constexpr std::uint8_t TRC_FAILURE_HISTORY40 = 0xAF;   // 150 bytes (raidwatch)
inline constexpr std::uint8_t TRC_CMD_B1 = 0xB1;              // 8 bytes (p1 0 read)
inline constexpr std::uint8_t TRC_EXT_SENSE_LOG = 0xB2;       // 201 bytes
inline constexpr std::uint8_t TRC_CACHE_SHUTDOWN = 0xFE;      // Cachedev, after the flush

// Sub-opcodes of TRC_EXT_CMD (0xA1), in p1.
inline constexpr std::uint8_t TRC_EXT_READ_CONFIG40 = 0x04;   // AdapterConfigRecord40, 25412
inline constexpr std::uint8_t TRC_EXT_WRITE_CONFIG40 = 0x0D;  // AdapterConfigRecord40, 25412
inline constexpr std::uint8_t TRC_EXT_PRODUCT_INFO = 0x0E;    // 40-LD product information, 1024
inline constexpr std::uint8_t TRC_EXT_ENQUIRY3 = 0x0F;        // enquiry3 (p2 2) or notify (p2 1)
inline constexpr std::uint8_t TRC_EXT_SET_CLOCK = 0xE0;       // 8 bytes in
// p2 of TRC_EXT_ENQUIRY3.
inline constexpr std::uint8_t TRC_ENQ3_NOTIFY_ONLY = 1;       // the 44-byte notify part
inline constexpr std::uint8_t TRC_ENQ3_FULL = 2;              // the whole 1024-byte record

// Sub-opcodes of TRC_EXT2_CMD (0xA4), in p1.
inline constexpr std::uint8_t TRC_EXT2_BACKGROUND_STATE = 0x02;  // one byte per LD, 40
inline constexpr std::uint8_t TRC_EXT2_BOOT_DRIVE = 0x03;        // 41
inline constexpr std::uint8_t TRC_EXT2_DEVICE_FLAG_MAP = 0x0F;   // predicted-failure bitmap, 32
inline constexpr std::uint8_t TRC_EXT2_BGI_MAP = 0x13;           // background-init bitmap, 5
inline constexpr std::uint8_t TRC_EXT2_MULTI_LUN = 0x16;         // status 0 = 8 LUNs per target
inline constexpr std::uint8_t TRC_EXT2_SUB_1C = 0x1C;            // 4
inline constexpr std::uint8_t TRC_EXT2_EXT_FEATURE = 0x26;       // extended-feature probe, 16
inline constexpr std::uint8_t TRC_EXT2_SUB_2A = 0x2A;            // 4

// ---- Commands of the command layers (0xC0 and up) ---------------------------------------
inline constexpr std::uint8_t TRC_ADAPTER_COUNT = 0xC0;
inline constexpr std::uint8_t TRC_IO_STATISTICS = 0xC3;
inline constexpr std::uint8_t TRC_SCSI_INQUIRY = 0xC4;
inline constexpr std::uint8_t TRC_SCSI_READ_CAPACITY = 0xC5;
inline constexpr std::uint8_t TRC_SCSI_FORMAT = 0xC6;
inline constexpr std::uint8_t TRC_MAKE_HOT_SPARE = 0xC7;
inline constexpr std::uint8_t TRC_DRIVE_TEST_START = 0xC8;
inline constexpr std::uint8_t TRC_DRIVE_TEST_PROGRESS = 0xC9;
inline constexpr std::uint8_t TRC_DRIVE_TEST_ABORT = 0xCA;
inline constexpr std::uint8_t TRC_SCSI_ERASE = 0xCB;
inline constexpr std::uint8_t TRC_SCSI_REZERO = 0xCC;
inline constexpr std::uint8_t TRC_SCSI_START_STOP = 0xCD;
inline constexpr std::uint8_t TRC_READ_LD_SECTOR0 = 0xCE;
inline constexpr std::uint8_t TRC_DEVICE_INQUIRY = 0xCF;
inline constexpr std::uint8_t TRC_POLL_CHANGES = 0xD0;
inline constexpr std::uint8_t TRC_CHECK_PASSWORD = 0xD1;
inline constexpr std::uint8_t TRC_OPEN_SESSION = 0xD2;
inline constexpr std::uint8_t TRC_CLOSE_SESSION = 0xD3;
inline constexpr std::uint8_t TRC_KEEP_ALIVE = 0xD4;
inline constexpr std::uint8_t TRC_ENCL_ALARM_ON = 0xD5;
inline constexpr std::uint8_t TRC_ENCL_ALARM_OFF = 0xD6;
inline constexpr std::uint8_t TRC_SCSI_SEND_DIAGNOSTIC = 0xD7;
inline constexpr std::uint8_t TRC_ENCL_PROBE = 0xD8;
inline constexpr std::uint8_t TRC_ENCL_READ_CONFIG = 0xD9;
inline constexpr std::uint8_t TRC_ENCL_READ_STATUS = 0xDA;
inline constexpr std::uint8_t TRC_READ_CONFIG_PART = 0xDB;
inline constexpr std::uint8_t TRC_WRITE_CONFIG_PART = 0xDC;
inline constexpr std::uint8_t TRC_FW65_QUERY = 0xDD;
inline constexpr std::uint8_t TRC_GET_VERSION = 0xDE;
inline constexpr std::uint8_t TRC_SCSI_READ_BUFFER = 0xDF;
inline constexpr std::uint8_t TRC_ENCL_SLOT_OPERATION = 0xE0;
inline constexpr std::uint8_t TRC_MAKE_HOT_SPARE_PACKED = 0xE1;
inline constexpr std::uint8_t TRC_READ_CONFIG2_PART = 0xE2;
inline constexpr std::uint8_t TRC_WRITE_CONFIG2_PART = 0xE3;
inline constexpr std::uint8_t TRC_POWER_STATE = 0xE4;
inline constexpr std::uint8_t TRC_RECOVERY_SECTOR = 0xE5;
inline constexpr std::uint8_t TRC_IS_DYNAMIC_DISK = 0xF8;
inline constexpr std::uint8_t TRC_MAP_PHYSICAL_DRIVES = 0xF9;
inline constexpr std::uint8_t TRC_RAW_MAILBOX = 0xFA;
inline constexpr std::uint8_t TRC_GATEWAY_CMD = 0xFD;

// First opcode carried out by a command layer rather than the firmware.
inline constexpr std::uint8_t TRC_FIRST_LAYER_OPCODE = 0xC0;

// Access modes of TRC_OPEN_SESSION (p1).
inline constexpr std::int32_t TRC_ACCESS_FULL = 0;
inline constexpr std::int32_t TRC_ACCESS_VIEW_ONLY = 1;
inline constexpr std::int32_t TRC_ACCESS_FULL_ALT = 2;  // third choice, treated as full access

// Device states in the enquiry records (low nibble) and TRC_SET_DEVICE_STATE's p3.
inline constexpr std::uint8_t TRC_DEV_READY = 0;
inline constexpr std::uint8_t TRC_DEV_ONLINE = 3;
inline constexpr std::uint8_t TRC_DEV_FAILED = 4;
inline constexpr std::uint8_t TRC_DEV_REBUILD = 5;
inline constexpr std::uint8_t TRC_DEV_HOT_SPARE = 6;
