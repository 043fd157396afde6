// Bitmaps of the screen file: one colour byte a pixel (an index of the 16 logical colours).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kit {

inline constexpr std::uint8_t BITMAP_TRANSPARENT = 0xFF;
// A damaged file must not make the loader allocate without bound.
inline constexpr std::size_t BITMAP_MAX_PIXELS = 1024 * 1024;

struct KitBitmap {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::vector<std::uint8_t> pixels;  // row by row, width * height bytes

  bool Empty() const { return width == 0 || height == 0; }
  std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  bool operator==(const KitBitmap&) const = default;
};

// The storage form: u16 width, u16 height (little-endian), then width * height colour bytes.
// This is also the data of information request 264. Answers nothing for a short or oversized array.
std::optional<KitBitmap> DecodeBitmap(std::span<const std::uint8_t> bytes);

}  // namespace kit
