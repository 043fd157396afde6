// The widget that owner-drawn objects paint on: its own background, then the object's drawing
// (the paint hook), then what was drawn on it outside a paint (the retained surface).
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

namespace kit::qt {

class Canvas : public QWidget {
 public:
  using PaintHook = std::function<void(QPainter& painter)>;

  explicit Canvas(QWidget* parent = nullptr);

  void SetPaintHook(PaintHook hook) { hook_ = std::move(hook); }
  // The retained surface, sized to the widget, transparent where nothing was drawn.
  QImage& Surface();
  // A full repaint by the object makes earlier drawing outside a paint obsolete.
  void ClearSurface();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  PaintHook hook_;
  QImage surface_;
};

}  // namespace kit::qt
