/*
 * Converts the registry's in-memory key tree to and from its text file, and provides the tree's
 * lookups. serialize writes a comment line, then walks the tree depth first from the root, writing
 * for each key a bracketed backslash path, its class and write time, and one line per value. parse
 * rebuilds the tree line by line, creating each header's missing parents through add_child so
 * every path exists. Child maps are keyed by lower-case name, which gives case-insensitive lookup
 * and name-ordered output, while values keep the order they were first set in a vector. String,
 * multi-string and DWORD values that are not well formed fall back to a hex(type) line, so their
 * exact bytes survive a round trip.
 */
#include "platform/system/registry_store.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/system/split.h"

namespace rs::sys::reg {

// Each char goes through unsigned char because std::tolower on a negative char is undefined. In
// the default C locale only A-Z change, so bytes above 0x7f compare as they are.
std::string lower(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Empty parts vanish, so a doubled or trailing backslash adds no component: "A\\B\" and "A\B" both
// give {"A", "B"}.
std::vector<std::string> split_path(const std::string& path) { return split_nonempty(path, '\\'); }

// Linear scan that lowercases both sides each time, so a lookup costs one comparison per value.
// Values stay in a vector to keep the order they were first set.
RegValue* Node::find_value(const std::string& n) {
    std::string key = lower(n);
    for (RegValue& v : values) {
        if (lower(v.name) == key) return &v;
    }
    return nullptr;
}

// The map is keyed by lower-case name, so "Services" and "SERVICES" find the same node.
Node* Node::child(const std::string& n) const {
    auto it = children.find(lower(n));
    return it == children.end() ? nullptr : it->second.get();
}

// operator[] inserts an empty slot on first use, and only then is a node made and given n as its
// name. Adding "FOO" after "Foo" therefore returns the existing node, still named "Foo".
Node& Node::add_child(const std::string& n) {
    auto& slot = children[lower(n)];
    if (!slot) {
        slot = std::make_unique<Node>();
        slot->name = n;
    }
    return *slot;
}

// Bytes 0x80 and above are copied unchanged; only ASCII control bytes become \xHH, so byte 0x01
// becomes \x01 and 0x7f becomes \x7f. read_quoted reverses each escape.
std::string quote(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

namespace {

// Writes two lower-case hex digits per byte, separated by commas: {0x01, 0xff} gives "01,ff". No
// bytes give "", which read_hex_bytes reads back as empty.
std::string hex_bytes(const std::vector<BYTE>& data) {
    std::string out;
    char buf[4];
    for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", data[i]);
        if (i) out += ',';
        out += buf;
    }
    return out;
}

// A string value whose bytes are text + one terminating NUL and no other NUL.
bool plain_string(const std::vector<BYTE>& d) {
    // Empty data has no terminator and fails. "a\0b\0" fails on its inner NUL, so such a value is
    // written as hex and keeps its bytes.
    if (d.empty() || d.back() != 0) return false;
    return std::memchr(d.data(), 0, d.size() - 1) == nullptr;
}

// A multi-string: NUL-terminated strings followed by an empty one, at least "\0\0".
bool plain_multi(const std::vector<BYTE>& d) {
    if (d.size() < 2 || d[d.size() - 1] != 0 || d[d.size() - 2] != 0) return false;
    // "a\0\0" has one string; "\0\0" has none; an empty string in the middle cannot be stored.
    if (d.size() == 2) return true;
    // Checks every pair before the final terminator pair. "a\0\0\0" holds an empty string before
    // the end and fails at i = 1.
    for (size_t i = 0; i + 2 < d.size(); ++i) {
        if (d[i] == 0 && d[i + 1] == 0) return false;
    }
    // Rejects a leading empty string such as "\0a\0\0", which the pair check above cannot see.
    return d[0] != 0;
}

std::string value_text(const RegValue& v) {
    const std::vector<BYTE>& d = v.data;
    switch (v.type) {
        case REG_DWORD:
            // A REG_DWORD of any size but 4 falls through to the hex(4) form so its bytes survive.
            // Bytes are read lowest first, so {0x02, 0, 0, 0} prints dword:00000002.
            if (d.size() == 4) {
                char buf[16];
                DWORD x = static_cast<DWORD>(d[0]) | static_cast<DWORD>(d[1]) << 8 |
                          static_cast<DWORD>(d[2]) << 16 | static_cast<DWORD>(d[3]) << 24;
                std::snprintf(buf, sizeof buf, "dword:%08x", x);
                return buf;
            }
            break;
        case REG_SZ:
        case REG_EXPAND_SZ:
            if (plain_string(d)) {
                return std::string(v.type == REG_SZ ? "sz:" : "expand_sz:") +
                       quote(std::string(reinterpret_cast<const char*>(d.data()), d.size() - 1));
            }
            break;
        case REG_MULTI_SZ:
            if (plain_multi(d)) {
                std::string out = "multi_sz:";
                size_t start = 0;
                bool first = true;
                // Stops before the list's final terminator. For "a\0b\0\0" it yields "a" (start 0,
                // end 1), then "b" (start 2, end 3), and start 4 ends the loop, giving
                // multi_sz:"a","b". "\0\0" gives just "multi_sz:".
                while (start + 1 < d.size()) {
                    size_t end = start;
                    while (d[end] != 0) ++end;
                    if (!first) out += ',';
                    out += quote(std::string(reinterpret_cast<const char*>(d.data()) + start, end - start));
                    first = false;
                    start = end + 1;
                }
                return out;
            }
            break;
        case REG_BINARY:
            return "binary:" + hex_bytes(d);
        default:
            break;
    }
    char buf[24];
    // The buffer fits the longest form, "hex(4294967295):", at 16 characters.
    std::snprintf(buf, sizeof buf, "hex(%u):", static_cast<unsigned>(v.type));
    return buf + hex_bytes(d);
}

// The root (empty path) writes no block of its own. Each key's block comes before its children's,
// in the map's lower-case name order, and a key with no values still gets its header so it is
// kept.
void write_node(std::ostringstream& out, const Node& n, const std::string& path) {
    if (!path.empty()) {
        out << "\n[" << path << "]\n";
        if (!n.class_name.empty()) out << "@class=" << quote(n.class_name) << "\n";
        if (n.last_write) out << "@time=" << n.last_write << "\n";
        for (const RegValue& v : n.values) out << quote(v.name) << "=" << value_text(v) << "\n";
    }
    for (const auto& [key, child] : n.children) {
        write_node(out, *child, path.empty() ? child->name : path + "\\" + child->name);
    }
}

// Reads a quoted string at s[i]; i moves past it.
bool read_quoted(const std::string& s, size_t& i, std::string& out) {
    // On failure, i and out may already have moved, so callers reject the whole line rather than
    // retry.
    if (i >= s.size() || s[i] != '"') return false;
    ++i;
    out.clear();
    while (i < s.size()) {
        char c = s[i++];
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i >= s.size()) return false;
        char e = s[i++];
        switch (e) {
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'x': {
                // \x needs two more characters; a string that ends mid-escape fails instead of
                // reading past the end.
                if (i + 2 > s.size()) return false;
                unsigned v = 0;
                if (std::sscanf(s.substr(i, 2).c_str(), "%2x", &v) != 1) return false;
                out += static_cast<char>(v);
                i += 2;
                break;
            }
            default: return false;
        }
    }
    return false;
}

// Exactly two hex digits per byte, with single commas between them and none trailing: "01,02,ff"
// gives {1, 2, 255}, "" gives no bytes, and "1,2" fails.
bool read_hex_bytes(const std::string& s, std::vector<BYTE>& out) {
    out.clear();
    size_t i = 0;
    while (i < s.size()) {
        if (i + 2 > s.size() || !std::isxdigit(static_cast<unsigned char>(s[i])) ||
            !std::isxdigit(static_cast<unsigned char>(s[i + 1]))) {
            return false;
        }
        // Both digits were checked above, so stoul cannot throw here.
        out.push_back(static_cast<BYTE>(std::stoul(s.substr(i, 2), nullptr, 16)));
        i += 2;
        if (i < s.size()) {
            if (s[i] != ',') return false;
            ++i;
            if (i == s.size()) return false;
        }
    }
    return true;
}

// Appends the terminator that the in-memory REG_SZ form keeps, so a value read back passes
// plain_string and is written out the same way.
std::vector<BYTE> string_bytes(const std::string& s) {
    std::vector<BYTE> d(s.begin(), s.end());
    d.push_back(0);
    return d;
}

bool parse_value(const std::string& text, RegValue& v) {
    size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    std::string kind = text.substr(0, colon);
    std::string rest = text.substr(colon + 1);
    if (kind == "dword") {
        // Exactly eight hex digits, so the number always fits a DWORD. It is stored lowest byte
        // first, the reverse of value_text.
        if (rest.size() != 8) return false;
        for (char c : rest) {
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        }
        DWORD x = static_cast<DWORD>(std::stoul(rest, nullptr, 16));
        v.type = REG_DWORD;
        v.data = {static_cast<BYTE>(x), static_cast<BYTE>(x >> 8), static_cast<BYTE>(x >> 16),
                  static_cast<BYTE>(x >> 24)};
        return true;
    }
    if (kind == "sz" || kind == "expand_sz") {
        size_t i = 0;
        std::string s;
        // Nothing may follow the closing quote.
        if (!read_quoted(rest, i, s) || i != rest.size()) return false;
        v.type = kind == "sz" ? REG_SZ : REG_EXPAND_SZ;
        v.data = string_bytes(s);
        return true;
    }
    if (kind == "multi_sz") {
        v.type = REG_MULTI_SZ;
        v.data.clear();
        size_t i = 0;
        while (i < rest.size()) {
            std::string s;
            if (!read_quoted(rest, i, s)) return false;
            auto b = string_bytes(s);
            v.data.insert(v.data.end(), b.begin(), b.end());
            if (i < rest.size()) {
                if (rest[i] != ',') return false;
                ++i;
            }
        }
        // An empty list becomes "\0\0"; otherwise one more NUL ends the list, so "a","b" gives
        // "a\0b\0\0". A single "" also gives "\0\0", the same as an empty list.
        if (v.data.empty()) v.data.push_back(0);
        v.data.push_back(0);
        return true;
    }
    if (kind == "binary") {
        v.type = REG_BINARY;
        return read_hex_bytes(rest, v.data);
    }
    unsigned type = 0;
    char close = 0;
    // %c must read ')' right after the number, so "hex(7)" gives type 7, while "hex(7" or "hex()"
    // fail.
    if (std::sscanf(kind.c_str(), "hex(%u%c", &type, &close) == 2 && close == ')') {
        v.type = type;
        return read_hex_bytes(rest, v.data);
    }
    return false;
}

}  // namespace

std::string serialize(const Node& root) {
    std::ostringstream out;
    // The line starts with ';', which parse skips as a comment.
    out << "; raidsuite machine registry: HKEY_LOCAL_MACHINE. Change it with `raidsuite reg`.\n";
    write_node(out, root, "");
    return out.str();
}

std::optional<std::unique_ptr<Node>> parse(const std::string& text) {
    auto root = std::make_unique<Node>();
    Node* current = nullptr;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Dropping a trailing CR lets a file saved with CRLF line ends parse the same way.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            if (line.back() != ']') return std::nullopt;
            // Each header restarts at the root and creates missing parents. A header naming an
            // existing key reopens it, and later values join it.
            auto parts = split_path(line.substr(1, line.size() - 2));
            if (parts.empty()) return std::nullopt;
            current = root.get();
            for (const auto& p : parts) current = &current->add_child(p);
            continue;
        }
        // A value or @ line before any header has no key, and it fails the whole parse.
        if (!current) return std::nullopt;
        if (line.rfind("@class=", 0) == 0) {
            size_t i = 7;
            if (!read_quoted(line, i, current->class_name) || i != line.size()) return std::nullopt;
            continue;
        }
        if (line.rfind("@time=", 0) == 0) {
            try {
                current->last_write = std::stoull(line.substr(6));
            } catch (...) {
                return std::nullopt;
            }
            continue;
        }
        size_t i = 0;
        RegValue v;
        if (!read_quoted(line, i, v.name) || i >= line.size() || line[i] != '=') return std::nullopt;
        if (!parse_value(line.substr(i + 1), v)) return std::nullopt;
        // A repeated value name replaces the earlier data but keeps its position, matching the
        // first-set order.
        if (RegValue* existing = current->find_value(v.name)) {
            *existing = std::move(v);
        } else {
            current->values.push_back(std::move(v));
        }
    }
    // Any failure above returns nullopt for the whole text, never a partial tree.
    return root;
}

}  // namespace rs::sys::reg
