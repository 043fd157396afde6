/*
 * Carries out the kit's drawing calls with QPainter. Each call asks PainterFor for a painter,
 * trying three sources in order: the painter Paint lent for a paint in progress on that window,
 * then the one a BeginDraw bracket opened, then a new painter on the canvas's retained surface. A
 * painter of the third kind is ended and flushed by the call that made it. Paint nests by saving
 * and restoring any earlier lent painter for the window, and a bracket keeps its painter open
 * until EndDraw ends it and flushes. QtDc takes the same path for RGB drawing and holds its
 * painter for its whole lifetime.
 */
#include "platform/kit/qt/qt_display.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintEngine>
#include <QScreen>

#include "platform/kit/qt/qt_canvas.h"
#include "platform/kit/qt/qt_colors.h"

namespace kit::qt {

namespace {

QRect ToRect(const Region& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// Converts the view as UTF-8 without needing a terminating zero; the length is cast to int for Qt.
QString ToQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

}  // namespace

// --- QtDisplay ---

void QtDisplay::RegisterSurface(NativeWindow window, Canvas* canvas) { surfaces_[window] = canvas; }

// Every painter state of the window goes too; erasing the bracket destroys its painter, and later
// calls find no surface and draw nothing.
void QtDisplay::UnregisterSurface(NativeWindow window) {
  surfaces_.erase(window);
  brackets_.erase(window);
  painting_.erase(window);
}

Canvas* QtDisplay::SurfaceOf(NativeWindow window) const {
  auto found = surfaces_.find(window);
  return found == surfaces_.end() ? nullptr : found->second;
}

void QtDisplay::Paint(NativeWindow window, QPainter& painter, const std::function<void()>& draw) {
  // The earlier painter is kept, so a paint nested inside another paint of the same window hands
  // the outer painter back when it ends.
  QPainter* previous = painting_.count(window) ? painting_[window] : nullptr;
  painting_[window] = &painter;
  draw();
  if (previous != nullptr) {
    painting_[window] = previous;
  } else {
    painting_.erase(window);
  }
}

QPainter* QtDisplay::PainterFor(NativeWindow window, std::unique_ptr<QPainter>& owned) {
  if (auto found = painting_.find(window); found != painting_.end()) return found->second;
  if (auto found = brackets_.find(window); found != brackets_.end()) return found->second.get();
  Canvas* canvas = SurfaceOf(window);
  if (canvas == nullptr) return nullptr;
  // The caller's pointer owns the new painter, and resetting it ends painting; only after that
  // does the caller flush.
  owned = std::make_unique<QPainter>(&canvas->Surface());
  return owned.get();
}

void QtDisplay::Flush(NativeWindow window) {
  if (Canvas* canvas = SurfaceOf(window)) canvas->update();
}

bool QtDisplay::Installed() const { return QGuiApplication::primaryScreen() != nullptr; }

int QtDisplay::ScreenWidth() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().width() : 0;
}

int QtDisplay::ScreenHeight() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().height() : 0;
}

int QtDisplay::TextWidth(std::string_view text, int font) const {
  return QFontMetrics(DisplayFont(font)).horizontalAdvance(ToQString(text));
}

int QtDisplay::TextHeight(std::string_view, int font) const { return QFontMetrics(DisplayFont(font)).height(); }

void QtDisplay::BeginDraw(NativeWindow window, const Region& clip) {
  // A second BeginDraw on the same window, or one during a paint, opens nothing; drawing goes to
  // the painter already in use.
  if (painting_.count(window) || brackets_.count(window)) return;
  Canvas* canvas = SurfaceOf(window);
  if (canvas == nullptr) return;
  auto painter = std::make_unique<QPainter>(&canvas->Surface());
  // A clip of zero width or height means no clip at all.
  if (clip.Width() > 0 && clip.Height() > 0) painter->setClipRect(ToRect(clip));
  brackets_[window] = std::move(painter);
}

void QtDisplay::EndDraw(NativeWindow window) {
  auto found = brackets_.find(window);
  if (found == brackets_.end()) return;
  // Erasing destroys the painter, which ends its painting before the flush shows the surface.
  brackets_.erase(found);
  Flush(window);
}

void QtDisplay::Line(NativeWindow window, int x1, int y1, int x2, int y2, const Palette& palette, int width) {
  std::unique_ptr<QPainter> owned;
  QPainter* p = PainterFor(window, owned);
  if (p == nullptr) return;
  p->save();
  // Widths below 1 draw 1 pixel wide, and flat caps keep the line within its end points.
  p->setPen(QPen(LogicalColor(palette.foreground), width < 1 ? 1 : width, Qt::SolidLine, Qt::FlatCap));
  p->drawLine(x1, y1, x2, y2);
  p->restore();
  // Only a painter made for this call is ended and flushed; a painter from a paint or a bracket is
  // left to its owner.
  if (owned) {
    owned.reset();
    Flush(window);
  }
}

void QtDisplay::Rectangle(NativeWindow window, const Region& region, const Palette& palette, int lineWidth,
                          bool fill) {
  std::unique_ptr<QPainter> owned;
  QPainter* p = PainterFor(window, owned);
  if (p == nullptr) return;
  p->save();
  const QRect rect = ToRect(region);
  const int w = lineWidth < 1 ? 1 : lineWidth;
  if (fill) {
    // The solid-fill pattern fills with the background colour; any other pattern fills solid in
    // the foreground colour.
    const QColor inside =
        palette.fillPattern == PTN_SOLID_FILL ? LogicalColor(palette.background) : LogicalColor(palette.foreground);
    p->fillRect(rect, inside);
  }
  // The outline lies inside the region, as the kit's rectangles do.
  p->setPen(Qt::NoPen);
  p->setBrush(LogicalColor(palette.foreground));
  // The edges are four filled bars of width w rather than a pen, which would straddle the edge.
  // For a region with rows 10 to 19 and w 2, the bars cover rows 10-11 and 18-19.
  p->drawRect(QRect(rect.left(), rect.top(), rect.width(), w));
  p->drawRect(QRect(rect.left(), rect.bottom() - w + 1, rect.width(), w));
  p->drawRect(QRect(rect.left(), rect.top(), w, rect.height()));
  p->drawRect(QRect(rect.right() - w + 1, rect.top(), w, rect.height()));
  p->restore();
  if (owned) {
    owned.reset();
    Flush(window);
  }
}

void QtDisplay::Text(NativeWindow window, int x, int y, std::string_view text, const Palette& palette, bool fill,
                     bool exclusiveOr, int font) {
  std::unique_ptr<QPainter> owned;
  QPainter* p = PainterFor(window, owned);
  if (p == nullptr) return;
  p->save();
  const QFont qfont = DisplayFont(font);
  const QFontMetrics metrics(qfont);
  const QString string = ToQString(text);
  const QRect box(x, y, metrics.horizontalAdvance(string), metrics.height());
  // The box runs from (x, y) as top left and measures the text's advance by the font's height.
  if (fill && palette.background != BACKGROUND_UNCHANGED) p->fillRect(box, LogicalColor(palette.background));
  // XOR is used only where the paint engine supports raster operations; elsewhere the text is
  // drawn normally.
  if (exclusiveOr && p->paintEngine() != nullptr && p->paintEngine()->hasFeature(QPaintEngine::RasterOpModes)) {
    p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  }
  p->setFont(qfont);
  p->setPen(LogicalColor(palette.foreground));
  // y is the top of the text while drawText expects the baseline, so the ascent is added.
  p->drawText(QPoint(x, y + metrics.ascent()), string);
  p->restore();
  if (owned) {
    owned.reset();
    Flush(window);
  }
}

void QtDisplay::Bitmap(NativeWindow window, int x, int y, const KitBitmap& bitmap) {
  std::unique_ptr<QPainter> owned;
  QPainter* p = PainterFor(window, owned);
  if (p == nullptr) return;
  // The bitmap goes through ToImage, so its transparent pixels leave the surface as it was.
  p->drawImage(x, y, ToImage(bitmap));
  if (owned) {
    owned.reset();
    Flush(window);
  }
}

// --- QtDc ---

QtDc::QtDc(QtDisplay& display, NativeWindow window) : display_(display), window_(window) {
  // If the display has no painter for the window, painter_ stays null and every drawing method
  // does nothing.
  painter_ = display_.PainterFor(window, owned_);
  // Starts with the font a default FontSpec gives, until SetFont replaces it.
  font_ = ToQFont(FontSpec{});
}

// Here window_ is 0 and owned_ stays empty, so the destructor neither ends the painter nor
// flushes.
QtDc::QtDc(QtDisplay& display, QPainter& painter) : display_(display), window_(0), painter_(&painter) {
  font_ = ToQFont(FontSpec{});
}

QtDc::~QtDc() {
  // Only a painter this DC created is ended and its surface shown; a borrowed one stays open.
  if (owned_) {
    owned_.reset();
    display_.Flush(window_);
  }
}

void QtDc::FillRect(const Region& region, Rgb color) {
  if (painter_ != nullptr) painter_->fillRect(ToRect(region), ToQColor(color));
}

void QtDc::HatchRect(const Region& region, int hatchStyle, Rgb color) {
  if (painter_ == nullptr) return;
  // Any style other than the two named here draws backward diagonals.
  Qt::BrushStyle style = Qt::BDiagPattern;
  if (hatchStyle == HATCH_FDIAGONAL) style = Qt::FDiagPattern;
  if (hatchStyle == HATCH_DIAGCROSS) style = Qt::DiagCrossPattern;
  painter_->fillRect(ToRect(region), QBrush(ToQColor(color), style));
}

void QtDc::Line(int x1, int y1, int x2, int y2, Rgb color, int width) {
  if (painter_ == nullptr) return;
  painter_->save();
  painter_->setPen(QPen(ToQColor(color), width < 1 ? 1 : width, Qt::SolidLine, Qt::FlatCap));
  painter_->drawLine(x1, y1, x2, y2);
  painter_->restore();
}

void QtDc::SetFont(const FontSpec& font) { font_ = ToQFont(font); }

void QtDc::TextOut(int x, int y, std::string_view text, Rgb color, bool opaque, Rgb background) {
  if (painter_ == nullptr) return;
  const QFontMetrics metrics(font_);
  const QString string = ToQString(text);
  painter_->save();
  if (opaque) painter_->fillRect(QRect(x, y, metrics.horizontalAdvance(string), metrics.height()), ToQColor(background));
  painter_->setFont(font_);
  painter_->setPen(ToQColor(color));
  painter_->drawText(QPoint(x, y + metrics.ascent()), string);
  painter_->restore();
}

void QtDc::DrawText(const Region& region, std::string_view text, std::uint32_t format, Rgb color) {
  if (painter_ == nullptr) return;
  // Only centre, vertical centre and single line are read from format. Otherwise text aligns left
  // and top, and it wraps unless DT_SINGLELINE is set.
  int flags = (format & DT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
  flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop;
  if (!(format & DT_SINGLELINE)) flags |= Qt::TextWordWrap;
  painter_->save();
  painter_->setFont(font_);
  painter_->setPen(ToQColor(color));
  painter_->drawText(ToRect(region), flags, ToQString(text));
  painter_->restore();
}

int QtDc::TextExtent(std::string_view text) const { return QFontMetrics(font_).horizontalAdvance(ToQString(text)); }

int QtDc::TextHeight() const { return QFontMetrics(font_).height(); }

void QtDc::DrawResource(int x, int y, std::string_view resource, int maxWidth, int maxHeight) {
  if (painter_ == nullptr) return;
  const KitBitmap* bitmap = display_.Resource(resource);
  if (bitmap == nullptr) return;
  QImage image = ToImage(*bitmap);
  // A positive limit crops from the top left and never scales: a 32x32 bitmap with maxWidth 20 and
  // maxHeight 0 draws as 20x32.
  if (maxWidth > 0 || maxHeight > 0) {
    image = image.copy(0, 0, maxWidth > 0 ? std::min(maxWidth, image.width()) : image.width(),
                       maxHeight > 0 ? std::min(maxHeight, image.height()) : image.height());
  }
  painter_->drawImage(x, y, image);
}

}  // namespace kit::qt
