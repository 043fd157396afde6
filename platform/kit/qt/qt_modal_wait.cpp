#include "platform/kit/qt/qt_modal_wait.h"

#include <algorithm>
#include <cstdint>

#include "platform/kit/event_manager.h"

namespace kit::qt {

namespace {

ModalWait*& Innermost() {
  static ModalWait* innermost = nullptr;
  return innermost;
}

}  // namespace

ModalWait::ModalWait() : outer_(Innermost()) {
  Innermost() = this;
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Run(); });
  // Timers due while the box opens, and messages that were waiting, are handled at once.
  timer_.start(0);
}

ModalWait::~ModalWait() { Innermost() = outer_; }

void ModalWait::Wake() {
  if (ModalWait* wait = Innermost()) wait->timer_.start(0);
}

void ModalWait::Run() {
  EventManager* events = EventManager::Current();
  if (events == nullptr) return;
  const std::int64_t next = events->KeepAlive();
  // A box opened by what it dispatched has been answered meanwhile; this one goes on.
  if (next >= 0) timer_.start(static_cast<int>(std::min<std::int64_t>(next, 1 << 30)));
}

}  // namespace kit::qt
