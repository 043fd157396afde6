/*
 * Turns kit colours, bitmaps and font specs into Qt objects: bitmap pixels are colour indices run
 * through LogicalColor, and a font family that is not installed falls back to a sans face that is.
 */
#include "platform/kit/qt/qt_colors.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPixmap>
#include <QStringList>

namespace kit::qt {

QColor ToQColor(Rgb rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

// Only the low four bits choose the standard colour: index 0x1C gives StandardColor(12).
QColor LogicalColor(std::uint32_t index) { return ToQColor(StandardColor(static_cast<int>(index & 0x0F))); }

QImage ToImage(const KitBitmap& bitmap) {
  // An empty bitmap, or one with fewer pixels than width times height, gives a null image, which
  // ToIcon turns into an empty icon.
  if (bitmap.Empty() || bitmap.pixels.size() < static_cast<std::size_t>(bitmap.width) * bitmap.height) {
    return QImage();
  }
  QImage image(bitmap.width, bitmap.height, QImage::Format_ARGB32);
  for (int y = 0; y < bitmap.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < bitmap.width; ++x) {
      const std::uint8_t pixel = bitmap.At(x, y);
      // Every other index is drawn fully opaque.
      line[x] = pixel == BITMAP_TRANSPARENT ? qRgba(0, 0, 0, 0) : LogicalColor(pixel).rgb();
    }
  }
  return image;
}

QIcon ToIcon(const KitBitmap& bitmap) {
  const QImage image = ToImage(bitmap);
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

QString FamilyFor(const std::string& family) {
  const QString name = QString::fromStdString(family);
  const QStringList installed = QFontDatabase::families();
  if (installed.contains(name, Qt::CaseInsensitive)) return name;
  // The classic Windows faces are not here; a sans face of the same role stands in.
  for (const char* candidate : {"DejaVu Sans", "Liberation Sans", "Noto Sans"}) {
    if (installed.contains(candidate)) return candidate;
  }
  return QApplication::font().family();
}

QFont ToQFont(const FontSpec& spec) {
  QFont font(FamilyFor(spec.family));
  // The console gives cell heights; the Windows face is a little larger than its cell.
  font.setPixelSize(spec.height > 0 ? spec.height : 10);
  font.setWeight(spec.weight >= 700 ? QFont::Bold : QFont::Normal);
  font.setItalic(spec.italic);
  return font;
}

QFont DisplayFont(int font) {
  QFont qfont = QApplication::font();
  // Only font 1 gets its own face and an 11-pixel size; any other number keeps the application
  // font.
  if (font == 1) {
    qfont.setFamily(FamilyFor("MS Sans Serif"));
    qfont.setPixelSize(11);
  }
  return qfont;
}

}  // namespace kit::qt
