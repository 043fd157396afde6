/*
 * Shows an adapter's configuration report in the "DISPLAY_CONFIG" window and prints it.
 * show_configuration fills the window from a given image, or from the view's current image when
 * none is given. It keeps the host busy only while the window is built. print_configuration writes
 * the current image's report to the console report file and then prints that file.
 */
#include <memory>

#include "console/access/activity_log.h"
#include "console/config/config_report.h"
#include "console/ui/message_helpers.h"
#include "console/ui/printing.h"
#include "console/ui/raid_window_manager.h"
#include "console/ui/shell_globals.h"
#include "console/ui/window_helpers.h"
#include "console/views/adapter_view.h"
#include "console/views/adapter_windows.h"
#include "console/views/property_window_helpers.h"
#include "platform/kit/button.h"
#include "platform/kit/event_codes.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/list_objects.h"
#include "platform/kit/window.h"

namespace {

constexpr int kHelpContext = 119;
constexpr char kHelpFile[] = "raid2.hlp";
constexpr std::size_t kNameLimit = 63;

}  // namespace

void show_configuration(AdapterView& view, const ConfigImage* image, const std::string& server,
                        const std::string* adapter) {
  ViewHost& host = view.Host();
  host.BeginBusy();
  auto window = std::make_unique<kit::UIW_WINDOW>("DISPLAY_CONFIG");
  TheWindowManager->Center(window.get());
  apply_prompt_palettes(window.get());
  // Each name is cut to kNameLimit (63) characters, so the "ADAPTER_ID" and "SERVER_ID" fields
  // take at most 63; a null adapter falls back on the view's caption.
  set_field_text(*window, "ADAPTER_ID", (adapter != nullptr ? *adapter : view.AdapterCaption()).substr(0, kNameLimit));
  set_field_text(*window, "SERVER_ID", server.substr(0, kNameLimit));
  TheWindowManager->Add(window.get());
  if (auto* list = window->FindAs<kit::UIW_VT_LIST>("PROP_LIST")) {
    for (const std::string& line : config_report_lines(image != nullptr ? *image : view.model().current())) {
      list->Add(std::make_unique<kit::UIW_BUTTON>(0, 0, 0, line, 0, 0));
    }
    list->Redisplay();
  }
  // The busy state ends before run_until_closed, which runs the window with the help file and
  // context until it is closed.
  host.EndBusy();
  run_until_closed(*window, kHelpFile, kHelpContext);
  window.reset();
  // Once the window is destroyed, a redisplay event is queued so the windows beneath it are drawn
  // again.
  TheEventManager->Put(kit::KitEvent(kit::S_REDISPLAY));
}

void print_configuration(AdapterView& view) {
  // A report that cannot be written has been reported; whatever RAID.CON holds is printed.
  write_config_report(view.model().current());
  print_text_file(TheWindowManager->First(), console_report_path());
}
