// The configuration transfer in parts of 1000 bytes (TRC_READ_CONFIG_PART and
// TRC_WRITE_CONFIG_PART for the 1436-byte record, the *2 opcodes for the 2204-byte one).
#pragma once

#include <cstdint>

#include "console/access/ntrc/ioctl_buf.h"
#include "raidserver/ntrc/exec_cmd.h"

inline constexpr std::uint32_t kConfigPartSize = 1000;

// `buf` is the call's driver buffer, its data area at least the record's length. Part k of
// a read: part 0 reads the record from the adapter into the staging area and answers its
// first 1000 bytes; later parts answer bytes from k * 1000 of the staging area. Part k of a
// write must carry exactly the bytes of that part; the last one writes the record.
int ReadConfigPart(int adapter, std::uint8_t opcode, std::int32_t part, std::int32_t param2,
                   std::int32_t param3, std::uint32_t* datasz, IoctlBuffer& buf,
                   ConfigStaging& staging);
int WriteConfigPart(int adapter, std::uint8_t opcode, std::int32_t part, std::int32_t param2,
                    std::int32_t param3, std::uint32_t* datasz, IoctlBuffer& buf,
                    ConfigStaging& staging);
