/*
 * Poll-now events go to the poll device; others get the kit's handling.
 */
#include "console/ui/poll_input_device.h"

int PollInputDevice::Event(const kit::KitEvent& event) {
  if (event.type == POLL_NOW_EVENT) return device_.Event(event.type);
  return kit::InputDevice::Event(event);
}
