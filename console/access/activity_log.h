// RAID.LOG, the console's activity log, and RAID.CON, its configuration report: text files
// with CR LF line ends in the console's own directory. Every line is appended by opening
// the log, writing and closing it again, so readers always see whole lines.
#pragma once

#include <cstdint>
#include <string>

// The event ids callers pass with a line; they classify it and are written nowhere.
inline constexpr std::uint32_t LOG_ID_INFORMATION = 0x4000007C;
inline constexpr std::uint32_t LOG_ID_BATTERY = 0x4000007A;
inline constexpr std::uint32_t LOG_ID_WARNING = 0x80000078;
inline constexpr std::uint32_t LOG_ID_FAILURE = 0xC000007E;
inline constexpr std::uint32_t LOG_ID_FAILURE2 = 0xC0000080;

// 0 nothing new since the log was last shown, 1 new lines not yet marked, 2 marked (or more).
extern std::int32_t LogNewLinesState;

// The directory of RAID.LOG and RAID.CON: the program's own, unless a test names another.
void set_console_directory(const std::string& directory);
std::string console_log_path();
std::string console_report_path();
// Reads RAID.CON within a bound far above any report the console writes (a few KiB); false,
// with errno set, when it cannot be read.
bool read_console_report(std::string& text);

// 0 written, 1 when RAID.LOG cannot be opened (the line is lost).
int write_log_line(std::uint32_t event_id, const std::string& text, bool stamp);
inline int raid_log(std::uint32_t event_id, const std::string& text) { return write_log_line(event_id, text, true); }
inline int raid_log_ex(std::uint32_t event_id, const std::string& text, int stamp) {
  return write_log_line(event_id, text, stamp != 0);
}
// Copies RAID.CON into RAID.LOG between two separator lines; nothing when RAID.CON is missing.
void merge_console_log();
// A text written in text mode: every line feed stored as CR LF.
std::string crlf_text(const std::string& text);
