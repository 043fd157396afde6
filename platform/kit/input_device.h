// Input devices: the keyboard, mouse and text-cursor devices, and program devices such as a
// polling device. The event manager calls Poll on every registered device on every pass of
// its wait, and while a device that Polls() is registered it waits no longer than that
// device's PollIntervalMs() for input.
#pragma once

#include <cstdint>

#include "platform/kit/event.h"

namespace kit {

class EventManager;

class InputDevice {
 public:
  // type: E_DEVICE_*; state: D_ON or D_OFF; image: DM_NORMAL or DM_WAIT.
  InputDevice(int type, int state, int image = DM_NORMAL) : type_(type), state_(state), image_(image) {}
  InputDevice(const InputDevice&) = delete;
  InputDevice& operator=(const InputDevice&) = delete;
  virtual ~InputDevice();

  virtual void* Information(int request, void* data);
  // The base stores D_ON/D_OFF as the state and DM_NORMAL/DM_WAIT as the image, and answers
  // the event's type; S_SHOW_STATES (added) and S_REMOVED (taken out) change nothing.
  virtual int Event(const KitEvent& event);
  virtual void Poll() {}
  // True for devices that must be polled: Get then never blocks longer than PollIntervalMs()
  // while the device is added.
  virtual bool Polls() const { return false; }
  // How long a device that Polls() may go without a poll while no input or timer wakes the
  // wait: its poll's work is due that often, and a shorter wait only wakes the program for
  // nothing.
  virtual std::uint32_t PollIntervalMs() const { return 1; }

  int Type() const { return type_; }
  int State() const { return state_; }
  int Image() const { return image_; }
  EventManager* Manager() const { return manager_; }

 private:
  friend class EventManager;
  int type_;
  int state_;
  int image_;
  EventManager* manager_ = nullptr;
};

class KeyboardDevice : public InputDevice {
 public:
  explicit KeyboardDevice(int state = D_ON) : InputDevice(E_DEVICE_KEYBOARD, state) {}
};

// Its image is the mouse cursor: DM_WAIT shows the busy cursor through the backend.
class MouseDevice : public InputDevice {
 public:
  MouseDevice(int state = D_ON, int image = DM_NORMAL) : InputDevice(E_DEVICE_MOUSE, state, image) {}
  int Event(const KitEvent& event) override;
};

class CursorDevice : public InputDevice {
 public:
  CursorDevice(int state = D_OFF, int image = DM_NORMAL) : InputDevice(E_DEVICE_CURSOR, state, image) {}
};

}  // namespace kit
