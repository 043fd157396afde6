// raidwatch's command library tables: data length and direction per opcode (and per
// sub-operation of TRC_EXT_CMD and TRC_EXT2_CMD), and which opcodes carry a pass-through
// block. (A worker thread of a long drive command shares its command's buffer: the buffer
// is freed by whichever lets go of it last.)
#pragma once

#include <cstdint>

namespace monitor::ntrc {

// Direction bits: 1 the answer is copied back to the caller, 2 the caller's data is copied in.
inline constexpr int kDirOut = 1;
inline constexpr int kDirIn = 2;

// Data length of an opcode for an adapter of class 8 or 40; -1 for an opcode the table does
// not know (the caller reports it and uses 0).
int DataLen(std::uint8_t opcode, std::uint8_t sub, int fw_class);
int DirectionForCmd(std::uint8_t opcode, std::uint8_t sub);
// TRC_EXT_CMD (0xA1) and TRC_EXT2_CMD (0xA4), by sub-operation.
int datalen_for_subop(std::uint8_t opcode, std::uint8_t sub);
int direction_for_subop(std::uint8_t opcode, std::uint8_t sub);
bool NeedsPassThruArea(std::uint8_t opcode);

}  // namespace monitor::ntrc
