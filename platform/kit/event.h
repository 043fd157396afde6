// The kit's event record: what the event manager queues and every Event handler receives.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/kit/event_codes.h"
#include "platform/kit/types.h"

namespace kit {

class UI_WINDOW_OBJECT;
class UIW_WINDOW;

// A raw window message: the backend's input, kept in its Windows shape.
struct RawMessage {
  NativeWindow window = 0;  // the target native window ("the message window")
  std::uint32_t message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
};

// The five values of a scroll bar: position, range and the two step sizes.
struct ScrollRecord {
  int current = 0;
  int minimum = 0;
  int maximum = 0;
  int delta = 0;      // page step
  int showing = 0;    // line step
};

struct KitEvent {
  KitEvent() = default;
  explicit KitEvent(int eventType, int raw = 0, int second = 0) : type(eventType), rawCode(raw), value(second) {}

  int type = E_NONE;   // what handlers switch on
  int rawCode = 0;     // first value ("A"): channel, drive, key code, 25004 on "close me", ...
  int value = 0;       // second value ("B"): target, item index, policy code, ...

  // The object that caused the event (a button, a list, the window manager). Not owned.
  UI_WINDOW_OBJECT* object = nullptr;

  // A small by-value record where the original handed a heap record to the receiver
  // (A, B, LUN, sub-item); no receiver has anything to free.
  std::array<std::int32_t, 4> record{};
  // A text carried with the event (a log text, a server name); owned by the event.
  std::string text;

  RawMessage message;      // for E_RAW and E_KEY
  Region region;           // for S_PLACE_MDI_CHILD and size changes
  ScrollRecord scroll;     // for S_SET_SCROLL, and the new value of scroll events

  // The window that shall receive the event even when another window is in front.
  // Null means the front window (the usual case).
  UIW_WINDOW* target = nullptr;

  // The program's own mark of where the event was put (EventManager::SetPutMark); 0 for none.
  // Opaque to the kit, copied along.
  std::uint64_t mark = 0;

  // The backend's copy of the native input behind a raw event. When the event reaches the
  // target object's base handler, the backend replays it to its widget (default processing).
  // Opaque to the core; copying an event shares it.
  std::shared_ptr<void> native;

  // The object as one of its classes, or null when it is not one.
  template <class T>
  T* ObjectAs() const { return dynamic_cast<T*>(object); }
};

// Helpers for building raw events as the backend and the tests do.
inline KitEvent RawEvent(NativeWindow window, std::uint32_t message, std::uintptr_t wParam = 0,
                         std::intptr_t lParam = 0) {
  KitEvent event(E_RAW);
  event.message = RawMessage{window, message, wParam, lParam};
  return event;
}

inline KitEvent KeyEvent(NativeWindow window, int keyCode, bool system = false) {
  KitEvent event(E_KEY, keyCode);
  event.message = RawMessage{window, system ? WM_SYSKEYDOWN : WM_KEYDOWN,
                             static_cast<std::uintptr_t>(keyCode & 0xFF), 0};
  return event;
}

}  // namespace kit
