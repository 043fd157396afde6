// The properties of one device position of the current adapter ("PHY_PROP"): inquiry texts,
// SCSI level and address, a disk's size and state, and the drive's error and predicted-failure
// counts, which a full-access user may reset. It steps through the adapter's positions or over
// a list of chosen devices. Non-modal: the kit's close deletes it.
#pragma once

#include <functional>
#include <vector>

#include "console/access/request_helpers.h"
#include "console/views/device_walk.h"
#include "console/views/property_window.h"

class AdapterView;
struct ConfigImage;

inline constexpr int EVENT_RESET_ERROR_COUNTERS = 21050;

class PhysicalPropertyWindow : public PropertyWindow {
 public:
  // The devices chosen in the main window, in list order.
  using Selection = std::function<std::vector<DevicePosition>()>;

  // Steps by position. `image` null: the view's current image (it must outlive the window).
  PhysicalPropertyWindow(const char* name, AdapterView& view, DevicePosition position, ConfigImage* image = nullptr);
  // Steps over the selection, starting with its first device.
  PhysicalPropertyWindow(Selection selection, const char* name, AdapterView& view, ConfigImage* image = nullptr);

  int Event(const kit::KitEvent& event) override;
  int DrawItem(const kit::KitEvent& event, int code) override;

  void FillFields();
  const DevicePosition& Position() const { return position_; }

 private:
  PhysicalPropertyWindow(const char* name, AdapterView& view, ConfigImage* image, Selection selection,
                         DevicePosition position);
  void ReadDevice();
  void Step(int direction) override;
  void UpdateStepButtons();
  void ResetErrorCounters();
  int SelectionNeighbour(int direction) const;

  AdapterView& view_;
  ConfigImage& image_;
  Selection selection_;  // empty: by position
  DevicePosition position_;
  DeviceInquiryRecord inquiry_;
};
