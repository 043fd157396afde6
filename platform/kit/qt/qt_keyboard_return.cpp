#include "platform/kit/qt/qt_keyboard_return.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace kit::qt {

KeyboardReturn::KeyboardReturn() : QObject(QCoreApplication::instance()) {
  QCoreApplication::instance()->installEventFilter(this);
}

bool KeyboardReturn::eventFilter(QObject* watched, QEvent* event) {
  auto* window = qobject_cast<QWidget*>(watched);
  if (window == nullptr || !window->isWindow()) return false;
  if (event->type() == QEvent::Show && window->isModal()) asked_ = true;  // it takes the keyboard itself
  if (event->type() == QEvent::WindowActivate) {
    asked_ = false;
    held_.erase(std::remove(held_.begin(), held_.end(), window), held_.end());
    held_.emplace_back(window);
  } else if (event->type() == QEvent::Hide && !event->spontaneous() && !held_.empty() && held_.back() == window &&
             !pending_) {
    // Not at once: the window that went may take others with it (a box's answer closes its
    // window), and the one to be given the keyboard is known once they have gone.
    pending_ = true;
    QTimer::singleShot(0, this, [this] { GiveBack(); });
  }
  return false;
}

void KeyboardReturn::GiveBack(bool evenWhenActive) {
  pending_ = false;
  if (asked_) return;
  if (QWidget* active = QApplication::activeWindow(); !evenWhenActive && active != nullptr && active->isVisible()) return;
  held_.erase(std::remove_if(held_.begin(), held_.end(), [](const QPointer<QWidget>& w) { return w == nullptr || !w->isVisible(); }),
              held_.end());
  if (!held_.empty()) held_.back()->activateWindow();
}

}  // namespace kit::qt
