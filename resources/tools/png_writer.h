// Writes a kit bitmap as a PNG file (RGBA; clear pixels transparent) for people to look at.
#pragma once

#include <string>

#include "platform/kit/bitmap.h"

namespace resources {

bool WritePng(const kit::KitBitmap& bitmap, const std::string& path);

}  // namespace resources
