/*
 * Reads the packed screen file through a little-endian cursor that checks the remaining length
 * before every read. After matching the magic, UnpackScreenFile checks the version and the two
 * counts, then reads each window's object tree recursively and each named bitmap. A read that
 * would run past the end fails, and the bytes must end exactly after the last bitmap.
 */
#include "platform/kit/screen_format.h"

#include <cstring>

namespace kit {

namespace {

// Deeper nesting than any window needs means a damaged file.
constexpr int kMaxDepth = 16;

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool U16(std::uint16_t& value) {
    if (!Has(2)) return false;
    // Low byte first: bytes 34 12 give 0x1234.
    value = static_cast<std::uint16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
    at_ += 2;
    return true;
  }
  bool U32(std::uint32_t& value) {
    if (!Has(4)) return false;
    value = 0;
    // Built from the last byte down, so bytes 78 56 34 12 give 0x12345678.
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes_[at_ + static_cast<std::size_t>(i)];
    at_ += 4;
    return true;
  }
  bool I32(std::int32_t& value) {
    std::uint32_t raw = 0;
    if (!U32(raw)) return false;
    // Two's complement: bytes FF FF FF FF give -1.
    value = static_cast<std::int32_t>(raw);
    return true;
  }
  bool String(std::string& text) {
    std::uint16_t length = 0;
    // A length larger than what is left fails before any byte is copied.
    if (!U16(length) || !Has(length)) return false;
    text.assign(reinterpret_cast<const char*>(bytes_.data() + at_), length);
    at_ += length;
    return true;
  }
  bool Bitmap(KitBitmap& bitmap) {
    std::optional<KitBitmap> decoded = DecodeBitmap(bytes_.subspan(at_));
    if (!decoded) return false;
    // The storage form is a 4-byte size header followed by the pixels, so the cursor moves past
    // exactly the bytes DecodeBitmap used.
    at_ += 4 + decoded->pixels.size();
    bitmap = std::move(*decoded);
    return true;
  }
  bool Object(ObjectDefinition& object, int depth) {
    // A window is depth 0, so at most 17 levels of objects are read.
    if (depth > kMaxDepth) return false;
    std::uint16_t children = 0;
    // The field order must match Writer::Object in screen_pack.cpp field for field.
    if (!(U32(object.classId) && String(object.name) && String(object.text) && I32(object.region.left) &&
          I32(object.region.top) && I32(object.region.right) && I32(object.region.bottom) && I32(object.value) &&
          I32(object.numberId) && U32(object.objectFlags) && U32(object.advancedFlags) && U32(object.classFlags) &&
          U32(object.status) && I32(object.maxLength) && I32(object.helpContext) && String(object.bitmap) &&
          String(object.userFunction) && U16(children))) {
      return false;
    }
    object.children.resize(children);
    for (ObjectDefinition& child : object.children) {
      if (!Object(child, depth + 1)) return false;
    }
    return true;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  // at_ never passes the size, so the subtraction cannot wrap.
  bool Has(std::size_t count) const { return bytes_.size() - at_ >= count; }
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace

bool UnpackScreenFile(std::span<const std::uint8_t> bytes, ScreenFileContents& contents, std::string& error) {
  // Cleared first; after a failure it holds the windows and bitmaps read before the damage.
  contents = {};
  if (bytes.size() < sizeof SCREEN_FILE_MAGIC || std::memcmp(bytes.data(), SCREEN_FILE_MAGIC, sizeof SCREEN_FILE_MAGIC) != 0) {
    error = "not a screen file";
    return false;
  }
  // The cursor's offsets count from just after the magic.
  Reader reader(bytes.subspan(sizeof SCREEN_FILE_MAGIC));
  std::uint32_t version = 0, windows = 0, bitmaps = 0;
  if (!reader.U32(version) || version != SCREEN_FILE_VERSION) {
    error = "unsupported screen file version";
    return false;
  }
  if (!reader.U32(windows) || !reader.U32(bitmaps)) {
    error = "screen file header cut short";
    return false;
  }
  for (std::uint32_t i = 0; i < windows; ++i) {
    ObjectDefinition window;
    if (!reader.Object(window, 0)) {
      error = "window " + std::to_string(i) + " is damaged";
      return false;
    }
    contents.windows.push_back(std::move(window));
  }
  for (std::uint32_t i = 0; i < bitmaps; ++i) {
    NamedBitmap bitmap;
    if (!reader.String(bitmap.name)) {
      error = "bitmap " + std::to_string(i) + " is damaged";
      return false;
    }
    if (!reader.Bitmap(bitmap.bitmap)) {
      error = "bitmap \"" + bitmap.name + "\" is damaged";
      return false;
    }
    contents.bitmaps.push_back(std::move(bitmap));
  }
  // Extra bytes mean the counts and the content disagree, which is treated as damage.
  if (!reader.AtEnd()) {
    error = "trailing bytes after the last bitmap";
    return false;
  }
  return true;
}

}  // namespace kit
