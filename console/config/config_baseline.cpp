/*
 * Compares configuration images and array tables so that a window can tell whether the model or
 * the adapter changed since it began. Logical drives are compared bytewise with their state set
 * aside; same_configuration also compares every device's state, while same_roles compares only
 * hot-spare membership and dedication. A ConfigBaseline copies the model's previous image, current
 * image, working arrays and counts when it is built. ChangedIn checks the model against those
 * copies, and ChangedOnAdapter checks a fresh read against the copied previous image.
 */
#include "console/config/config_baseline.h"

#include <algorithm>
#include <cstring>

namespace {

// The records are taken by value, so zeroing both states touches only the copies, and two records
// that differ in state alone compare equal.
bool same_layout(LdRecord a, LdRecord b) {
  a.state = b.state = 0;
  return std::memcmp(&a, &b, sizeof a) == 0;
}


bool same_logical_drives(const ConfigImage& a, const ConfigImage& b) {
  if (a.ld_count != b.ld_count) return false;
  for (int ld = 0; ld < std::min<int>(a.ld_count, MAX_LOGICAL_DRIVES); ++ld) {
    if (!same_layout(a.ld[ld], b.ld[ld])) return false;
  }
  return true;
}

}  // namespace

bool same_arrays(const ArrayTable& a, const ArrayTable& b) {
  if (a.count != b.count) return false;
  const std::size_t count = std::min<std::size_t>(a.count, MAX_ARRAYS);
  return std::memcmp(a.array, b.array, count * sizeof a.array[0]) == 0;
}

bool same_configuration(const ConfigImage& a, const ConfigImage& b) {
  if (!same_logical_drives(a, b)) return false;
  for (int d = 0; d < DEVICE_RECORDS; ++d) {
    if (a.device[d].state != b.device[d].state) return false;
  }
  return true;
}

bool same_roles(const ConfigImage& a, const ConfigImage& b) {
  if (!same_logical_drives(a, b)) return false;
  for (int d = 0; d < DEVICE_RECORDS; ++d) {
    const DeviceRecord& x = a.device[d];
    const DeviceRecord& y = b.device[d];
    const bool spare = x.state == DEV_STATE_HOT_SPARE;
    if (spare != (y.state == DEV_STATE_HOT_SPARE) || (spare && x.dedicated_ld != y.dedicated_ld)) return false;
  }
  return true;
}

ConfigBaseline::ConfigBaseline(const AdapterModel& model)
    : read_(std::make_unique<ConfigImage>(model.previous())),
      current_(std::make_unique<ConfigImage>(model.current())),
      arrays_(std::make_unique<ArrayTable>(model.working_arrays())),
      array_count_(model.ArrayCount()),
      ld_count_(model.LogicalDriveCount()) {}

bool ConfigBaseline::ChangedIn(const AdapterModel& model) const {
  return model.ArrayCount() != array_count_ || model.LogicalDriveCount() != ld_count_ ||
         !same_arrays(model.working_arrays(), *arrays_) || !same_configuration(model.current(), *current_);
}

bool ConfigBaseline::ChangedOnAdapter(const ConfigImage& read) const { return !same_configuration(read, *read_); }
