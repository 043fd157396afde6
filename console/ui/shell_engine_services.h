// The request engine's boxes, language strings and end of the process, through the kit.
#pragma once

#include "console/access/engine_services.h"

#include <cstdint>

// The console's end wherever it is decided (a lost connection, the end of the session, a
// window's handler, with any window or box open): the kit's windows, the help viewer and the
// kit's objects torn down while the toolkit still runs, the session's handles given up, the
// output flushed, and the process ended with the code at once. The static objects are left to
// the system: the toolkit's own would go first, and those that outlive it (the help viewer's
// window) would then fail.
[[noreturn]] void end_console_process(std::uint32_t exit_code);

class ShellEngineServices : public EngineServices {
 public:
  int ShowMessage(int message, int severity, int caption_string, bool with_cancel = false) override;
  int ShowStringBox(int text_string, int caption_string, BoxStyle style) override;
  // end_console_process.
  void EndProcess(std::uint32_t exit_code) override;
  std::string LanguageString(int id) override;
  int ShowText(const std::string& first, const std::string& second, int severity, bool with_cancel = false) override;
};
