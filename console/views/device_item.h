// The console's object for one device position (channel, target, LUN) and the per-channel
// list of them in position order. The item points into the view's current image and carries
// the texts the channel trees draw; what runs on the drive is the model's
// DeviceFlags, which the item reaches.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/config/adapter_model.h"

struct RequestBlock;

inline constexpr std::size_t DEVICE_LABEL_NAME_LIMIT = 63;
// The status text of an item by its device type.
inline constexpr const char* DeviceTypeCodes[8] = {"EMPTY", "RDY", "TAPE", "CDROM", "ADAPTER", "PROCESSOR", "CHANGER", "PROCESSOR"};

class DeviceItem {
 public:
  // `flags`: the model's operation flags of the item's target.
  DeviceItem(DeviceRecord* record, DeviceFlags* flags, int channel, int target, int lun, int type,
             const std::string& label_name, const std::string& status_text);

  // "(target:LUN)name", by the record's state: a hot spare shows the state's name in place
  // of its name, and so does a failed drive named by the disk type; a formatting drive has no
  // label; other states (not ready) show their state's name after any name but the disk type's.
  int SetLabel(const std::string& name);
  int SetStatusText(const std::string& text) { status_text_ = text; return 0; }

  const std::string& Label() const { return label_; }
  const std::string& StatusText() const { return status_text_; }
  int SavedState() const { return saved_state_; }
  void SetSavedState(int state) { saved_state_ = state; }
  DeviceRecord& Record() const { return *record_; }
  DeviceFlags& Flags() const { return *flags_; }
  int channel() const { return channel_; }
  int target() const { return target_; }
  int lun() const { return lun_; }
  int type() const { return type_; }

  RequestBlock* pending_block = nullptr;  // the block of the operation followed, not owned

 private:
  DeviceRecord* record_;
  DeviceFlags* flags_;
  int channel_, target_, lun_, type_;
  int saved_state_;
  std::string label_;
  std::string status_text_;
};

// The items of one channel: the item of (target, LUN) is at target x LunsPerTarget + LUN.
class ChannelDeviceList {
 public:
  explicit ChannelDeviceList(int channel) : channel_(channel) {}
  int channel() const { return channel_; }
  DeviceItem& Append(std::unique_ptr<DeviceItem> item) { return *items_.emplace_back(std::move(item)); }
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  DeviceItem* At(int index) const {
    return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)].get() : nullptr;
  }

 private:
  int channel_;
  std::vector<std::unique_ptr<DeviceItem>> items_;
};
