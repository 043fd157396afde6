/*
 * Turns a kit bitmap into the bytes of an RGBA PNG and writes them to a file. WritePng maps each
 * pixel through the standard colours and starts every row with a filter byte. StoredZlib wraps
 * those rows in a zlib stream, and Chunk frames the signature's IHDR, IDAT and IEND chunks. The
 * whole file is built in memory before anything is written.
 */
#include "resources/tools/png_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "platform/kit/types.h"

namespace resources {

namespace {

// PNG needs CRC-32 per chunk and a zlib stream; stored (uncompressed) deflate blocks keep the
// writer free of a compression library, and the pictures are small.
std::uint32_t Crc32(const unsigned char* data, std::size_t size, std::uint32_t crc = 0) {
  // The table is built once, on the first call, by the static local initialiser.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // Inverting before and after means the default crc of 0 starts from all ones, and a previous
  // result can be passed in to continue it.
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Output is the zlib header, then stored blocks of at most 65535 bytes each, then the big-endian
// Adler-32 of the raw bytes.
std::vector<unsigned char> StoredZlib(const std::vector<unsigned char>& raw) {
  std::vector<unsigned char> out = {0x78, 0x01};
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  std::size_t at = 0;
  // A do-while still writes one empty final block for empty input. For example, 70000 bytes become
  // blocks of 65535 and 4465, and only the second is marked last.
  do {
    const std::size_t length = std::min<std::size_t>(raw.size() - at, 65535);
    const bool last = at + length == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<unsigned char>(length & 0xFF));
    out.push_back(static_cast<unsigned char>(length >> 8));
    // Stored blocks need the length's one's complement, low byte first, right after the length.
    out.push_back(static_cast<unsigned char>(~length & 0xFF));
    out.push_back(static_cast<unsigned char>((~length >> 8) & 0xFF));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
               raw.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  } while (at < raw.size());
  const std::uint32_t adler = (b << 16) | a;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>((adler >> shift) & 0xFF));
  return out;
}

void Put32(std::vector<unsigned char>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>((value >> shift) & 0xFF));
}

void Chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
  Put32(out, static_cast<std::uint32_t>(data.size()));
  // The CRC covers the type and data, but not the length.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  Put32(out, Crc32(out.data() + start, out.size() - start));
}

}  // namespace

bool WritePng(const kit::KitBitmap& bitmap, const std::string& path) {
  std::vector<unsigned char> raw;
  for (int y = 0; y < bitmap.height; ++y) {
    // A 24-pixel row takes 1 + 24 × 4 = 97 bytes.
    raw.push_back(0);  // no filter
    for (int x = 0; x < bitmap.width; ++x) {
      const std::uint8_t index = bitmap.At(x, y);
      const kit::Rgb color = kit::StandardColor(index);
      raw.insert(raw.end(), {color.red, color.green, color.blue,
                             static_cast<unsigned char>(index == kit::BITMAP_TRANSPARENT ? 0 : 255)});
    }
  }
  std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> header;
  Put32(header, bitmap.width);
  Put32(header, bitmap.height);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
  Chunk(file, "IHDR", header);
  Chunk(file, "IDAT", StoredZlib(raw));
  Chunk(file, "IEND", {});

  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  // The file is closed even after a short write, and a failed close also counts as failure.
  return std::fclose(out) == 0 && written;
}

}  // namespace resources
