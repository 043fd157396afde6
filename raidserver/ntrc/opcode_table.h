// raidserver's opcode tables: which adapter calls its command layer accepts, how much data
// each one moves and in which direction. The sub-opcode is the call's param1.
#pragma once

#include <cstdint>

// Direction bits: the caller's data goes into the driver buffer before the call (bit 1) and
// the buffer's data goes back to the caller after it (bit 0).
inline constexpr int DIR_DATA_IN = 2;
inline constexpr int DIR_DATA_OUT = 1;

// Length of the commands whose data length is the request's own (0x03, 0xFA).
inline constexpr int DATA_LEN_FROM_REQUEST = -1;

// True for exactly the opcodes of the tables (0xD0, 0xF8, 0xF9 and 0xFD are routed before).
bool IsValidCmd(std::uint8_t opcode);

// The direction bits of an accepted opcode, or -1 when the opcode (or its sub-opcode) is
// refused by the tables.
int DirectionForCmd(std::uint8_t opcode, std::int32_t sub);

// The data length of an accepted opcode for the firmware type of the adapter (0: 8 logical
// drives, 1: 40), DATA_LEN_FROM_REQUEST for 0x03 and 0xFA.
int DataLen(std::uint8_t opcode, std::int32_t sub, int firmware_type);

// The driver buffer carries a 60-byte PassthruBlock ahead of the data.
bool NeedsPassThruArea(std::uint8_t opcode);
