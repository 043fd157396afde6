/*
 * Puts a LineListBox on screen as a Qt widget. ListBoxWidget paints the lines through DrawLines,
 * turns presses, double-clicks and arrow or page keys into calls on its QtListBox, and keeps a
 * vertical scroll bar along its right edge. QtListBox holds the widget through a QPointer, sizes
 * the bar from Count and VisibleLines, and reports what the user did to the owner window as raw
 * WM_COMMAND and WM_PARENTNOTIFY events. The destructor detaches the widget before deleting it
 * later, so events still queued for it find a null box and do nothing.
 */
#include "platform/kit/qt/qt_list_box.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>

#include "platform/kit/qt/qt_backend.h"
#include "platform/kit/qt/qt_display.h"
#include "platform/kit/qt/qt_peer.h"

namespace kit::qt {

class ListBoxWidget : public QWidget {
 public:
  ListBoxWidget(QtListBox& box, QWidget* parent) : QWidget(parent), box_(&box) {
    setFocusPolicy(Qt::StrongFocus);
    setProperty("kitOwnInput", true);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    bar_ = new QScrollBar(Qt::Vertical, this);
    QObject::connect(bar_, &QScrollBar::valueChanged, this, [this](int top) {
      // Skips the call when the bar only echoes the box's own top line, as when UpdateScrollBar
      // sets its value.
      if (box_ != nullptr && top != box_->TopIndex()) box_->SetTopIndex(top);
    });
  }
  void Detach() { box_ = nullptr; }
  QScrollBar* Bar() const { return bar_; }
  // The bar covers the right edge only while it is visible, that is while some lines are hidden,
  // so the lines get the full width otherwise.
  int ContentWidth() const { return width() - (bar_->isVisible() ? bar_->width() : 0); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int w = bar_->sizeHint().width();
    bar_->setGeometry(width() - w, 0, w, height());
    if (box_ != nullptr) box_->UpdateScrollBar();
  }
  void paintEvent(QPaintEvent*) override {
    if (box_ == nullptr) return;
    QPainter painter(this);
    // Clipped to the content width so that lines never paint under the scroll bar.
    painter.setClipRect(0, 0, ContentWidth(), height());
    QtDc dc(box_->backend_.DisplayImpl(), painter);
    box_->DrawLines(dc, height(), hasFocus());
  }
  void mousePressEvent(QMouseEvent* event) override {
    setFocus(Qt::MouseFocusReason);
    if (box_ != nullptr) {
      QWidget* owner = parentWidget();
      // The press point in the parent's coordinates, which Pressed packs into WM_PARENTNOTIFY;
      // with no parent the widget's own point is used.
      const QPoint inOwner = owner != nullptr ? mapTo(owner, event->position().toPoint()) : event->position().toPoint();
      box_->Pressed(event->position().toPoint().y(), event->button() == Qt::RightButton, inOwner);
    }
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (box_ != nullptr && event->button() == Qt::LeftButton) box_->DoubleClicked(event->position().toPoint().y());
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (box_ == nullptr) return;
    switch (event->key()) {
      case Qt::Key_Up: box_->Step(-1); break;
      case Qt::Key_Down: box_->Step(1); break;
      case Qt::Key_PageUp: box_->Step(-box_->VisibleLines()); break;
      case Qt::Key_PageDown: box_->Step(box_->VisibleLines()); break;
      default: QWidget::keyPressEvent(event); break;
    }
  }
  // Wheel turns go to the scroll bar, whose valueChanged handler then moves the top line.
  void wheelEvent(QWheelEvent* event) override { bar_->event(event); }

 private:
  QtListBox* box_;
  QScrollBar* bar_;
};

QtListBox::QtListBox(QtBackend& backend, UI_WINDOW_OBJECT& owner, int controlId, const Region& region)
    : LineListBox(backend.NewNativeHandle(), controlId), backend_(backend), owner_(owner.Handle()) {
  QtPeer* peer = QtPeer::Of(&owner);
  widget_ = new ListBoxWidget(*this, peer != nullptr ? peer->ClientArea() : nullptr);
  backend_.RegisterWidget(Handle(), widget_);
  Move(region);
  widget_->show();
}

QtListBox::~QtListBox() {
  backend_.UnregisterWidget(Handle());
  if (widget_ != nullptr) {
    widget_->Detach();
    widget_->hide();
    widget_->deleteLater();
  }
}

int QtListBox::LineWidth() const { return widget_ != nullptr ? widget_->ContentWidth() : 0; }

void QtListBox::LinesChanged() {
  UpdateScrollBar();
  Invalidate();
}

void QtListBox::Move(const Region& region) {
  if (widget_ != nullptr) widget_->setGeometry(region.left, region.top, region.Width(), region.Height());
}

void QtListBox::Scroll(int) { Invalidate(); }

Region QtListBox::WindowRect() const {
  if (widget_ == nullptr) return {};
  const QPoint origin = widget_->mapToGlobal(QPoint(0, 0));
  return Region{origin.x(), origin.y(), origin.x() + widget_->width() - 1, origin.y() + widget_->height() - 1};
}

void QtListBox::Invalidate() {
  if (widget_ != nullptr) widget_->update();
}

int QtListBox::VisibleLines() const {
  return widget_ != nullptr ? std::max(1, widget_->height() / ItemHeight()) : 1;
}

void QtListBox::UpdateScrollBar() {
  if (widget_ == nullptr) return;
  QScrollBar* bar = widget_->Bar();
  // With 20 lines and 6 visible, 14 are hidden: the bar runs 0 to 14 and pages by 6. With none
  // hidden the bar is hidden and its range is 0 to 0.
  const int hidden = std::max(0, Count() - VisibleLines());
  bar->setVisible(hidden > 0);
  bar->setRange(0, hidden);
  bar->setPageStep(VisibleLines());
  bar->setValue(std::min(TopIndex(), hidden));
}

void QtListBox::Notify(std::uint32_t code) {
  // The notification code goes in the high 16 bits and the control id in the low 16, with the
  // box's handle as the second parameter.
  backend_.PutInput(RawEvent(owner_, WM_COMMAND, (static_cast<std::uintptr_t>(code) << 16) | (ControlId() & 0xFFFF),
                             static_cast<std::intptr_t>(Handle())));
}

void QtListBox::Pressed(int y, bool right, QPoint inOwner) {
  // A left press on a line reports a selection change even when the line was current already:
  // the owner may toggle what it shows on every click.
  const int line = LineAt(y);
  // A press below the last line (LineAt at or past Count), or any right press, leaves the
  // selection alone.
  if (line < Count() && !right) {
    SetCurrentSelection(line);
    Notify(LBN_SELCHANGE);
  }
  // x in the low 16 bits, y in the high 16; negative coordinates keep only their low 16 bits.
  const std::intptr_t point = (inOwner.x() & 0xFFFF) | ((inOwner.y() & 0xFFFF) << 16);
  backend_.PutInput(RawEvent(owner_, WM_PARENTNOTIFY, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, point));
}

void QtListBox::DoubleClicked(int y) {
  if (LineAt(y) < Count()) Notify(LBN_DBLCLK);
}

void QtListBox::Step(int delta) {
  if (Count() == 0) return;
  const int current = CurrentSelection();
  // Clamped into 0..Count-1, and with no selection the first line is taken whatever the step. For
  // example, current 3 with Page Down over 6 visible lines and 5 lines in all gives 4.
  const int line = std::max(0, std::min(Count() - 1, (current < 0 ? 0 : current + delta)));
  if (line == current) return;
  SetCurrentSelection(line);
  if (line < TopIndex()) SetTopIndex(line);
  if (line >= TopIndex() + VisibleLines()) SetTopIndex(line - VisibleLines() + 1);
  Notify(LBN_SELCHANGE);
}

}  // namespace kit::qt
