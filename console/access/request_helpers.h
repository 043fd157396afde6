// Small readers behind some request codes.
#pragma once

#include <cstdint>
#include <string>

// The adapter whose versions were read last (255: none); a session close forgets it, so the
// next read reports the battery state again.
extern std::int32_t LastVersionAdapter;
void forget_version_adapter();

inline constexpr std::size_t LOG_TAIL_SIZE = 8000;
// The last 8000 bytes of RAID.LOG (from the first whole line when the file is longer) into
// a zero-filled buffer of 8001 bytes. 0, or 1 when the file cannot be opened.
int read_log_tail(const std::string& log_path, char* buffer);
