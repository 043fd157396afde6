#include "console/views/device_item.h"

#include <cstdio>

#include "console/ui/shell_globals.h"

namespace {

std::string state_name(int state) {
  if (state < 0 || state >= DEVICE_STATE_NAME_COUNT) return std::string();
  return DeviceStateNames[state];
}

}  // namespace

DeviceItem::DeviceItem(DeviceRecord* record, DeviceFlags* flags, int channel, int target, int lun, int type,
                       const std::string& label_name, const std::string& status_text)
    : record_(record), flags_(flags), channel_(channel), target_(target), lun_(lun), type_(type),
      saved_state_(record->state), status_text_(status_text) {
  SetLabel(label_name);
}

int DeviceItem::SetLabel(const std::string& whole_name) {
  const std::string name = whole_name.substr(0, DEVICE_LABEL_NAME_LIMIT);
  const int state = record_->state;
  std::string shown;
  if (state == DEV_STATE_FORMATTING) {
    label_.clear();
    return 0;
  }
  // The disk type's name is the ready state's name: a failed disk outside the configuration
  // shows its state in place of it, as a hot spare does, not "Ready".
  const bool type_name = name == DeviceTypeNames[DEV_TYPE_DISK];
  if (state == DEV_STATE_READY || (state != DEV_STATE_HOT_SPARE && state != DEV_STATE_FAILED && type_name)) {
    shown = name;
  } else if (state == DEV_STATE_HOT_SPARE || (state == DEV_STATE_FAILED && type_name)) {
    shown = state_name(state);
  } else {
    // A space between the drive's name ("Array 1, member 0") and its state ("Online").
    shown = name + " " + state_name(state);
  }
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "(%d:%d)", target_, lun_);
  label_ = prefix + shown;
  return 0;
}
