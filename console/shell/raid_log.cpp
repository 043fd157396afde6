/*
 * Appends one line to RAID.LOG: the text and a local timestamp, laid out by window-manager string
 * 400 or by "%s  %s" without a manager, cut with kit::Utf8Prefix to 127, ended by CRLF. Returns 1
 * when the file will not open, else 0.
 */
#include "console/shell/raid_log.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "console/shell/raid_window_manager.h"
#include "console/shell/shell_globals.h"
#include "platform/kit/format.h"
#include "platform/kit/language.h"

namespace {
constexpr int kStampedLine = 400;
constexpr std::size_t kMaxLine = 127;
}  // namespace

int raid_log(std::uint32_t, const char* text) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32] = {};
  std::strftime(stamp, sizeof stamp, "%a %b %d %H:%M:%S %Y", &local);
  const std::string format = TheWindowManager != nullptr ? TheWindowManager->String(kStampedLine, 63) : "%s  %s";
  std::string line = kit::Sprintf(format, {text != nullptr ? text : "", stamp});
  line.resize(kit::Utf8Prefix(line, kMaxLine));
  std::FILE* file = std::fopen("RAID.LOG", "ab");
  if (file == nullptr) return 1;
  std::fprintf(file, "%s\r\n", line.c_str());
  std::fclose(file);
  return 0;
}
