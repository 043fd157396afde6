// What the headless backend recorded of an object's native window (shown, enabled, replayed
// input, ...); null when the object has no headless peer.
#pragma once

#include "platform/kit/headless_backend.h"

inline kit::HeadlessPeer* HeadlessPeerOf(const kit::UI_WINDOW_OBJECT& object) {
  return dynamic_cast<kit::HeadlessPeer*>(object.GetPeer());
}
