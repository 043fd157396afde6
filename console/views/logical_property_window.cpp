/*
 * Shows one logical drive's properties from a configuration image in a property window, whose
 * previous and next buttons move to another drive. Both public constructors lead into the private
 * one, which takes a selection and a number; the image is the one given, or else the view's
 * current image. FillFields condenses the image with BuildLdSummary and also asks the adapter for
 * the virtual-size map on every fill, so each fill waits on a request. Step and ShowAgain keep the
 * buttons and the fields in step, and show_logical_properties_again refreshes each open window
 * that shows the current image.
 */
#include "console/views/logical_property_window.h"

#include "console/config/model_queries.h"
#include "console/ui/draw_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "console/views/adapter_view.h"
#include "console/views/device_walk.h"
#include "console/views/ld_summary.h"
#include "console/views/property_texts.h"
#include "console/views/property_window_helpers.h"
#include "platform/kit/format.h"
#include "platform/kit/window.h"

namespace {

constexpr int kRaidLevelFormat = 287;
constexpr int kWritePolicyFormat = 295;
constexpr int kVirtualSizeOn = 394, kVirtualSizeOff = 395;
constexpr int kSizeFormat = 239;
constexpr int kPolicyLimit = 47, kStateLimit = 31;
constexpr int kHelpContext = 22;
// The negative right value is added to the window's width in DrawItem: a window 300 wide gets a
// frame whose right edge lies at 280.
constexpr kit::Region kFrame{10, 10, -20, 200};  // right: from the window's right edge

constexpr const char* kFields[] = {"LD", "RAIDLEVEL", "READPOLICY", "WRITEPOLICY", "CACHEPOLICY",
                                   "V__SIZE", "SIZE", "STATE", "STRIPESIZE", "SPANDEPTH"};

}  // namespace

LogicalPropertyWindow::LogicalPropertyWindow(const char* name, AdapterView& view, int ld, ConfigImage* image)
    : LogicalPropertyWindow(name, view, image, {}, ld) {}

LogicalPropertyWindow::LogicalPropertyWindow(Selection selection, const char* name, AdapterView& view,
                                             ConfigImage* image)
    : LogicalPropertyWindow(name, view, image, selection, [&] {
        const std::vector<int> chosen = selection ? selection() : std::vector<int>{};
        return chosen.empty() ? 0 : chosen.front();
      }()) {}

LogicalPropertyWindow::LogicalPropertyWindow(const char* name, AdapterView& view, ConfigImage* image,
                                             Selection selection, int ld)
    : PropertyWindow(name, "LOG_PROP_PREV", "LOG_PROP_NEXT", kHelpContext),
      view_(view),
      image_(image != nullptr ? *image : view.model().current()),
      selection_(std::move(selection)),
      ld_(ld) {
  AddStatus(kit::WOS_NON_CURRENT);
  apply_prompt_palettes(this);
  // The buttons are set before the fields are filled, so a window on a drive that has gone still
  // gets its buttons.
  UpdateStepButtons();
  TheWindowManager->Center(this);
  FillFields();
}

void LogicalPropertyWindow::UpdateStepButtons() {
  bool previous = false, next = false;
  // With a selection, the neighbours come from the list as it is now, and a negative answer means
  // there is none. By number, with 3 drives: drive 0 gets next only, and drive 2 gets previous
  // only.
  if (selection_) {
    const std::vector<int> chosen = selection_();
    previous = list_neighbour(chosen, ld_, WALK_PREVIOUS) >= 0;
    next = list_neighbour(chosen, ld_, WALK_NEXT) >= 0;
  } else {
    previous = ld_ > 0;
    next = ld_ < image_.ld_count - 1;
  }
  SetStepButtons(previous, next);
}

void LogicalPropertyWindow::FillFields() {
  if (ld_ < 0 || ld_ >= image_.ld_count) {
    // The drive is gone (deleted while the window was open): nothing to show.
    for (const char* field : kFields) set_field_text(*this, field, "");
    return;
  }
  // The table is zeroed on each fill, so entries past the count hold nothing from an earlier fill.
  LdSummaryTable summary{};
  BuildLdSummary(image_, summary);
  const LdSummaryEntry& entry = summary.entry[ld_];
  set_field_text(*this, "LD", std::to_string(ld_));
  set_field_text(*this, "RAIDLEVEL", kit::Sprintf(window_text(kRaidLevelFormat), {static_cast<int>(entry.raid_level)}));
  set_field_text(*this, "READPOLICY", window_text(read_policy_string(entry.read_policy), kPolicyLimit));
  set_field_text(*this, "WRITEPOLICY",
                 kit::Sprintf(window_text(kWritePolicyFormat), {window_text(write_policy_string(entry.stripe))}));
  set_field_text(*this, "CACHEPOLICY", window_text(cache_policy_string(entry.cache_policy), kPolicyLimit));
  VirtualSizeMap map{};
  xfer_vsize_map(view_.Host().Queue(), view_.Host().Pump(), map, false);
  // The drive's bit is taken from word ld/32 at position ld%32+1; for example, drive 33 reads word
  // 1 at position 2.
  const bool virtual_size = BitOfMask(map.word[ld_ / 32], ld_ % 32 + 1) != 0;
  set_field_text(*this, "V__SIZE", window_text(virtual_size ? kVirtualSizeOn : kVirtualSizeOff));
  set_field_text(*this, "SIZE", kit::Sprintf(window_text(kSizeFormat), {static_cast<int>(round_to_cylinders(entry.capacity_mb))}));
  set_field_text(*this, "STATE", window_text(ld_state_string(entry.state), kStateLimit));
  // Only the stripe code bits go to the stripe size, while write_policy_string above gets the
  // whole byte, bit 7 included.
  set_field_text(*this, "STRIPESIZE", render(stripe_size_text(entry.stripe & STRIPE_CODE_MASK)));
  set_field_text(*this, "SPANDEPTH", std::to_string(image_.ld[ld_].span_count()));
}

void LogicalPropertyWindow::Step(int direction) {
  if (selection_) {
    const std::vector<int> chosen = selection_();
    const int at = list_neighbour(chosen, ld_, direction);
    if (at < 0) {
      // The list may have changed meanwhile (emptied: no step at all).
      UpdateStepButtons();
      return;
    }
    ld_ = chosen[static_cast<std::size_t>(at)];
  } else {
    const int next = direction == WALK_NEXT ? ld_ + 1 : ld_ - 1;
    // A step past either end by number changes nothing and leaves the buttons as they are.
    if (next < 0 || next > image_.ld_count - 1) return;
    ld_ = next;
  }
  UpdateStepButtons();
  FillFields();
  Redisplay();
}

void LogicalPropertyWindow::ShowAgain() {
  UpdateStepButtons();
  FillFields();
  Redisplay();
}

void show_logical_properties_again(AdapterView& view) {
  if (TheWindowManager == nullptr) return;
  // The list is copied first, because filling a window waits on a request and windows may open or
  // close during that wait.
  const std::vector<kit::UIW_WINDOW*> windows = TheWindowManager->Windows();
  for (kit::UIW_WINDOW* window : windows) {
    auto* properties = dynamic_cast<LogicalPropertyWindow*>(window);
    // Checked at each: filling one waits for its request, and a window may close meanwhile.
    if (properties == nullptr || !TheWindowManager->Contains(window)) continue;
    // Only windows built on the view's current image are refreshed; windows given some other image
    // are left as they are.
    if (properties->Shows(view.model().current())) properties->ShowAgain();
  }
}

int LogicalPropertyWindow::DrawItem(const kit::KitEvent& event, int code) {
  kit::UIW_WINDOW::DrawItem(event, code);
  // The frame's right edge follows the window's width, so it keeps its margin when the window is
  // resized.
  draw_3d_frame(this, kit::Region{kFrame.left, kFrame.top, GetRegion().Width() + kFrame.right, kFrame.bottom}, false);
  return 1;
}
