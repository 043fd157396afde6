#include "platform/kit/qt/qt_input.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWidget>
#include <memory>

#include "platform/kit/qt/qt_backend.h"
#include "platform/kit/window.h"

namespace kit::qt {

namespace {

// A key's release; the kit has no event of its own for it, but it must reach the widget after
// the press does (a button pressed with the space bar clicks on the release).
constexpr std::uint32_t WM_KEYUP = 257;

// Mouse key state bits of wParam.
constexpr std::uintptr_t MK_LBUTTON = 0x0001;
constexpr std::uintptr_t MK_RBUTTON = 0x0002;
constexpr std::uintptr_t MK_SHIFT = 0x0004;
constexpr std::uintptr_t MK_CONTROL = 0x0008;

struct HeldInput {
  ~HeldInput() {
    auto gate = moves.lock();
    if (gate == nullptr || !queued) return;
    // The last copy of a queued move is gone: a move kept meanwhile may follow it now (later,
    // as this may run while the kit's queue is being changed).
    if (--gate->queued == 0 && gate->latest != nullptr && bridge != nullptr) {
      QMetaObject::invokeMethod(bridge, [bridge = bridge] { if (bridge != nullptr) bridge->PutLatestMove(); },
                                Qt::QueuedConnection);
    }
  }
  QPointer<QObject> receiver;
  std::unique_ptr<QEvent> event;
  // Mouse moves: the gate of the bridge that made it, and whether it counts as queued there.
  std::weak_ptr<InputBridge::MoveGate> moves;
  QPointer<InputBridge> bridge;
  bool queued = false;
};

// The widget of the window object that `object` belongs to, or null when it belongs to none
// (message boxes, dialogs) or to a menu, which works on its own.
QWidget* KitWidgetOf(QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  for (; widget != nullptr; widget = widget->parentWidget()) {
    if (qobject_cast<QMenu*>(widget) != nullptr || qobject_cast<QMenuBar*>(widget) != nullptr) return nullptr;
    // Native list boxes report their input to their owners themselves.
    if (widget->property("kitOwnInput").toBool()) return nullptr;
    if (widget->property("kitHandle").isValid()) return widget;
    // Dialogs, message boxes and popups owned by a kit window are not part of it.
    if (widget->isWindow()) return nullptr;
  }
  return nullptr;
}

// Whether a top-level widget is one of the kit's windows (and not a box, a dialog or a popup).
bool IsKitWindow(const QWidget* top) {
  if (top->property("kitHandle").isValid()) return true;
  const auto* frame = qobject_cast<const QMainWindow*>(top);
  return frame != nullptr && frame->centralWidget() != nullptr && frame->centralWidget()->property("kitHandle").isValid();
}

bool IsMouse(QEvent::Type type) {
  return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
}

NativeWindow HandleOf(const QWidget* widget) { return widget->property("kitHandle").value<qulonglong>(); }

std::uint32_t MouseMessage(const QMouseEvent& event) {
  const bool left = event.button() == Qt::LeftButton;
  const bool right = event.button() == Qt::RightButton;
  switch (event.type()) {
    case QEvent::MouseMove: return WM_MOUSEMOVE;
    case QEvent::MouseButtonPress: return left ? WM_LBUTTONDOWN : right ? WM_RBUTTONDOWN : 0;
    case QEvent::MouseButtonRelease: return left ? WM_LBUTTONUP : right ? WM_RBUTTONUP : 0;
    case QEvent::MouseButtonDblClick: return left ? WM_LBUTTONDBLCLK : right ? WM_RBUTTONDBLCLK : 0;
    default: return 0;
  }
}

std::uintptr_t MouseKeys(const QMouseEvent& event) {
  std::uintptr_t keys = 0;
  if (event.buttons() & Qt::LeftButton) keys |= MK_LBUTTON;
  if (event.buttons() & Qt::RightButton) keys |= MK_RBUTTON;
  if (event.modifiers() & Qt::ShiftModifier) keys |= MK_SHIFT;
  if (event.modifiers() & Qt::ControlModifier) keys |= MK_CONTROL;
  return keys;
}

}  // namespace

InputBridge::InputBridge(QtBackend& backend) : backend_(backend) { qApp->installEventFilter(this); }

InputBridge::~InputBridge() {
  if (qApp != nullptr) qApp->removeEventFilter(this);
}

int InputBridge::KeyCode(const QKeyEvent& event) {
  const int key = event.key();
  int code = 0;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    code = 'A' + (key - Qt::Key_A);
  } else if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    code = '0' + (key - Qt::Key_0);
  } else if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
    code = VK_F1 + (key - Qt::Key_F1);
  } else {
    switch (key) {
      case Qt::Key_Backspace: code = 8; break;
      case Qt::Key_Tab: case Qt::Key_Backtab: code = 9; break;
      case Qt::Key_Return: case Qt::Key_Enter: code = VK_RETURN; break;
      case Qt::Key_Escape: code = VK_ESCAPE; break;
      case Qt::Key_Space: code = 32; break;
      case Qt::Key_PageUp: code = 33; break;
      case Qt::Key_PageDown: code = 34; break;
      case Qt::Key_End: code = 35; break;
      case Qt::Key_Home: code = 36; break;
      case Qt::Key_Left: code = 37; break;
      case Qt::Key_Up: code = 38; break;
      case Qt::Key_Right: code = 39; break;
      case Qt::Key_Down: code = 40; break;
      case Qt::Key_Insert: code = 45; break;
      case Qt::Key_Delete: code = 46; break;
      default:
        // Punctuation and other characters: their character code, as far as it fits a byte.
        code = event.text().isEmpty() ? 0 : (event.text().at(0).unicode() & 0xFF);
        break;
    }
  }
  if (event.modifiers() & Qt::ShiftModifier) code |= KEY_SHIFT;
  if (event.modifiers() & Qt::ControlModifier) code |= KEY_CTRL;
  if (event.modifiers() & Qt::AltModifier) code |= KEY_ALT;
  return code;
}

bool InputBridge::eventFilter(QObject* watched, QEvent* event) {
  if (event == replaying_ || backend_.Events() == nullptr) return false;
  const QEvent::Type type = event->type();
  if (!IsMouse(type) && type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::Close) {
    return false;
  }
  if (IsMouse(type) && capture_ != nullptr && watched != capture_.data() && !ReplayPassesUp(watched) &&
      QueueCaptured(watched, event)) {
    return true;
  }
  return Queue(watched, event);
}

bool InputBridge::ReplayingKeyTo(const QWidget* widget) const {
  const auto* receiver = qobject_cast<const QWidget*>(replayReceiver_.data());
  return replaying_ != nullptr && replaying_->type() == QEvent::KeyPress && receiver != nullptr &&
         widget != nullptr && (receiver == widget || widget->isAncestorOf(receiver));
}

bool InputBridge::ReplayPassesUp(QObject* watched) const {
  // Qt hands a mouse event its widget did not take to the widget's parents, each time as a
  // new event: that is the replay's own default processing, not new input.
  auto* parent = qobject_cast<QWidget*>(watched);
  auto* receiver = qobject_cast<QWidget*>(replayReceiver_.data());
  return replaying_ != nullptr && parent != nullptr && receiver != nullptr && parent->isAncestorOf(receiver);
}

bool InputBridge::QueueCaptured(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || !IsKitWindow(widget->window())) return false;
  const auto& mouse = static_cast<const QMouseEvent&>(*event);
  const QPointF global = mouse.globalPosition();
  QMouseEvent taken(mouse.type(), capture_->mapFromGlobal(global), global, mouse.button(), mouse.buttons(),
                    mouse.modifiers(), mouse.pointingDevice());
  taken.setTimestamp(mouse.timestamp());
  return Queue(capture_.data(), &taken);
}

bool InputBridge::Queue(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  QWidget* owner = KitWidgetOf(watched);
  if (owner == nullptr) return false;
  const NativeWindow handle = HandleOf(owner);

  if (type == QEvent::Close) {
    // Only the close box of a kit window; the kit decides whether it closes.
    if (watched != owner || !(owner->isWindow() || qobject_cast<QMdiSubWindow*>(owner) != nullptr)) return false;
    event->ignore();
    auto* window = dynamic_cast<UIW_WINDOW*>(UI_WINDOW_OBJECT::FromHandle(handle));
    if (window != nullptr && !window->CloseEnabled()) return true;
    backend_.PutInput(RawEvent(handle, WM_CLOSE));
    return true;
  }

  KitEvent kitEvent;
  if (type == QEvent::KeyPress) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    kitEvent = KeyEvent(handle, KeyCode(key), (key.modifiers() & Qt::AltModifier) != 0);
  } else if (type == QEvent::KeyRelease) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    kitEvent = RawEvent(handle, WM_KEYUP, static_cast<std::uintptr_t>(KeyCode(key) & 0xFF));
  } else {
    const auto& mouse = static_cast<const QMouseEvent&>(*event);
    const std::uint32_t message = MouseMessage(mouse);
    if (message == 0) return false;
    const QPoint at = owner->mapFromGlobal(mouse.globalPosition().toPoint());
    const std::intptr_t lParam = (at.x() & 0xFFFF) | ((at.y() & 0xFFFF) << 16);
    kitEvent = RawEvent(handle, message, MouseKeys(mouse), lParam);
  }
  auto held = std::make_shared<HeldInput>();
  held->receiver = watched;
  held->event.reset(event->clone());
  kitEvent.native = held;
  if (kitEvent.message.message == WM_MOUSEMOVE && type == QEvent::MouseMove) {
    held->moves = moves_;
    held->bridge = this;
    if (moves_->queued > 0) {
      moves_->latest = std::make_unique<KitEvent>(kitEvent);
      return true;
    }
    ++moves_->queued;
    held->queued = true;
  }
  backend_.PutInput(kitEvent);
  return true;
}

void InputBridge::PutLatestMove() {
  if (moves_->queued > 0 || moves_->latest == nullptr) return;
  const KitEvent move = *moves_->latest;
  moves_->latest.reset();
  auto held = std::static_pointer_cast<HeldInput>(move.native);
  ++moves_->queued;
  held->queued = true;
  backend_.PutInput(move);
}

std::intptr_t InputBridge::Replay(const KitEvent& event) {
  auto held = std::static_pointer_cast<HeldInput>(event.native);
  if (held == nullptr || held->receiver == nullptr || held->event == nullptr) return 0;
  QEvent* previous = replaying_;
  const QPointer<QObject> previousReceiver = replayReceiver_;
  replaying_ = held->event.get();
  replayReceiver_ = held->receiver;
  held->event->setAccepted(true);
  QCoreApplication::sendEvent(held->receiver, held->event.get());
  const bool accepted = held->event->isAccepted();
  replaying_ = previous;
  replayReceiver_ = previousReceiver;
  return accepted ? 1 : 0;
}

}  // namespace kit::qt
