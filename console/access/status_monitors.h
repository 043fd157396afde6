// The adapter status monitors: the predicted-failure flag map, the adapter's sense log into
// RAID.LOG (the newest extended entry remembered in the registry), the battery report and
// the enclosure change report. Each sends its calls for the current adapter.
#pragma once

#include <cstdint>
#include <string>

#include "console/access/request_helpers.h"

// 1 when the bitmap was taken over and a device flag is set.
int read_device_flag_map(bool force);
// 1 when a predicted failure was marked in DeviceFlagMap.
int check_sense_log(bool first);
void report_status_word(std::uint32_t status, bool from_poll);
void report_bit_masks(std::uint32_t channel, std::uint32_t fans, std::uint32_t supplies,
                      std::uint32_t temperature);

// The identity of the current adapter as its view read it (kept as a copy); the battery
// report stays silent for the boards of the exclusion list. nullptr: no identity known,
// nothing excluded.
void set_monitored_identity(const AdapterIdentity* identity);

// Back to the start values (process start; tests).
void reset_status_monitors();

// The registry key of the newest extended sense entry logged.
inline constexpr const char* SENSE_LOG_KEY = "SOFTWARE\\Pilvdesk\\Tarvnet";

enum class StampOrder { Newer, Equal, Earlier };
// Compares two "mm~dd~yy~hh~mm~ss~" stamps; a year of 255 is older than any other.
StampOrder compare_stamps(const std::string& entry, const std::string& stored);
