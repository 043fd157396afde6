// Drawing: the kit's palette-based display primitives and the RGB device context that the
// console's own drawing code uses. Both draw on one object's native window, in its client
// coordinates; a backend implements them on its canvas, the headless backend records them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/kit/bitmap.h"
#include "platform/kit/palette.h"
#include "platform/kit/types.h"

namespace kit {

// The kit's display: cell metrics, text metrics and the palette primitives.
class Display {
 public:
  virtual ~Display() = default;

  // False when the display could not start (no screen); the program then ends.
  virtual bool Installed() const = 0;
  // The console's geometry is computed in cells of 8 x 16 pixels on every display.
  int CellWidth() const { return 8; }
  int CellHeight() const { return 16; }
  virtual int ScreenWidth() const = 0;
  virtual int ScreenHeight() const = 0;
  // Text metrics in `font` (0 = the default UI font, 1 = the display's font 1).
  virtual int TextWidth(std::string_view text, int font = 0) const = 0;
  virtual int TextHeight(std::string_view text, int font = 0) const = 0;

  // The drawing bracket around owner drawing of `window` (clip = the region to draw).
  // Inside a backend's paint it does nothing; outside, drawing goes to the window's retained
  // surface and is shown at EndDraw.
  virtual void BeginDraw(NativeWindow window, const Region& clip) = 0;
  virtual void EndDraw(NativeWindow window) = 0;

  virtual void Line(NativeWindow window, int x1, int y1, int x2, int y2, const Palette& palette,
                    int width = 1) = 0;
  // A filled rectangle draws its outline in the foreground at the line width and its interior
  // in the background (PTN_SOLID_FILL) or foreground (other patterns).
  virtual void Rectangle(NativeWindow window, const Region& region, const Palette& palette,
                         int lineWidth = 1, bool fill = false) = 0;
  virtual void Text(NativeWindow window, int x, int y, std::string_view text, const Palette& palette,
                    bool fill = false, bool exclusiveOr = false, int font = 0) = 0;
  virtual void Bitmap(NativeWindow window, int x, int y, const KitBitmap& bitmap) = 0;
};

// Native drawing in RGB, for the code that draws outside the kit's palettes.
struct FontSpec {
  std::string family = "MS Sans Serif";  // mapped by the backend to an installed family
  int height = 10;                       // pixels
  int weight = 400;                      // 400 normal, 700 bold
  bool italic = false;
  bool operator==(const FontSpec&) const = default;
};

// Win32 hatch styles used by the console.
inline constexpr int HATCH_FDIAGONAL = 2;
inline constexpr int HATCH_BDIAGONAL = 3;
inline constexpr int HATCH_DIAGCROSS = 5;

// Text placement flags of DrawText.
inline constexpr std::uint32_t DT_LEFT = 0x0000;
inline constexpr std::uint32_t DT_CENTER = 0x0001;
inline constexpr std::uint32_t DT_VCENTER = 0x0004;
inline constexpr std::uint32_t DT_SINGLELINE = 0x0020;

class Dc {
 public:
  virtual ~Dc() = default;

  virtual void FillRect(const Region& region, Rgb color) = 0;
  virtual void HatchRect(const Region& region, int hatchStyle, Rgb color) = 0;
  virtual void Line(int x1, int y1, int x2, int y2, Rgb color, int width = 1) = 0;
  virtual void SetFont(const FontSpec& font) = 0;
  // opaque: fill the text's cell with `background` first.
  virtual void TextOut(int x, int y, std::string_view text, Rgb color, bool opaque = false,
                       Rgb background = {}) = 0;
  virtual void DrawText(const Region& region, std::string_view text, std::uint32_t format, Rgb color) = 0;
  virtual int TextExtent(std::string_view text) const = 0;  // width in the current font
  virtual int TextHeight() const = 0;
  // A program bitmap resource (by number or name) at full size, or cut to maxWidth x maxHeight.
  virtual void DrawResource(int x, int y, std::string_view resource, int maxWidth = 0, int maxHeight = 0) = 0;
};

}  // namespace kit
