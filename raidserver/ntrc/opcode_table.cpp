/*
 * Holds raidserver's opcode tables. A single switch in Lookup maps opcode, sub-opcode and firmware
 * type to a row of direction bits and data length. The rows are grouped by direction: 0 moves
 * nothing, 1 answers data, 2 sends data and 3 does both. A null result means the command is
 * refused. The three public queries read from Lookup, and NeedsPassThruArea keeps its own list of
 * opcodes whose buffer starts with a pass-through block.
 */
#include "raidserver/ntrc/opcode_table.h"

#include <optional>

#include "adapter/adapter_records_config.h"
#include "adapter/trc_opcodes.h"

namespace {

// direction holds DIR_DATA_IN and DIR_DATA_OUT bits. length is in bytes, or DATA_LEN_FROM_REQUEST.
struct OpcodeRow {
  int direction;
  int length;
};

// Lengths that depend on the firmware type: 8-LD first, 40-LD second.
int ByType(int firmware_type, int eight_ld, int forty_ld) {
  // Any type other than 1 is treated as 8-LD: ByType(1, 168, 572) is 572, while type 0 or 2 gives
  // 168.
  return firmware_type == 1 ? forty_ld : eight_ld;
}

// Sub-opcodes not listed move 1024 bytes.
int ExtCmdLength(std::int32_t sub) {
  switch (sub) {
    case 3: case 9: return 1;
    case 4: case 13: return 25412;
    case 10: return 512;
    case 11: return 2;
    case 16: return 0;
    default: return 1024;
  }
}

// The consoles read the full records of 0xA4 sub-opcodes 0x13 (5 bytes, 40 logical drives)
// and 0x1C (4 bytes); a remote console gets what a local one gets.
int Ext2CmdLength(std::int32_t sub) {
  switch (sub) {
    case 2: return 40;
    case 3: return 41;
    case 15: return 32;
    case TRC_EXT2_BGI_MAP: return 5;
    case 22: return 1;
    case TRC_EXT2_SUB_1C: return 4;
    case 38: return 16;
    default: return 0;
  }
}

// The sub-opcode is read only for 0xD2, 0x57, 0x97, 0xA1, 0xA4, 0xB1 and 0xE5. The type is read
// only by the ByType rows.
std::optional<OpcodeRow> Lookup(std::uint8_t opcode, std::int32_t sub, int type) {
  switch (opcode) {
    case 0x06: case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x28: case 0x29: case 0x2B:
    case 0x6A: case 0x73: case 0x74: case 0x75: case 0x76: case 0xC6: case 0xCA: case 0xCB:
    case 0xCC: case 0xCD: case 0xD3: case 0xD4: case 0xE4:
      return OpcodeRow{0, 0};
    case 0x26: return OpcodeRow{0, 1};
    case 0xC7: case 0xE1: return OpcodeRow{0, 4};
    case 0xD5: case 0xD6: return OpcodeRow{0, 16};
    case 0xE0: return OpcodeRow{0, 100};
    case 0xC8: return OpcodeRow{0, 4096};
    // Only the view-only access sub answers 4 bytes; any other sub moves no data.
    case 0xD2: return sub == TRC_ACCESS_VIEW_ONLY ? OpcodeRow{1, 4} : OpcodeRow{0, 0};

    case 0x23: case 0x61: case 0x7D: case 0xC0: case 0xC9: return OpcodeRow{1, 1};
    case 0x32: case 0x77: return OpcodeRow{1, 2};
    case 0x18: case 0x19: case 0x1B: case 0xD7: case 0xDE: return OpcodeRow{1, 4};
    case 0x71: case 0xC5: return OpcodeRow{1, 8};
    case 0xDD: return OpcodeRow{1, 12};
    case 0xC4: return OpcodeRow{1, 38};
    case 0xCF: return OpcodeRow{1, 52};
    case 0x53: return OpcodeRow{1, 81};
    case 0xD9: case 0xDA: return OpcodeRow{1, 100};
    case 0x69: return OpcodeRow{1, 101};
    case 0x04: return OpcodeRow{1, ByType(type, 168, 572)};
    case 0x05: return OpcodeRow{1, ByType(type, 152, 536)};
    case 0xD8: return OpcodeRow{1, 284};
    case 0xCE: return OpcodeRow{1, 512};
    // The drive-stored configuration record as the consoles read it.
    case 0xDF:
      return OpcodeRow{1, ByType(type, static_cast<int>(DRIVE_CONFIG8_ANSWER_SIZE),
                                 static_cast<int>(DRIVE_CONFIG40_ANSWER_SIZE))};
    case 0xC3: return OpcodeRow{1, 960};
    case 0x0C: return OpcodeRow{1, 1024};
    case 0x07: case 0xDB: return OpcodeRow{1, 1436};
    case 0x67: case 0xE2: return OpcodeRow{1, 2204};
    case 0x83: return OpcodeRow{1, 25412};
    case 0x57: return sub == 3 ? OpcodeRow{2, 4} : OpcodeRow{1, 512};
    case 0x97: return OpcodeRow{sub == 17 ? 2 : 1, 1};
    case 0xA1: {
      // Subs 3, 7, 9, 11 and 13 send data in. Sub 13 gives {2, 25412}, and sub 10 gives {1, 512}.
      const bool data_in = sub == 3 || sub == 7 || sub == 9 || sub == 11 || sub == 13;
      return OpcodeRow{data_in ? 2 : 1, ExtCmdLength(sub)};
    }
    // Unlisted 0xA4 subs are still accepted, with a length of 0.
    case 0xA4: return OpcodeRow{1, Ext2CmdLength(sub)};

    case 0x24: return OpcodeRow{2, 1};
    case 0x33: return OpcodeRow{2, 2};
    case 0x72: return OpcodeRow{2, 8};
    case 0xB1: return OpcodeRow{sub == 0 ? 1 : 2, 8};
    case 0xD1: return OpcodeRow{2, 128};
    case 0x20: case 0xDC: return OpcodeRow{2, 1436};
    case 0x68: case 0xE3: return OpcodeRow{2, 2204};
    case 0x84: return OpcodeRow{2, 25412};

    case 0x51: return OpcodeRow{3, 1};
    case 0x64: return OpcodeRow{3, 4};
    case 0x37: return OpcodeRow{3, 8};
    case 0x31: case 0x55: case 0x56: return OpcodeRow{3, ByType(type, 1, 8)};
    case 0x60: return OpcodeRow{3, ByType(type, 16, 40)};
    case 0x41: case 0xA2: return OpcodeRow{3, 2048};
    case 0x03: case 0xFA: return OpcodeRow{3, DATA_LEN_FROM_REQUEST};

    case 0xE5:
      // Unknown subs of this opcode are refused outright rather than given a length.
      switch (sub) {
        case 1: return OpcodeRow{1, 512};
        case 2: return OpcodeRow{2, 512};
        case 3: return OpcodeRow{1, 0};
        default: return std::nullopt;
      }
    default:
      return std::nullopt;
  }
}

}  // namespace

// Type 0 is used because the type changes only lengths, never acceptance. The probe uses sub 1 so
// the sub-opcode switch for recovery sector finds a row.
bool IsValidCmd(std::uint8_t opcode) {
  // 0xE5 is accepted for its known sub-opcodes; probe with one of them.
  return Lookup(opcode, opcode == TRC_RECOVERY_SECTOR ? 1 : 0, 0).has_value();
}

int DirectionForCmd(std::uint8_t opcode, std::int32_t sub) {
  const auto row = Lookup(opcode, sub, 0);
  return row ? row->direction : -1;
}

// A refused opcode gives 0, not an error, so acceptance must be checked separately.
int DataLen(std::uint8_t opcode, std::int32_t sub, int firmware_type) {
  const auto row = Lookup(opcode, sub, firmware_type);
  return row ? row->length : 0;
}

// This list is kept apart from the table and decides where exec_cmd places the request's data.
bool NeedsPassThruArea(std::uint8_t opcode) {
  switch (opcode) {
    case 0xC4: case 0xC5: case 0xC6: case 0xC8: case 0xCB: case 0xCC: case 0xCD: case 0xCF:
    case 0xD5: case 0xD6: case 0xD7: case 0xD8: case 0xD9: case 0xDA: case 0xDF: case 0xE0:
    case 0xE5:
      return true;
    default:
      return false;
  }
}
