/*
 * Converts between the reg tool's text and registry data. Key paths lose their HKLM root, and type
 * names map to numbers and back through one table. Values are encoded into the bytes the registry
 * stores and decoded again for display. display_data mirrors encode_data type by type, except that
 * it joins REG_MULTI_SZ strings with the two characters backslash and 0 rather than the separator
 * encode_data was given.
 */
#include "tools/raidsuite/reg_text.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/system/split.h"

namespace rs::tool {

std::optional<std::string> parse_key_path(const std::string& text) {
    std::string t = text;
    for (char& c : t) {
        if (c == '/') c = '\\';
    }
    // head is the text up to the first backslash, or all of it when there is none; its case is
    // kept, so "hklm/SOFTWARE" passes.
    std::string head = t.substr(0, t.find('\\'));
    if (::strcasecmp(head.c_str(), "HKLM") != 0 && ::strcasecmp(head.c_str(), "HKEY_LOCAL_MACHINE") != 0) {
        return std::nullopt;
    }
    // With no backslash rest is empty, so a bare "HKLM" answers an empty string, not nullopt.
    std::string rest = head.size() < t.size() ? t.substr(head.size() + 1) : "";
    std::string out;
    // Rejoins the parts that split_nonempty yields with single backslashes.
    for (const std::string& part : rs::sys::split_nonempty(rest, '\\')) out += (out.empty() ? "" : "\\") + part;
    return out;
}

namespace {
struct TypeName {
    DWORD type;
    const char* name;
};
constexpr TypeName kTypes[] = {
    {REG_NONE, "REG_NONE"},   {REG_SZ, "REG_SZ"},           {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
    {REG_BINARY, "REG_BINARY"}, {REG_DWORD, "REG_DWORD"},   {REG_MULTI_SZ, "REG_MULTI_SZ"},
};

// Two uppercase hex digits per byte with no separator, so {0x0A, 0xFF} gives "0AFF"; buf holds the
// two digits and the terminator.
std::string hex_upper(const std::vector<BYTE>& data) {
    std::string out;
    char buf[4];
    for (BYTE b : data) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        out += buf;
    }
    return out;
}
}  // namespace

std::optional<DWORD> parse_type(const std::string& text) {
    for (const auto& t : kTypes) {
        if (::strcasecmp(text.c_str(), t.name) == 0) return t.type;
    }
    return std::nullopt;
}

std::string type_name(DWORD type) {
    for (const auto& t : kTypes) {
        if (t.type == type) return t.name;
    }
    return "REG_0x" + std::to_string(type);
}

std::optional<std::vector<BYTE>> encode_data(DWORD type, const std::string& data, const std::string& separator) {
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ: {
            std::vector<BYTE> out(data.begin(), data.end());
            // The terminating zero is stored as part of the value.
            out.push_back(0);
            return out;
        }
        // Each string becomes its bytes and a zero, and one more zero ends the list: "a|b" with
        // separator "|" gives a\0b\0\0. An empty separator keeps the whole data as one string.
        case REG_MULTI_SZ: {
            std::vector<BYTE> out;
            if (!data.empty()) {
                size_t start = 0;
                for (;;) {
                    size_t end = separator.empty() ? std::string::npos : data.find(separator, start);
                    std::string part = data.substr(start, end == std::string::npos ? std::string::npos : end - start);
                    if (part.empty()) return std::nullopt;  // an empty string would end the list early
                    out.insert(out.end(), part.begin(), part.end());
                    out.push_back(0);
                    if (end == std::string::npos) break;
                    start = end + separator.size();
                }
            }
            // Empty data yields two zero bytes, the empty list.
            if (out.empty()) out.push_back(0);
            out.push_back(0);
            return out;
        }
        case REG_DWORD: {
            if (data.empty()) return std::nullopt;
            // Hex only when something follows "0x"; "0x" alone is read as decimal digits and fails
            // on the 'x'.
            const bool hex = data.size() > 2 && data[0] == '0' && (data[1] == 'x' || data[1] == 'X');
            const std::string digits = hex ? data.substr(2) : data;
            // The length limits keep stoull within range: up to 8 hex digits or 10 decimal ones.
            // 4294967296 passes the length check, but the 0xFFFFFFFF check below rejects it.
            if (digits.empty() || digits.size() > (hex ? 8u : 10u)) return std::nullopt;
            unsigned long long v = 0;
            for (char c : digits) {
                if (hex ? !std::isxdigit(static_cast<unsigned char>(c)) : !std::isdigit(static_cast<unsigned char>(c)))
                    return std::nullopt;
            }
            v = std::stoull(digits, nullptr, hex ? 16 : 10);
            if (v > 0xFFFFFFFFull) return std::nullopt;
            // Stored little-endian: 0x12345678 becomes the bytes 78 56 34 12.
            return std::vector<BYTE>{static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                                     static_cast<BYTE>(v >> 24)};
        }
        case REG_BINARY:
        case REG_NONE: {
            // Two digits per byte, so an odd count is rejected: "0A1b" gives 0A 1B, and "0a1"
            // fails.
            if (data.size() % 2) return std::nullopt;
            std::vector<BYTE> out;
            for (size_t i = 0; i < data.size(); i += 2) {
                if (!std::isxdigit(static_cast<unsigned char>(data[i])) ||
                    !std::isxdigit(static_cast<unsigned char>(data[i + 1])))
                    return std::nullopt;
                out.push_back(static_cast<BYTE>(std::stoul(data.substr(i, 2), nullptr, 16)));
            }
            return out;
        }
        default:
            return std::nullopt;
    }
}

std::string display_data(DWORD type, const std::vector<BYTE>& data) {
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ: {
            std::string s(data.begin(), data.end());
            // Cuts at the first zero byte, dropping the terminator and anything after it; data
            // without a zero is shown whole.
            return s.substr(0, s.find('\0'));
        }
        case REG_MULTI_SZ: {
            std::string out;
            size_t start = 0;
            // Stops at the end of the data or at a zero where a string would begin, so the first
            // empty string ends the list.
            while (start < data.size() && data[start] != 0) {
                size_t end = start;
                while (end < data.size() && data[end] != 0) ++end;
                if (!out.empty()) out += "\\0";
                out += std::string(data.begin() + static_cast<long>(start), data.begin() + static_cast<long>(end));
                start = end + 1;
            }
            return out;
        }
        case REG_DWORD:
            // Only exactly four bytes are read as a number, shown in lowercase hex such as 0x1f;
            // any other length is shown as raw hex digits.
            if (data.size() == 4) {
                DWORD v = static_cast<DWORD>(data[0]) | static_cast<DWORD>(data[1]) << 8 |
                          static_cast<DWORD>(data[2]) << 16 | static_cast<DWORD>(data[3]) << 24;
                char buf[16];
                std::snprintf(buf, sizeof buf, "0x%x", v);
                return buf;
            }
            return hex_upper(data);
        default:
            return hex_upper(data);
    }
}

}  // namespace rs::tool
