// What language.dll exports: its numbered strings (UTF-8), sorted by number.
#pragma once

#include <cstdint>

namespace kit {

struct LanguageStringEntry {
  std::uint32_t number;
  const char* text;
};

// Name of the exported C function: const LanguageStringEntry* fn(std::uint32_t* count).
inline constexpr const char* LANGUAGE_TABLE_SYMBOL = "raidsuite_language_table";
using LanguageTableFunction = const LanguageStringEntry* (*)(std::uint32_t* count);

}  // namespace kit
