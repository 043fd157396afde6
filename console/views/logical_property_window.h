// The properties of one logical drive as an image describes it ("LOGICAL_PROPERTY"): number,
// RAID level, policies, virtual sizing, size, state, stripe size and span depth. It steps by
// number or over a list of chosen logical drives. Non-modal: the kit's close deletes it.
#pragma once

#include <functional>
#include <vector>

#include "console/views/property_window.h"

class AdapterView;
struct ConfigImage;

class LogicalPropertyWindow : public PropertyWindow {
 public:
  // The logical drives chosen in the main window, in list order.
  using Selection = std::function<std::vector<int>()>;

  // Steps by number. `image` null: the view's current image (it must outlive the window).
  LogicalPropertyWindow(const char* name, AdapterView& view, int ld, ConfigImage* image = nullptr);
  // Steps over the selection, starting with its first logical drive.
  LogicalPropertyWindow(Selection selection, const char* name, AdapterView& view, ConfigImage* image = nullptr);

  int DrawItem(const kit::KitEvent& event, int code) override;

  void FillFields();
  int Number() const { return ld_; }
  // Shown again from its image (changed since it was shown): the fields and the step buttons.
  void ShowAgain();
  bool Shows(const ConfigImage& image) const { return &image_ == &image; }

 private:
  LogicalPropertyWindow(const char* name, AdapterView& view, ConfigImage* image, Selection selection, int ld);
  void Step(int direction) override;
  void UpdateStepButtons();

  AdapterView& view_;
  ConfigImage& image_;
  Selection selection_;  // empty: by number
  int ld_;
};

// Every logical drive property window of the window manager that shows the view's current
// image is shown again: a logical drive deleted meanwhile shows no longer.
void show_logical_properties_again(AdapterView& view);
