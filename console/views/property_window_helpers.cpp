/*
 * Helpers shared by the property windows: setting a named field's text with the value palette,
 * showing help topics through the backend's help service, and a modal loop that serves help
 * requests until OK before taking the window out of the window manager.
 */
#include "console/views/property_window_helpers.h"

#include "console/ui/message_helpers.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "platform/kit/backend.h"
#include "platform/kit/services.h"
#include "platform/kit/window.h"

void set_field_text(kit::UIW_WINDOW& window, std::string_view name, const std::string& text) {
  kit::UI_WINDOW_OBJECT* field = window.Find(name);
  if (field == nullptr) return;
  field->SetText("");
  field->SetText(text);
  set_palette_map(field, 2);
}

void show_help_topic(const char* file, int context) {
  kit::HelpService* help = kit::CurrentBackend().GetServices().help;
  // With no help service or no window manager, the request is dropped without any message.
  if (help == nullptr || TheWindowManager == nullptr) return;
  help->Show(TheWindowManager->OwnerHandle(), file, kit::HELP_CONTEXT, static_cast<std::uint32_t>(context));
}

void close_modal(kit::UIW_WINDOW& window) {
  if (TheWindowManager->Contains(&window)) TheWindowManager->Subtract(&window);
}

void run_until_closed(kit::UIW_WINDOW& window, const char* help_file, int help_context) {
  while (wait_for_events(&window, {ANSWER_OK, kit::L_HELP}, ANSWER_OK) == kit::L_HELP) show_help_topic(help_file, help_context);
  close_modal(window);
}
