// The Application event log of a machine root as the program tests read it back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rs::test {

// One record: its tab-separated fields as the event log writes them.
struct LogRecord {
  std::string source;
  std::string type;  // "Error", "Warning", "Information"
  std::string id;    // "0x40000098"
  std::string text;  // the message as formatted
};

// The records of the root's Application log, oldest first, those moved aside at its bound
// included (lines of fewer fields skipped).
std::vector<LogRecord> application_log(const std::string& root);

// text without `prefix` when it starts with it, else text.
std::string without_prefix(const std::string& text, std::string_view prefix);

}  // namespace rs::test
