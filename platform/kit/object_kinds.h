// Object kinds ("search ids"): the ids of the object table, and the kit's own kinds for the
// classes that only code builds.
#pragma once

#include <cstdint>

namespace kit {

inline constexpr std::uint32_t ID_BORDER = 1;
inline constexpr std::uint32_t ID_BUTTON = 2;
inline constexpr std::uint32_t ID_DATE = 3;
inline constexpr std::uint32_t ID_ICON = 5;
inline constexpr std::uint32_t ID_MAXIMIZE_BUTTON = 7;
inline constexpr std::uint32_t ID_MINIMIZE_BUTTON = 8;
inline constexpr std::uint32_t ID_INTEGER = 9;          // code only
inline constexpr std::uint32_t ID_PROMPT = 11;
inline constexpr std::uint32_t ID_STRING = 13;
inline constexpr std::uint32_t ID_TEXT = 15;
inline constexpr std::uint32_t ID_TITLE = 17;
inline constexpr std::uint32_t ID_POP_UP_ITEM = 19;
inline constexpr std::uint32_t ID_BITMAP_STORAGE = 21;  // storage kind of the bitmap directory
inline constexpr std::uint32_t ID_GROUP = 23;
inline constexpr std::uint32_t ID_POP_UP_MENU = 1002;
inline constexpr std::uint32_t ID_PULL_DOWN_ITEM = 1003;
inline constexpr std::uint32_t ID_PULL_DOWN_MENU = 1004;
inline constexpr std::uint32_t ID_SCROLL_BAR = 1005;
inline constexpr std::uint32_t ID_SYSTEM_BUTTON = 1006;
inline constexpr std::uint32_t ID_WINDOW = 1007;
inline constexpr std::uint32_t ID_COMBO_BOX = 1008;
inline constexpr std::uint32_t ID_VT_LIST = 1010;
inline constexpr std::uint32_t ID_TOOL_BAR = 1012;      // code only
inline constexpr std::uint32_t ID_WINDOW_MANAGER = 1100;
inline constexpr std::uint32_t ID_CUSTOM = 2000;        // program classes that draw themselves (status bar)

}  // namespace kit
