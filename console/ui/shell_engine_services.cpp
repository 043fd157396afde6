/*
 * Serves the request engine's boxes, language strings and process end through the kit. Numbered
 * messages and free texts go to the console's message helpers, string boxes go to the backend's
 * message box service, and language strings come from the window manager.
 */
#include "console/ui/shell_engine_services.h"

#include <cstdio>
#include <cstdlib>

#include "console/access/front_door.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "platform/kit/backend.h"

int ShellEngineServices::ShowMessage(int message, int severity, int caption_string, bool with_cancel) {
  // The caption is held in a local so that its c_str stays valid through the call; caption number
  // 0 gives no caption.
  const std::string caption = caption_string != 0 ? LanguageString(caption_string) : std::string();
  return message_box_id(TheWindowManager, caption_string != 0 ? caption.c_str() : nullptr, severity, ANSWER_OK,
                        with_cancel ? ANSWER_CANCEL : 0, message);
}

int ShellEngineServices::ShowStringBox(int text_string, int caption_string, BoxStyle style) {
  kit::MessageBoxRequest request;
  request.text = LanguageString(text_string);
  request.caption = LanguageString(caption_string);
  switch (style) {
    case BoxStyle::InfoOk:
      request.icon = kit::MessageIcon::Information;
      break;
    case BoxStyle::StopOkSystem:
      request.icon = kit::MessageIcon::Stop;
      request.modality = kit::MessageModality::System;
      break;
    case BoxStyle::QuestionYesNo:
      request.icon = kit::MessageIcon::Question;
      request.buttons = kit::MessageButtons::YesNo;
      break;
  }
  kit::MessageBoxService* boxes = kit::CurrentBackend().GetServices().messageBox;
  // Without a message box service nothing is shown and the answer counts as No: a yes/no box
  // returns BOX_NO and the others return BOX_OK.
  const kit::MessageAnswer answer = boxes != nullptr ? boxes->Show(request) : kit::MessageAnswer::No;
  if (style == BoxStyle::QuestionYesNo) return answer == kit::MessageAnswer::Yes ? BOX_YES : BOX_NO;
  return BOX_OK;
}

void end_console_process(std::uint32_t exit_code) {
  run_console_teardown();
  close_session(nullptr);
  // Flushes every open output stream, since _Exit then ends the process without running exit
  // handlers or static destructors.
  std::fflush(nullptr);
  std::_Exit(static_cast<int>(exit_code));
}

void ShellEngineServices::EndProcess(std::uint32_t exit_code) { end_console_process(exit_code); }

std::string ShellEngineServices::LanguageString(int id) {
  // Empty before the window manager exists.
  return TheWindowManager != nullptr ? TheWindowManager->String(id) : std::string();
}

int ShellEngineServices::ShowText(const std::string& first, const std::string& second, int severity, bool with_cancel) {
  message_box_text(TheWindowManager, nullptr, severity, ANSWER_OK, with_cancel ? ANSWER_CANCEL : 0, first.c_str(),
                   second.c_str());
  // BOX_OK whichever button was pressed.
  return BOX_OK;
}
