// Writers of the monitor's schedule key HKLM\SOFTWARE\ROVODizidov\ChkConSchedule. Each
// prints its own failure messages; 1 when everything was written, else 0.
#pragma once

#include <cstdint>

#include "watchadm/schedule.h"

// Creates the key when missing; DateOfYear, DayOfWeek, HourOfDay, WeekOfMonth, ChkConEnableFlag.
int WriteChkConSchedule(const ChkConSchedule& schedule);
// Creates the key when missing; SMARTCheck, SMARTChkInterval.
int WriteSmartSchedule(const ChkConSchedule& schedule);
// The key must exist.
int WriteChkConEnableFlag(std::uint32_t flag);
int WriteProgressInterval(std::uint32_t seconds);
// Removes the key and its values (the service is gone).
void DeleteScheduleKey();
