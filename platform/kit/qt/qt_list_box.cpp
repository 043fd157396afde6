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
      if (box_ != nullptr && top != box_->top_) {
        box_->top_ = top;
        update();
      }
    });
  }
  void Detach() { box_ = nullptr; }
  QScrollBar* Bar() const { return bar_; }
  int ContentWidth() const { return width() - (bar_->isVisible() ? bar_->width() : 0); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int w = bar_->sizeHint().width();
    bar_->setGeometry(width() - w, 0, w, height());
    if (box_ != nullptr) box_->UpdateScrollBar();
  }
  void paintEvent(QPaintEvent*) override {
    if (box_ == nullptr || !box_->draw_) return;
    QPainter painter(this);
    painter.setClipRect(0, 0, ContentWidth(), height());
    QtDc dc(box_->backend_.DisplayImpl(), painter);
    for (int line = box_->top_; line < box_->Count(); ++line) {
      const Region rect = box_->ItemRect(line);
      if (rect.top > height()) break;
      const bool selected = line == box_->current_;
      box_->draw_(ListBoxDrawItem{line, box_->lines_[line], rect, selected, selected && hasFocus(), &dc});
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    setFocus(Qt::MouseFocusReason);
    if (box_ != nullptr) {
      QWidget* owner = parentWidget();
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
  void wheelEvent(QWheelEvent* event) override { bar_->event(event); }

 private:
  QtListBox* box_;
  QScrollBar* bar_;
};

QtListBox::QtListBox(QtBackend& backend, UI_WINDOW_OBJECT& owner, int controlId, const Region& region)
    : backend_(backend), owner_(owner.Handle()), handle_(backend.NewNativeHandle()), controlId_(controlId) {
  QtPeer* peer = QtPeer::Of(&owner);
  widget_ = new ListBoxWidget(*this, peer != nullptr ? peer->ClientArea() : nullptr);
  backend_.RegisterWidget(handle_, widget_);
  Move(region);
  widget_->show();
}

QtListBox::~QtListBox() {
  backend_.UnregisterWidget(handle_);
  if (widget_ != nullptr) {
    widget_->Detach();
    widget_->hide();
    widget_->deleteLater();
  }
}

QWidget* QtListBox::Widget() const { return widget_; }

int QtListBox::AddLine() {
  lines_.push_back(0);
  UpdateScrollBar();
  Invalidate();
  return Count() - 1;
}

void QtListBox::SetItemData(int line, std::uintptr_t data) {
  if (line >= 0 && line < Count()) lines_[static_cast<std::size_t>(line)] = data;
}

std::uintptr_t QtListBox::ItemData(int line) const {
  return line >= 0 && line < Count() ? lines_[static_cast<std::size_t>(line)] : 0;
}

void QtListBox::Reset() {
  lines_.clear();
  current_ = -1;
  top_ = 0;
  UpdateScrollBar();
  Invalidate();
}

void QtListBox::SetCurrentSelection(int line) {
  current_ = line >= 0 && line < Count() ? line : -1;
  Invalidate();
}

void QtListBox::SetItemHeight(int height) {
  itemHeight_ = height > 0 ? height : 1;
  UpdateScrollBar();
  Invalidate();
}

Region QtListBox::ItemRect(int line) const {
  const int width = widget_ != nullptr ? widget_->ContentWidth() : 0;
  const int top = (line - top_) * itemHeight_;
  return Region{0, top, width - 1, top + itemHeight_ - 1};
}

void QtListBox::SetTopIndex(int line) {
  top_ = std::max(0, std::min(line, std::max(0, Count() - 1)));
  UpdateScrollBar();
  Invalidate();
}

void QtListBox::Move(const Region& region) {
  if (widget_ != nullptr) widget_->setGeometry(region.left, region.top, region.Width(), region.Height());
}

void QtListBox::Scroll(int) { Invalidate(); }

void QtListBox::Invalidate() {
  if (widget_ != nullptr) widget_->update();
}

int QtListBox::VisibleLines() const {
  return widget_ != nullptr ? std::max(1, widget_->height() / itemHeight_) : 1;
}

void QtListBox::UpdateScrollBar() {
  if (widget_ == nullptr) return;
  QScrollBar* bar = widget_->Bar();
  const int hidden = std::max(0, Count() - VisibleLines());
  bar->setVisible(hidden > 0);
  bar->setRange(0, hidden);
  bar->setPageStep(VisibleLines());
  bar->setValue(std::min(top_, hidden));
}

void QtListBox::Notify(std::uint32_t code) {
  backend_.PutInput(RawEvent(owner_, WM_COMMAND, (static_cast<std::uintptr_t>(code) << 16) | (controlId_ & 0xFFFF),
                             static_cast<std::intptr_t>(handle_)));
}

void QtListBox::Pressed(int y, bool right, QPoint inOwner) {
  const int line = top_ + y / itemHeight_;
  if (line < Count() && line != current_ && !right) {
    current_ = line;
    Invalidate();
    Notify(LBN_SELCHANGE);
  }
  const std::intptr_t point = (inOwner.x() & 0xFFFF) | ((inOwner.y() & 0xFFFF) << 16);
  backend_.PutInput(RawEvent(owner_, WM_PARENTNOTIFY, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, point));
}

void QtListBox::DoubleClicked(int y) {
  if (top_ + y / itemHeight_ < Count()) Notify(LBN_DBLCLK);
}

void QtListBox::Step(int delta) {
  if (Count() == 0) return;
  const int line = std::max(0, std::min(Count() - 1, (current_ < 0 ? 0 : current_ + delta)));
  if (line == current_) return;
  current_ = line;
  if (current_ < top_) SetTopIndex(current_);
  if (current_ >= top_ + VisibleLines()) SetTopIndex(current_ - VisibleLines() + 1);
  Invalidate();
  Notify(LBN_SELCHANGE);
}

}  // namespace kit::qt
