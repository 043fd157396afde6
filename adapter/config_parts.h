// The configuration transfer in parts of 1000 bytes (TRC_READ_CONFIG_PART and
// TRC_WRITE_CONFIG_PART for the 1436-byte record, the *2 opcodes for the 2204-byte one),
// carried out alike by the console's local layer and raidserver.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "adapter/adapter_records_config.h"

inline constexpr std::uint32_t CONFIG_PART_SIZE = 1000;
// The staging area holds the longer of the two records.
inline constexpr std::uint32_t CONFIG_STAGING_SIZE = sizeof(AdapterConfigRecord2);

// Staging area of a transfer in parts, large enough for the longer record, and which record a
// successful part 0 read left in it: the read opcode, or 0 when none (nothing read yet, a
// failed part 0, or write parts since).
struct ConfigStaging {
  std::array<std::uint8_t, CONFIG_STAGING_SIZE> record{};
  std::uint8_t read_opcode = 0;
};

// Sends the whole record's firmware command (TRC_READ_CONFIG[2] or TRC_WRITE_CONFIG[2]) with
// `length` data bytes in the call's data area; answers the firmware status.
using ConfigRecordCmd = std::function<int(std::uint8_t firmware_opcode, std::uint32_t length)>;

// Part k covers bytes k * 1000 up to min(L, (k + 1) * 1000) of the record. A read of part 0
// reads the record from the adapter into `staging` (a failure answers the status with no
// data); every read part answers its bytes from `staging`, and a later part is refused with
// 255 unless part 0 of the same record was read there last. A write part must carry exactly
// its bytes, which go into `staging`; the last one writes the assembled record. A part
// outside the record, or a write part of the wrong size, answers 255 with no data.
// `data` is the call's data area, at least L bytes.
int TransferConfigPart(std::uint8_t opcode, std::int32_t part, std::uint32_t* datasz,
                       std::uint8_t* data, ConfigStaging& staging, const ConfigRecordCmd& send);
