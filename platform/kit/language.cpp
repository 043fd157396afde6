#include "platform/kit/language.h"

#include <algorithm>

#include "platform/system/module.h"

namespace kit {

std::size_t Utf8Prefix(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  std::size_t end = maxBytes;
  // Step back over continuation bytes so that the cut falls before a character's first byte.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

std::unique_ptr<LanguageModule> LanguageModule::Load(const std::string& path, std::string* error) {
  HMODULE library = LoadLibrary(path.c_str());
  if (library == nullptr) {
    if (error != nullptr) *error = "cannot load " + path;
    return nullptr;
  }
  // Through void*: the library's symbol has its own function type, not FARPROC's.
  auto table = reinterpret_cast<LanguageTableFunction>(
      reinterpret_cast<void*>(GetProcAddress(library, LANGUAGE_TABLE_SYMBOL)));
  if (table == nullptr) {
    FreeLibrary(library);
    if (error != nullptr) *error = path + " exports no string table";
    return nullptr;
  }
  std::uint32_t count = 0;
  const LanguageStringEntry* entries = table(&count);
  if (entries == nullptr) count = 0;
  return std::unique_ptr<LanguageModule>(new LanguageModule(library, {entries, count}));
}

LanguageModule::LanguageModule(void* library, std::span<const LanguageStringEntry> table)
    : library_(library), table_(table) {}

LanguageModule::~LanguageModule() {
  if (library_ != nullptr) FreeLibrary(static_cast<HMODULE>(library_));
}

const char* LanguageModule::Find(std::uint32_t number) const {
  // The table is sorted by number; a table that is not still works, only slower.
  auto at = std::lower_bound(table_.begin(), table_.end(), number,
                             [](const LanguageStringEntry& entry, std::uint32_t n) { return entry.number < n; });
  if (at != table_.end() && at->number == number) return at->text;
  for (const LanguageStringEntry& entry : table_) {
    if (entry.number == number) return entry.text;
  }
  return nullptr;
}

std::string LanguageModule::String(std::uint32_t number, int maxBytes) const {
  const char* text = Find(number);
  if (text == nullptr || maxBytes <= 0) return {};
  const std::string_view found(text);
  return std::string(found.substr(0, Utf8Prefix(found, static_cast<std::size_t>(maxBytes))));
}

}  // namespace kit
