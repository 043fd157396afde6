/*
 * Puts a horizontal QScrollBar in the owner's client area and turns the user's moves on it into
 * WM_HSCROLL raw events for the owner's window, with the bar's own handle as the last parameter. A
 * step, a page or a jump to an end reports its code and puts the thumb back at the current value,
 * and a released drag reports the released position the same way. The bar therefore moves only
 * when the owner calls SetPosition. The backend maps the bar's handle to the bar from construction
 * until destruction.
 */
#include "platform/kit/qt/qt_scroll_bar.h"

#include <QScrollBar>

#include "platform/kit/qt/qt_backend.h"
#include "platform/kit/qt/qt_peer.h"

namespace kit::qt {

QtScrollBar::QtScrollBar(QtBackend& backend, UI_WINDOW_OBJECT& owner, int controlId, const Region& region)
    : backend_(backend), owner_(owner.Handle()), handle_(backend.NewNativeHandle()), controlId_(controlId) {
  QtPeer* peer = QtPeer::Of(&owner);
  bar_ = new QScrollBar(Qt::Horizontal, peer != nullptr ? peer->ClientArea() : nullptr);
  // The thumb is followed while it is dragged, but the position is reported only when it is
  // released.
  bar_->setTracking(false);
  bar_->setSingleStep(10);
  bar_->setPageStep(50);
  // Qt emits actionTriggered before it applies the action, so setting the slider position here
  // undoes the move the action would make.
  QObject::connect(bar_, &QScrollBar::actionTriggered, bar_, [this](int action) {
    std::uint32_t code = 0;
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: code = SB_LINELEFT; break;
      case QAbstractSlider::SliderSingleStepAdd: code = SB_LINERIGHT; break;
      case QAbstractSlider::SliderPageStepSub: code = SB_PAGELEFT; break;
      case QAbstractSlider::SliderPageStepAdd: code = SB_PAGERIGHT; break;
      case QAbstractSlider::SliderToMinimum: code = SB_LEFT; break;
      case QAbstractSlider::SliderToMaximum: code = SB_RIGHT; break;
      default: return;  // the thumb being dragged
    }
    // The owner decides where the bar goes.
    bar_->setSliderPosition(bar_->value());
    Report(code);
  });
  // The released position is read before the thumb goes back to value(); the owner decides from
  // the report where it ends up.
  QObject::connect(bar_, &QScrollBar::sliderReleased, bar_, [this] {
    const int released = bar_->sliderPosition();
    bar_->setSliderPosition(bar_->value());
    Report(SB_THUMBPOSITION, released);
  });
  backend_.RegisterWidget(handle_, bar_);
  Move(region);
  bar_->show();
}

QtScrollBar::~QtScrollBar() {
  backend_.UnregisterWidget(handle_);
  if (bar_ != nullptr) {
    // The bar is deleted later: what it still emits must not reach this object.
    QObject::disconnect(bar_, nullptr, bar_, nullptr);
    bar_->hide();
    bar_->deleteLater();
  }
}


void QtScrollBar::Report(std::uint32_t code, int position) {
  // The position's low 16 bits go above the code. For example, position 300 (0x12C) with
  // SB_THUMBPOSITION gives 0x012C0000 | SB_THUMBPOSITION. A negative or wider position keeps only
  // those 16 bits.
  const std::uintptr_t wParam = (static_cast<std::uintptr_t>(position & 0xFFFF) << 16) | code;
  backend_.PutInput(RawEvent(owner_, WM_HSCROLL, wParam, static_cast<std::intptr_t>(handle_)));
}

void QtScrollBar::Move(const Region& region) {
  if (bar_ != nullptr) bar_->setGeometry(region.left, region.top, region.Width(), region.Height());
}

void QtScrollBar::Show(bool shown) {
  shown_ = shown;
  if (bar_ != nullptr) bar_->setVisible(shown);
}

void QtScrollBar::SetRange(int minimum, int maximum) {
  // A maximum below the minimum shrinks the range to the minimum alone: (10, 5) becomes 10..10.
  if (bar_ != nullptr) bar_->setRange(minimum, maximum < minimum ? minimum : maximum);
}

int QtScrollBar::RangeEnd() const { return bar_ != nullptr ? bar_->maximum() : 0; }

void QtScrollBar::SetPosition(int position) {
  if (bar_ != nullptr) bar_->setValue(position);
}

int QtScrollBar::Position() const { return bar_ != nullptr ? bar_->value() : 0; }

}  // namespace kit::qt
