// Writing the packed screen file (screen_format.h): the resource tool builds raidscrn.dat with
// it at build time; the programs only read the file.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/kit/bitmap.h"
#include "platform/kit/screen_format.h"

namespace kit {

std::vector<std::uint8_t> PackScreenFile(const ScreenFileContents& contents);
// A bitmap in its storage form (bitmap.h).
std::vector<std::uint8_t> EncodeBitmap(const KitBitmap& bitmap);

}  // namespace kit
