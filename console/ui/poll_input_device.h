// The poll device as a kit input device of type 80: while it is registered with the event
// manager (start-up and server switch, when the main window's timer is off) every pass of an
// event wait polls it, and event 35000 polls it at once. A wait with nothing else to do wakes
// for it as often as the main window's timer would tick: a window left waiting (the start-up
// password window) then costs the machine and the server next to nothing.
#pragma once

#include "console/access/poll_device.h"
#include "console/ui/console_window.h"
#include "platform/kit/input_device.h"

class PollInputDevice : public kit::InputDevice {
 public:
  explicit PollInputDevice(PollDevice& device) : kit::InputDevice(POLL_DEVICE_TYPE, kit::D_ON), device_(device) {}
  int Event(const kit::KitEvent& event) override;
  void Poll() override { device_.Poll(); }
  bool Polls() const override { return true; }
  std::uint32_t PollIntervalMs() const override { return MAIN_TIMER_MS; }

 private:
  PollDevice& device_;
};
