// RAID.LOG, the console's activity log in its program directory (the working directory):
// one time-stamped line per call.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t LOG_EVENT_INFORMATION = 0x4000007C;

// Writes "<text>  <Www Mmm dd hh:mm:ss yyyy>" (language string 400) with a CR LF line end.
// 0 when written, 1 when RAID.LOG could not be opened. The event id says what kind of line it
// is and is not written.
int raid_log(std::uint32_t event_id, const char* text);
