/*
 * Decides per drive whether a format may run, from its state and logical-drive membership.
 */
#include "console/ui/drive_rules.h"

bool may_format_drive(const AdapterModel& model, int channel, int target) {
  const int d = device_of(model.current(), channel, target).state;
  return (d == DEV_STATE_READY || d == DEV_STATE_FAILED) && model.LogicalDriveOfDevice(channel, target) == -1;
}
