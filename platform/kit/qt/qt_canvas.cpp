/*
 * Draws an owner-drawn widget in layers: the paint hook's output first, then the retained image of
 * drawing done outside a paint, sized to the widget and rebuilt on each resize.
 */
#include "platform/kit/qt/qt_canvas.h"

#include <QPainter>

namespace kit::qt {

Canvas::Canvas(QWidget* parent) : QWidget(parent) { setAutoFillBackground(true); }

QImage& Canvas::Surface() {
  if (surface_.size() != size()) {
    // expandedTo keeps the image at least 1x1, so a zero-sized widget still gets a usable surface.
    surface_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    surface_.fill(Qt::transparent);
  }
  return surface_;
}

void Canvas::ClearSurface() { surface_ = QImage(); }

void Canvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (hook_) {
    painter.save();
    hook_(painter);
    painter.restore();
  }
  if (!surface_.isNull()) painter.drawImage(0, 0, surface_);
}

void Canvas::resizeEvent(QResizeEvent* event) {
  ClearSurface();
  QWidget::resizeEvent(event);
}

}  // namespace kit::qt
