// Adapter state change reporting: at every visit the enquiry record is compared with the
// previous visit's and every change of logical drives, drives and battery is reported (the
// first pass reports the conditions that need attention instead).
#pragma once

namespace monitor {

// 0 when the comparison ran, 1 when the enquiry record or the configuration is unreadable.
int ReadEnq();
// Whether a span of a logical drive of the configuration read by ReadEnq holds the drive.
int IsDriveInConfig(int channel, int target);
// 0, or -1 when it stopped after a missing module or pack or a failed charge-cycle read.
int CheckBattery();

}  // namespace monitor
