// The language module: the program's numbered strings, loaded from the shared library
// language.dll and read by number into a caller's buffer of a given size.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/kit/language_abi.h"

namespace kit {

class LanguageModule {
 public:
  // Loads the library (a path, e.g. the program directory + "/language.dll"). Null with a
  // reason when the file is missing or does not export the table.
  static std::unique_ptr<LanguageModule> Load(const std::string& path, std::string* error = nullptr);
  LanguageModule(const LanguageModule&) = delete;
  LanguageModule& operator=(const LanguageModule&) = delete;
  ~LanguageModule();

  // String `number` cut to at most maxBytes bytes, never in the middle of a UTF-8 character;
  // a missing string gives an empty text.
  std::string String(std::uint32_t number, int maxBytes = 127) const;
  std::span<const LanguageStringEntry> Table() const { return table_; }

 private:
  LanguageModule(void* library, std::span<const LanguageStringEntry> table);
  const char* Find(std::uint32_t number) const;

  void* library_ = nullptr;  // dlopen handle, closed in the destructor
  std::span<const LanguageStringEntry> table_;
};

// Length of the longest prefix of `text` of at most maxBytes bytes that does not cut a UTF-8
// character.
std::size_t Utf8Prefix(std::string_view text, std::size_t maxBytes);

}  // namespace kit
