// Log.dat records of the command layer: configuration writes and drive state changes.
#pragma once

#include <cstdint>

#include "adapter/password_file.h"

// After a password check: an Error record naming why raidpass.val cannot be used (every
// password is then refused), once until it can be used again or the cause changes.
void LogPasswordFileState(RaidpassState state);

// "Configuration Changed on Adapter #%d" (adapter + 1).
void LogConfigurationChanged(int adapter);

// After a firmware command that answered with a status of 15 or less: the configuration
// writes (0x20, 0x68, 0x84, 0xA1 sub 13) and the drive state changes of 0x06 (failed,
// made online) leave their record.
void LogFirmwareCommand(int adapter, std::uint8_t opcode, std::int32_t param1,
                        std::int32_t param2, std::int32_t param3);

// A full-access open refused because "RAID_ALL_ACCESS" could not be created (`error`, the
// platform's): the reason goes to the event log and to Log.dat, so that on a full disk it
// reaches whichever still has room for it.
void LogFullAccessRefused(std::uint32_t error);
