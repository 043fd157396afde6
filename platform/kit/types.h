// Small value types shared by every part of the kit: native window ids, regions, colours.
#pragma once

#include <cstdint>

namespace kit {

// Identity of an object's native window. The core hands out a unique non-zero id per window
// object; backends map it to their own widgets. 0 means "none".
using NativeWindow = std::uintptr_t;

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

// Left, top, right, bottom, all inclusive, as the window objects store their positions.
struct Region {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
  bool Contains(Point p) const { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }
  bool operator==(const Region&) const = default;
};

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

// A Win32 COLORREF (0x00BBGGRR) as the drawing code of the console spells its colours.
constexpr Rgb FromColorRef(std::uint32_t colorRef) {
  return Rgb{static_cast<std::uint8_t>(colorRef & 0xFF), static_cast<std::uint8_t>((colorRef >> 8) & 0xFF),
             static_cast<std::uint8_t>((colorRef >> 16) & 0xFF)};
}

// The kit's 16 logical colours in the standard text-mode order.
constexpr Rgb StandardColor(int index) {
  constexpr Rgb table[16] = {
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0x80}, {0x00, 0x80, 0x00}, {0x00, 0x80, 0x80},
      {0x80, 0x00, 0x00}, {0x80, 0x00, 0x80}, {0x80, 0x80, 0x00}, {0xC0, 0xC0, 0xC0},
      {0x80, 0x80, 0x80}, {0x00, 0x00, 0xFF}, {0x00, 0xFF, 0x00}, {0x00, 0xFF, 0xFF},
      {0xFF, 0x00, 0x00}, {0xFF, 0x00, 0xFF}, {0xFF, 0xFF, 0x00}, {0xFF, 0xFF, 0xFF}};
  return table[index & 0x0F];
}

// Logical colour numbers used by the console's drawing.
enum LogicalColor : int {
  kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4, kMagenta = 5, kBrown = 6, kLightGray = 7,
  kDarkGray = 8, kLightBlue = 9, kLightGreen = 10, kLightCyan = 11, kLightRed = 12,
  kLightMagenta = 13, kYellow = 14, kWhite = 15,
};

}  // namespace kit
