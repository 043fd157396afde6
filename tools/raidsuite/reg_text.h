// Registry paths and values as the reg tool writes them on the command line and on screen.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/system/registry.h"

namespace rs::tool {

// "HKLM\SOFTWARE\X" or "HKEY_LOCAL_MACHINE\SOFTWARE\X" (also with '/') -> "SOFTWARE\X";
// nullopt for other roots or an empty path.
std::optional<std::string> parse_key_path(const std::string& text);

// "REG_SZ" ... -> the type number; nullopt when unknown.
std::optional<DWORD> parse_type(const std::string& text);
std::string type_name(DWORD type);

// Data as reg takes it: text for strings, decimal or 0x-hex for REG_DWORD, hex digits for
// REG_BINARY and REG_NONE, strings joined by separator for REG_MULTI_SZ. nullopt when invalid.
std::optional<std::vector<BYTE>> encode_data(DWORD type, const std::string& data, const std::string& separator);
// Data as reg query shows it.
std::string display_data(DWORD type, const std::vector<BYTE>& data);

}  // namespace rs::tool
