/*
 * Gives a kit window object its Qt widgets: a canvas that paints through the display, placed as a
 * sub-window in a parent's MDI area, as a child of a parent's client area, or in a main window of
 * its own, with an optional MDI area filling it. A watcher filters the widgets' events and turns
 * resizes, moves, showing and activation into kit events or a WM_ACTIVATE input. The Apply methods
 * copy the object's text, status, region and close box onto the outer widget, and ArrangeMdi
 * tiles, cascades or lines up sub-windows and tells each child where it went. CanvasPeer gives an
 * object just a canvas in its parent's area.
 */
#include <QEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "platform/kit/qt/qt_backend.h"
#include "platform/kit/qt/qt_canvas.h"
#include "platform/kit/qt/qt_display.h"
#include "platform/kit/qt/qt_peers.h"
#include "platform/kit/window.h"

namespace kit::qt {

namespace {

// Watches the native window for moves, resizes and showing, which the objects are told of.
class WindowWatcher : public QObject {
 public:
  WindowWatcher(WindowPeer& peer, QWidget* frame, QWidget* client) : peer_(peer), frame_(frame), client_(client) {
    // The filter sees each event before the widget; eventFilter returns false, so every event
    // still reaches its widget.
    frame->installEventFilter(this);
    if (client != frame) client->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Resizes are watched on the canvas, the client area, since a frame's or sub-window's size
    // also holds its title or menu bar.
    if (watched == client_ && event->type() == QEvent::Resize) peer_.Tell(S_PARENT_SIZED);
    if (watched == frame_ && event->type() == QEvent::Move) peer_.Tell(S_MOVED);
    if (watched == frame_ && event->type() == QEvent::Show) peer_.Tell(S_SHOWN);
    // Restoring or maximising counts as showing again; a change to minimised does not.
    if (watched == frame_ && event->type() == QEvent::WindowStateChange && !frame_->isMinimized()) peer_.Tell(S_SHOWN);
    // Only top-level widgets report activation; nested canvases and MDI sub-windows never do.
    if (watched == frame_ && event->type() == QEvent::WindowActivate && frame_->isWindow()) peer_.Activated();
    return false;
  }

 private:
  WindowPeer& peer_;
  QWidget* frame_;
  QWidget* client_;
};

WindowPeer* MdiHostOf(const UI_WINDOW_OBJECT& object) {
  auto* parent = dynamic_cast<WindowPeer*>(QtPeer::Of(object.Parent()));
  // Null when the parent has no peer, is not a window peer or has no MDI area; the object is then
  // placed by the other two rules.
  return parent != nullptr && parent->MdiArea() != nullptr ? parent : nullptr;
}

}  // namespace

WindowPeer::WindowPeer(QtBackend& backend, UI_WINDOW_OBJECT& object) : QtPeer(backend, object) {
  canvas_ = new Canvas;
  canvas_->setProperty("kitHandle", QVariant::fromValue<qulonglong>(object.Handle()));
  UI_WINDOW_OBJECT* self = &object;
  QtDisplay* display = &backend.DisplayImpl();
  canvas_->SetPaintHook([self, display](QPainter& painter) {
    // Only owner-drawn windows paint through the display; for any other the hook returns without
    // painting.
    if (!self->HasStatus(WOS_OWNERDRAW)) return;
    display->Paint(self->Handle(), painter, [self] {
      KitEvent redisplay(S_REDISPLAY);
      self->DrawItem(redisplay, S_REDISPLAY);
    });
  });
  // Registered under the object's handle, so drawing for that handle lands on this canvas.
  display->RegisterSurface(object.Handle(), canvas_);

  if (object.ClassFlags() & WNF_MDI_HOST) {
    // An MDI host's area fills its canvas edge to edge and is registered under a native handle of
    // its own, separate from the window's.
    mdiArea_ = new QMdiArea(canvas_);
    auto* layout = new QVBoxLayout(canvas_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mdiArea_);
    mdiHandle_ = backend.NewNativeHandle();
    backend.RegisterWidget(mdiHandle_, mdiArea_);
  }

  QWidget* widget = nullptr;
  if (WindowPeer* host = MdiHostOf(object)) {
    auto* sub = new QMdiSubWindow;
    sub->setWidget(canvas_);
    // Closing hides the sub-window instead of deleting it, so the canvas it holds stays valid for
    // the peer.
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    host->MdiArea()->addSubWindow(sub);
    widget = sub;
  } else if (object.Parent() != nullptr && ParentArea() != nullptr) {
    canvas_->setParent(ParentArea());
    widget = canvas_;
  } else {
    frame_ = new QMainWindow;
    frame_->setCentralWidget(canvas_);
    frame_->setAttribute(Qt::WA_DeleteOnClose, false);
    widget = frame_;
  }
  Adopt(widget);
  // The focus is drawn always, not only once Tab has moved it: which button Enter presses
  // follows the focus.
  widget->window()->setAttribute(Qt::WA_KeyboardFocusChange);
  widget->show();
  watcher_ = std::make_unique<WindowWatcher>(*this, widget, canvas_);
}

void WindowPeer::Tell(int eventType) {
  // Not while the window is still being made: its objects get S_CREATE then.
  if (!object_.Realized() || canvas_ == nullptr) return;
  KitEvent event(eventType);
  // The region is the canvas in its own coordinates, both edges inclusive: a 400 by 300 canvas
  // gives 0,0 to 399,299.
  event.region = Region{0, 0, canvas_->width() - 1, canvas_->height() - 1};
  object_.Event(event);
  if (eventType != S_PARENT_SIZED) return;
  // Only a size change goes on to the realized direct children; the loop runs over a copy of the
  // list, so a child's event that adds or removes children cannot disturb it.
  const std::vector<UI_WINDOW_OBJECT*> children = object_.Children();
  for (UI_WINDOW_OBJECT* child : children) {
    if (child->Realized() && child->Parent() == &object_) child->Event(event);
  }
}

void WindowPeer::Activated() {
  // Activation reaches the object as a raw WM_ACTIVATE through the backend's input, like the
  // session notices.
  backend_.PutInput(RawEvent(object_.Handle(), WM_ACTIVATE, WA_ACTIVE));
}

WindowPeer::~WindowPeer() {
  // The watcher goes first, so no event raised while the widgets are taken down reaches this peer
  // through the filter.
  watcher_.reset();
  // Only an MDI host registered a second handle.
  if (mdiHandle_ != 0) backend_.UnregisterWidget(mdiHandle_);
}

QWidget* WindowPeer::ClientArea() const { return canvas_; }

QMenuBar* WindowPeer::MenuBar() {
  if (frame_ != nullptr) {
    // A framed window uses its main window's bar, kept non-native so it stays inside the window
    // rather than moving to a global menu.
    QMenuBar* bar = frame_->menuBar();
    bar->setNativeMenuBar(false);
    bar->show();
    return bar;
  }
  if (ownMenuBar_ == nullptr) {
    // A window without a frame gets a bar laid over the top of its canvas, made once and sized to
    // the canvas's width at that moment.
    ownMenuBar_ = new QMenuBar(canvas_);
    ownMenuBar_->setNativeMenuBar(false);
    ownMenuBar_->setGeometry(0, 0, canvas_->width(), ownMenuBar_->sizeHint().height());
    ownMenuBar_->show();
  }
  return ownMenuBar_;
}

void WindowPeer::ApplyText() {
  if (widget_ != nullptr) widget_->setWindowTitle(QString::fromStdString(object_.Text()));
}

void WindowPeer::ApplyStatus() {
  if (canvas_ != nullptr) canvas_->update();
}

void WindowPeer::ApplyRegion() {
  if (widget_ == nullptr) return;
  const Region& r = object_.GetRegion();
  // A region one pixel or less across falls back to 400 by 300.
  const int width = r.Width() > 1 ? r.Width() : 400;
  const int height = r.Height() > 1 ? r.Height() : 300;
  if (frame_ != nullptr) {
    // The region is the client area; the menu bar comes on top of it.
    const int bar = frame_->menuWidget() != nullptr && !frame_->menuBar()->actions().isEmpty()
                        ? frame_->menuBar()->sizeHint().height()
                        : 0;
    frame_->move(r.left, r.top);
    // Example: a 600 by 400 region under a 24-pixel menu bar resizes the frame to 600 by 424,
    // leaving the client area at 600 by 400.
    frame_->resize(width, height + bar);
    // Activating the layout places the canvas now instead of on a later pass of the event loop.
    frame_->layout()->activate();
  } else {
    // Sub-windows and nested canvases take the region as it is.
    widget_->setGeometry(r.left, r.top, width, height);
  }
}

void WindowPeer::ApplySystemMenu() {
  auto* window = dynamic_cast<UIW_WINDOW*>(&object_);
  // Only framed windows have a close box; a window nested in another has none.
  if (window == nullptr || widget_ == nullptr || (frame_ == nullptr && qobject_cast<QMdiSubWindow*>(widget_.data()) == nullptr)) return;
  const bool visible = widget_->isVisible();
  // Changing a window flag hides a visible widget in Qt, hence the visibility saved before and
  // restored after.
  widget_->setWindowFlag(Qt::WindowCloseButtonHint, window->CloseEnabled());
  if (visible && !widget_->isVisible()) widget_->show();
}

bool WindowPeer::OnScreen() const {
  const QWidget* top = widget_ != nullptr ? widget_->window() : nullptr;
  return top != nullptr && top->windowHandle() != nullptr && top->windowHandle()->isExposed();
}

void WindowPeer::Redisplay() {
  if (canvas_ != nullptr) {
    canvas_->ClearSurface();
    canvas_->update();
  }
}

void WindowPeer::Show(ShowCommand command) {
  // An MDI sub-window handles Show and Restore itself: it returns to normal size and becomes the
  // area's active sub-window. Other commands and widgets go to the base.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(widget_.data())) {
    if (command == ShowCommand::Restore || command == ShowCommand::Show) {
      sub->showNormal();
      if (sub->mdiArea() != nullptr) sub->mdiArea()->setActiveSubWindow(sub);
      return;
    }
  }
  QtPeer::Show(command);
}

void WindowPeer::ArrangeMdi(std::uint32_t message) {
  if (mdiArea_ == nullptr) return;
  switch (message) {
    // Tiling is left wholly to the area.
    case WM_MDITILE: mdiArea_->tileSubWindows(); break;
    case WM_MDICASCADE: {
      // Each window keeps its size, one title bar lower and further right than the one before:
      // the area's own cascade sizes them by their hints, which a kit window has not.
      int offset = 0;
      for (QMdiSubWindow* sub : mdiArea_->subWindowList()) {
        if (sub->isMinimized() || sub->isHidden()) continue;
        if (sub->isMaximized()) sub->showNormal();
        sub->move(offset, offset);
        sub->raise();
        // The canvas's y inside the sub-window is the title bar's height: with a 22-pixel title
        // bar the windows go to 0,0, 22,22 and 44,44. At least 1, so no two land on the same spot.
        offset += sub->widget() != nullptr ? std::max(sub->widget()->y(), 1) : 1;
      }
      break;
    }
    case WM_MDIICONARRANGE: {
      // Minimised windows side by side along the bottom of the area.
      int x = 0;
      for (QMdiSubWindow* sub : mdiArea_->subWindowList()) {
        if (!sub->isMinimized()) continue;
        const QSize size = sub->size();
        // Each sits with its bottom on the viewport's bottom edge, and x grows by their widths:
        // 160-pixel icons go to x 0, 160, 320.
        sub->move(x, mdiArea_->viewport()->height() - size.height());
        x += size.width();
      }
      break;
    }
    // Other messages return before any child is told anything.
    default: return;
  }
  // The children were placed by the area: each is told where it went.
  const std::vector<UI_WINDOW_OBJECT*> children = object_.Children();
  for (UI_WINDOW_OBJECT* child : children) {
    auto* peer = dynamic_cast<WindowPeer*>(QtPeer::Of(child));
    auto* sub = peer != nullptr ? qobject_cast<QMdiSubWindow*>(peer->Widget()) : nullptr;
    // Children that are not in a sub-window, such as nested windows, are skipped.
    if (sub == nullptr) continue;
    KitEvent placed(S_MDI_PLACED);
    const QRect at = sub->geometry();
    // QRect's right and bottom are inclusive like the Region's, so the region is the sub-window's
    // frame in the area's coordinates.
    placed.region = Region{at.left(), at.top(), at.right(), at.bottom()};
    child->Event(placed);
  }
}

// --- CanvasPeer ---

CanvasPeer::CanvasPeer(QtBackend& backend, UI_WINDOW_OBJECT& object) : QtPeer(backend, object) {
  auto* canvas = new Canvas(ParentArea());
  // Qt does not fill the background before the paint hook runs.
  canvas->setAutoFillBackground(false);
  UI_WINDOW_OBJECT* self = &object;
  QtDisplay* display = &backend.DisplayImpl();
  canvas->SetPaintHook([self, display](QPainter& painter) {
    // Unlike a window, this canvas always paints through the display, with no owner-draw check.
    display->Paint(self->Handle(), painter, [self] {
      KitEvent redisplay(S_REDISPLAY);
      self->DrawItem(redisplay, S_REDISPLAY);
    });
  });
  display->RegisterSurface(object.Handle(), canvas);
  Adopt(canvas);
}

}  // namespace kit::qt
