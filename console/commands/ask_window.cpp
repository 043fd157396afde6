/*
 * Shows a question window and waits for OK or Cancel. The window is taken away only if the manager
 * still holds it, and an OK becomes Cancel when refuse_unread_configuration refuses it for the
 * model.
 */
#include "console/commands/ask_window.h"

#include <memory>

#include "console/commands/config_transfer.h"
#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "platform/kit/window.h"

int ask_window(const char* name, const AdapterModel* model) {
  RaidWindowManager* windows = TheWindowManager;
  // Without a window manager nothing is shown, and the answer is the one for a window that left.
  if (windows == nullptr) return kit::S_WINDOW_LEFT;
  auto window = std::make_unique<kit::UIW_WINDOW>(name);
  windows->Center(window.get());
  apply_prompt_palettes(window.get());
  windows->Add(window.get());
  const int answer = wait_for_events(window.get(), {ANSWER_OK, ANSWER_CANCEL}, ANSWER_CANCEL);
  if (windows->Contains(window.get())) windows->Subtract(window.get());
  if (answer == ANSWER_OK && refuse_unread_configuration(model)) return ANSWER_CANCEL;
  return answer;
}
