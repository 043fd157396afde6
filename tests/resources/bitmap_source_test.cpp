// The bitmap source: drawing commands become the pixels the screen file stores.
#include <gtest/gtest.h>

#include "resources/tools/bitmap_source.h"

using namespace kit;

namespace {

// Renders a bitmap as text, one line per row from the top, each line ending in '\n'. A pixel equal
// to BITMAP_TRANSPARENT shows as '.' and any other pixel as its hex digit, so a 6 by 4 bitmap
// gives four 6-character lines.
std::string Rows(const KitBitmap& bitmap) {
  std::string rows;
  for (int y = 0; y < bitmap.height; ++y) {
    for (int x = 0; x < bitmap.width; ++x) {
      const std::uint8_t pixel = bitmap.At(x, y);
      rows += pixel == BITMAP_TRANSPARENT ? '.' : "0123456789abcdef"[pixel];
    }
    rows += '\n';
  }
  return rows;
}

}  // namespace

// Commands apply in order, later ones painting over earlier ones. Pixel (1,1) takes 7 from the box
// and then 12, shown as 'c', from the line. The rect's colour 0 covers only the border, which
// leaves the box's 7 at (3,1) and (4,1).
TEST(BitmapSourceTest, CommandsPaintInOrderAndClearStaysTransparent) {
  std::vector<NamedBitmap> bitmaps;
  std::string error;
  ASSERT_TRUE(resources::ParseBitmapSource("# a test picture\n"
                                           "bitmap #103 6 4\n"
                                           "  fill clear\n"
                                           "  box 1 1 4 2 7\n"
                                           "  rect 0 0 6 4 0\n"
                                           "  line 1 1 4 2 12\n"
                                           "end\n",
                                           bitmaps, error))
      << error;
  ASSERT_EQ(bitmaps.size(), 1u);
  EXPECT_EQ(bitmaps[0].name, "#103");  // '#' starts a name, "# " a comment
  EXPECT_EQ(Rows(bitmaps[0].bitmap),
            "000000\n"
            "0cc770\n"
            "077cc0\n"
            "000000\n");
}

// A name with %d and the range 1..3 expands into ARRAY1, ARRAY2 and ARRAY3 in that order. The text
// command's "%d" takes each bitmap's own number, which is why the first two bitmaps differ.
TEST(BitmapSourceTest, ANumberedSeriesMakesOneBitmapPerNumberWithItsText) {
  std::vector<NamedBitmap> bitmaps;
  std::string error;
  ASSERT_TRUE(resources::ParseBitmapSource("bitmap ARRAY%d 1..3 7 7\n  text 0 0 1 \"%d\"\nend\n", bitmaps, error))
      << error;
  ASSERT_EQ(bitmaps.size(), 3u);
  EXPECT_EQ(bitmaps[2].name, "ARRAY3");
  EXPECT_EQ(Rows(bitmaps[0].bitmap).substr(0, 8), "..1....\n");  // the top of the glyph "1"
  EXPECT_NE(bitmaps[0].bitmap, bitmaps[1].bitmap);
}

TEST(BitmapSourceTest, AuthoringFaultsNameTheirLine) {
  struct Case {
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {"bitmap a 4 4\n  box 0 0 2 2 16\nend\n", "bitmap at line 1: bad command"},
      {"bitmap a 4 4\n  paint 0 0\nend\n", "bitmap at line 1: bad command \"paint\""},
      {"bitmap a 4 4\n  text 0 0 1 \"~\"\nend\n", "bitmap at line 1: text has a character"},
      {"bitmap a 0 4\nend\n", "line 1: bad size"},
      {"bitmap a 4 4\nend\nbitmap a 2 2\nend\n", "line 4: bitmap a defined twice"},
      {"bitmap b%d 3..1 4 4\nend\n", "line 1: bad number range"},
      {"box 0 0 1 1 1\n", "line 1: expected: bitmap"},
      {"bitmap a 4 4\n  fill 1\n", "bitmap a has no \"end\""},
  };
  for (const Case& c : cases) {
    std::vector<NamedBitmap> bitmaps;
    std::string error;
    EXPECT_FALSE(resources::ParseBitmapSource(c.source, bitmaps, error)) << c.source;
    // rfind with position 0 can match only at the start, so the check passes when the error begins
    // with the expected text, whatever detail follows.
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
  }
}
