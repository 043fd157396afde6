// The submit layer: the one call through which the monitor sends adapter commands. A
// command is registered in a table of 8 pending commands, mapped to a library call on the
// current adapter, completed with its status and waited for.
#pragma once

#include <cstdint>

namespace monitor {

// Monitor opcodes of their own (the rest are the firmware's).
inline constexpr std::uint8_t MON_INQUIRY = 0xF0;
inline constexpr std::uint8_t MON_INQUIRY2 = 0xF1;
inline constexpr std::uint8_t MON_CAPACITY = 0xF2;
inline constexpr std::uint8_t MON_FORMAT = 0xF3;
inline constexpr std::uint8_t MON_READ_BUFFER0 = 0xF5;
inline constexpr std::uint8_t MON_READ_BUFFER1 = 0xF6;

// Status of a command the submit layer does not map.
inline constexpr int kNotMapped = 240;

// Issues one command on the current adapter; 0 success, 1-15 firmware statuses with data,
// above 15 failures, 0xAA not executed, 240 not mapped, 255 refused by the library.
std::uint16_t mesg_cmd(std::uint8_t opcode, std::uint8_t sub, std::uint8_t p1, std::uint8_t p2,
                       void* data);

}  // namespace monitor
