#include "platform/kit/qt/qt_peer.h"

#include <QAbstractButton>

#include <algorithm>

#include "platform/kit/qt/qt_backend.h"
#include "platform/kit/qt/qt_canvas.h"
#include "platform/kit/qt/qt_display.h"
#include "platform/kit/qt/qt_input.h"
#include "platform/kit/screen_file.h"
#include "platform/kit/window.h"

namespace kit::qt {

namespace {

bool AButtonIsHeldIn(const QWidget* window, const QWidget* except) {
  const QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>();
  return std::any_of(buttons.begin(), buttons.end(),
                     [except](const QAbstractButton* button) { return button != except && button->isDown(); });
}

}  // namespace

QtPeer::QtPeer(QtBackend& backend, UI_WINDOW_OBJECT& object) : backend_(backend), object_(object) {}

QtPeer::~QtPeer() {
  guard_.reset();
  // A canvas outliving its peer for a moment must not draw a departed object.
  if (Canvas* canvas = backend_.DisplayImpl().SurfaceOf(object_.Handle())) canvas->SetPaintHook({});
  backend_.UnregisterWidget(object_.Handle());
  backend_.DisplayImpl().UnregisterSurface(object_.Handle());
  if (widget_ != nullptr) {
    widget_->hide();
    // A widget may be in the middle of handling the input that ended its object.
    if (backend_.Input().Replaying()) {
      widget_->deleteLater();
    } else {
      delete widget_;
    }
  }
}

QtPeer* QtPeer::Of(const UI_WINDOW_OBJECT* object) {
  return object != nullptr ? dynamic_cast<QtPeer*>(object->GetPeer()) : nullptr;
}

KitBitmap QtPeer::ShownBitmap(const UI_WINDOW_OBJECT& object) {
  if (!object.Bitmap().Empty() || object.BitmapName().empty()) return object.Bitmap();
  const ScreenFile* file = DefaultScreenFile();
  if (file == nullptr) return {};
  return file->ReadBitmap(object.BitmapName()).value_or(KitBitmap{});
}

QtPeer* QtPeer::ParentPeer() const { return Of(object_.Parent()); }

QWidget* QtPeer::ParentArea() const {
  QtPeer* parent = ParentPeer();
  return parent != nullptr ? parent->ClientArea() : nullptr;
}

void QtPeer::Adopt(QWidget* widget) {
  widget_ = widget;
  widget->setProperty("kitHandle", QVariant::fromValue<qulonglong>(object_.Handle()));
  backend_.RegisterWidget(object_.Handle(), widget);
  Sync(CHANGE_ALL);
  if (!widget->isWindow()) widget->show();
}

void QtPeer::Sync(std::uint32_t changes) {
  syncing_ = true;
  if (changes & CHANGE_FLAGS) ApplyFlags();
  if (changes & CHANGE_TEXT) ApplyText();
  if (changes & CHANGE_BITMAP) ApplyBitmap();
  if (changes & CHANGE_PALETTE) ApplyPalette();
  if (changes & CHANGE_STATUS) ApplyStatus();
  if (changes & CHANGE_SCROLL) ApplyScroll();
  if (changes & CHANGE_VALUE) ApplyValue();
  if (changes & CHANGE_SYSTEM_MENU) ApplySystemMenu();
  // Region last: the size of some widgets follows their text or picture.
  if ((changes & CHANGE_REGION) || ((changes & (CHANGE_TEXT | CHANGE_BITMAP)) && SizeFollowsContent())) ApplyRegion();
  syncing_ = false;
  if (QtPeer* parent = ParentPeer(); parent != nullptr && (changes & (CHANGE_REGION | CHANGE_TEXT | CHANGE_BITMAP))) {
    parent->ChildChanged(object_, widget_);
  }
}

void QtPeer::ApplyFlags() {
  if (widget_ == nullptr) return;
  const bool enabled = object_.Selectable();
  // Qt would hand the focus of a widget it disables to the next of the chain, maybe a button
  // that Enter then presses unasked: the window places it by its own rule instead.
  const bool refocus = !enabled && !widget_->isWindow() && widget_->window()->focusWidget() == widget_;
  if (refocus) widget_->clearFocus();
  widget_->setEnabled(enabled);
  if (UIW_WINDOW* window = refocus ? WindowOf(object_) : nullptr) window->FocusFirstField();
}

QSize QtPeer::NaturalSize() const { return widget_ != nullptr ? widget_->sizeHint() : QSize(); }

void QtPeer::ApplyRegion() {
  if (widget_ == nullptr) return;
  const Region& r = object_.GetRegion();
  const QSize natural = NaturalSize();
  const int width = r.Width() > 1 ? r.Width() : natural.width();
  const int height = r.Height() > 1 ? r.Height() : natural.height();
  widget_->setGeometry(r.left, r.top, width, height);
}

void QtPeer::Redisplay() {
  if (auto* canvas = backend_.DisplayImpl().SurfaceOf(object_.Handle())) canvas->ClearSurface();
  if (widget_ != nullptr) widget_->update();
  if (ClientArea() != nullptr && ClientArea() != widget_) ClientArea()->update();
}

std::intptr_t QtPeer::DefaultProcessing(const KitEvent& event) { return backend_.Input().Replay(event); }

void QtPeer::SetFocus() {
  if (widget_ == nullptr) return;
  if (widget_->isWindow()) {
    // Focus on a top-level window makes it the active one, which comes to the front: raised
    // here, since an X server without a window manager raises nothing by itself.
    widget_->raise();
    widget_->activateWindow();
    backend_.KeyboardAsked();
  } else if (AButtonIsHeldIn(widget_->window(), widget_)) {
    // A button held down keeps the focus until it is let go: taking it away drops the click
    // being made (a busy program handles earlier input between its press and release).
    return;
  }
  widget_->setFocus(Qt::OtherFocusReason);
}

void QtPeer::Show(ShowCommand command) {
  if (widget_ == nullptr) return;
  QWidget* window = widget_->isWindow() ? widget_.data() : nullptr;
  switch (command) {
    case ShowCommand::Hide: widget_->hide(); break;
    case ShowCommand::Show: widget_->show(); break;
    case ShowCommand::Minimize: (window ? window : widget_.data())->showMinimized(); break;
    case ShowCommand::Restore: (window ? window : widget_.data())->showNormal(); break;
    case ShowCommand::Maximize: (window ? window : widget_.data())->showMaximized(); break;
  }
}

void QtPeer::Activate() {
  if (widget_ == nullptr) return;
  QWidget* window = widget_->window();
  window->raise();
  window->activateWindow();
  backend_.KeyboardAsked();
}

void QtPeer::Move(const Region& region) {
  if (widget_ != nullptr) widget_->setGeometry(region.left, region.top, region.Width(), region.Height());
}

Region QtPeer::WindowRect() const {
  if (widget_ == nullptr) return {};
  const QRect frame = widget_->isWindow() ? widget_->frameGeometry()
                                          : QRect(widget_->mapToGlobal(QPoint(0, 0)), widget_->size());
  return Region{frame.left(), frame.top(), frame.right(), frame.bottom()};
}

Region QtPeer::ClientRect() const {
  QWidget* area = ClientArea();
  if (area == nullptr) return {};
  return Region{0, 0, area->width() - 1, area->height() - 1};
}

Point QtPeer::ClientToScreen(Point point) const {
  QWidget* area = ClientArea();
  if (area == nullptr) return point;
  const QPoint global = area->mapToGlobal(QPoint(point.x, point.y));
  return Point{global.x(), global.y()};
}

void QtPeer::Invalidate(bool) { Redisplay(); }

void QtPeer::DropFocus() {
  // The window's own widget keeps the focus: with none, Qt gives it to the first button of the
  // tab chain when the window is activated again, and Enter would press that button.
  if (widget_ != nullptr) widget_->setFocus(Qt::OtherFocusReason);
}

void QtPeer::Raise() {
  if (widget_ != nullptr && !widget_->isWindow()) widget_->raise();
}

void QtPeer::Enable(bool enabled) {
  if (widget_ != nullptr) widget_->setEnabled(enabled);
}

}  // namespace kit::qt
