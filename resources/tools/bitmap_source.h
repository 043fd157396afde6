// The readable bitmap source: small pictures described by drawing commands, rasterised at
// build time into the kit's one-byte-a-pixel bitmaps (an index of the 16 colours, 255 clear).
//
//   bitmap eye 24 24            # name, width, height ("# " starts a comment)
//     fill 7                    # the whole picture (a colour 0-15, or "clear")
//     box 2 2 20 20 15          # filled rectangle x y w h colour
//     rect 2 2 20 20 0          # rectangle outline
//     line 0 0 23 23 4          # line x1 y1 x2 y2 colour
//     disc 12 12 5 1            # filled circle cx cy r colour
//     ring 12 12 8 0            # circle outline
//     text 2 8 0 "RAID"         # 5x7 capitals and digits at x y in a colour
//   end
//
// "bitmap ARRAY%d 1..32 24 24" makes one bitmap per number, with %d in names and texts replaced.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/screen_format.h"

namespace resources {

// False with "line N: reason" on the first error.
bool ParseBitmapSource(std::string_view text, std::vector<kit::NamedBitmap>& bitmaps, std::string& error);

}  // namespace resources
