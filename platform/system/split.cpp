/*
 * Cuts a string at each separator and keeps only the non-empty pieces, so runs of separators, and
 * separators at either end, produce nothing.
 */
#include "platform/system/split.h"

namespace rs::sys {

std::vector<std::string> split_nonempty(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : text) {
        if (c == separator) {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

}  // namespace rs::sys
