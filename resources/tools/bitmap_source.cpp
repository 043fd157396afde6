/*
 * Compiles a small text language into palette bitmaps. ParseBitmapSource reads the source line by
 * line. A header line "bitmap <name> [first..last] <width> <height>" opens a block, and each
 * following line is stored as a command. At "end", the stored commands are drawn once for each
 * number in the range, each time onto a fresh canvas filled with BITMAP_TRANSPARENT. Tokenize
 * splits the lines, Int and Color check arguments, Draw dispatches each command to the Canvas
 * primitives, and Substitute puts the number into names and texts.
 */
#include "resources/tools/bitmap_source.h"

#include <charconv>
#include <cstdlib>
#include <map>
#include <optional>

namespace resources {

namespace {

// A 5x7 font: seven rows of five columns, '#' set.
const std::map<char, const char*>& Font() {
  // Each glyph string holds 35 characters, read row by row with five per row; Text indexes it as
  // row * 5 + col.
  static const std::map<char, const char*> glyphs = {
      {'0', ".###.#...##..###.#.###..##...#.###."}, {'1', "..#...##....#....#....#....#...###."},
      {'2', ".###.#...#....#...#...#...#...#####"}, {'3', "#####...#...#.....#.....##...#.###."},
      {'4', "...#...##..#.#.#..#.#####...#....#."}, {'5', "######....####.....#....##...#.###."},
      {'6', "..##..#...#....####.#...##...#.###."}, {'7', "#####....#...#...#...#....#....#..."},
      {'8', ".###.#...##...#.###.#...##...#.###."}, {'9', ".###.#...##...#.####....#...#..##.."},
      {'A', ".###.#...##...#######...##...##...#"}, {'B', "####.#...##...#####.#...##...#####."},
      {'C', ".###.#...##....#....#....#...#.###."}, {'D', "###..#..#.#...##...##...##..#.###.."},
      {'E', "######....#....####.#....#....#####"}, {'F', "######....#....####.#....#....#...."},
      {'G', ".###.#...##....#.####...##...#.####"}, {'H', "#...##...##...#######...##...##...#"},
      {'I', ".###...#....#....#....#....#...###."}, {'J', "..###...#....#....#....##..#..##..."},
      {'K', "#...##..#.#.#..##...#.#..#..#.#...#"}, {'L', "#....#....#....#....#....#....#####"},
      {'M', "#...###.###.#.##...##...##...##...#"}, {'N', "#...##...###..##.#.##..###...##...#"},
      {'O', ".###.#...##...##...##...##...#.###."}, {'P', "####.#...##...#####.#....#....#...."},
      {'Q', ".###.#...##...##...##.#.##..#..##.#"}, {'R', "####.#...##...#####.#.#..#..#.#...#"},
      {'S', ".#####....#.....###.....#....#####."}, {'T', "#####..#....#....#....#....#....#.."},
      {'U', "#...##...##...##...##...##...#.###."}, {'V', "#...##...##...##...##...#.#.#...#.."},
      {'W', "#...##...##...##.#.##.#.##.#.#.#.#."}, {'X', "#...##...#.#.#...#...#.#.#...##...#"},
      {'Y', "#...##...#.#.#...#....#....#....#.."}, {'Z', "#####....#...#...#...#...#....#####"},
      {'-', "...............#####..............."},   {'+', ".......#....#..#####..#....#......."},
      {'.', "..............................##..."}, {'/', "....#....#...#...#...#...#....#...."},
      {'%', "##...##..#...#...#...#...#..##...##"}, {'?', ".###.#...#....#...#...#.........#.."},
      {'!', "..#....#....#....#....#.........#.."}, {':', ".......##...##........##...##......"},
      {' ', "..................................."},
  };
  return glyphs;
}

struct Canvas {
  kit::KitBitmap bitmap;
  void Set(int x, int y, std::uint8_t color) {
    // Every primitive draws through Set, so shapes may reach past the edges and are clipped pixel
    // by pixel.
    if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) return;
    bitmap.pixels[static_cast<std::size_t>(y) * bitmap.width + x] = color;
  }
  void Box(int x, int y, int w, int h, std::uint8_t color) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) Set(i, j, color);
  }
  // Draws only the outline: the top and bottom rows, then the left and right columns, with the
  // corners written twice.
  void Rect(int x, int y, int w, int h, std::uint8_t color) {
    for (int i = x; i < x + w; ++i) {
      Set(i, y, color);
      Set(i, y + h - 1, color);
    }
    for (int j = y; j < y + h; ++j) {
      Set(x, j, color);
      Set(x + w - 1, j, color);
    }
  }
  void Line(int x1, int y1, int x2, int y2, std::uint8_t color) {
    // Integer line stepping with dy kept negative. For example, (0,0) to (3,1) starts with error 2
    // and sets (0,0), (1,0), (2,1) and (3,1), both endpoints included.
    const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
      Set(x1, y1, color);
      if (x1 == x2 && y1 == y2) break;
      const int twice = 2 * error;
      if (twice >= dy) {
        error += dy;
        x1 += sx;
      }
      if (twice <= dx) {
        error += dx;
        y1 += sy;
      }
    }
  }
  void Circle(int cx, int cy, int r, std::uint8_t color, bool filled) {
    for (int y = -r; y <= r; ++y) {
      for (int x = -r; x <= r; ++x) {
        const int d = x * x + y * y;
        // The band of width r around r*r rounds the edge. For r = 2 the ring takes squared
        // distances 2 to 6: it includes (1,1) and (0,2) but not (0,1) or (2,2), and the disc also
        // fills the centre and (0,1).
        if (filled ? d <= r * r + r : (d <= r * r + r && d >= r * r - r)) Set(cx + x, cy + y, color);
      }
    }
  }
  bool Text(int x, int y, std::uint8_t color, std::string_view text) {
    for (char c : text) {
      // Lower-case letters are drawn with the upper-case glyphs. Any other character that is not
      // in the font stops the text and returns false, leaving the characters before it already
      // drawn.
      auto glyph = Font().find(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
      if (glyph == Font().end()) return false;
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
          if (glyph->second[row * 5 + col] == '#') Set(x + col, y + row, color);
      x += 6;
    }
    return true;
  }
};

struct Token {
  std::string text;
  bool quoted = false;
};

std::vector<Token> Tokenize(std::string_view line) {
  std::vector<Token> tokens;
  std::size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ' || line[at] == '\t' || line[at] == '\r') {
      ++at;
    } else if (line[at] == '#' && (at + 1 == line.size() || line[at + 1] == ' ' || line[at + 1] == '\t')) {
      break;  // "# comment"; "#103" is a name
    } else if (line[at] == '"') {
      // A quote with no closing quote runs to the end of the line. Text right after a closing
      // quote starts a new token, so "ab"cd gives ab and cd.
      const std::size_t end = line.find('"', at + 1);
      const std::size_t stop = end == std::string_view::npos ? line.size() : end;
      tokens.push_back({std::string(line.substr(at + 1, stop - at - 1)), true});
      at = stop + 1;
    } else {
      const std::size_t start = at;
      while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') ++at;
      tokens.push_back({std::string(line.substr(start, at - start)), false});
    }
  }
  return tokens;
}

std::optional<int> Int(const Token& token) {
  int value = 0;
  auto [end, error] = std::from_chars(token.text.data(), token.text.data() + token.text.size(), value);
  // The whole token must be digits with an optional leading minus. Quoted tokens never count as
  // numbers, so a quoted 5 is rejected.
  if (token.quoted || error != std::errc() || end != token.text.data() + token.text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint8_t> Color(const Token& token) {
  // Colours are palette indices 0 to 15, or the word clear for a transparent pixel.
  if (token.text == "clear") return kit::BITMAP_TRANSPARENT;
  auto value = Int(token);
  if (!value || *value < 0 || *value > 15) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

std::string Substitute(std::string text, int number) {
  // Only the first %d is replaced; a text without one is returned unchanged.
  const std::size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(number));
  return text;
}

// One "bitmap ... end" block with its numbers substituted.
bool Draw(const std::vector<std::vector<Token>>& commands, int number, Canvas& canvas, std::string& error) {
  for (const auto& command : commands) {
    const std::string& verb = command[0].text;
    std::vector<int> numbers;
    std::optional<std::uint8_t> color;
    auto args = [&](std::size_t count) {
      // A command has count + 2 tokens: the verb, count numbers and a trailing colour. The colour
      // is parsed only when all the numbers are valid.
      if (command.size() != count + 2) return false;
      numbers.clear();
      for (std::size_t i = 1; i <= count; ++i) {
        auto value = Int(command[i]);
        if (!value) return false;
        numbers.push_back(*value);
      }
      color = Color(command[count + 1]);
      return color.has_value();
    };
    if (verb == "fill" && command.size() == 2 && (color = Color(command[1]))) {
      canvas.Box(0, 0, canvas.bitmap.width, canvas.bitmap.height, *color);
    } else if (verb == "box" && args(4)) {
      canvas.Box(numbers[0], numbers[1], numbers[2], numbers[3], *color);
    } else if (verb == "rect" && args(4)) {
      canvas.Rect(numbers[0], numbers[1], numbers[2], numbers[3], *color);
    } else if (verb == "line" && args(4)) {
      canvas.Line(numbers[0], numbers[1], numbers[2], numbers[3], *color);
    } else if ((verb == "disc" || verb == "ring") && args(3)) {
      canvas.Circle(numbers[0], numbers[1], numbers[2], *color, verb == "disc");
    } else if (verb == "text" && command.size() == 5 && command[4].quoted) {
      auto x = Int(command[1]), y = Int(command[2]);
      color = Color(command[3]);
      if (!x || !y || !color) {
        error = "text needs x y colour \"text\"";
        return false;
      }
      if (!canvas.Text(*x, *y, *color, Substitute(command[4].text, number))) {
        error = "text has a character the font lacks";
        return false;
      }
    } else {
      error = "bad command \"" + verb + "\"";
      return false;
    }
  }
  return true;
}

}  // namespace

bool ParseBitmapSource(std::string_view text, std::vector<kit::NamedBitmap>& bitmaps, std::string& error) {
  bitmaps.clear();
  int lineNumber = 0;
  int blockLine = 0;
  bool open = false;
  std::string name;
  int first = 0, last = 0, width = 0, height = 0;
  std::vector<std::vector<Token>> commands;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t newline = text.find('\n');
    const auto tokens = Tokenize(text.substr(0, newline));
    // A final line without a newline is taken whole; a '\r' before a newline is dropped by
    // Tokenize as whitespace.
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    if (tokens.empty()) continue;
    auto fail = [&](const std::string& reason) {
      error = "line " + std::to_string(lineNumber) + ": " + reason;
      return false;
    };
    if (!open) {
      if (tokens[0].text != "bitmap" || (tokens.size() != 4 && tokens.size() != 5)) {
        return fail("expected: bitmap <name> [first..last] <width> <height>");
      }
      name = tokens[1].text;
      first = last = 0;
      std::size_t at = 2;
      if (tokens.size() == 5) {
        const std::string& range = tokens[2].text;
        const std::size_t dots = range.find("..");
        // A range needs a %d in the name. For example, "icon%d 1..3 8 8" yields icon1, icon2 and
        // icon3.
        if (dots == std::string::npos || name.find("%d") == std::string::npos) return fail("bad number range");
        // atoi stops at the first non-digit and gives 0 when there are no digits, so only first >
        // last is rejected here.
        first = std::atoi(range.substr(0, dots).c_str());
        last = std::atoi(range.substr(dots + 2).c_str());
        if (first > last) return fail("bad number range");
        at = 3;
      }
      auto w = Int(tokens[at]), h = Int(tokens[at + 1]);
      // Sizes are limited to 1..1024, which also keeps the later casts to 16-bit width and height
      // exact.
      if (!w || !h || *w <= 0 || *h <= 0 || *w > 1024 || *h > 1024) return fail("bad size");
      width = *w;
      height = *h;
      commands.clear();
      blockLine = lineNumber;
      open = true;
      continue;
    }
    // A line whose first word is end closes the block whatever follows it. Every other line is
    // stored unchecked and is only validated when drawn.
    if (tokens[0].text != "end") {
      commands.push_back(tokens);
      continue;
    }
    open = false;
    // Without a range, first and last are 0, so the block is drawn once with number 0.
    for (int number = first; number <= last; ++number) {
      Canvas canvas;
      canvas.bitmap.width = static_cast<std::uint16_t>(width);
      canvas.bitmap.height = static_cast<std::uint16_t>(height);
      canvas.bitmap.pixels.assign(static_cast<std::size_t>(width) * height, kit::BITMAP_TRANSPARENT);
      std::string reason;
      if (!Draw(commands, number, canvas, reason)) {
        // Drawing errors name the block's header line, since the commands are checked only now.
        error = "bitmap at line " + std::to_string(blockLine) + ": " + reason;
        return false;
      }
      const std::string full = Substitute(name, number);
      for (const kit::NamedBitmap& known : bitmaps) {
        // Names must be unique across all blocks, and this error carries the line of the end.
        // Bitmaps already made stay in the output vector when parsing fails.
        if (known.name == full) return fail("bitmap " + full + " defined twice");
      }
      bitmaps.push_back({full, std::move(canvas.bitmap)});
    }
  }
  if (open) {
    error = "bitmap " + name + " has no \"end\"";
    return false;
  }
  return true;
}

}  // namespace resources
