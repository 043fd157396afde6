/*
 * Writes the check-consistency schedule, SMART and progress-interval values into the monitor's
 * schedule key under HKEY_LOCAL_MACHINE, and deletes that key. The two multi-value writers create
 * the key when it is missing. The single-value writers only open it, so they fail if no schedule
 * was ever written. Each call uses its own key handle and prints a message for every failure.
 */
#include "watchadm/schedule_registry.h"

#include <cstdio>

#include "monitor/chkcon_schedule.h"
#include "platform/system/registry.h"

namespace {

using monitor::kScheduleKey;

constexpr char kKeyClass[] = "longbyte";

// The key, created when missing; prints the failure message.
bool create_schedule_key(rs::sys::RegKey& key) {
    if (key.create(HKEY_LOCAL_MACHINE, kScheduleKey, KEY_ALL_ACCESS, kKeyClass) == ERROR_SUCCESS)
        return true;
    std::printf("\nUnable to Set <%s> Registry Key\n", kScheduleKey);
    return false;
}

bool open_schedule_key(rs::sys::RegKey& key) {
    if (key.open(HKEY_LOCAL_MACHINE, kScheduleKey, KEY_ALL_ACCESS) == ERROR_SUCCESS) return true;
    std::printf("\nUnable to Open <%s> Registry Key\n", kScheduleKey);
    return false;
}

// Writes one REG_DWORD value; prints "Unable to Set <key\name>" when it fails.
bool set_dword_or_say(rs::sys::RegKey& key, const char* name, std::uint32_t value) {
    if (key.set_dword(name, value) == ERROR_SUCCESS) return true;
    std::printf("\nUnable to Set <%s\\%s>\n", kScheduleKey, name);
    return false;
}

}  // namespace

int WriteChkConSchedule(const ChkConSchedule& schedule) {
    rs::sys::RegKey key;
    // When the key cannot be created nothing is written, so the caller gets 0 with only the key
    // message printed.
    if (!create_schedule_key(key)) return 0;
    // Later values are still tried after one fails, so each failing value prints its own message,
    // and any single failure makes the result 0.
    int result = 1;
    // REG_SZ with its terminating NUL, as the monitor reads it.
    if (key.set_string("DateOfYear", schedule.date_of_year) != ERROR_SUCCESS) {
        std::printf("\nUnable to Set <%s\\DateOfYear>\n", kScheduleKey);
        result = 0;
    }
    if (!set_dword_or_say(key, "DayOfWeek", schedule.day_of_week)) result = 0;
    if (!set_dword_or_say(key, "HourOfDay", schedule.hour_of_day)) result = 0;
    if (!set_dword_or_say(key, "WeekOfMonth", schedule.week_of_month)) result = 0;
    if (!set_dword_or_say(key, "ChkConEnableFlag", schedule.enable_flag)) result = 0;
    return result;
}

int WriteSmartSchedule(const ChkConSchedule& schedule) {
    rs::sys::RegKey key;
    if (!create_schedule_key(key)) return 0;
    int result = 1;
    if (!set_dword_or_say(key, "SMARTCheck", schedule.smart_check)) result = 0;
    if (!set_dword_or_say(key, "SMARTChkInterval", schedule.smart_interval)) result = 0;
    return result;
}

int WriteChkConEnableFlag(std::uint32_t flag) {
    rs::sys::RegKey key;
    // Open, not create: if no earlier schedule write made the key, this prints the open failure
    // and returns 0.
    if (!open_schedule_key(key)) return 0;
    if (key.set_dword("ChkConEnableFlag", flag) != ERROR_SUCCESS) {
        std::printf("\nUnable to Set <%s\\ChkConEnableFlag to %d>\n", kScheduleKey,
                    static_cast<int>(flag));
        return 0;
    }
    return 1;
}

int WriteProgressInterval(std::uint32_t seconds) {
    rs::sys::RegKey key;
    if (!open_schedule_key(key)) return 0;
    if (key.set_dword("ReportChkonProgInterval", seconds) != ERROR_SUCCESS) {
        std::printf("\nUnable to Set <%s\\ReportChkonProgInterval to %d>\n", kScheduleKey,
                    static_cast<int>(seconds));
        return 0;
    }
    // Only this writer prints a success line; the others report failures only.
    std::printf("\nSet CheckConsistencyProgressInterval to %ld\n", static_cast<long>(seconds));
    return 1;
}

// The return of RegDeleteKey is ignored, so nothing is printed whether or not the key existed.
void DeleteScheduleKey() { RegDeleteKey(HKEY_LOCAL_MACHINE, kScheduleKey); }
