// raidwatch's event codes: area x 1000 + severity x 100 + n (areas: 0 service, 1 logical
// drive, 2 physical drive, 3 drive errors, 5 battery, 6 check consistency and background
// initialisation, 7 predicted failure). The event id adds the severity bits of the hundreds
// digit and facility 255.
#pragma once

#include <cstdint>

namespace monitor {

enum EventCode : int {
  EV_SERVICE_INFO = 100,
  EV_OUT_OF_MEMORY = 101,
  EV_SETUP_ERROR = 301,
  EV_NO_ADAPTER = 302,
  EV_NO_THREAD = 303,
  EV_LD_COUNT_CHANGED = 1101,
  EV_LD_INIT_OVER = 1102,
  EV_LD_OPTIMAL = 1104,
  EV_LD_INIT_RUNNING = 1201,
  EV_LD_CHKCON_RUNNING = 1202,
  EV_LD_DEGRADED = 1203,
  EV_CHKCON_STARTED = 1204,
  EV_LD_OFFLINE = 1301,
  EV_DRIVE_FORMAT_OVER = 2101,
  EV_DRIVE_ONLINE = 2102,
  EV_DRIVE_REBUILD = 2103,
  EV_DRIVE_HOT_SPARE = 2104,
  EV_DRIVE_FORMAT_RUNNING = 2201,
  EV_DRIVE_ABSENT = 2202,
  EV_DRIVE_FAILED = 2301,
  EV_DRIVE_ERRORS_CHANGED = 3201,
  EV_DRIVE_SENSE_ENTRY = 3202,
  EV_ERROR_COUNT_UNREADABLE = 3301,
  EV_SENSE_DUMP_UNREADABLE = 3302,
  EV_FAILURE_HISTORY_UNREADABLE = 3303,
  EV_ERROR_COUNT_RESET_FAILED = 3305,
  EV_BATTERY_TEMPERATURE_GOOD = 5101,
  EV_BATTERY_VOLTAGE_GOOD = 5102,
  EV_BATTERY_FAST_CHARGING = 5103,
  EV_BATTERY_CHARGE_CYCLES = 5105,
  EV_BATTERY_MISSING = 5106,
  EV_BATTERY_TEMPERATURE_BAD = 5201,
  EV_BATTERY_VOLTAGE_LOW = 5202,
  EV_BATTERY_CHARGE_FAILED = 5203,
  EV_CHKCON_OVER_CLEAN = 6102,
  EV_CHKCON_SCHEDULE = 6103,
  EV_CHKCON_PROGRESS = 6105,
  EV_CHKCON_ABORTED = 6106,
  EV_CHKCON_COMPLETED = 6107,
  EV_BGI_OVER_CLEAN = 6110,
  EV_BGI_PROGRESS = 6111,
  EV_BGI_COMPLETED = 6112,
  EV_CHKCON_OVER_CORRECTED = 6201,
  EV_BGI_OVER_CORRECTED = 6210,
  EV_BGI_RUNNING = 6211,
  EV_CHKCON_START_FAILED = 6301,
  EV_CHKCON_FAILED = 6302,
  EV_CHKCON_ABORT_FAILED = 6303,
  EV_SCHEDULE_UNREADABLE = 6304,
  EV_BGI_FAILED = 6310,
  EV_SMART_SCHEDULE = 7107,
  EV_DRIVE_PREDICTED_FAILURE = 7308,
};

inline constexpr std::uint32_t kMonitorFacility = 255;

// The full message id of a code: 0x40000000, 0x80000000 or 0xC0000000 by the hundreds digit
// (1 information, 2 warning, 3 error), facility 255, the code.
constexpr std::uint32_t EventId(int code) {
  const int severity = (code % 1000) / 100;
  const std::uint32_t bits = severity == 3 ? 0xC0000000u : severity == 2 ? 0x80000000u : 0x40000000u;
  return bits | kMonitorFacility << 16 | static_cast<std::uint32_t>(code);
}
static_assert(EventId(EV_SERVICE_INFO) == 0x40FF0064);
static_assert(EventId(EV_CHKCON_START_FAILED) == 0xC0FF189D);
static_assert(EventId(EV_DRIVE_ABSENT) == 0x80FF089A);

}  // namespace monitor
