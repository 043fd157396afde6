#pragma once
// A program's own numbered texts, as its resource script defines them.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

namespace dlgfw {

class StringTable {
public:
    StringTable() = default;
    StringTable(std::initializer_list<std::pair<const std::uint32_t, std::string>> entries);

    // The text of an entry; an unknown id gives an empty text, as a failed LoadString does.
    std::string Get(std::uint32_t id) const;

private:
    std::map<std::uint32_t, std::string> entries_;
};

}  // namespace dlgfw
