// Palettes and palette maps: how an object's text and fills are coloured.
#pragma once

#include <cstdint>

namespace kit {

// Ten values in the kit's order. The graphics backends use fill pattern, foreground and
// background; the others are kept as given.
struct Palette {
  std::uint32_t fillCharacter = 0;
  std::uint32_t colorAttribute = 0;
  std::uint32_t monoAttribute = 0;
  std::uint32_t fillPattern = 0;
  std::uint32_t foreground = 0;
  std::uint32_t background = 0;
  std::uint32_t bwForeground = 0;
  std::uint32_t bwBackground = 0;
  std::uint32_t grayForeground = 0;
  std::uint32_t grayBackground = 0;
};

// Fill patterns the backends know.
inline constexpr std::uint32_t PTN_SOLID_FILL = 1;      // interior in the background colour
inline constexpr std::uint32_t PTN_INTERLEAVE_FILL = 9;  // interior in the foreground colour
inline constexpr std::uint32_t PTN_SYMBOL_FILL = 12;    // interior in the foreground colour

// Background 255: keep the parent's background.
inline constexpr std::uint32_t BACKGROUND_UNCHANGED = 255;

// One entry of a palette map: the palette for objects of one kind (search id).
struct PaletteMapEntry {
  std::uint32_t objectKind = 0;
  Palette palette;
};

// A palette map is an array of entries ended by an entry of kind PALETTE_MAP_END.
inline constexpr std::uint32_t PALETTE_MAP_END = 0xFFFF;

// The palette a map gives objects of a kind, or null when the map has none for it.
inline const Palette* FindPalette(const PaletteMapEntry* map, std::uint32_t objectKind) {
  for (; map != nullptr && map->objectKind != PALETTE_MAP_END; ++map) {
    if (map->objectKind == objectKind) return &map->palette;
  }
  return nullptr;
}

}  // namespace kit
