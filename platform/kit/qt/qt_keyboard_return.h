// The keyboard given back when the window that holds it goes: to the program's window that
// held it last before and still shows (the one it came from). A window manager does so on its
// own; without one the keyboard would go to no window, and the keys typed next nowhere.
#pragma once

#include <QObject>
#include <QPointer>
#include <vector>

class QWidget;

namespace kit::qt {

class KeyboardReturn : public QObject {
 public:
  // Watches every window of the application; a child of the application.
  KeyboardReturn();
  // A window of the program asked for the keyboard: until it has it, none is given back.
  void Asked() { asked_ = true; }
  // A window the program hid at a click in it (the help window's Close): the click asked the
  // window system to activate it, which it may do only after the window went, leaving the
  // keyboard to no window. Given back at once, whichever window still counts as active.
  void GiveBackNow() { GiveBack(true); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Once the window that went has been handled: unless a window that shows holds the keyboard
  // now, the last one of the windows that held it which still shows takes it.
  void GiveBack(bool evenWhenActive = false);

  std::vector<QPointer<QWidget>> held_;  // the windows that held the keyboard, the last one last
  bool pending_ = false;
  bool asked_ = false;  // a window asked for the keyboard and has not been given it yet
};

}  // namespace kit::qt
