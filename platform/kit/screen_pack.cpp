/*
 * Writes the packed screen file in the order and byte layout that UnpackScreenFile reads: the
 * magic, the version, the window and bitmap counts, each window's object tree depth first, then
 * each bitmap's name followed by its storage form. Writer appends little-endian integers and
 * length-prefixed strings to one growing byte vector, whose contents PackScreenFile returns.
 */
#include "platform/kit/screen_pack.h"

#include <algorithm>
#include <string>

namespace kit {

namespace {

class Writer {
 public:
  void U16(std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    // Low byte first: 0x1234 becomes 34 12.
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  void U32(std::uint32_t value) {
    // Shifts of 0, 8, 16 and 24 write the low byte first.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
  }
  void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
  void String(const std::string& text) {
    // The length field has 16 bits, so text past 65535 bytes is cut off rather than written under
    // a wrong length.
    const std::size_t length = std::min<std::size_t>(text.size(), 0xFFFF);
    U16(static_cast<std::uint16_t>(length));
    bytes.insert(bytes.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
  }
  void Object(const ObjectDefinition& object) {
    U32(object.classId);
    String(object.name);
    String(object.text);
    I32(object.region.left);
    I32(object.region.top);
    I32(object.region.right);
    I32(object.region.bottom);
    I32(object.value);
    I32(object.numberId);
    U32(object.objectFlags);
    U32(object.advancedFlags);
    U32(object.classFlags);
    U32(object.status);
    I32(object.maxLength);
    I32(object.helpContext);
    String(object.bitmap);
    String(object.userFunction);
    // Each record is followed by its child count and then its children, which tells the reader
    // where each subtree ends.
    U16(static_cast<std::uint16_t>(object.children.size()));
    for (const ObjectDefinition& child : object.children) Object(child);
  }
  std::vector<std::uint8_t> bytes;
};

}  // namespace

std::vector<std::uint8_t> EncodeBitmap(const KitBitmap& bitmap) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(4 + bitmap.pixels.size());
  // Width and height take two bytes each, low byte first; the pixel bytes follow unchanged.
  bytes.push_back(static_cast<std::uint8_t>(bitmap.width & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(bitmap.width >> 8));
  bytes.push_back(static_cast<std::uint8_t>(bitmap.height & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(bitmap.height >> 8));
  bytes.insert(bytes.end(), bitmap.pixels.begin(), bitmap.pixels.end());
  return bytes;
}

std::vector<std::uint8_t> PackScreenFile(const ScreenFileContents& contents) {
  Writer writer;
  for (char c : SCREEN_FILE_MAGIC) writer.bytes.push_back(static_cast<std::uint8_t>(c));
  writer.U32(SCREEN_FILE_VERSION);
  // Both counts come before any content, as the reader needs them to know how many records follow.
  writer.U32(static_cast<std::uint32_t>(contents.windows.size()));
  writer.U32(static_cast<std::uint32_t>(contents.bitmaps.size()));
  for (const ObjectDefinition& window : contents.windows) writer.Object(window);
  for (const NamedBitmap& bitmap : contents.bitmaps) {
    writer.String(bitmap.name);
    const auto encoded = EncodeBitmap(bitmap.bitmap);
    writer.bytes.insert(writer.bytes.end(), encoded.begin(), encoded.end());
  }
  return std::move(writer.bytes);
}

}  // namespace kit
