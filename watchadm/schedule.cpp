/*
 * Builds the default check-consistency schedule and stamps it with today's local date, taken from
 * the system clock's wall time.
 */
#include "watchadm/schedule.h"

#include <cstdio>
#include <ctime>

#include "platform/system/clock.h"

std::string TodayDate() {
    std::time_t now = rs::sys::clock().wall_time();
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    // tm_mon counts from 0 and tm_year counts from 1900, hence the +1 and the +1900 before
    // formatting.
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900);
    return text;
}

ChkConSchedule DefaultSchedule() {
    ChkConSchedule schedule;
    schedule.date_of_year = TodayDate();
    return schedule;
}
