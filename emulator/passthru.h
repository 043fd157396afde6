// SCSI commands carried by mailbox opcode 3 (TRC_PASSTHRU) to the devices behind an adapter.
#pragma once

#include <cstdint>

#include "emulator/adapter_logic.h"

namespace rs::emu {

// No device answers at the address (selection time-out).
constexpr uint8_t kStatusNoDevice = 0x12;
// Mailbox status with CHECK CONDITION; the sense data is in the block.
constexpr uint8_t kStatusCheckCondition = 0x02;

uint8_t passthru(Adapter& a, const Command& cmd, int64_t now_ms);

}  // namespace rs::emu
