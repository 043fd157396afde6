/*
 * Reads a root's Application event log from its oldest record and splits each tab-separated line
 * into the four fields a test checks.
 */
#include "tests/support/event_log.h"

#include <sstream>

#include "platform/system/eventlog.h"
#include "platform/system/eventlog_reader.h"

namespace rs::test {

std::vector<LogRecord> application_log(const std::string& root) {
  std::vector<LogRecord> records;
  rs::sys::EventLogReader log(root + "/System32/winevt/" + rs::sys::kEventLogName,
                             rs::sys::EventLogReader::From::oldest);
  for (const std::string& line : log.read_new()) {
    std::vector<std::string> fields;
    std::istringstream columns(line);
    for (std::string field; std::getline(columns, field, '\t');) fields.push_back(field);
    if (fields.size() < 6) continue;
    // Fields 0 and 4 are dropped; six fields are needed because the text is the sixth.
    records.push_back({fields[1], fields[2], fields[3], fields[5]});
  }
  return records;
}

std::string without_prefix(const std::string& text, std::string_view prefix) {
  // Only a match at position 0 counts; an empty prefix leaves text whole.
  return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
}

}  // namespace rs::test
