/*
 * Keeps one process-wide map from event id to message text, which add_message_table fills and
 * find_message reads under a single mutex. render_message flattens a text and its insertion
 * strings onto one line. Line breaks only set a pending flag, and put writes " / " before the next
 * non-empty piece, so "a%n%nb" gives "a / b" and no separator starts or ends the result.
 */
#include "platform/system/message_table.h"

#include <cctype>
#include <map>
#include <mutex>

namespace rs::sys {
namespace {
std::mutex g_mutex;
std::map<DWORD, const char*>& table() {
    // The map is never deleted, so lookups made during static destruction still find it.
    static auto* t = new std::map<DWORD, const char*>();
    return *t;
}
}  // namespace

void add_message_table(const MessageEntry* entries, std::size_t count) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // operator[] overwrites an existing id. Only the pointer is stored, so each text must outlive
    // every lookup of it.
    for (std::size_t i = 0; i < count; ++i) table()[entries[i].id] = entries[i].text;
}

const char* find_message(DWORD id) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = table().find(id);
    return it == table().end() ? nullptr : it->second;
}

std::string render_message(const std::string& text, const std::vector<std::string>& strings) {
    std::string out;
    bool pending_break = false;
    auto put = [&](const std::string& s) {
        // An empty piece writes nothing and leaves a pending break for the next piece.
        if (s.empty()) return;
        if (pending_break && !out.empty()) out += " / ";
        pending_break = false;
        out += s;
    };
    auto put_text = [&](const std::string& s) {
        // Insertion strings are rendered on the one line too.
        std::string line;
        for (char c : s) {
            if (c == '\r' || c == '\n') {
                put(line);
                line.clear();
                pending_break = true;
            } else {
                line += c == '\t' ? ' ' : c;
            }
        }
        put(line);
    };
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            pending_break = true;
            ++i;
            continue;
        }
        // A '%' as the last character is kept as itself.
        if (c != '%' || i + 1 >= text.size()) {
            put(std::string(1, c == '\t' ? ' ' : c));
            ++i;
            continue;
        }
        char e = text[i + 1];
        if (e == 'n') {
            pending_break = true;
            i += 2;
        } else if (e == 't') {
            put(" ");
            i += 2;
        } else if (e == 'r') {
            pending_break = true;
            i += 2;
        } else if (e == '0') {
            break;
        } else if (std::isdigit(static_cast<unsigned char>(e))) {
            size_t j = i + 1;
            int n = 0;
            // At most two digits are read: "%123" takes string 12 and leaves "3" as text.
            while (j < text.size() && j < i + 3 && std::isdigit(static_cast<unsigned char>(text[j]))) {
                n = n * 10 + (text[j] - '0');
                ++j;
            }
            if (j < text.size() && text[j] == '!') {
                // With no closing '!', j stays on the first '!', which is then rendered as text.
                size_t close = text.find('!', j + 1);
                if (close != std::string::npos) j = close + 1;
            }
            if (n >= 1 && static_cast<size_t>(n) <= strings.size()) {
                put_text(strings[static_cast<size_t>(n) - 1]);
            } else {
                // A number without a matching string, such as "%5" with two strings, is copied as
                // written, including any skipped suffix.
                put(text.substr(i, j - i));
            }
            i = j;
        } else {
            // "%%", "%.", "%!" and the like stand for the character itself.
            put(std::string(1, e));
            i += 2;
        }
    }
    return out;
}

}  // namespace rs::sys
