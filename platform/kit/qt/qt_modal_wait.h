// A native modal loop of Qt (QDialog::exec, QMenu::exec, a print's cancel box) is the kit's
// wait too: while a ModalWait lives, a timer runs the event manager's KeepAlive whenever it is
// due, and native input put into the kit wakes it at once, so the kit's timers and the window
// system's messages go on reaching the other windows while the box is open.
#pragma once

#include <QTimer>

namespace kit::qt {

class ModalWait {
 public:
  ModalWait();
  ~ModalWait();
  ModalWait(const ModalWait&) = delete;
  ModalWait& operator=(const ModalWait&) = delete;

  // Native input was put into the kit: the innermost wait runs its keep-alive at once.
  static void Wake();

 private:
  void Run();

  QTimer timer_;
  ModalWait* outer_;
};

// Runs a native modal loop (a callable that execs a dialog or a menu) inside a ModalWait.
template <class Loop>
auto RunModal(Loop&& loop) {
  ModalWait wait;
  return loop();
}

}  // namespace kit::qt
