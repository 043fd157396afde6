/*
 * Base behaviour of input devices: destruction takes a device out of its manager, events store
 * state and image, and the mouse device also shows its image as the backend's cursor.
 */
#include "platform/kit/input_device.h"

#include "platform/kit/backend.h"
#include "platform/kit/event_manager.h"

namespace kit {

InputDevice::~InputDevice() {
  if (manager_ != nullptr) manager_->Subtract(this);
}

void* InputDevice::Information(int, void*) { return nullptr; }

int InputDevice::Event(const KitEvent& event) {
  switch (event.type) {
    case D_ON:
    case D_OFF:
      state_ = event.type;
      break;
    case DM_NORMAL:
    case DM_WAIT:
      image_ = event.type;
      break;
    default:
      break;
  }
  return event.type;
}

int MouseDevice::Event(const KitEvent& event) {
  const int answer = InputDevice::Event(event);
  if (event.type == DM_NORMAL || event.type == DM_WAIT) {
    // Without a cursor service the image is still stored, only not shown.
    if (CursorService* cursor = CurrentBackend().GetServices().cursor) {
      cursor->SetCursor(event.type == DM_WAIT ? CursorShape::Wait : CursorShape::Arrow);
    }
  }
  return answer;
}

}  // namespace kit
