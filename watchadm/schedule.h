// watchadm's copy of the monitor's check-consistency schedule and SMART settings, and the
// action codes of its command line.
#pragma once

#include <cstdint>
#include <string>

inline constexpr const char* kWatchadmVersion = "3.02(KX) Jan-24-2002";

// What one run does, as the command line chooses it.
enum WatchadmAction : int {
    kActionInstall = 1,
    kActionRemove = 2,
    kActionStart = 3,
    kActionPause = 4,
    kActionResume = 5,
    kActionStop = 6,
    kActionBadOptionValue = 7,  // the invalid-option message is already printed
    kActionWriteSchedule = 16,
    kActionAbortChkCon = 32,
    kActionEnableChkCon = 33,
    kActionDisableChkCon = 34,
    kActionWriteProgressInterval = 48,
    kActionWriteSmart = 64,
    kActionWrongCommandLine = 119,
    kActionUsagePrinted = 120,
};

// The exit code of a wrong command line or a schedule that could not be written.
inline constexpr std::uint32_t kWatchadmBadRequest = 0xFFFF;

struct ChkConSchedule {
    std::string date_of_year;  // "MM/DD/YYYY"
    std::uint32_t day_of_week = 0;
    std::uint32_t hour_of_day = 18;
    std::uint32_t week_of_month = 1;
    std::uint32_t enable_flag = 1;
    std::uint32_t smart_check = 0;
    std::uint32_t smart_interval = 0;
    std::uint32_t progress_interval = 0;
    bool progress_interval_given = false;
};

// Today's local date as "MM/DD/YYYY" (the machine's clock).
std::string TodayDate();
// The defaults: today, Sunday, 18:00, every week, enabled, SMART off.
ChkConSchedule DefaultSchedule();
