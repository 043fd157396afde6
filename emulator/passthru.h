// SCSI commands carried by mailbox opcode 3 (TRC_PASSTHRU) to the devices behind an adapter.
#pragma once

#include <cstdint>

#include "emulator/adapter_logic.h"

namespace rs::emu {

// No device answers at the address (selection time-out).
constexpr uint8_t kStatusNoDevice = 0x12;
// Mailbox status with CHECK CONDITION; the sense data is in the block.
constexpr uint8_t kStatusCheckCondition = 0x02;

// `wall_time` stamps the sense entries a media error logs.
uint8_t passthru(Adapter& a, const Command& cmd, int64_t now_ms, int64_t wall_time);

}  // namespace rs::emu
