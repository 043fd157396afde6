// The kit's display and device contexts on QPainter. Drawing goes to the painter of a paint in
// progress for that native window, else to the window's retained surface, shown at once.
#pragma once

#include <QFont>
#include <QPainter>
#include <functional>
#include <map>
#include <memory>

#include "platform/kit/display.h"

namespace kit::qt {

class Canvas;

class QtDisplay : public Display {
 public:
  using ResourceLookup = std::function<const KitBitmap*(std::string_view)>;

  // The surfaces that drawing can reach, by native window.
  void RegisterSurface(NativeWindow window, Canvas* canvas);
  void UnregisterSurface(NativeWindow window);
  Canvas* SurfaceOf(NativeWindow window) const;
  void SetResourceLookup(ResourceLookup lookup) { resources_ = std::move(lookup); }
  const KitBitmap* Resource(std::string_view name) const { return resources_ ? resources_(name) : nullptr; }

  // Runs `draw` with `painter` as the painter of `window` (a paint in progress).
  void Paint(NativeWindow window, QPainter& painter, const std::function<void()>& draw);

  // A painter for `window`: the paint in progress, the open bracket, or a new painter on the
  // retained surface (`owned` receives it; the surface is shown when it ends).
  QPainter* PainterFor(NativeWindow window, std::unique_ptr<QPainter>& owned);
  // Shows what was drawn on the retained surface of `window`.
  void Flush(NativeWindow window);

  bool Installed() const override;
  int ScreenWidth() const override;
  int ScreenHeight() const override;
  int TextWidth(std::string_view text, int font) const override;
  int TextHeight(std::string_view text, int font) const override;
  void BeginDraw(NativeWindow window, const Region& clip) override;
  void EndDraw(NativeWindow window) override;
  void Line(NativeWindow window, int x1, int y1, int x2, int y2, const Palette& palette, int width) override;
  void Rectangle(NativeWindow window, const Region& region, const Palette& palette, int lineWidth,
                 bool fill) override;
  void Text(NativeWindow window, int x, int y, std::string_view text, const Palette& palette, bool fill,
            bool exclusiveOr, int font) override;
  void Bitmap(NativeWindow window, int x, int y, const KitBitmap& bitmap) override;

 private:
  std::map<NativeWindow, Canvas*> surfaces_;
  std::map<NativeWindow, QPainter*> painting_;
  std::map<NativeWindow, std::unique_ptr<QPainter>> brackets_;
  ResourceLookup resources_;
};

// Native drawing in RGB on one window.
class QtDc : public Dc {
 public:
  QtDc(QtDisplay& display, NativeWindow window);
  // On a painter the caller owns (the lines of a list box being painted).
  QtDc(QtDisplay& display, QPainter& painter);
  ~QtDc() override;

  void FillRect(const Region& region, Rgb color) override;
  void HatchRect(const Region& region, int hatchStyle, Rgb color) override;
  void Line(int x1, int y1, int x2, int y2, Rgb color, int width) override;
  void SetFont(const FontSpec& font) override;
  void TextOut(int x, int y, std::string_view text, Rgb color, bool opaque, Rgb background) override;
  void DrawText(const Region& region, std::string_view text, std::uint32_t format, Rgb color) override;
  int TextExtent(std::string_view text) const override;
  int TextHeight() const override;
  void DrawResource(int x, int y, std::string_view resource, int maxWidth, int maxHeight) override;

 private:
  QtDisplay& display_;
  NativeWindow window_;
  std::unique_ptr<QPainter> owned_;
  QPainter* painter_ = nullptr;
  QFont font_;
};

}  // namespace kit::qt
