// The packed screen file: windows and bitmaps in one little-endian binary file.
//   magic "RSSCREEN", u32 format version (1), u32 window count, u32 bitmap count,
//   each window: its object tree (object record, u16 child count, children...),
//   each bitmap: name, then the bitmap in its storage form (bitmap.h).
// Object record: u32 class id, strings name and text (u16 length + bytes), i32 left, top,
// right, bottom, value, number id, u32 object flags, advanced flags, class flags, status,
// i32 max length, help context, strings bitmap and user function.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/kit/bitmap.h"
#include "platform/kit/object_definition.h"

namespace kit {

inline constexpr char SCREEN_FILE_MAGIC[8] = {'R', 'S', 'S', 'C', 'R', 'E', 'E', 'N'};
inline constexpr std::uint32_t SCREEN_FILE_VERSION = 1;

struct NamedBitmap {
  std::string name;
  KitBitmap bitmap;
  bool operator==(const NamedBitmap&) const = default;
};

struct ScreenFileContents {
  std::vector<ObjectDefinition> windows;
  std::vector<NamedBitmap> bitmaps;
  bool operator==(const ScreenFileContents&) const = default;
};

// False with a reason when the bytes are not a complete screen file of this format.
bool UnpackScreenFile(std::span<const std::uint8_t> bytes, ScreenFileContents& contents, std::string& error);

}  // namespace kit
