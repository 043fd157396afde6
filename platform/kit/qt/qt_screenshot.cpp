#include "platform/kit/qt/qt_screenshot.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "platform/kit/qt/qt_peer.h"

namespace kit::qt {

namespace {

// Without a window manager (the offscreen platform) a window has no frame to show its title;
// the picture gets a plain title bar so that it reads as the window a user would see.
QPixmap WithTitleBar(const QPixmap& client, const QString& title) {
  const int bar = 24;
  QPixmap framed(client.width() + 2, client.height() + bar + 1);
  framed.fill(QColor(0x50, 0x50, 0x58));
  QPainter painter(&framed);
  QLinearGradient gradient(0, 0, framed.width(), 0);
  gradient.setColorAt(0, QColor(0x1F, 0x3A, 0x68));
  gradient.setColorAt(1, QColor(0x4A, 0x6E, 0xA8));
  painter.fillRect(QRect(1, 1, framed.width() - 2, bar - 1), gradient);
  QFont font = painter.font();
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(8, 1, framed.width() - 40, bar - 1), Qt::AlignVCenter | Qt::AlignLeft, title);
  // The close box.
  const QRect close(framed.width() - bar, 5, bar - 10, bar - 10);
  painter.drawLine(close.topLeft(), close.bottomRight());
  painter.drawLine(close.topRight(), close.bottomLeft());
  painter.drawPixmap(1, bar, client);
  return framed;
}

}  // namespace

bool SaveScreenshot(QWidget* widget, const std::string& path) {
  if (widget == nullptr) return false;
  QWidget* window = widget->window();
  // Let pending layout and polish happen first.
  QCoreApplication::processEvents();
  // Rendering the widget itself works offscreen too, where the screen cannot be read back.
  QPixmap picture = window->grab();
  if (QGuiApplication::platformName() == "offscreen") picture = WithTitleBar(picture, window->windowTitle());
  return picture.save(QString::fromStdString(path), "PNG");
}

bool SaveScreenshot(const UI_WINDOW_OBJECT& object, const std::string& path) {
  QtPeer* peer = QtPeer::Of(&object);
  return peer != nullptr && SaveScreenshot(peer->Widget(), path);
}

}  // namespace kit::qt
