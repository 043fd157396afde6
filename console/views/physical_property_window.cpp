/*
 * Shows one device position of the adapter. Each fill first refreshes the device's type in the
 * configuration image when the device is not online. It then waits for request 37's inquiry of
 * that channel, target and LUN, and writes the fields from the inquiry and the image. Stepping
 * either walks the whole position space or re-reads the selection and moves to a neighbour in its
 * list; after a move it refreshes the step buttons, the fields and the display.
 */
#include "console/views/physical_property_window.h"

#include "console/access/engine_globals.h"
#include "console/ui/draw_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "console/views/adapter_view.h"
#include "console/views/property_texts.h"
#include "console/views/property_window_helpers.h"
#include "platform/kit/format.h"
#include "platform/kit/window.h"

namespace {

constexpr int kSizeFormat = 239;
constexpr int kHelpContext = 19;
constexpr int kInquiryRequest = 37;
constexpr int kResetErrorsRequest = 78;
// The three groups of fields the window frames (tops and bottoms).
constexpr int kFrames[][2] = {{30, 125}, {155, 235}, {265, 345}};
constexpr int kFrameLeft = 10, kFrameRightMargin = 20;

std::string number(int value) { return std::to_string(value); }

}  // namespace

PhysicalPropertyWindow::PhysicalPropertyWindow(const char* name, AdapterView& view, DevicePosition position,
                                               ConfigImage* image)
    : PhysicalPropertyWindow(name, view, image, {}, position) {}

// The selection callback is called once to pick the starting device. That is its first entry, or a
// default DevicePosition when the callback is empty or returns no devices.
PhysicalPropertyWindow::PhysicalPropertyWindow(Selection selection, const char* name, AdapterView& view,
                                               ConfigImage* image)
    : PhysicalPropertyWindow(name, view, image, selection, [&] {
        const std::vector<DevicePosition> chosen = selection ? selection() : std::vector<DevicePosition>{};
        return chosen.empty() ? DevicePosition{} : chosen.front();
      }()) {}

PhysicalPropertyWindow::PhysicalPropertyWindow(const char* name, AdapterView& view, ConfigImage* image,
                                               Selection selection, DevicePosition position)
    : PropertyWindow(name, "PHY_PROP_PREV", "PHY_PROP_NEXT", kHelpContext),
      view_(view),
      image_(image != nullptr ? *image : view.model().current()),
      selection_(std::move(selection)),
      position_(position) {
  // In access mode 1 the reset item is disabled. ResetErrorCounters refuses that mode too, so a
  // queued reset event also does nothing.
  if (AccessMode == 1) enable_item(this, "RESET_ERR_COUNTERS", false, true);
  TheWindowManager->Center(this);
  apply_prompt_palettes(this);
  UpdateStepButtons();
  // The constructor already sends the inquiry request and waits for it, through FillFields.
  FillFields();
}

int PhysicalPropertyWindow::SelectionNeighbour(int direction) const {
  return list_neighbour(selection_(), position_, direction);
}

void PhysicalPropertyWindow::UpdateStepButtons() {
  bool previous = false, next = false;
  // With a selection, a button is enabled while the list has a neighbour in that direction.
  // Without one, it is enabled while the position is not the first or last of the position space.
  if (selection_) {
    previous = SelectionNeighbour(WALK_PREVIOUS) >= 0;
    next = SelectionNeighbour(WALK_NEXT) >= 0;
  } else {
    const PositionSpace space = current_position_space();
    previous = !(position_ == first_position(space));
    next = !(position_ == last_position(space));
  }
  SetStepButtons(previous, next);
}

void PhysicalPropertyWindow::ReadDevice() {
  ViewHost& host = view_.Host();
  host.BeginBusy();
  const int entry = device_index(position_.channel, position_.target) + position_.lun;
  if (image_.device[entry].state != DEV_STATE_ONLINE) {
    // Members of logical drives are not asked; the answer is the console's type already.
    int type = DEV_TYPE_NONE;
    view_.QueryDevice(&type, position_.channel, position_.target, position_.lun);
    // The queried type is written back into the image, so the size and state lines below and any
    // other reader of that image see it.
    image_.device[entry].type = static_cast<std::uint8_t>(type);
  }
  // Cleared before the request, so fields read from it show zeros and empty texts unless the
  // request fills it.
  inquiry_ = DeviceInquiryRecord{};
  RequestBlock block;
  block.data = &inquiry_;
  block.status = REQUEST_PENDING;
  // The request's parameter packs the address as channel * 16 + target; for example, channel 1 and
  // target 3 give 19. The LUN is passed separately.
  post_and_wait(host.Queue(), host.Pump(), kInquiryRequest, position_.channel * 16 + position_.target,
                store_request_status, &block, position_.lun);
  host.EndBusy();
}

void PhysicalPropertyWindow::FillFields() {
  ReadDevice();
  set_field_text(*this, "VENDOR", inquiry_.vendor);
  set_field_text(*this, "PRODUCT", inquiry_.product);
  set_field_text(*this, "REVISION", inquiry_.revision);
  set_field_text(*this, "SCSI_LVL", number(static_cast<int>(inquiry_.scsi_version)));
  set_field_text(*this, "CHANNEL", number(position_.channel));
  set_field_text(*this, "ID", number(position_.target));
  set_field_text(*this, "LUN", number(position_.lun));
  for (const char* unused : {"RAID_PRM_TERMINATION_LBL", "TERMINATION", "RAID_PRM_SPEED_LBL", "SPEED"}) {
    set_field_text(*this, unused, "");
  }
  const DeviceRecord& record = image_.device[device_index(position_.channel, position_.target) + position_.lun];
  const bool disk = record.type == DEV_TYPE_DISK;
  set_field_text(*this, "SIZE",
                 disk ? kit::Sprintf(window_text(kSizeFormat), {static_cast<int>(record.size_blocks >> 11)}) : "");
  set_field_text(*this, "STATE", disk ? window_text(drive_state_string(record.state), 31) : "");
  set_field_text(*this, "MEDIA_ERR", number(inquiry_.value36));
  set_field_text(*this, "OTHER_ERR", number(inquiry_.value37));
  set_field_text(*this, "PRED_FAILURE", number(inquiry_.predicted_failure));
}

void PhysicalPropertyWindow::Step(int direction) {
  if (selection_) {
    const std::vector<DevicePosition> chosen = selection_();
    // The selection is read again at every step, so the neighbour is found in the current list,
    // not in the list seen when the window opened.
    const int at = list_neighbour(chosen, position_, direction);
    if (at < 0) {
      // The list may have changed meanwhile (emptied: no step at all).
      UpdateStepButtons();
      return;
    }
    position_ = chosen[static_cast<std::size_t>(at)];
  } else {
    const PositionSpace space = current_position_space();
    const bool moved = direction == WALK_NEXT ? next_position(space, position_) : previous_position(space, position_);
    // At either end of the position space nothing moves and nothing is refreshed.
    if (!moved) return;
  }
  UpdateStepButtons();
  FillFields();
  Redisplay();
}

void PhysicalPropertyWindow::ResetErrorCounters() {
  if (AccessMode == 1) return;
  ViewHost& host = view_.Host();
  RequestBlock block;
  block.status = REQUEST_PENDING;
  // A non-zero result leaves the shown counts as they were; on success the fields are read again
  // so the new counts appear.
  if (post_and_wait(host.Queue(), host.Pump(), kResetErrorsRequest, position_.channel * 16 + position_.target,
                    store_request_status, &block, position_.lun) != 0) {
    return;
  }
  FillFields();
  Redisplay();
}

int PhysicalPropertyWindow::Event(const kit::KitEvent& event) {
  // Only the reset event is handled here; every other event goes to PropertyWindow.
  if (event.type != EVENT_RESET_ERROR_COUNTERS) return PropertyWindow::Event(event);
  ResetErrorCounters();
  return event.type;
}

int PhysicalPropertyWindow::DrawItem(const kit::KitEvent& event, int code) {
  kit::UIW_WINDOW::DrawItem(event, code);
  const int right = GetRegion().Width() - kFrameRightMargin;
  // The frames are drawn after the base window, over its items, and their right edge follows the
  // window width less 20.
  for (const auto& frame : kFrames) draw_3d_frame(this, kit::Region{kFrameLeft, frame[0], right, frame[1]}, false);
  return 1;
}
