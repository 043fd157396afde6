// What the console's local adapter layer knows of every opcode it accepts: data direction,
// data length, the pass-through area, and whether the command changes the adapter. Every function looks only at the opcode's low byte.
#pragma once

#include <cstdint>

// Direction bits: the caller's data is copied into the ioctl_buf before the command ...
inline constexpr int DIR_DATA_IN = 2;
// ... and the data area is copied back to the caller after it.
inline constexpr int DIR_DATA_OUT = 1;

// 1 when exec_cmd accepts the opcode (TRC_POLL_CHANGES and the host-side opcodes are routed
// before this test and are not in the set).
int IsValidCmd(std::uint32_t opcode);

// The direction bits for an opcode and its sub-opcode (p1). An unknown opcode shows the box
// "DirectionForCmd: Unknown TarvRCall(0x%x)" and answers 0.
int DirectionForCmd(std::uint32_t opcode, std::int32_t sub_opcode);

// The data length. x is the sub-opcode (p1), except for 0x56, 0x60 and 0xDF, where it is the
// adapter number and the length follows that adapter's firmware class. An unknown opcode
// shows the box "DataLen: Unknown TarvRCall(0x%x)" and answers 0.
std::uint32_t DataLen(std::uint32_t opcode, std::int32_t x);

// 1 when the ioctl_buf carries the 60-byte PassthruBlock ahead of the data.
int NeedsPassThruArea(std::uint32_t opcode);

// 1 when the command alters the adapter, its drives, enclosures or data, or starts or stops
// an adapter operation; such commands need the checked full-access session.
int ChangesAdapter(std::uint32_t opcode, std::int32_t sub_opcode);
