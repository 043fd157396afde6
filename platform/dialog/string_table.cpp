/*
 * Numbered texts kept in an ordered map filled once at construction; Get copies a found text out.
 */
#include "platform/dialog/string_table.h"

namespace dlgfw {

StringTable::StringTable(std::initializer_list<std::pair<const std::uint32_t, std::string>> entries)
    : entries_(entries) {}

std::string StringTable::Get(std::uint32_t id) const {
    auto it = entries_.find(id);
    return it == entries_.end() ? std::string() : it->second;
}

}  // namespace dlgfw
