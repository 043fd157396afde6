// watchadm: installs, removes and controls the monitor service and writes its schedule.
// One action per run; the exit code is 0 on success, 1 when a service call failed and
// 0xFFFF (255 in the shell) for a bad command line or a schedule that could not be written.
#include <cstdio>

#include "platform/system/last_error.h"
#include "platform/system/machine_check.h"
#include "watchadm/command_line.h"
#include "watchadm/monitor_service.h"
#include "watchadm/schedule.h"
#include "watchadm/schedule_registry.h"

namespace {

void run_action(int action, ChkConSchedule& schedule) {
    switch (action) {
    case kActionInstall: InstallMonitorService(); break;
    case kActionRemove: RemoveMonitorService(); break;
    case kActionPause: PauseMonitorService(); break;
    case kActionResume: ResumeMonitorService(); break;
    case kActionStop: StopTarvService(); break;
    case kActionAbortChkCon: RequestAbortChkCon(); break;
    case kActionStart:
        // The monitor reads its schedule when it starts: no start without it.
        if (!WriteChkConSchedule(schedule)) {
            SetRecordedLastError(kWatchadmBadRequest);
            break;
        }
        schedule.smart_interval = 20;
        schedule.smart_check = 1;
        WriteSmartSchedule(schedule);
        WriteProgressInterval(schedule.progress_interval_given ? schedule.progress_interval : 0);
        StartMonitorService();
        break;
    case kActionBadOptionValue: SetRecordedLastError(kWatchadmBadRequest); break;
    case kActionWriteSchedule:
        if (!WriteChkConSchedule(schedule)) {
            SetRecordedLastError(kWatchadmBadRequest);
            break;
        }
        if (schedule.progress_interval_given) WriteProgressInterval(schedule.progress_interval);
        break;
    case kActionEnableChkCon: WriteChkConEnableFlag(1); break;
    case kActionDisableChkCon: WriteChkConEnableFlag(0); break;
    case kActionWriteProgressInterval: WriteProgressInterval(schedule.progress_interval); break;
    case kActionWriteSmart: WriteSmartSchedule(schedule); break;
    case kActionUsagePrinted: break;
    default:
        std::printf("\nWrong action specified in cmd line\n");
        SetRecordedLastError(kWatchadmBadRequest);
        break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("\n\nWATCHADM.EXE Version : %s\n\n", kWatchadmVersion);
    ChkConSchedule schedule = DefaultSchedule();
    SetRecordedLastError(0);
    // Not a machine: no service control manager to open (exit code 1).
    if (!rs::sys::check_machine_root("watchadm")) return 1;
    if (!OpenScm()) {
        std::printf("Failed OpenSchManager : Err %d\n", static_cast<int>(GetLastError()));
        return 1;
    }
    run_action(ParseArgs(argc, argv, schedule), schedule);
    CloseScm();
    return static_cast<int>(RecordedLastError());
}
