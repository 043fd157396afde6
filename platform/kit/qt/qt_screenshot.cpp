#include "platform/kit/qt/qt_screenshot.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QWidget>

#include "platform/kit/qt/qt_peer.h"

namespace kit::qt {

bool SaveScreenshot(QWidget* widget, const std::string& path) {
  if (widget == nullptr) return false;
  QWidget* window = widget->window();
  // Let pending layout and polish happen first.
  QCoreApplication::processEvents();
  // Rendering the widget itself works offscreen too, where the screen cannot be read back.
  return window->grab().save(QString::fromStdString(path), "PNG");
}

bool SaveScreenshot(const UI_WINDOW_OBJECT& object, const std::string& path) {
  QtPeer* peer = QtPeer::Of(&object);
  return peer != nullptr && SaveScreenshot(peer->Widget(), path);
}

}  // namespace kit::qt
