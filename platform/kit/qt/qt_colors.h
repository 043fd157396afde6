// Conversions between the kit's colours, bitmaps and fonts and Qt's.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <cstdint>

#include "platform/kit/bitmap.h"
#include "platform/kit/display.h"
#include "platform/kit/types.h"

namespace kit::qt {

QColor ToQColor(Rgb rgb);
// One of the kit's 16 logical colours.
QColor LogicalColor(std::uint32_t index);
// Colour bytes are logical colours; BITMAP_TRANSPARENT pixels stay transparent.
QImage ToImage(const KitBitmap& bitmap);
QIcon ToIcon(const KitBitmap& bitmap);
// The installed family that stands in for a font the console names ("MS Sans Serif", "Arial").
QString FamilyFor(const std::string& family);
QFont ToQFont(const FontSpec& spec);
// The display's fonts: 0 the default UI font, 1 the smaller font of graphs and labels.
QFont DisplayFont(int font);

}  // namespace kit::qt
