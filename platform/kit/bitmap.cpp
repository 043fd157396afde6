/*
 * Turns the stored bitmap bytes into a KitBitmap, answering nothing when the header or pixel data
 * falls short or is oversized.
 */
#include "platform/kit/bitmap.h"

namespace kit {

std::optional<KitBitmap> DecodeBitmap(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) return std::nullopt;
  KitBitmap bitmap;
  bitmap.width = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
  bitmap.height = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
  // Multiplied in size_t so 65535 * 65535 cannot overflow int.
  const std::size_t pixels = static_cast<std::size_t>(bitmap.width) * bitmap.height;
  if (pixels > BITMAP_MAX_PIXELS || bytes.size() - 4 < pixels) return std::nullopt;
  bitmap.pixels.assign(bytes.begin() + 4, bytes.begin() + 4 + static_cast<std::ptrdiff_t>(pixels));
  return bitmap;
}

}  // namespace kit
