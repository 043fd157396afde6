#include "resources/tools/png_writer.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

#include "platform/kit/types.h"

namespace resources {

namespace {

void Put32(std::vector<unsigned char>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>((value >> shift) & 0xFF));
}

void Chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
  Put32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  Put32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

bool WritePng(const kit::KitBitmap& bitmap, const std::string& path) {
  std::vector<unsigned char> raw;
  for (int y = 0; y < bitmap.height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < bitmap.width; ++x) {
      const std::uint8_t index = bitmap.At(x, y);
      const kit::Rgb color = kit::StandardColor(index);
      raw.insert(raw.end(), {color.red, color.green, color.blue,
                             static_cast<unsigned char>(index == kit::BITMAP_TRANSPARENT ? 0 : 255)});
    }
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> packed(size);
  if (compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return false;
  packed.resize(size);

  std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> header;
  Put32(header, bitmap.width);
  Put32(header, bitmap.height);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
  Chunk(file, "IHDR", header);
  Chunk(file, "IDAT", packed);
  Chunk(file, "IEND", {});

  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  return std::fclose(out) == 0 && written;
}

}  // namespace resources
