/*
 * Lookup tables for the command library: how many data bytes each opcode carries for an adapter
 * class, and which way those bytes are copied. exec_cmd sizes its buffer and chooses its copies
 * from these answers.
 */
#include "monitor/ntrc/cmd_tables.h"

#include <algorithm>
#include <initializer_list>

#include "adapter/trc.h"

namespace monitor::ntrc {

namespace {

// This is a linear search of a short literal set, with op promoted to int for the comparison.
bool In(std::uint8_t op, std::initializer_list<int> set) {
  return std::find(set.begin(), set.end(), op) != set.end();
}

bool InRange(std::uint8_t op, int first, int last) { return op >= first && op <= last; }

}  // namespace

// Class 40 selects the larger record forms; for example, 0x04 is 562 bytes for class 40 and 178
// otherwise. 0xB2 carries 201 bytes only for sub 0. A listed zero length differs from the -1
// returned for an unlisted opcode.
int DataLen(std::uint8_t op, std::uint8_t sub, int fw_class) {
  const bool ld40 = fw_class == 40;
  switch (op) {
    case 0x04: return ld40 ? 562 : 178;
    case 0x05: return ld40 ? 526 : 152;
    case 0x0C: return ld40 ? 2158 : 1024;
    case 0x60: return ld40 ? 40 : 16;
    case 0x07: case 0x20: return 1436;
    case 0x67: case 0x68: return 2204;
    case 0xB2: return sub == 0 ? 201 : 0;
    default: break;
  }
  if (In(op, {0x18, 0x19, 0x1B, 0x64, 0xC7})) return 4;
  if (In(op, {0x23, 0x24, 0x31, 0x51, 0x55, 0x56, 0x61, 0x7D, 0xC0, 0xC9})) return 1;
  if (In(op, {0x32, 0x33, 0x77})) return 2;
  if (In(op, {0x53, 0x93})) return 101;
  if (op == 0x40) return 16;
  if (In(op, {0x71, 0x72, 0xC5})) return 8;
  if (In(op, {0x92, 0xAF})) return 150;
  if (op == 0xC3) return 192;
  if (op == 0xC4) return 56;
  if (op == 0xC8) return 4096;
  if (op == 0xCE) return 512;
  if (In(op, {0xE0, 0xE1})) return 100;
  if (In(op, {0x06, 0x26, 0x28, 0x29, 0x2B, 0x6A, 0xC6}) || InRange(op, 0x08, 0x0B) ||
      InRange(op, 0x73, 0x76) || InRange(op, 0xCA, 0xCD) || InRange(op, 0xD2, 0xD4)) {
    return 0;
  }
  return -1;
}

int DirectionForCmd(std::uint8_t op, std::uint8_t sub) {
  // For 0x40 the direction follows the sub-operation: 0 copies out, 1 copies in, and any other
  // value copies nothing.
  if (op == 0x40) return sub == 0 ? kDirOut : sub == 1 ? kDirIn : 0;
  if (In(op, {0x04, 0x05, 0x07, 0x0C, 0x18, 0x19, 0x1B, 0x23, 0x32, 0x53, 0x61, 0x67, 0x71,
              0x77, 0x7D, 0x92, 0x93, 0xAF, 0xB2, 0xC0, 0xC3, 0xC4, 0xC5, 0xC9, 0xCE, 0xE0,
              0xE1})) {
    return kDirOut;
  }
  if (In(op, {0x20, 0x24, 0x33, 0x68, 0x72})) return kDirIn;
  // These opcodes both send caller data and return an answer, so both bits are set.
  if (In(op, {0x31, 0x51, 0x55, 0x56, 0x60, 0x64})) return kDirOut | kDirIn;
  return 0;
}

// An unlisted sub-operation, or any other opcode, has length 0, so its buffer is only the header.
int datalen_for_subop(std::uint8_t op, std::uint8_t sub) {
  if (op == TRC_EXT_CMD) {
    switch (sub) {
      case 0x04: return 25412;
      case 0x0A: return 512;
      case 0x0C: return 1;
      case 0x0E: case 0x0F: return 1024;
      case 0xC0: case 0xE0: return 8;
      default: return 0;
    }
  }
  if (op == TRC_EXT2_CMD) {
    switch (sub) {
      case 0x02: return 40;
      case 0x13: return 5;
      case 0x26: return 16;
      default: return 0;
    }
  }
  return 0;
}

int direction_for_subop(std::uint8_t op, std::uint8_t sub) {
  if (op == TRC_EXT_CMD) {
    if (In(sub, {0x04, 0x0A, 0x0C, 0x0E, 0x0F})) return kDirOut;
    if (In(sub, {0xC0, 0xE0})) return kDirIn;
    return 0;
  }
  if (op == TRC_EXT2_CMD) return In(sub, {0x02, 0x13, 0x26}) ? kDirOut : 0;
  return 0;
}

// exec_cmd adds PASSTHRU_BLOCK_SIZE for these opcodes and puts their data at PASSTHRU_DATA_OFFSET
// instead of right after the header.
bool NeedsPassThruArea(std::uint8_t op) {
  return In(op, {0xC4, 0xC5, 0xC6, 0xC8, 0xCB, 0xCC, 0xCD, 0xE0, 0xE1});
}

}  // namespace monitor::ntrc
