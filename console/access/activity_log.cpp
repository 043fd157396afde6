#include "console/access/activity_log.h"

#include <fcntl.h>

#include <cstddef>
#include <cstdio>
#include <ctime>

#include "console/access/engine_services.h"
#include "platform/kit/format.h"
#include "platform/system/file_io.h"
#include "platform/system/machine_root.h"

std::int32_t LogNewLinesState = 0;

namespace {

constexpr int kStampFormat = 400;
constexpr int kMergeSeparator = 401;
constexpr std::size_t kReportLimit = 1u << 20;

std::string& directory_override() {
  static std::string directory;
  return directory;
}

std::string console_directory() {
  return directory_override().empty() ? rs::sys::program_dir() : directory_override();
}

void advance_new_lines_state() { LogNewLinesState = LogNewLinesState == 0 ? 1 : 2; }

// The fixed 24-character local time of the stamp: "Wed Jan  7 09:05:03 2026".
std::string local_time_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
  return text;
}

}  // namespace

void set_console_directory(const std::string& directory) { directory_override() = directory; }

std::string console_log_path() { return console_directory() + "/RAID.LOG"; }

std::string console_report_path() { return console_directory() + "/RAID.CON"; }

bool read_console_report(std::string& text) { return rs::sys::read_bounded_file(console_report_path(), kReportLimit, text); }

std::string crlf_text(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

int write_log_line(std::uint32_t, const std::string& text, bool stamp) {
  const std::string line =
      stamp ? kit::Sprintf(engine_services().LanguageString(kStampFormat), {text, local_time_text() + "\n"})
            : text + "\n";
  // A log that cannot be written (a FIFO, a directory, no access in its place) loses the line.
  if (!rs::sys::write_regular(console_log_path(), O_APPEND | O_CREAT, crlf_text(line))) return 1;
  advance_new_lines_state();
  return 0;
}

void merge_console_log() {
  std::string report;
  if (!read_console_report(report)) return;
  // RAID.CON is already stored with CR LF; a byte copy keeps it as it is.
  const std::string separator = crlf_text(engine_services().LanguageString(kMergeSeparator));
  // The report begins with its own line end; the closing separator gets one, so that the
  // next entry starts a line of its own.
  if (!rs::sys::write_regular(console_log_path(), O_APPEND | O_CREAT, separator + report + separator + "\r\n")) return;
  advance_new_lines_state();
}
