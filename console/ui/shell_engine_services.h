// The request engine's boxes, language strings and end of the process, through the kit.
#pragma once

#include "console/access/engine_services.h"

class ShellEngineServices : public EngineServices {
 public:
  int ShowMessage(int message, int severity, int caption_string) override;
  int ShowStringBox(int text_string, int caption_string, BoxStyle style) override;
  // Gives up the session's handles and ends the process with the code.
  void EndProcess(std::uint32_t exit_code) override;
  std::string LanguageString(int id) override;
  int ShowText(const std::string& first, const std::string& second, int severity) override;
};
