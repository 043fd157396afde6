// Native input of the kit's widgets as kit events. An application-wide event filter takes the
// mouse, keyboard and close input of every widget that belongs to a window object, puts it into
// the kit's queue as a raw event (keeping a copy of the Qt event) and holds the original back.
// When the event reaches the object's base handler, Replay hands the copy to the widget.
// A mouse capture takes the mouse input of the program's own windows only, as a window system
// captures it for an application: other programs keep their clicks, and a box or a popup the
// program opens (a window of its own) takes its input.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

#include "platform/kit/event.h"

class QEvent;
class QKeyEvent;
class QWidget;

namespace kit::qt {

class QtBackend;

class InputBridge : public QObject {
 public:
  explicit InputBridge(QtBackend& backend);
  ~InputBridge() override;

  // The default processing of a raw event: the held-back Qt event goes to its widget.
  std::intptr_t Replay(const KitEvent& event);
  // True while a held-back event is being handed to its widget.
  bool Replaying() const { return replaying_ != nullptr; }
  // True while a held-back key press is being handed to `widget` or to a widget inside it.
  bool ReplayingKeyTo(const QWidget* widget) const;

  // The widget that takes the mouse input of every widget of the program's windows, wherever
  // the pointer is over them (none: each widget its own). Outside them the window system
  // delivers the pointer to the program only while a button is held.
  void Capture(QWidget* widget) { capture_ = widget; }
  QWidget* Captured() const { return capture_; }

  // The kit key code of a Qt key event: Windows virtual-key numbers with the modifier bits.
  static int KeyCode(const QKeyEvent& event);

  // The mouse moves in the kit's queue (see moves_), and the move kept back meanwhile.
  struct MoveGate {
    int queued = 0;
    std::unique_ptr<KitEvent> latest;
  };
  // Queues the kept move once no move waits any more.
  void PutLatestMove();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Queues the input of `watched` as a raw event of its window object; false when it belongs to
  // none.
  bool Queue(QObject* watched, QEvent* event);
  // A mouse event of a widget of the program's windows, while the mouse is captured, as the
  // capturing widget's; false when it is not one to take.
  bool QueueCaptured(QObject* watched, QEvent* event);
  // Whether `watched` gets the held-back event being replayed, passed on to a parent.
  bool ReplayPassesUp(QObject* watched) const;

  QtBackend& backend_;
  QEvent* replaying_ = nullptr;
  QPointer<QObject> replayReceiver_;
  QPointer<QWidget> capture_;
  // Mouse moves waiting in the kit's queue: like a window system, the queue holds at most one,
  // so that a busy program does not fill it with moves. A held move counts until every copy of
  // its event is gone; the newest move made meanwhile is kept and queued then, so that the
  // program learns where the pointer came to rest.
  std::shared_ptr<MoveGate> moves_ = std::make_shared<MoveGate>();
};

}  // namespace kit::qt
